/*
 * Collects text ads as whole records and has the service check them without posting them.
 * QueueValidate fills the batch, DoValidateCall sends it with the given language and geo targets
 * and passes the findings on with the local ids, and ClearValidates frees the records.
 */
#include "upload/creative_validate_manager.h"

#include "upload/creative_violation_line_translator.h"

CreativeValidateManager::CreativeValidateManager(Statements* statements, RyxSoapHeader* header,
                                                 UploadReport* report,
                                                 SuccessTracker* outside_tracker)
    : RyxValidateManager(statements, header, report,
                         new ViolationHandler(new CreativeViolationLineTranslator()),
                         outside_tracker) {}

CreativeValidateManager::~CreativeValidateManager() { ClearValidates(); }

void CreativeValidateManager::QueueValidate(RyxDbItem* item) {
  auto* creative = static_cast<RyxCreativeItem*>(item);
  // A parent id of -1 goes out as 0. This has to precede ToSoapCreative, which builds the record
  // from the item, and it changes the item itself.
  if (creative->NonLocalParentId() == -1) creative->SetNonLocalParentId(0);
  batch_.push_back(creative->ToSoapCreative(kAllFieldsMask));
  ids_.push_back(creative->local_id());
}

int CreativeValidateManager::DoValidateCall(const cs::ns1__LanguageTarget* languages,
                                            const cs::ns1__GeoTarget* geo, FailedSet* failed) {
  if (batch_.empty()) return ErrorCodes::kSuccess;
  // The targets arrive in the campaign service's types, while this call takes the creative
  // service's. The object must live until the call returns, because the request points to what it
  // provides.
  BorrowedTargets<crs::ns1__LanguageTarget, crs::ns1__GeoTarget> targets(languages, geo);
  crs::_ns1__checkCreativeList request;
  request.creatives = &batch_;
  request.languageTarget = targets.languages();
  request.geoTarget = targets.geo();
  crs::_ns1__checkCreativeListResponse response;
  int result =
      proxy_.Call(*header(), &crs::Creative::__ns1__checkCreativeList, &request, &response);
  request.creatives = nullptr;
  return ProcessNetapiValidation(result, ids_, response.checkCreativeListReturn, failed);
}

void CreativeValidateManager::ClearValidates() {
  // Frees each record before the vector forgets its pointer.
  for (crs::ns1__Creative* record : batch_) RyxCreativeItem::DeleteSoapCreative(record);
  batch_.clear();
  ids_.clear();
}
