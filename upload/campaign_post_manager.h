// Posting of campaigns: addCampaignList for new ones, updateCampaignList for
// edits and deletions (the deleted status). An added campaign takes the
// start date the service gives it. The same manager serves the ordinary
// campaign changes and, later in the run, the daily-budget decreases.
//
// Upload thread only (see RyxPostManager).
#ifndef UPLOAD_CAMPAIGN_POST_MANAGER_H_
#define UPLOAD_CAMPAIGN_POST_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "csCampaignProxy.h"
#include "service/proxy_wrapper.h"
#include "store/items/ryx_campaign_item.h"
#include "upload/non_deleting_post_manager.h"

class CampaignPostManager : public NonDeletingPostManager {
 public:
  CampaignPostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report);
  ~CampaignPostManager() override;

  // The item's start date from the record's startDay (0 without one), with
  // its start-date bit set.
  static void InsertHelper(RyxDbItem* item, const cs::ns1__Campaign* record);

 protected:
  RyxDbItem* GetReusableItem() override { return &item_; }
  void QueueUpdate(RyxDbItem* item, FieldMask mask) override;
  void ClearUpdates() override;
  int DoUpdates(FailedSet* failed) override;
  void QueueInsert(RyxDbItem* item) override;
  void ClearInserts() override;
  int DoInserts(int32_t parent, FailedSet* failed) override;
  RyxDbItem* MakeDeletedCopy(const RyxDbItem* item) const override;
  // The account's campaigns (getAllBrovantCampaigns) that no row holds, by
  // name.
  int ListServiceItems(int32_t parent) override;
  // A campaign sent without a start date takes the service's, as an add's
  // answer gives it.
  int64_t TakeServiceMatch(RyxDbItem* item) override;
  bool HoldsServiceItems() const override { return !service_items_.empty(); }
  RyxDbItem* TakeServiceVersion() override { return service_version_.release(); }

 private:
  std::vector<cs::ns1__Campaign*> update_batch_;
  std::vector<int32_t> update_ids_;
  std::vector<cs::ns1__Campaign*> insert_batch_;
  std::vector<int32_t> insert_ids_;
  ProxyWrapper<cs::Campaign> proxy_;
  // What ListServiceItems read; the records live in the proxy's context
  // until its next call.
  std::multimap<std::string, const cs::ns1__Campaign*> service_items_;
  // The service's version of the last match, for TakeServiceVersion.
  std::unique_ptr<RyxCampaignItem> service_version_;
  RyxCampaignItem item_;
};

#endif  // UPLOAD_CAMPAIGN_POST_MANAGER_H_
