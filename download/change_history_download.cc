#include "download/change_history_download.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Each service's proxy header comes before the wrapper that names it.
#include "agsAdGroupProxy.h"
#include "csCampaignProxy.h"
#include "service/error_codes.h"
#include "service/proxy_wrapper.h"
#include "service/service_failure_text.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/downloaded_items.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/schema/writer_mark.h"

namespace {

constexpr int kAttempts = 3;

// One transaction level of a Database for the life of a scope: rolled back
// unless committed.
class TransactionLevel {
 public:
  explicit TransactionLevel(Database* db) : db_(db), began_(db_->Begin()) {}
  ~TransactionLevel() {
    if (open_) db_->Rollback();
  }
  TransactionLevel(const TransactionLevel&) = delete;
  TransactionLevel& operator=(const TransactionLevel&) = delete;

  // Whether the level has the file's write lock (Database::Begin).
  bool began() const { return began_; }

  // Whether the level's writes reached the file; a failed commit has been
  // rolled back.
  bool Commit() {
    open_ = false;
    return db_->TryEnd(false);
  }

 private:
  Database* db_;
  bool open_ = true;
  const bool began_;
};

// The local id the children of |stored| hang under: a pending edit keeps
// the item's home id, the service version moved to a new row. The old
// place of an unsent move holds the service's children itself, as the
// service does (the moved row holds this copy's copies of them).
int32_t HomeId(Statements* statements, const RyxDbItem* stored) {
  if (stored->state() == MOVED_FROM || stored->state() == MOVED_FROM_EDITED) {
    return stored->local_id();
  }
  std::unique_ptr<RyxDbItem> annex(stored->GetAnnexItem(statements));
  return annex ? annex->local_id() : stored->local_id();
}

// A keyword whose negative flag changed under the same id is a different
// keyword to the store: its deletion stands, and it is stored anew.
bool KeepsDeletion(Statements* statements, const cs::ns1__Criterion* criterion) {
  std::unique_ptr<AbstractCriterionItem> item(
      AbstractCriterionItem::MakeFromSoap(criterion, NORMAL, -1));
  auto* keyword = dynamic_cast<RyxKeywordItem*>(item.get());
  if (!keyword) return false;
  std::unique_ptr<RyxDbItem> stored(keyword->ItemFromRemoteId(statements));
  return stored &&
         static_cast<AbstractCriterionItem*>(stored.get())->negative() != keyword->negative();
}

bool CountsAsDeleted(const RyxCampaignItem& campaign) { return campaign.StatusSimilarToDeleted(); }
bool CountsAsDeleted(const RyxAdGroupItem& ad_group) {
  return ad_group.status() == RyxAdGroupItem::kStatusDeleted;
}

// Whether the changes under the campaign or ad group |id| are skipped: one
// the store does not know (the message repeats at each lookup, as the id is
// not entered), or one ended or deleted while deleted campaigns are not
// downloaded. What the store knows is entered into |mapping|.
template <class Item>
bool Skips(std::map<int64_t, std::pair<int32_t, bool>>* mapping, Statements* statements, int64_t id,
           const char* kind, bool include_deleted) {
  auto known = mapping->find(id);
  if (known == mapping->end()) {
    Item probe;
    probe.SetNonLocalId(id);
    std::unique_ptr<RyxDbItem> stored(probe.ItemFromRemoteId(statements));
    if (!stored) {
      fprintf(stderr,
              "The change-history download code has encountered a %s (with id %d) that the "
              "server claims to already exist,  but we don't know about it.  Skipping.\n",
              kind, static_cast<int>(id));
      return true;
    }
    const bool deleted = CountsAsDeleted(*static_cast<Item*>(stored.get()));
    known = mapping->emplace(id, std::make_pair(HomeId(statements, stored.get()), deleted)).first;
  }
  return known->second.second && !include_deleted;
}

// Code 202 for an answer that cannot be stored as it stands, with |words|
// naming why.
int UnreadableAnswer(const std::string& words) {
  ErrorService::Detail detail;
  detail.text = words;
  detail.names_cause = true;
  ServiceFailureText::Remember(ErrorCodes::kSoapFailure, detail);
  return ErrorCodes::kSoapFailure;
}

}  // namespace

