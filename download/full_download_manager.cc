#include "download/full_download_manager.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

// Each service's proxy header comes before the wrapper that names it.
#include "agsAdGroupProxy.h"
#include "critsCriterionProxy.h"
#include "crsCreativeProxy.h"
#include "csCampaignProxy.h"
#include "platform/nsMemory.h"
#include "platform/thread_start.h"
#include "service/error_codes.h"
#include "service/proxy_wrapper.h"
#include "service/soap_transport.h"
#include "settings/ryx_settings.h"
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
#include "store/schema/db_creator.h"
#include "store/schema/store_file_name.h"
#include "store/schema/writer_mark.h"
#include "store/set_aside_changes.h"

namespace {

// Frees everything a proxy's last answer allocated, and gives back what it
// took of an answer budget unless its items keep it; the items built from
// it are copies. After an answer far larger than an account's usual ones
// the heap is given back to the system, else each fetch thread's part of
// the heap keeps the most its answers ever took.
template <class Proxy>
void FreeAnswer(Proxy* proxy) {
  if (!proxy->soap) return;
  const bool large =
      SoapTransport::LastAnswerBytes(proxy->soap) >= FullDownloadManager::kLargeAnswerBytes;
  soap_destroy(proxy->soap);
  soap_end(proxy->soap);
  SoapTransport::CloseAnswer(proxy->soap);
  if (large) nsMemory::HeapMinimize(true);
}

int ThreadCount() {
  return RyxSettings::download_threads_ < 1 ? FullDownloadManager::kDefaultThreads
                                            : RyxSettings::download_threads_;
}

// The words of an answer that lists one item of an ad group twice.
std::string TwiceInAdGroup(const char* kind, LONG64 id, LONG64 ad_group_id) {
  return std::string("the service listed ") + kind + " " + std::to_string(id) + " of ad group " +
         std::to_string(ad_group_id) + " twice";
}

// An item of the answer by its kind and service id: "keyword 600001".
std::string ContentWords(int32_t type, int64_t id) {
  static const char* const kKinds[] = {"ad group", "campaign negative", "keyword", "website",
                                       "text ad"};
  const bool known = type >= 0 && type < static_cast<int32_t>(std::size(kKinds));
  return std::string(known ? kKinds[type] : "item") + " " + std::to_string(id);
}

int BatchSize() {
  return RyxSettings::adgroups_per_request_ < 1 ? FullDownloadManager::kDefaultBatchSize
                                                : RyxSettings::adgroups_per_request_;
}

}  // namespace

FullDownloadManager::FullDownloadManager(Database* db, const AccountItem& account, bool refresh,
                                         DownloadProgress* progress)
    : RyxDownloadManager(db, account, refresh, progress), content_queue_(kContentQueueCapacity) {}

FullDownloadManager::~FullDownloadManager() {
  // The base waits for the writer, which joined every other thread; only
  // then may the queues go. A writer that never ran leaves nothing queued.
  WaitForThreads();
  campaign_queue_.Clear();
  work_queue_.Clear();
  content_queue_.Clear();
}

// ---- Shared by the threads --------------------------------------------------

bool FullDownloadManager::Cancelled() const { return progress()->state() == DOWNLOAD_CANCELLED; }

void FullDownloadManager::WakeWaiters() {
  {
    std::lock_guard<std::mutex> hold(lock());
    if (!Cancelled()) return;
  }
  // Whatever is still queued is dropped with the rest at the end; the
  // loops see the stop before they take it.
  campaign_queue_.FeedingHasFinished();
  work_queue_.FeedingHasFinished();
  content_queue_.FeedingHasFinished();
}

void FullDownloadManager::Count(int field, int32_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> hold(lock());
  progress()->values[field].fetch_add(count, std::memory_order_relaxed);
}

void FullDownloadManager::CampaignFinishedLocked() {
  DownloadProgress* block = progress();
  int32_t done = block->values[DownloadProgress::kCampaignsDone].fetch_add(1) + 1;
  if (done == block->values[DownloadProgress::kCampaignsTotal].load()) {
    content_queue_.FeedingHasFinished();
  }
}

