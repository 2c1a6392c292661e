#include "upload/criterion_validate_manager.h"

#include "csH.h"
#include "store/abstract_criterion_item.h"

CriterionValidateManager::CriterionValidateManager(Statements* statements, RyxSoapHeader* header,
                                                   UploadReport* report,
                                                   ViolationHandler* handler,
                                                   SuccessTracker* outside_tracker,
                                                   void (*destroy)(Record*))
    : RyxValidateManager(statements, header, report, handler, outside_tracker),
      destroy_(destroy) {}

CriterionValidateManager::~CriterionValidateManager() { ClearValidates(); }

void CriterionValidateManager::QueueValidate(RyxDbItem* item) {
  auto* criterion = static_cast<AbstractCriterionItem*>(item);
  if (criterion->NonLocalParentId() == -1) criterion->SetNonLocalParentId(0);
  batch_.push_back(criterion->ToSoapCriterion(kAllFieldsMask));
  ids_.push_back(criterion->local_id());
}

int CriterionValidateManager::DoValidateCall(const cs::ns1__LanguageTarget* languages,
                                             const cs::ns1__GeoTarget* geo, FailedSet* failed) {
  if (batch_.empty()) return ErrorCodes::kSuccess;
  // The campaign's targets go out under this service's types, borrowing
  // the campaign record's lists for the call.
  crits::ns1__LanguageTarget language_target;
  crits::ns1__GeoTarget geo_target;
  crits::_ns1__checkCriteria request;
  request.criteria = &batch_;
  if (languages) {
    language_target.languages = languages->languages;
    request.languageTarget = &language_target;
  }
  if (geo) {
    geo_target.cities = geo->cities;
    geo_target.countries = geo->countries;
    geo_target.metros = geo->metros;
    geo_target.regions = geo->regions;
    request.geoTarget = &geo_target;
  }
  crits::_ns1__checkCriteriaResponse response;
  int result =
      proxy_.Call(*header(), &crits::Criterion::__ns1__checkCriteria, &request, &response);
  request.criteria = nullptr;
  request.languageTarget = nullptr;
  request.geoTarget = nullptr;
  language_target.languages = nullptr;
  geo_target.cities = geo_target.countries = geo_target.metros = geo_target.regions = nullptr;
  return ProcessNetapiValidation(result, ids_, response.checkCriteriaReturn, failed);
}

void CriterionValidateManager::ClearValidates() {
  for (Record* record : batch_) destroy_(record);
  batch_.clear();
  ids_.clear();
}
