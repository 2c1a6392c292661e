// Posting of text ads: addCreativeList for new ones, updateCreatives for
// edits (every field) and deletions (status Disabled). Each record carries
// its own ad group id.
//
// Upload thread only (see RyxPostManager).
#ifndef UPLOAD_CREATIVE_POST_MANAGER_H_
#define UPLOAD_CREATIVE_POST_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crsCreativeProxy.h"
#include "service/proxy_wrapper.h"
#include "store/items/ryx_creative_item.h"
#include "upload/non_deleting_post_manager.h"

class CreativePostManager : public NonDeletingPostManager {
 public:
  CreativePostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report);
  ~CreativePostManager() override;

 protected:
  RyxDbItem* GetReusableItem() override { return &item_; }
  void QueueUpdate(RyxDbItem* item, FieldMask mask) override;
  void ClearUpdates() override;
  int DoUpdates(FailedSet* failed) override;
  void QueueInsert(RyxDbItem* item) override;
  void ClearInserts() override;
  int DoInserts(int32_t parent, FailedSet* failed) override;
  RyxDbItem* MakeDeletedCopy(const RyxDbItem* item) const override;

  // The ad group's text ads (getAllCreatives) that no row holds, by their
  // five texts.
  int ListServiceItems(int32_t parent) override;
  int64_t TakeServiceMatch(RyxDbItem* item) override;
  bool HoldsServiceItems() const override { return !service_items_.empty(); }
  RyxDbItem* TakeServiceVersion() override { return service_version_.release(); }
  int ReplacementLineType(const RyxDbItem* item) const override;
  int32_t LocalCampaignOf(const RyxDbItem* item) const override {
    return CampaignOfAdGroup(item->LocalParentId());
  }
  int32_t LocalAdGroupOf(const RyxDbItem* item) const override { return item->LocalParentId(); }

 private:
  std::vector<crs::ns1__Creative*> update_batch_;
  std::vector<int32_t> update_ids_;
  std::vector<crs::ns1__Creative*> insert_batch_;
  std::vector<int32_t> insert_ids_;
  ProxyWrapper<crs::Creative> proxy_;
  // What ListServiceItems read; the records live in the proxy's context
  // until its next call.
  std::multimap<std::string, const crs::ns1__Creative*> service_items_;
  // The service's version of the last match, for TakeServiceVersion.
  std::unique_ptr<RyxCreativeItem> service_version_;
  RyxCreativeItem item_;
};

#endif  // UPLOAD_CREATIVE_POST_MANAGER_H_
