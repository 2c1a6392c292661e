// Posting of the keywords of ad groups. After an add or an update the
// keyword takes the status and minimum bid the service gives it.
//
// Upload thread only (see RyxPostManager).
#ifndef UPLOAD_KEYWORD_POST_MANAGER_H_
#define UPLOAD_KEYWORD_POST_MANAGER_H_

#include "store/items/ryx_keyword_item.h"
#include "upload/criterion_post_manager.h"

class KeywordPostManager : public CriterionPostManager {
 public:
  KeywordPostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report);
  ~KeywordPostManager() override;

  // For a record of the type "Keyword": the item's status and minimum CPC
  // from it, 0 where it has none; any other record changes nothing.
  static void InsertHelper(RyxDbItem* item, const crits::ns1__Criterion* record);

 protected:
  RyxDbItem* GetReusableItem() override { return &item_; }
  InsertHelperFunc GetInsertHelperFunc() const override { return &InsertHelper; }
  bool MatchKey(const Record* record, std::string* key) const override;
  AbstractCriterionItem* GetNewCriterionItem() const override { return new RyxKeywordItem(); }
  int ReplacementLineType(const RyxDbItem* item) const override;

 private:
  RyxKeywordItem item_;
};

#endif  // UPLOAD_KEYWORD_POST_MANAGER_H_