void FullDownloadManager::SetEndState(bool committed) {
  std::lock_guard<std::mutex> hold(lock());
  progress()->set_state(committed ? DOWNLOAD_DONE : DOWNLOAD_CANCEL_DONE);
}

// ---- Writer -------------------------------------------------------------------

void FullDownloadManager::WriterMain() {
  std::vector<PRThread*> threads;
  bool started = StartFetchThreads(&threads);
  if (!started) RecordFailure(ErrorCodes::kSoapFailure);

  auto db = std::make_unique<Database>(database_path().c_str());
  AccountItem account(this->account());
  if (started && OpenAccountFile(db.get(), &account)) DownloadCampaigns(db.get());
  campaign_queue_.FeedingHasFinished();
  ContentLoop(db.get());
  bool committed = EndDownload(db.get(), &account);

  for (PRThread* thread : threads) PR_JoinThread(thread);
  // Closed before the end shows, so that the store finds the file free.
  db.reset();
  mark_.reset();
  SetEndState(committed);
}

bool FullDownloadManager::StartFetchThreads(std::vector<PRThread*>* threads) {
  const int count = ThreadCount();
  for (int i = 0; i <= count; ++i) {
    PRThread* thread = ThreadStart::Create(
        PR_USER_THREAD,
        i == 0 ? &FullDownloadManager::CampaignThreadMain : &FullDownloadManager::AdGroupThreadMain,
        this, PR_PRIORITY_NORMAL, PR_GLOBAL_THREAD, PR_JOINABLE_THREAD, 0);
    if (!thread) return false;
    threads->push_back(thread);
  }
  return true;
}

bool FullDownloadManager::OpenAccountFile(Database* db, AccountItem* account) {
  int code = GetAccountInfo(account);
  if (code != ErrorCodes::kSuccess) {
    RecordFailure(code);
    return false;
  }
  // A new account always starts from a new file.
  if (!account->in_db() && !ClearUnknownFile(db, account->customer_id())) {
    RecordFailure(ErrorCodes::kStoreFailure);
    return false;
  }
  std::error_code ignored;
  bool existed =
      account->customer_id() >= 0 &&
      std::filesystem::exists(std::string(db->MakeDbPath(account->customer_id())), ignored);
  mark_ = std::make_unique<WriterMark>(std::string(db->MakeDbPath(account->customer_id())),
                                       WriterMark::kDownload);
  if (!db->Attach(account->customer_id())) {
    RecordFailure(db->attach_error() ? db->attach_error() : ErrorCodes::kStoreFailure);
    return false;
  }
  created_file_ = !existed;
  // The whole account goes into one transaction; the store's other
  // connections keep the usual cache.
  db->SetAccountCacheSizeKib(DbCreator::kDownloadCacheSizeKib);
  // The commit-time checks matter only where local edits meet new data.
  db->statements()->SetCoordination(refresh());
  if (!db->Begin()) {
    // Busy past the wait or read-only: nothing of the account is fetched
    // that could not be stored. The end rolls the level back.
    RecordFailure(StoreErrorCode(db->store_failure()));
    return false;
  }
  if (!refresh()) {
    if (account->in_db()) db->statements()->ExpungeAccount(account->local_id());
    // Nothing looks a criterion up until the commit; without indexes a
    // failed drop only costs speed.
    indexes_deferred_ = db->DropCriterionIndexes();
  }
  return !Cancelled();
}

bool FullDownloadManager::ClearUnknownFile(Database* db, int64_t customer_id) {
  // A file already there is not the store's record of this account (the
  // main file does not know it: a killed first download, a damaged main
  // file set aside). One that may hold the user's work is kept under a
  // name of its own, and its unsent changes are carried onto this
  // download; one without any goes.
  const nsCString path = db->MakeDbPath(customer_id);
  const SetAsideChanges::Content content = SetAsideChanges::Examine(path);
  if (content == SetAsideChanges::Content::kNoWork) {
    if (!db->RemoveAccountDbFile(customer_id)) return false;
  } else {
    if (!db->SetAsideAccountDbFile(customer_id)) return false;
    if (content == SetAsideChanges::Content::kWork) carried_from_ = db->set_aside_path();
  }
  // A file set aside by an earlier run that failed or was killed before it
  // carried the changes over still holds them.
  int n = carried_from_.empty() ? StrandedSetAside(path) : -1;
  if (n >= 0) carried_from_ = StoreFileName::SetAsideName(path, n);
  if (carried_from_.empty()) return true;
  if (n < 0) {
    const std::string tail = std::string(carried_from_).substr(path.Length() + 4);
    n = tail.empty() ? 0 : atoi(tail.c_str());
  }
  progress()->values[DownloadProgress::kRecoveredFrom].store(1 + n, std::memory_order_relaxed);
  return true;
}

