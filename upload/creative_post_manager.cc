#include "upload/creative_post_manager.h"

#include "upload/creative_validate_manager.h"
#include "upload/creative_violation_line_translator.h"

namespace {

constexpr int kAttempts = 3;

}  // namespace

CreativePostManager::CreativePostManager(Statements* statements, RyxSoapHeader* header,
                                         UploadReport* report)
    : NonDeletingPostManager(statements, header, report,
                             new ViolationHandler(new CreativeViolationLineTranslator())) {
  proxy_.set_max_attempts(kAttempts);
  set_prevalidator(new CreativeValidateManager(statements, header, report, tracker()));
}

CreativePostManager::~CreativePostManager() {
  ClearUpdates();
  ClearInserts();
}

void CreativePostManager::QueueUpdate(RyxDbItem* item, FieldMask /*mask*/) {
  // Text ads are always sent whole.
  auto* creative = static_cast<RyxCreativeItem*>(item);
  QueueHelper(creative, &update_batch_, &RyxCreativeItem::ToSoapCreative);
  update_ids_.push_back(creative->local_id());
}

void CreativePostManager::ClearUpdates() {
  ClearHelper(&update_batch_, &RyxCreativeItem::DeleteSoapCreative);
  update_ids_.clear();
}

int CreativePostManager::DoUpdates(FailedSet* failed) {
  failed->clear();
  if (update_batch_.empty()) return ErrorCodes::kSuccess;
  crs::_ns1__updateCreatives request;
  request.creative = &update_batch_;
  crs::_ns1__updateCreativesResponse response;
  int result =
      proxy_.Call(*header(), &crs::Creative::__ns1__updateCreatives, &request, &response);
  request.creative = nullptr;
  return ProcessNetapiResult(result, proxy_.soap, update_ids_, failed);
}

void CreativePostManager::QueueInsert(RyxDbItem* item) {
  auto* creative = static_cast<RyxCreativeItem*>(item);
  QueueHelper(creative, &insert_batch_, &RyxCreativeItem::ToSoapCreative);
  insert_ids_.push_back(creative->local_id());
}

void CreativePostManager::ClearInserts() {
  ClearHelper(&insert_batch_, &RyxCreativeItem::DeleteSoapCreative);
  insert_ids_.clear();
}

int CreativePostManager::DoInserts(int32_t /*parent*/, FailedSet* failed) {
  failed->clear();
  if (insert_batch_.empty()) return ErrorCodes::kSuccess;
  crs::_ns1__addCreativeList request;
  request.creatives = &insert_batch_;
  crs::_ns1__addCreativeListResponse response;
  // An add whose answer was lost may have been applied: not sent again.
  proxy_.set_max_attempts(1);
  int result =
      proxy_.Call(*header(), &crs::Creative::__ns1__addCreativeList, &request, &response);
  proxy_.set_max_attempts(kAttempts);
  request.creatives = nullptr;
  result = ProcessNetapiResult(result, proxy_.soap, insert_ids_, failed, true);
  if (result != ErrorCodes::kSuccess) return result;
  return UpdateIds<crs::ns1__Creative>(insert_ids_, response.addCreativeListReturn, nullptr);
}

RyxDbItem* CreativePostManager::MakeDeletedCopy(const RyxDbItem* item) const {
  auto* copy = new RyxCreativeItem(*static_cast<const RyxCreativeItem*>(item));
  copy->set_status(RyxCreativeItem::STATUS_DISABLED);
  return copy;
}
