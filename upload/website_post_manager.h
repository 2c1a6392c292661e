// Posting of the websites of ad groups. After an add or an update the
// website takes the status the service gives it.
//
// Upload thread only (see RyxPostManager).
#ifndef UPLOAD_WEBSITE_POST_MANAGER_H_
#define UPLOAD_WEBSITE_POST_MANAGER_H_

#include "store/items/ryx_website_item.h"
#include "upload/criterion_post_manager.h"

class WebsitePostManager : public CriterionPostManager {
 public:
  WebsitePostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report);
  ~WebsitePostManager() override;

  // For a record of the type "Website": the item's status from it, 0 when
  // it has none; any other record changes nothing.
  static void InsertHelper(RyxDbItem* item, const crits::ns1__Criterion* record);

 protected:
  RyxDbItem* GetReusableItem() override { return &item_; }
  InsertHelperFunc GetInsertHelperFunc() const override { return &InsertHelper; }
  bool MatchKey(const Record* record, std::string* key) const override;
  AbstractCriterionItem* GetNewCriterionItem() const override { return new RyxWebsiteItem(); }
  int ReplacementLineType(const RyxDbItem* item) const override;

 private:
  RyxWebsiteItem item_;
};

#endif  // UPLOAD_WEBSITE_POST_MANAGER_H_
