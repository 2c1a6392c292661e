// The policy check of the keywords and websites of ad groups
// (checkCriteria); the kind's item, translator and record destroy function
// come from KeywordValidateManager and WebsiteValidateManager.
//
// Upload thread only (see RyxValidateManager).
#ifndef UPLOAD_CRITERION_VALIDATE_MANAGER_H_
#define UPLOAD_CRITERION_VALIDATE_MANAGER_H_

#include <cstdint>
#include <vector>

#include "critsCriterionProxy.h"
#include "service/proxy_wrapper.h"
#include "upload/ryx_validate_manager.h"

class CriterionValidateManager : public RyxValidateManager {
 public:
  using Record = crits::ns1__Criterion;

  // |destroy| frees the kind's records; see RyxValidateManager for the
  // rest.
  CriterionValidateManager(Statements* statements, RyxSoapHeader* header, UploadReport* report,
                           ViolationHandler* handler, SuccessTracker* outside_tracker,
                           void (*destroy)(Record*));
  ~CriterionValidateManager() override;

  void QueueValidate(RyxDbItem* item) override;
  int DoValidateCall(const cs::ns1__LanguageTarget* languages, const cs::ns1__GeoTarget* geo,
                     FailedSet* failed) override;
  void ClearValidates() override;

 private:
  std::vector<Record*> batch_;
  std::vector<int32_t> ids_;
  ProxyWrapper<crits::Criterion> proxy_;
  void (*destroy_)(Record*);
};

#endif  // UPLOAD_CRITERION_VALIDATE_MANAGER_H_
