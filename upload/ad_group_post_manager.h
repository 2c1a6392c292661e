// Posting of ad groups: addAdGroupList per campaign for new ones,
// updateAdGroupList in batches for edits and deletions (the deleted status).
//
// Upload thread only (see RyxPostManager).
#ifndef UPLOAD_AD_GROUP_POST_MANAGER_H_
#define UPLOAD_AD_GROUP_POST_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agsAdGroupProxy.h"
#include "service/proxy_wrapper.h"
#include "store/items/ryx_ad_group_item.h"
#include "upload/non_deleting_post_manager.h"

class AdGroupPostManager : public NonDeletingPostManager {
 public:
  AdGroupPostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report);
  ~AdGroupPostManager() override;

 protected:
  RyxDbItem* GetReusableItem() override { return &item_; }
  void QueueUpdate(RyxDbItem* item, FieldMask mask) override;
  void ClearUpdates() override;
  int DoUpdates(FailedSet* failed) override;
  void QueueInsert(RyxDbItem* item) override;
  void ClearInserts() override;
  // Sends the batch under the campaign |parent|.
  int DoInserts(int32_t parent, FailedSet* failed) override;
  RyxDbItem* MakeDeletedCopy(const RyxDbItem* item) const override;
  // The campaign's ad groups (getAllAdGroups) that no row holds, by name.
  int ListServiceItems(int32_t parent) override;
  int64_t TakeServiceMatch(RyxDbItem* item) override;
  bool HoldsServiceItems() const override { return !service_items_.empty(); }
  RyxDbItem* TakeServiceVersion() override { return service_version_.release(); }
  int32_t LocalCampaignOf(const RyxDbItem* item) const override { return item->LocalParentId(); }

 private:
  std::vector<ags::ns1__AdGroup*> update_batch_;
  std::vector<int32_t> update_ids_;
  std::vector<ags::ns1__AdGroup*> insert_batch_;
  std::vector<int32_t> insert_ids_;
  ProxyWrapper<ags::AdGroup> proxy_;
  // What ListServiceItems read; the records live in the proxy's context
  // until its next call.
  std::multimap<std::string, const ags::ns1__AdGroup*> service_items_;
  // The service's version of the last match, for TakeServiceVersion.
  std::unique_ptr<RyxAdGroupItem> service_version_;
  RyxAdGroupItem item_;
};

#endif  // UPLOAD_AD_GROUP_POST_MANAGER_H_
