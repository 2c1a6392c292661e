// The full download and the refresh of one account. One writer thread owns
// the only Database of the run; one campaign thread fetches each
// campaign's ad groups and negatives, and N ad-group threads fetch the
// creatives and then the criteria of batches of ad groups. The threads meet
// only in three queues and the manager's lock:
//
//   writer --campaigns--> campaign thread --work items--> ad-group threads
//      ^                        |                              |
//      +-------------- content (bounded) ---------------------+
//
// The whole run is one transaction of the account file, committed at the
// end; a stop or the first failing call rolls it back. The account row in
// the main file is written only after that commit succeeded, so its last
// download time never names data that was lost.
//
// Threads: made by Database::Populate through the download work's hooks on
// the user-interface thread; Execute starts the writer there. Everything else
// runs on the manager's own threads. Failures end up in the progress block:
// the first failing call's code in result and DOWNLOAD_CANCEL_DONE; a
// thread that cannot start, a file that cannot be attached and a commit
// that fails count as 202.
#ifndef DOWNLOAD_FULL_DOWNLOAD_MANAGER_H_
#define DOWNLOAD_FULL_DOWNLOAD_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "download/ryx_download_manager.h"
#include "download/thread_safe_queue.h"
#include "platform/nspr.h"
#include "service/answer_budget.h"
#include "store/schema/writer_mark.h"

class RyxCampaignItem;
class RyxDbItem;
class Statements;

struct soap;

class FullDownloadManager : public RyxDownloadManager {
 public:
  // One batch of a campaign's ad groups whose creatives and criteria an
  // ad-group thread fetches.
  struct AdGroupWorkItem {
    int32_t campaign_id = 0;
    std::vector<int32_t> ad_group_ids;
  };

  enum ContentType : int32_t {
    CONTENT_AD_GROUP = 0,
    CONTENT_CAMPAIGN_NEGATIVE = 1,
    CONTENT_KEYWORD = 2,
    CONTENT_WEBSITE = 3,
    CONTENT_CREATIVE = 4,
    CONTENT_AD_GROUP_DONE = 5,
    CONTENT_CAMPAIGN_TARGETING = 6,
  };

  // One thing for the writer to store; owns its item.
  struct CampaignContentItem {
    CampaignContentItem(int32_t type, RyxDbItem* item) : type(type), item(item) {}
    // Gives its share of its answer back to the answer budget.
    ~CampaignContentItem() {
      if (budget) budget->Give(answer_bytes);
    }
    CampaignContentItem(const CampaignContentItem&) = delete;
    CampaignContentItem& operator=(const CampaignContentItem&) = delete;
    int32_t type;
    std::unique_ptr<RyxDbItem> item;
    // On CONTENT_AD_GROUP_DONE: the service refused the ad group's
    // criteria (108), so none of them came.
    bool criteria_skipped = false;
    // The share of its answer's bytes the item holds of the budget of the
    // ad-group threads' answers (none: null).
    AnswerBudget* budget = nullptr;
    uint64_t answer_bytes = 0;
  };

  // Ad-group threads and batch size when the settings give none.
  static constexpr int kDefaultThreads = 5;
  static constexpr int kDefaultBatchSize = 20;
  // Content items held at once: the fetch threads wait beyond it, so a
  // slow writer does not pile up a large account in memory.
  static constexpr size_t kContentQueueCapacity = 4096;
  // What the ad-group threads hold of the service's answers at once, from
  // the first byte read to the items made of them being freed: beyond it an
  // answer waits for room (AnswerBudget), so that answers of long texts
  // (each within ProxyConstants::kMaxAnswerBytes) cannot add up with the
  // thread count. An account's usual answers stay far below it.
  static constexpr uint64_t kAnswerBudgetBytes = 64ull << 20;
  // An answer this large (above the largest an account's criteria of 20 ad
  // groups make) gives the heap back to the system once freed.
  static constexpr uint64_t kLargeAnswerBytes = 16ull << 20;
  // Content items the writer takes in one hold of the queue.
  static constexpr size_t kContentRun = 256;
  // Stored content items held for the ad-group threads to free; beyond it
  // the writer frees them itself.
  static constexpr size_t kSpentBound = 2 * kContentQueueCapacity;
  static constexpr int kCounterFields = 3;

  // As RyxDownloadManager's; the writer opens a Database of its own on the
  // main file path of |db|.
  FullDownloadManager(Database* db, const AccountItem& account, bool refresh,
                      DownloadProgress* progress);
  ~FullDownloadManager() override;

  // The most content items held at once in the last run.
  size_t content_queue_peak() const { return content_queue_.peak_size(); }

 protected:
  void WriterMain() override;

 private:
  // The campaign thread and the ad-group threads.
  void PopulateRyxCampaigns();
  void PopulateRyxAdgroups();
  static void CampaignThreadMain(void* manager);
  static void AdGroupThreadMain(void* manager);

