// The policy check of the websites of ad groups: in validate mode over the
// changed websites, and as the website post manager's pre-check of the
// websites it replaces.
//
// Upload thread only (see RyxValidateManager).
#ifndef UPLOAD_WEBSITE_VALIDATE_MANAGER_H_
#define UPLOAD_WEBSITE_VALIDATE_MANAGER_H_

#include "store/items/ryx_website_item.h"
#include "upload/criterion_validate_manager.h"

class WebsiteValidateManager : public CriterionValidateManager {
 public:
  // |outside_tracker| (not owned) is the post manager's for a pre-check,
  // null in validate mode.
  WebsiteValidateManager(Statements* statements, RyxSoapHeader* header, UploadReport* report,
                         SuccessTracker* outside_tracker = nullptr);
  ~WebsiteValidateManager() override;

  RyxDbItem* GetReusableItem() override { return &item_; }

 private:
  RyxWebsiteItem item_;
};

#endif  // UPLOAD_WEBSITE_VALIDATE_MANAGER_H_
