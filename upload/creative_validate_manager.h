// The policy check of text ads (checkCreativeList): in validate mode over
// the changed text ads, and as the text ad post manager's pre-check of the
// ads it replaces.
//
// Upload thread only (see RyxValidateManager).
#ifndef UPLOAD_CREATIVE_VALIDATE_MANAGER_H_
#define UPLOAD_CREATIVE_VALIDATE_MANAGER_H_

#include <cstdint>
#include <vector>

#include "crsCreativeProxy.h"
#include "service/proxy_wrapper.h"
#include "store/items/ryx_creative_item.h"
#include "upload/ryx_validate_manager.h"

class CreativeValidateManager : public RyxValidateManager {
 public:
  // |outside_tracker| (not owned) is the post manager's for a pre-check,
  // null in validate mode.
  CreativeValidateManager(Statements* statements, RyxSoapHeader* header, UploadReport* report,
                          SuccessTracker* outside_tracker = nullptr);
  ~CreativeValidateManager() override;

  void QueueValidate(RyxDbItem* item) override;
  int DoValidateCall(const cs::ns1__LanguageTarget* languages, const cs::ns1__GeoTarget* geo,
                     FailedSet* failed) override;
  void ClearValidates() override;
  RyxDbItem* GetReusableItem() override { return &item_; }

 private:
  RyxCreativeItem item_;
  std::vector<crs::ns1__Creative*> batch_;
  std::vector<int32_t> ids_;
  ProxyWrapper<crs::Creative> proxy_;
};

#endif  // UPLOAD_CREATIVE_VALIDATE_MANAGER_H_
