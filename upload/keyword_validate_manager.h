// The policy check of the keywords of ad groups: in validate mode over the
// changed keywords, and as the keyword post manager's pre-check of the
// keywords it replaces.
//
// Upload thread only (see RyxValidateManager).
#ifndef UPLOAD_KEYWORD_VALIDATE_MANAGER_H_
#define UPLOAD_KEYWORD_VALIDATE_MANAGER_H_

#include "store/items/ryx_keyword_item.h"
#include "upload/criterion_validate_manager.h"

class KeywordValidateManager : public CriterionValidateManager {
 public:
  // |outside_tracker| (not owned) is the post manager's for a pre-check,
  // null in validate mode.
  KeywordValidateManager(Statements* statements, RyxSoapHeader* header, UploadReport* report,
                         SuccessTracker* outside_tracker = nullptr);
  ~KeywordValidateManager() override;

  RyxDbItem* GetReusableItem() override { return &item_; }

 private:
  RyxKeywordItem item_;
};

#endif  // UPLOAD_KEYWORD_VALIDATE_MANAGER_H_