ChangeHistoryDownload::~ChangeHistoryDownload() { WaitForThreads(); }

void ChangeHistoryDownload::UpdateMain() {
  if (progress()) {
    std::lock_guard<std::mutex> hold(lock());
    progress()->updates_found.store(0, std::memory_order_relaxed);
    progress()->set_status(UPDATE_CHECK_STARTED);
  }
  int32_t result = ErrorCodes::kStoreFailure;
  {
    Database db(database_path().c_str());
    WriterMark mark(std::string(db.MakeDbPath(account().customer_id())), WriterMark::kDownload);
    if (db.Attach(account().customer_id())) {
      // Even a run that finds no change moves the download time on; over a
      // file it cannot write it would claim a history it never stored.
      const int writable = db.CheckWritable();
      result = writable == sql_result::kOk ? Run(&db) : StoreErrorCode(writable);
    }
  }
  // Last: once the status shows the end, the store may replace this manager.
  Finish(result);
}

int32_t ChangeHistoryDownload::Run(Database* db) {
  AccountItem refreshed = account();
  const int64_t since = static_cast<int64_t>(account().last_download()) - kSinceMargin;
  int code = GetAccountInfo(&refreshed);
  if (code != ErrorCodes::kSuccess) return code;
  if (stop_requested()) return ErrorCodes::kSuccess;

  ProxyWrapper<cs::Campaign> proxy;
  proxy.set_max_attempts(kAttempts);
  cs::_ns1__getAllChangedBrovantCampaigns request;
  cs::_ns1__getAllChangedBrovantCampaignsResponse response;
  request.since = static_cast<time_t>(since);
  code = proxy.Call(*header(), &cs::Campaign::__ns1__getAllChangedBrovantCampaigns, &request,
                    &response);
  if (code != ErrorCodes::kSuccess) return code;
  const ChangeList* changes = response.getAllChangedBrovantCampaignsReturn;
  if (changes && !changes->empty()) return MergeChanges(db, *changes, &refreshed);

  // Nothing changed: only the last download time moves on.
  const int saved = db->statements()->UpdateAccount(&refreshed);
  if (saved != sql_result::kOk) return StoreErrorCode(saved);
  set_account(refreshed);
  return ErrorCodes::kSuccess;
}