  // What the campaign thread learns of one campaign's ad groups: the
  // campaign's targeting, how many came and the ids whose content is to be
  // fetched.
  struct CampaignAdGroups {
    int32_t targeting = 0;
    int32_t returned = 0;
    std::vector<int32_t> fetch;
  };
  // Steps of the campaign thread for one campaign. Fetches its ad groups and
  // queues them as content, the |wanted| ones only; a failing call is
  // recorded.
  template <class AdGroupProxy>
  void FetchAdGroups(AdGroupProxy* proxy, const RyxCampaignItem& campaign, bool wanted,
                     CampaignAdGroups* answer);
  void QueueCampaignNegatives(const RyxCampaignItem& campaign);
  // Counts the ad groups in the block, under the lock; false when none is
  // left to fetch, the campaign then being complete.
  bool CountAdGroups(int32_t campaign_id, const CampaignAdGroups& answer);
  // Hands the ad groups to fetch to the ad-group threads in batches.
  void QueueAdGroupWork(int32_t campaign_id, const std::vector<int32_t>& fetch);

  // Starts the campaign thread and the ad-group threads, joinable, into
  // |threads|; false after the first one that did not start.
  bool StartFetchThreads(std::vector<PRThread*>* threads);
  // Steps of the writer. Each returns false once the run is failed or
  // stopped.
  bool OpenAccountFile(Database* db, AccountItem* account);
  // For an account the main file does not know: removes the file of
  // |customer_id| when it holds nothing of the user's, else sets it aside
  // (remembering a sound one with changes in carried_from_). False when
  // the file could not be removed or moved.
  bool ClearUnknownFile(Database* db, int64_t customer_id);
  // The n of the newest set-aside copy of |path| (StoreFileName's names)
  // that still holds unsent changes, -1 when there is none.
  static int StrandedSetAside(const nsCString& path);
  // Carries the unsent changes of carried_from_ into the open level, with
  // their counts in the progress block; clears carried_from_ when the file
  // must stay (something was left in it, or it could not be read).
  void CarryOverSetAside(Database* db, AccountItem* account);
  bool DownloadCampaigns(Database* db);
  void ContentLoop(Database* db);
  // Stores one item; counts it in |stored| (keywords, websites, text ads).
  void Store(Database* db, CampaignContentItem* content, int32_t* stored);
  // Adds |stored| to the block's stored counters, under the lock, and
  // clears it.
  void FlushStored(int32_t* stored);
  void AdGroupDone(Database* db, const CampaignContentItem& content);
  // Freeing every stored item would cost the writer, the thread the whole
  // run waits for, about a fifth of its time: it hands each stored run over
  // (emptying |run|), and the ad-group threads free what was handed over
  // between their calls (FreeSpent; the writer's too, at its end).
  void HandOverSpent(std::vector<std::unique_ptr<CampaignContentItem>>* run);
  void FreeSpent();
  // Rolls back or commits; true when the run committed.
  bool EndDownload(Database* db, AccountItem* account);
  bool CommitDownload(Database* db, AccountItem* account);

  // One batch of an ad-group thread.
  template <class CreativeProxy, class CriterionProxy>
  void FetchBatch(const AdGroupWorkItem& work, CreativeProxy* creatives, CriterionProxy* criteria);
  // A marker for ad group |ad_group_id| of campaign |campaign_id|; the
  // caller owns it. SendAdGroupDone queues one.
  static CampaignContentItem* AdGroupDoneMarker(int32_t campaign_id, int32_t ad_group_id,
                                                bool criteria_skipped);
  void SendAdGroupDone(int32_t campaign_id, int32_t ad_group_id, bool criteria_skipped);
  // Hands what the last answer on |soap| took of the answer budget to the
  // items made of it, in shares, which give them back once freed.
  void KeepAnswerIn(struct soap* soap, const std::vector<CampaignContentItem*>& answer);

  bool Cancelled() const;
  // Finishes the three queues once the run is stopped or failed: a thread
  // waiting in one of them for what will never come ends.
  void WakeWaiters() override;
  // Adds |count| to one counter of the block, under the lock.
  void Count(int field, int32_t count);
  // One more campaign complete; the last one ends the content.
  void CampaignFinishedLocked();
  // The final state: DOWNLOAD_DONE after a commit, else DOWNLOAD_CANCEL_DONE.
  void SetEndState(bool committed);

  // Before the queues and the spent items, which give back to it.
  AnswerBudget answer_budget_{kAnswerBudgetBytes};
  ThreadSafeQueue<RyxCampaignItem> campaign_queue_;
  ThreadSafeQueue<AdGroupWorkItem> work_queue_;
  ThreadSafeQueue<CampaignContentItem> content_queue_;
  // Stored content items for any thread to free (HandOverSpent).
  std::mutex spent_lock_;
  std::vector<std::unique_ptr<CampaignContentItem>> spent_;
  // Writer only: service id of an ad group whose content is on its way ->
  // its local id (-1: it could not be stored).
  std::map<int64_t, int32_t> ad_group_ids_;
  // Under the lock: a campaign's ad groups whose content is not stored yet.
  std::map<int32_t, int32_t> outstanding_ad_groups_;
  // Whether this run made the account file, which a failed run then
  // removes; a file that was there before stays.
  bool created_file_ = false;
  // The aside file whose unsent changes this download carries over; empty
  // when none.
  nsCString carried_from_;
  // Writer only: a first download built the criterion tables' look-up
  // indexes after their rows, before the commit.
  bool indexes_deferred_ = false;
  // Writer only: the mark beside the account file that tells other
  // programs a download writes it, from the account's look-up to the end.
  std::unique_ptr<WriterMark> mark_;
};

#endif  // DOWNLOAD_FULL_DOWNLOAD_MANAGER_H_