int FullDownloadManager::StrandedSetAside(const nsCString& path) {
  int newest = -1;
  struct stat newest_status = {};
  for (int n = 0; n <= StoreFileName::kMaxSetAside; ++n) {
    const nsCString aside = StoreFileName::SetAsideName(path, n);
    struct stat status;
    if (stat(aside.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (SetAsideChanges::Examine(aside) != SetAsideChanges::Content::kWork) continue;
    // The rename that set it aside changed its status time.
    if (newest < 0 || status.st_ctime > newest_status.st_ctime) {
      newest = n;
      newest_status = status;
    }
  }
  return newest;
}

void FullDownloadManager::CarryOverSetAside(Database* db, AccountItem* account) {
  if (carried_from_.empty()) return;
  SetAsideChanges::Counts counts;
  if (!SetAsideChanges::CarryOver(db, carried_from_, &counts)) {
    // Examined sound a moment ago; kept whole for another look.
    carried_from_.clear();
    return;
  }
  if (counts.proposed > 0) account->set_has_updates(UPDATES_PROPOSALS);
  DownloadProgress* block = progress();
  block->values[DownloadProgress::kRecoveredPending].store(counts.pending,
                                                           std::memory_order_relaxed);
  block->values[DownloadProgress::kRecoveredProposed].store(counts.proposed,
                                                            std::memory_order_relaxed);
  block->values[DownloadProgress::kRecoveredLeft].store(counts.left, std::memory_order_relaxed);
  // What could not be carried stays in the file.
  if (counts.left > 0) carried_from_.clear();
}

bool FullDownloadManager::DownloadCampaigns(Database* db) {
  ProxyWrapper<cs::Campaign> proxy;
  proxy.set_max_attempts(3);
  cs::_ns1__getAllBrovantCampaigns request;
  cs::_ns1__getAllBrovantCampaignsResponse response;
  int code =
      proxy.Call(*header(), &cs::Campaign::__ns1__getAllBrovantCampaigns, &request, &response);
  if (code != ErrorCodes::kSuccess) {
    RecordFailure(code);
    return false;
  }
  const std::vector<cs::ns1__Campaign*>* list = response.getAllBrovantCampaignsReturn;
  std::vector<const cs::ns1__Campaign*> campaigns;
  if (list) {
    std::set<LONG64> seen;
    for (const cs::ns1__Campaign* message : *list) {
      if (!message) continue;
      // Every count of the run is kept by campaign id.
      if (!seen.insert(message->id).second) {
        RecordUnreadableAnswer("the service listed campaign " + std::to_string(message->id) +
                               " twice");
        return false;
      }
      campaigns.push_back(message);
    }
  }
  {
    std::lock_guard<std::mutex> hold(lock());
    progress()->values[DownloadProgress::kCampaignsTotal].store(
        static_cast<int32_t>(campaigns.size()));
    if (campaigns.empty()) content_queue_.FeedingHasFinished();
  }
  for (const cs::ns1__Campaign* message : campaigns) {
    RyxCampaignItem* campaign = DownloadedItems::Campaign(*message);
    if (InsertOrRefresh(refresh(), campaign, db) < 0) {
      RecordUnstorableItem(db, "campaign " + std::to_string(message->id));
      delete campaign;
      return false;
    }
    campaign->FlagUnsendableText(db->statements());
    if (refresh() && (include_deleted() || !campaign->StatusSimilarToDeleted())) {
      db->statements()->NegativesInCampaignSetNotFound(campaign->local_id());
    }
    // Nothing is downloaded under a deleted campaign: what a refresh finds
    // stored under one is left over, and goes unless it holds the user's
    // work.
    if (refresh() && !include_deleted() && campaign->status() == RyxCampaignItem::kStatusDeleted)
      campaign->DropLeftoversOfDelete(db->statements());
    campaign_queue_.Add(campaign);
  }
  return true;
}

void FullDownloadManager::ContentLoop(Database* db) {
  // Items are taken a run at a time in one hold of the queue's monitor, and
  // their stored counts added once per run, so that the writer does not
  // contend with the fetch threads for every row.
  std::vector<std::unique_ptr<CampaignContentItem>> run;
  std::vector<CampaignContentItem*> taken;
  while (!Cancelled()) {
    taken.clear();
    if (!content_queue_.RemoveUpTo(kContentRun, &taken)) break;
    for (CampaignContentItem* next : taken) run.emplace_back(next);
    int32_t stored[kCounterFields] = {};
    for (auto& content : run) {
      // A stop ends the loop; what is left goes with the rest at the end.
      if (Cancelled()) break;
      if (content->type == CONTENT_AD_GROUP_DONE) {
        FlushStored(stored);
        AdGroupDone(db, *content);
      } else {
        Store(db, content.get(), stored);
      }
    }
    FlushStored(stored);
    HandOverSpent(&run);
  }
  FreeSpent();
}

void FullDownloadManager::HandOverSpent(std::vector<std::unique_ptr<CampaignContentItem>>* run) {
  // Answers may be waiting for what the items hold of their budget, and
  // the threads that free handed-over items may be the ones waiting.
  if (answer_budget_.kept() >= answer_budget_.limit() / 2) {
    run->clear();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(spent_lock_);
    if (spent_.size() < kSpentBound) {
      for (auto& content : *run) spent_.push_back(std::move(content));
      run->clear();
      return;
    }
  }
  // No fetch thread came for them (all waiting for room, or done): freed
  // here, so that what is held stays bounded.
  run->clear();
}

void FullDownloadManager::FreeSpent() {
  std::vector<std::unique_ptr<CampaignContentItem>> spent;
  {
    std::lock_guard<std::mutex> hold(spent_lock_);
    spent.swap(spent_);
  }
}

void FullDownloadManager::FlushStored(int32_t* stored) {
  static constexpr int kFields[kCounterFields] = {DownloadProgress::kKeywordsStored,
                                                  DownloadProgress::kWebsitesStored,
                                                  DownloadProgress::kCreativesStored};
  if (!stored[0] && !stored[1] && !stored[2]) return;
  std::lock_guard<std::mutex> hold(lock());
  for (int i = 0; i < kCounterFields; ++i) {
    progress()->values[kFields[i]].fetch_add(stored[i], std::memory_order_relaxed);
    stored[i] = 0;
  }
}

void FullDownloadManager::Store(Database* db, CampaignContentItem* content, int32_t* stored) {
  Statements* statements = db->statements();
  RyxDbItem* item = content->item.get();
  if (!item) return;
  if (content->type == CONTENT_CAMPAIGN_TARGETING) {
    statements->UpdateCampaignTargeting(static_cast<RyxCampaignItem*>(item));
    return;
  }
  const bool child = content->type == CONTENT_KEYWORD || content->type == CONTENT_WEBSITE ||
                     content->type == CONTENT_CREATIVE;
  if (child) {
    auto parent = ad_group_ids_.find(item->NonLocalParentId());
    // The run failed with its ad group, which could not be stored.
    if (parent != ad_group_ids_.end() && parent->second < 0) return;
    if (parent == ad_group_ids_.end()) {
      // Never stored under no parent at all, and never dropped: the run
      // stores nothing rather than an account without it.
      RecordUnreadableAnswer("the service sent an item of ad group " +
                             std::to_string(item->NonLocalParentId()) +
                             ", which is not in this download");
      return;
    }
    item->SetLocalParentId(parent->second);
  }
  int32_t local_id = InsertOrRefresh(refresh(), item, db);
  if (local_id < 0) {
    RecordUnstorableItem(db, ContentWords(content->type, item->NonLocalId()));
  } else {
    item->ExtraDownloadWork(statements, this);
    item->FlagUnsendableText(statements);
  }
  switch (content->type) {
    case CONTENT_AD_GROUP: ad_group_ids_[item->NonLocalId()] = local_id; break;
    case CONTENT_KEYWORD: ++stored[0]; break;
    case CONTENT_WEBSITE: ++stored[1]; break;
    case CONTENT_CREATIVE: ++stored[2]; break;
    default: break;
  }
}

void FullDownloadManager::AdGroupDone(Database* db, const CampaignContentItem& content) {
  if (!content.item) return;
  auto entry = ad_group_ids_.find(content.item->NonLocalId());
  if (entry != ad_group_ids_.end()) {
    // Storing the ad group marked its criteria not found; none came, so
    // none may be taken for gone.
    if (content.criteria_skipped && refresh() && entry->second >= 0) {
      db->statements()->CriteriaInAdGroupSetFound(entry->second);
    }
    ad_group_ids_.erase(entry);
  }
  std::lock_guard<std::mutex> hold(lock());
  progress()->values[DownloadProgress::kAdGroupsDone].fetch_add(1);
  auto outstanding = outstanding_ad_groups_.find(content.item->NonLocalParentId());
  if (outstanding == outstanding_ad_groups_.end()) return;
  if (--outstanding->second == 0) {
    outstanding_ad_groups_.erase(outstanding);
    CampaignFinishedLocked();
  }
}

bool FullDownloadManager::EndDownload(Database* db, AccountItem* account) {
  work_queue_.FeedingHasFinished();
  std::lock_guard<std::mutex> hold(lock());
  // Held through the whole end: a stop waits for it, and once the commit is
  // decided a later stop no longer turns the run into a cancelled one.
  const bool cancelled = progress()->state() == DOWNLOAD_CANCELLED;
  if (!cancelled && CommitDownload(db, account)) return true;
  campaign_queue_.Clear();
  work_queue_.Clear();
  content_queue_.FeedingHasFinished();
  content_queue_.Clear();
  // A failed commit was rolled back already; a run stopped before the
  // account file was open never began.
  if (cancelled && db->transaction_depth() > 0) db->Rollback();
  if (created_file_) db->RemoveAccountDbFile(account->customer_id());
  return false;
}

bool FullDownloadManager::CommitDownload(Database* db, AccountItem* account) {
  Statements* statements = db->statements();
  if (refresh()) {
    MarkUpdates(statements);
    std::vector<int32_t> ids;
    statements->GetNotFoundIdsKeyword(account->local_id(), &ids);
    TransformUnfoundCriteria<RyxKeywordItem>(statements, ids);
    ids.clear();
    statements->GetNotFoundIdsWebsite(account->local_id(), &ids);
    TransformUnfoundCriteria<RyxWebsiteItem>(statements, ids);
    ids.clear();
    statements->GetNotFoundIdsCampaignNegative(account->local_id(), &ids);
    TransformUnfoundCriteria<RyxKeywordItem>(statements, ids);
    ids.clear();
    statements->GetNotFoundIdsCampaignNegativeWebsite(account->local_id(), &ids);
    TransformUnfoundCriteria<RyxWebsiteItem>(statements, ids);
  }
  const bool updates = refresh() && tracker()->HasUpdates();
  if (!refresh()) {
    account->set_has_updates(UPDATES_NONE);
  } else if (account->has_updates() == UPDATES_PROPOSALS) {
    SettleProposalMarks(db, account, updates);
  } else if (updates && account->has_updates() == UPDATES_NONE) {
    account->set_has_updates(UPDATES_RECENT);
  }
  const int indexed = indexes_deferred_ ? db->CreateCriterionIndexes() : sql_result::kOk;
  if (indexed != sql_result::kOk) {
    // Never a file without its look-up indexes: the run fails as a failed
    // commit does, with the cause SQLite gave (a full disk, most likely).
    const int cause = indexed;
    db->Rollback();
    progress()->result.store(StoreErrorCode(cause), std::memory_order_relaxed);
    return false;
  }
  CarryOverSetAside(db, account);
  // The account file first: the account row's last download time must
  // never name data that a failed commit lost.
  if (!db->TryEnd(false)) {
    progress()->result.store(StoreErrorCode(db->store_failure()), std::memory_order_relaxed);
    return false;
  }
  statements->ClearStoreFailure();
  bool written = account->in_db() ? statements->UpdateAccount(account) == 0
                                  : statements->InsertAccount(account) >= 0;
  if (!written) {
    fprintf(stderr, "Failed to save the downloaded account\n");
    progress()->result.store(StoreErrorCode(statements->store_failure()),
                             std::memory_order_relaxed);
    return false;
  }
  account->set_in_db(true);
  set_account(*account);
  // Only once its changes are in the committed download.
  if (!carried_from_.empty() && !DbCreator::DeleteDbFile(carried_from_))
    fprintf(stderr, "could not remove %s\n", carried_from_.get());
  if (updates) progress()->updates_found.store(1, std::memory_order_relaxed);
  return true;
}

// ---- Campaign thread ----------------------------------------------------------

void FullDownloadManager::CampaignThreadMain(void* manager) {
  static_cast<FullDownloadManager*>(manager)->PopulateRyxCampaigns();
}

void FullDownloadManager::PopulateRyxCampaigns() {
  ProxyWrapper<ags::AdGroup> proxy;
  proxy.set_max_attempts(3);
  // Connected while the writer makes its first calls, not after them.
  proxy.Preconnect(*header());
  while (!Cancelled()) {
    std::unique_ptr<RyxCampaignItem> campaign(campaign_queue_.Remove());
    if (!campaign) break;
    const bool wanted = include_deleted() || !campaign->StatusSimilarToDeleted();
    CampaignAdGroups answer;
    FetchAdGroups(&proxy, *campaign, wanted, &answer);

    // Negatives and targeting go before any work item: once the last marker
    // of the account is stored the content ends, and what came later would
    // be lost.
    if (wanted && !Cancelled()) QueueCampaignNegatives(*campaign);
    const int32_t campaign_id = campaign->campaign_id();
    if (answer.targeting != campaign->targeting()) {
      campaign->set_targeting(answer.targeting);
      content_queue_.Add(new CampaignContentItem(CONTENT_CAMPAIGN_TARGETING, campaign.release()));
    }

    if (CountAdGroups(campaign_id, answer)) QueueAdGroupWork(campaign_id, answer.fetch);
  }
  if (Cancelled()) {
    content_queue_.FeedingHasFinished();
  } else {
    std::lock_guard<std::mutex> hold(lock());
    progress()->campaigns_fetched.store(1, std::memory_order_relaxed);
  }
}

template <class AdGroupProxy>
void FullDownloadManager::FetchAdGroups(AdGroupProxy* proxy, const RyxCampaignItem& campaign,
                                        bool wanted, CampaignAdGroups* answer) {
  ags::_ns1__getAllAdGroups request;
  ags::_ns1__getAllAdGroupsResponse response;
  request.campaignID = campaign.campaign_id();
  const int code =
      proxy->Call(*header(), &ags::AdGroup::__ns1__getAllAdGroups, &request, &response);
  answer->targeting = DownloadedItems::TARGETING_KEYWORDS;
  std::vector<CampaignContentItem*> ad_groups;
  if (code != ErrorCodes::kSuccess) {
    RecordFailure(code);
  } else if (response.getAllAdGroupsReturn) {
    bool first = true;
    std::set<LONG64> seen;
    for (const ags::ns1__AdGroup* message : *response.getAllAdGroupsReturn) {
      if (!message) continue;
      if (!seen.insert(message->id).second) {
        RecordUnreadableAnswer("the service listed ad group " + std::to_string(message->id) +
                               " of campaign " + std::to_string(campaign.campaign_id()) + " twice");
        break;
      }
      ++answer->returned;
      if (first) {
        answer->targeting = DownloadedItems::CampaignTargeting(*message);
        first = false;
      }
      if (!wanted) continue;
      RyxAdGroupItem* ad_group = DownloadedItems::AdGroup(*message, campaign.local_id());
      if (include_deleted() || ad_group->status() != RyxAdGroupItem::kStatusDeleted) {
        answer->fetch.push_back(message->id);
      }
      ad_groups.push_back(new CampaignContentItem(CONTENT_AD_GROUP, ad_group));
    }
  }
  FreeAnswer(proxy);
  content_queue_.AddAll(&ad_groups);
}

void FullDownloadManager::QueueCampaignNegatives(const RyxCampaignItem& campaign) {
  std::vector<AbstractCriterionItem*> negatives;
  const int code =
      DownloadCampaignNegatives(campaign.local_id(), campaign.campaign_id(), &negatives);
  if (code != ErrorCodes::kSuccess) RecordFailure(code);
  for (AbstractCriterionItem* negative : negatives) {
    content_queue_.Add(new CampaignContentItem(CONTENT_CAMPAIGN_NEGATIVE, negative));
  }
}

bool FullDownloadManager::CountAdGroups(int32_t campaign_id, const CampaignAdGroups& answer) {
  std::lock_guard<std::mutex> hold(lock());
  DownloadProgress* block = progress();
  block->values[DownloadProgress::kAdGroupsTotal].fetch_add(answer.returned);
  block->values[DownloadProgress::kAdGroupsDone].fetch_add(
      answer.returned - static_cast<int32_t>(answer.fetch.size()));
  if (answer.fetch.empty()) {
    CampaignFinishedLocked();
    return false;
  }
  outstanding_ad_groups_[campaign_id] = static_cast<int32_t>(answer.fetch.size());
  return true;
}

void FullDownloadManager::QueueAdGroupWork(int32_t campaign_id, const std::vector<int32_t>& fetch) {
  const size_t batch = static_cast<size_t>(BatchSize());
  for (size_t at = 0; at < fetch.size(); at += batch) {
    auto* work = new AdGroupWorkItem;
    work->campaign_id = campaign_id;
    work->ad_group_ids.assign(fetch.begin() + at,
                              fetch.begin() + std::min(at + batch, fetch.size()));
    work_queue_.Add(work);
  }
}

// ---- Ad-group threads -----------------------------------------------------------

void FullDownloadManager::AdGroupThreadMain(void* manager) {
  static_cast<FullDownloadManager*>(manager)->PopulateRyxAdgroups();
}

void FullDownloadManager::PopulateRyxAdgroups() {
  // One proxy each for the thread's life, so the service's throttling
  // carries from batch to batch.
  ProxyWrapper<crs::Creative> creatives;
  creatives.set_max_attempts(3);
  ProxyWrapper<crits::Criterion> criteria;
  criteria.set_max_attempts(3);
  SoapTransport::ShareAnswerBudget(creatives.soap, &answer_budget_);
  SoapTransport::ShareAnswerBudget(criteria.soap, &answer_budget_);
  // Connected while the writer and the campaign thread make the calls that
  // this thread's first work waits for.
  creatives.Preconnect(*header());
  while (!Cancelled()) {
    std::unique_ptr<AdGroupWorkItem> work(work_queue_.Remove());
    if (!work) break;
    FetchBatch(*work, &creatives, &criteria);
    // Between its calls the thread has time the writer lacks.
    FreeSpent();
  }
  if (Cancelled()) content_queue_.FeedingHasFinished();
}

FullDownloadManager::CampaignContentItem* FullDownloadManager::AdGroupDoneMarker(
    int32_t campaign_id, int32_t ad_group_id, bool criteria_skipped) {
  auto* marker = new RyxAdGroupItem();
  marker->set_ad_group_id(ad_group_id);
  marker->set_campaign_id(campaign_id);
  auto* content = new CampaignContentItem(CONTENT_AD_GROUP_DONE, marker);
  content->criteria_skipped = criteria_skipped;
  return content;
}

void FullDownloadManager::KeepAnswerIn(struct soap* soap,
                                       const std::vector<CampaignContentItem*>& answer) {
  uint64_t kept = SoapTransport::KeepAnswer(soap);
  if (kept == 0) return;
  if (answer.empty()) {
    answer_budget_.Give(kept);
    return;
  }
  const uint64_t share = kept / answer.size();
  for (CampaignContentItem* content : answer) {
    content->budget = &answer_budget_;
    content->answer_bytes = share;
  }
  answer.front()->answer_bytes += kept - share * answer.size();
}

void FullDownloadManager::SendAdGroupDone(int32_t campaign_id, int32_t ad_group_id,
                                          bool criteria_skipped) {
  content_queue_.Add(AdGroupDoneMarker(campaign_id, ad_group_id, criteria_skipped));
}

template <class CreativeProxy, class CriterionProxy>
void FullDownloadManager::FetchBatch(const AdGroupWorkItem& work, CreativeProxy* creatives,
                                     CriterionProxy* criteria) {
  {
    crs::_ns1__getAllCreativesList request;
    crs::_ns1__getAllCreativesListResponse response;
    std::vector<int> ids(work.ad_group_ids.begin(), work.ad_group_ids.end());
    request.adGroupIds = &ids;
    int code =
        creatives->Call(*header(), &crs::Creative::__ns1__getAllCreativesList, &request, &response);
    if (code != ErrorCodes::kSuccess) {
      RecordFailure(code);
    } else if (response.getAllCreativesListReturn) {
      int32_t found = 0;
      std::vector<CampaignContentItem*> answer;
      std::set<std::pair<LONG64, LONG64>> seen;
      for (const crs::ns1__Creative* message : *response.getAllCreativesListReturn) {
        if (!message) continue;
        if (!seen.insert({message->adGroupId, message->id}).second) {
          RecordUnreadableAnswer(TwiceInAdGroup("text ad", message->id, message->adGroupId));
          break;
        }
        ++found;
        // Image ads are not kept.
        if (message->image) continue;
        answer.push_back(
            new CampaignContentItem(CONTENT_CREATIVE, DownloadedItems::Creative(*message, -1)));
      }
      KeepAnswerIn(creatives->soap, answer);
      content_queue_.AddAll(&answer);
      Count(DownloadProgress::kCreativesFound, found);
    }
    FreeAnswer(creatives);
  }

  // Criteria after creatives: one request for the batch, and when the
  // service refuses that with 108, one per ad group.
  std::vector<std::vector<int>> requests{
      std::vector<int>(work.ad_group_ids.begin(), work.ad_group_ids.end())};
  for (size_t r = 0; r < requests.size(); ++r) {
    if (Cancelled()) return;
    crits::_ns1__getAllCriteriaList request;
    crits::_ns1__getAllCriteriaListResponse response;
    request.adGroupIds = &requests[r];
    int code = criteria->Call(*header(), &crits::Criterion::__ns1__getAllCriteriaList, &request,
                              &response);
    if (code == 108) {
      FreeAnswer(criteria);
      if (r == 0 && requests[0].size() > 1) {
        for (int id : requests[0]) requests.push_back(std::vector<int>{id});
        continue;
      }
      // Counted as complete without criteria, so the run still ends.
      fprintf(stderr, "Skipping criteria of ad group %d: service answered 108\n", requests[r][0]);
      SendAdGroupDone(work.campaign_id, requests[r][0], true);
      continue;
    }
    if (code != ErrorCodes::kSuccess) {
      FreeAnswer(criteria);
      RecordFailure(code);
      return;
    }
    int32_t keywords = 0;
    int32_t websites = 0;
    // The answer's criteria and then its markers go to the writer in one go.
    std::vector<CampaignContentItem*> answer;
    if (response.getAllCriteriaListReturn) {
      std::set<std::pair<LONG64, LONG64>> seen;
      for (const crits::ns1__Criterion* message : *response.getAllCriteriaListReturn) {
        AbstractCriterionItem* item = AbstractCriterionItem::MakeFromSoap(message, NORMAL, -1);
        if (!item) continue;
        const bool keyword = dynamic_cast<RyxKeywordItem*>(item) != nullptr;
        if (!seen.insert({message->adGroupId, message->id}).second) {
          delete item;
          RecordUnreadableAnswer(
              TwiceInAdGroup(keyword ? "keyword" : "website", message->id, message->adGroupId));
          break;
        }
        ++(keyword ? keywords : websites);
        answer.push_back(
            new CampaignContentItem(keyword ? CONTENT_KEYWORD : CONTENT_WEBSITE, item));
      }
    }
    KeepAnswerIn(criteria->soap, answer);
    FreeAnswer(criteria);
    Count(DownloadProgress::kKeywordsFound, keywords);
    Count(DownloadProgress::kWebsitesFound, websites);
    for (int id : requests[r]) answer.push_back(AdGroupDoneMarker(work.campaign_id, id, false));
    content_queue_.AddAll(&answer);
  }
}