int32_t ChangeHistoryDownload::MergeChanges(Database* db, const ChangeList& changes,
                                            AccountItem* account) {
  Statements* statements = db->statements();
  // Each id once, in the list's order: a list that repeats one would make
  // a call per copy.
  std::vector<int32_t> campaign_ids;
  std::set<int32_t> seen;
  for (const cs::ns1__CampaignChangeInfo* change : changes) {
    if (stop_requested()) break;
    if (change && change->campaignChanged && seen.insert(change->campaignId).second) {
      campaign_ids.push_back(change->campaignId);
    }
  }

  TransactionLevel level(db);
  // Nothing is fetched that could not be stored.
  if (!level.began()) return StoreErrorCode(db->store_failure());
  if (stop_requested()) return ErrorCodes::kSuccess;
  int code = DoCampaignDownloads(db, campaign_ids);
  if (code != ErrorCodes::kSuccess) return code;

  // The changes under campaigns the store knows and does not skip.
  auto listed = [this, statements](const cs::ns1__CampaignChangeInfo* change) {
    return change && change->changedAdGroups &&
           !FillCampaignMapping(statements, change->campaignId);
  };
  std::vector<int32_t> ad_group_ids;
  seen.clear();
  for (const cs::ns1__CampaignChangeInfo* change : changes) {
    if (stop_requested()) break;
    if (!listed(change)) continue;
    for (const cs::ns1__AdGroupChangeInfo* group : *change->changedAdGroups) {
      if (stop_requested()) break;
      if (group && group->adGroupChanged && seen.insert(group->adGroupId).second) {
        ad_group_ids.push_back(group->adGroupId);
      }
    }
  }
  if (stop_requested()) return ErrorCodes::kSuccess;
  code = DoAdGroupDownloads(db, ad_group_ids);
  if (code != ErrorCodes::kSuccess) return code;

  SetStatus(UPDATE_CHECK_CONTENT);
  for (const cs::ns1__CampaignChangeInfo* change : changes) {
    if (stop_requested()) break;
    if (!listed(change)) continue;
    for (const cs::ns1__AdGroupChangeInfo* group : *change->changedAdGroups) {
      if (stop_requested()) break;
      if (!group || FillAdGroupMapping(statements, group->adGroupId)) continue;
      const int32_t local_ad_group_id = ad_groups_[group->adGroupId].first;
      std::set<int64_t> deleted;
      if (group->deletedCriteria)
        deleted.insert(group->deletedCriteria->begin(), group->deletedCriteria->end());
      if (group->changedCriteria) {
        for (const cs::ns1__Criterion* criterion : *group->changedCriteria) {
          if (criterion && deleted.count(criterion->id) && !KeepsDeletion(statements, criterion))
            deleted.erase(criterion->id);
        }
      }
      PushDeletedCriteria(statements, group->adGroupId, deleted);
      code = PushChangedCriteria(db, local_ad_group_id, group->changedCriteria);
      if (code == ErrorCodes::kSuccess)
        code = PushChangedCreatives(db, local_ad_group_id, group->changedCreatives);
      if (code != ErrorCodes::kSuccess) return code;
    }
  }
  if (stop_requested()) return ErrorCodes::kSuccess;

  // Negatives of the downloaded campaigns that did not come again are gone.
  std::vector<int32_t> unfound;
  statements->GetNotFoundIdsCampaignNegative(0, &unfound);
  TransformUnfoundCriteria<RyxKeywordItem>(statements, unfound);
  unfound.clear();
  statements->GetNotFoundIdsCampaignNegativeWebsite(0, &unfound);
  TransformUnfoundCriteria<RyxWebsiteItem>(statements, unfound);

  const bool updates = tracker()->HasUpdates();
  if (account->has_updates() == UPDATES_PROPOSALS) {
    // Recent updates take the place of pending proposals only once none is
    // left: under them the proposals would be hidden from every review.
    SettleProposalMarks(db, account, updates);
  } else if (updates) {
    MarkUpdates(statements);
    account->set_has_updates(UPDATES_RECENT);
  }
  if (!level.Commit()) return StoreErrorCode(db->store_failure());
  // Only after the commit: the next run asks for changes since this time.
  const int saved = statements->UpdateAccount(account);
  if (saved != sql_result::kOk) return StoreErrorCode(saved);
  set_account(*account);
  if (updates && progress()) {
    std::lock_guard<std::mutex> hold(lock());
    progress()->updates_found.store(1, std::memory_order_relaxed);
  }
  return ErrorCodes::kSuccess;
}

