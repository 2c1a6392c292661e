// The change-history download of the current account: asks the campaign
// service which campaigns, ad groups, criteria and creatives changed since
// the account's last download (less a minute, for clocks that disagree),
// fetches only those and merges them into the store as a refresh does. One
// thread with a Database of its own; the status in UpdateProgress moves
// 1 (started), 2 (changed campaigns), 3 (changed ad groups), 4 (criteria
// and creatives), 5 (done).
//
// A run either commits all its changes to the account file or none. The
// account row (the new last download time) is written only after that
// commit succeeded, or when the service reports no change at all; so the
// next run never asks "since" a time whose changes were lost. A run that
// fails ends with the failing call's code (202 when the account file cannot
// be attached or its commit fails); a stopped run ends with -1 and nothing
// written.
//
// Threads: made by Database::GetUpdates through the download work's hooks
// on the user-interface thread; everything else runs on the manager's
// thread. The end (status 5) is published after the thread's last use of
// the store and of the manager's account.
#ifndef DOWNLOAD_CHANGE_HISTORY_DOWNLOAD_H_
#define DOWNLOAD_CHANGE_HISTORY_DOWNLOAD_H_

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "download/ryx_update_manager.h"

class Database;
class Statements;
template <class T>
class ProxyWrapper;

namespace ags {
class AdGroup;
}  // namespace ags
namespace cs {
class ns1__CampaignChangeInfo;
class ns1__Creative;
class ns1__Criterion;
}  // namespace cs

class ChangeHistoryDownload : public RyxUpdateManager {
 public:
  // The seconds taken off the last download time for "since".
  static constexpr int64_t kSinceMargin = 60;

  using RyxUpdateManager::RyxUpdateManager;
  ~ChangeHistoryDownload() override;

 protected:
  void UpdateMain() override;

 private:
  // Service id -> (local id, counts as deleted).
  using Mapping = std::map<int64_t, std::pair<int32_t, bool>>;
  using ChangeList = std::vector<cs::ns1__CampaignChangeInfo*>;

  // The run on |db| (attached); its result code, -1 for success or a stop.
  int32_t Run(Database* db);
  // The change list's part once it is known to hold something: in one
  // transaction level of |db|, committed only when nothing failed and no
  // stop came. |account| is the refreshed account.
  int32_t MergeChanges(Database* db, const ChangeList& changes, AccountItem* account);

  // Fetch and merge the listed campaigns with their negatives, and the
  // listed ad groups. -1 or the failing call's code.
  int DoCampaignDownloads(Database* db, const std::vector<int32_t>& ids);
  int DoAdGroupDownloads(Database* db, const std::vector<int32_t>& ids);
  // The campaign |campaign_id| (service id; |local_campaign_id| here), one
  // of whose ad groups changed, takes the targeting the first of its ad
  // groups on the service gives it, as every download decides it
  // (getAllAdGroups). -1, or the failing call's code.
  int SettleTargeting(ProxyWrapper<ags::AdGroup>* proxy, Statements* statements,
                      int32_t campaign_id, int32_t local_campaign_id);
  // Whether the changes under a campaign (ad group) are skipped: unknown to
  // the store (with a line on standard error), or ended or deleted while
  // deleted campaigns are not downloaded. Enters what the store knows into
  // the map.
  bool FillCampaignMapping(Statements* statements, int64_t campaign_id);
  bool FillAdGroupMapping(Statements* statements, int64_t ad_group_id);
  // Marks gone the stored criteria of |ad_group_id| (service id) with the
  // service ids of |ids|; unknown ids are ignored.
  void PushDeletedCriteria(Statements* statements, int32_t ad_group_id,
                           const std::set<int64_t>& ids);
  // Merge the changed records under the ad group |local_ad_group_id|;
  // kSuccess, or the failure of a record the store could not keep
  // (UnstorableItem), at which the merge stops.
  int PushChangedCriteria(Database* db, int32_t local_ad_group_id,
                          const std::vector<cs::ns1__Criterion*>* criteria);
  int PushChangedCreatives(Database* db, int32_t local_ad_group_id,
                           const std::vector<cs::ns1__Creative*>* creatives);

  Mapping campaigns_;
  Mapping ad_groups_;
};

#endif  // DOWNLOAD_CHANGE_HISTORY_DOWNLOAD_H_
