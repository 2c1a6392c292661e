/*
 * Collects criteria as service records and has the service check them in one checkCriteria call,
 * together with the language and geo targets. The records and local ids are queued in step, so
 * that findings can be traced to rows, and the records belong to this class until ClearValidates.
 */
#include "upload/criterion_validate_manager.h"

#include "store/items/abstract_criterion_item.h"

CriterionValidateManager::CriterionValidateManager(Statements* statements, RyxSoapHeader* header,
                                                   UploadReport* report, ViolationHandler* handler,
                                                   SuccessTracker* outside_tracker,
                                                   void (*destroy)(Record*))
    : RyxValidateManager(statements, header, report, handler, outside_tracker), destroy_(destroy) {}

CriterionValidateManager::~CriterionValidateManager() { ClearValidates(); }

void CriterionValidateManager::QueueValidate(RyxDbItem* item) {
  auto* criterion = static_cast<AbstractCriterionItem*>(item);
  // An ad group id of -1 is replaced by 0 before the record is built; the caller's item itself is
  // changed.
  if (criterion->NonLocalParentId() == -1) criterion->SetNonLocalParentId(0);
  batch_.push_back(criterion->ToSoapCriterion(kAllFieldsMask));
  ids_.push_back(criterion->local_id());
}

int CriterionValidateManager::DoValidateCall(const cs::ns1__LanguageTarget* languages,
                                             const cs::ns1__GeoTarget* geo, FailedSet* failed) {
  if (batch_.empty()) return ErrorCodes::kSuccess;
  // Must outlive the call, as the request holds pointers obtained from it.
  BorrowedTargets<crits::ns1__LanguageTarget, crits::ns1__GeoTarget> targets(languages, geo);
  crits::_ns1__checkCriteria request;
  request.criteria = &batch_;
  request.languageTarget = targets.languages();
  request.geoTarget = targets.geo();
  crits::_ns1__checkCriteriaResponse response;
  int result = proxy_.Call(*header(), &crits::Criterion::__ns1__checkCriteria, &request, &response);
  request.criteria = nullptr;
  return ProcessNetapiValidation(result, ids_, response.checkCriteriaReturn, failed);
}

// Both lists are emptied together to keep their positions in step.
void CriterionValidateManager::ClearValidates() {
  for (Record* record : batch_) destroy_(record);
  batch_.clear();
  ids_.clear();
}