int ChangeHistoryDownload::DoCampaignDownloads(Database* db, const std::vector<int32_t>& ids) {
  if (ids.empty()) return ErrorCodes::kSuccess;
  SetStatus(UPDATE_CHECK_CAMPAIGNS);
  ProxyWrapper<cs::Campaign> proxy;
  proxy.set_max_attempts(kAttempts);
  cs::_ns1__getCampaignList request;
  cs::_ns1__getCampaignListResponse response;
  std::vector<int> wanted(ids.begin(), ids.end());
  request.ids = &wanted;
  int code = proxy.Call(*header(), &cs::Campaign::__ns1__getCampaignList, &request, &response);
  if (code != ErrorCodes::kSuccess) return code;
  if (!response.getCampaignListReturn) return ErrorCodes::kSuccess;
  Statements* statements = db->statements();
  std::set<int32_t> answered;
  for (const cs::ns1__Campaign* record : *response.getCampaignListReturn) {
    if (!record) continue;
    if (!answered.insert(record->id).second) {
      return UnreadableAnswer("the service listed campaign " + std::to_string(record->id) +
                              " twice");
    }
    std::unique_ptr<RyxCampaignItem> campaign(DownloadedItems::Campaign(*record));
    const int32_t local_id = InsertOrRefresh(true, campaign.get(), db);
    if (local_id < 0) return UnstorableItem(db, "campaign " + std::to_string(record->id));
    campaign->FlagUnsendableText(statements);
    campaigns_[record->id] = {local_id, campaign->StatusSimilarToDeleted()};
    // Whatever the campaign's status: its negatives are all there is of it
    // in the change list.
    statements->NegativesInCampaignSetNotFound(local_id);
    std::vector<AbstractCriterionItem*> negatives;
    code = DownloadCampaignNegatives(local_id, record->id, &negatives);
    if (code != ErrorCodes::kSuccess) return code;
    // Owned whole first, as the loop may end early.
    std::vector<std::unique_ptr<AbstractCriterionItem>> owned(negatives.begin(), negatives.end());
    for (const std::unique_ptr<AbstractCriterionItem>& held : owned) {
      AbstractCriterionItem* negative = held.get();
      if (InsertOrRefresh(true, negative, db) < 0) {
        return UnstorableItem(db, "campaign negative " + std::to_string(negative->NonLocalId()));
      }
      negative->FlagUnsendableText(statements);
      negative->NoteFoundHelper(statements);
      negative->ClearProbablyNot(statements);
    }
  }
  return ErrorCodes::kSuccess;
}

int ChangeHistoryDownload::DoAdGroupDownloads(Database* db, const std::vector<int32_t>& ids) {
  if (ids.empty()) return ErrorCodes::kSuccess;
  SetStatus(UPDATE_CHECK_AD_GROUPS);
  ProxyWrapper<ags::AdGroup> proxy;
  proxy.set_max_attempts(kAttempts);
  ags::_ns1__getAdGroupList request;
  ags::_ns1__getAdGroupListResponse response;
  std::vector<int> wanted(ids.begin(), ids.end());
  request.adgroupIDs = &wanted;
  int code = proxy.Call(*header(), &ags::AdGroup::__ns1__getAdGroupList, &request, &response);
  if (code != ErrorCodes::kSuccess) return code;
  if (!response.getAdGroupListReturn) return ErrorCodes::kSuccess;
  Statements* statements = db->statements();
  // Service id -> local id of the campaigns whose ad groups changed.
  std::map<int32_t, int32_t> retarget;
  for (const ags::ns1__AdGroup* record : *response.getAdGroupListReturn) {
    if (!record) continue;
    auto parent = campaigns_.find(record->campaignId);
    if (parent == campaigns_.end()) {
      fprintf(stderr, "Skipping ad group %d: its campaign %d is not in the store\n", record->id,
              record->campaignId);
      continue;
    }
    std::unique_ptr<RyxAdGroupItem> ad_group(
        DownloadedItems::AdGroup(*record, parent->second.first));
    const int32_t local_id = InsertOrRefresh(true, ad_group.get(), db);
    if (local_id < 0) return UnstorableItem(db, "ad group " + std::to_string(record->id));
    ad_group->FlagUnsendableText(statements);
    ad_groups_[record->id] = {local_id, ad_group->status() == RyxAdGroupItem::kStatusDeleted};
    retarget.emplace(record->campaignId, parent->second.first);
  }
  for (const auto& campaign : retarget) {
    if (stop_requested()) break;
    code = SettleTargeting(&proxy, statements, campaign.first, campaign.second);
    if (code != ErrorCodes::kSuccess) return code;
  }
  return ErrorCodes::kSuccess;
}

int ChangeHistoryDownload::SettleTargeting(ProxyWrapper<ags::AdGroup>* proxy,
                                           Statements* statements, int32_t campaign_id,
                                           int32_t local_campaign_id) {
  // Only the first of all its ad groups tells, so a changed one that is not
  // first (a CPM bid on a keyword campaign's second ad group) changes
  // nothing, as in a refresh.
  ags::_ns1__getAllAdGroups request;
  ags::_ns1__getAllAdGroupsResponse response;
  request.campaignID = campaign_id;
  const int code =
      proxy->Call(*header(), &ags::AdGroup::__ns1__getAllAdGroups, &request, &response);
  if (code != ErrorCodes::kSuccess) return code;
  if (!response.getAllAdGroupsReturn) return ErrorCodes::kSuccess;
  for (const ags::ns1__AdGroup* first : *response.getAllAdGroupsReturn) {
    if (!first) continue;
    RyxCampaignItem campaign;
    campaign.set_local_id(local_campaign_id);
    const int32_t targeting = DownloadedItems::CampaignTargeting(*first);
    if (campaign.FillFromLocalId(statements) && campaign.targeting() != targeting) {
      campaign.set_targeting(targeting);
      statements->UpdateCampaignTargeting(&campaign);
    }
    break;
  }
  return ErrorCodes::kSuccess;
}

bool ChangeHistoryDownload::FillCampaignMapping(Statements* statements, int64_t campaign_id) {
  return Skips<RyxCampaignItem>(&campaigns_, statements, campaign_id, "campaign",
                                include_deleted());
}

bool ChangeHistoryDownload::FillAdGroupMapping(Statements* statements, int64_t ad_group_id) {
  return Skips<RyxAdGroupItem>(&ad_groups_, statements, ad_group_id, "ad_group", include_deleted());
}

void ChangeHistoryDownload::PushDeletedCriteria(Statements* statements, int32_t ad_group_id,
                                                const std::set<int64_t>& ids) {
  for (int64_t id : ids) {
    RyxKeywordItem keyword;
    keyword.set_ad_group_id(ad_group_id);
    keyword.set_criterion_id(id);
    std::unique_ptr<RyxDbItem> stored(keyword.ItemFromRemoteId(statements));
    if (!stored) {
      RyxWebsiteItem website;
      website.set_ad_group_id(ad_group_id);
      website.set_criterion_id(id);
      stored.reset(website.ItemFromRemoteId(statements));
    }
    if (stored) MarkCriterionGone(statements, static_cast<AbstractCriterionItem*>(stored.get()));
  }
}

int ChangeHistoryDownload::PushChangedCriteria(Database* db, int32_t local_ad_group_id,
                                               const std::vector<cs::ns1__Criterion*>* criteria) {
  if (!criteria) return ErrorCodes::kSuccess;
  for (const cs::ns1__Criterion* record : *criteria) {
    std::unique_ptr<AbstractCriterionItem> criterion(
        AbstractCriterionItem::MakeFromSoap(record, NORMAL, local_ad_group_id));
    if (!criterion) continue;
    if (InsertOrRefresh(true, criterion.get(), db) < 0)
      return UnstorableItem(db, "criterion " + std::to_string(record->id));
    criterion->FlagUnsendableText(db->statements());
  }
  return ErrorCodes::kSuccess;
}

int ChangeHistoryDownload::PushChangedCreatives(Database* db, int32_t local_ad_group_id,
                                                const std::vector<cs::ns1__Creative*>* creatives) {
  if (!creatives) return ErrorCodes::kSuccess;
  for (const cs::ns1__Creative* record : *creatives) {
    // Image ads are not stored.
    if (!record || record->image) continue;
    std::unique_ptr<RyxCreativeItem> creative(
        DownloadedItems::Creative(*record, local_ad_group_id));
    if (InsertOrRefresh(true, creative.get(), db) < 0)
      return UnstorableItem(db, "text ad " + std::to_string(record->id));
    creative->FlagUnsendableText(db->statements());
  }
  return ErrorCodes::kSuccess;
}
