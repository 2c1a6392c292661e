// What both download managers share: the account being downloaded (a copy),
// a request header of the manager's own, the user's preference about deleted
// campaigns, the lock that guards the progress block and the stop flag, the
// threads the manager started, and the tracker of parents that received
// updates in this run. It offers the account-information and
// campaign-negatives calls and the merge of downloaded items.
//
// Threads: made, executed, stopped and deleted on the user-interface thread
// of the Database that made it; its own threads call the rest. The merge
// operations belong to the one thread that writes the store.
//
// Lock order: lock() may be held while a queue's monitor is taken, never the
// reverse, and it is released before the header's own lock is taken
// (RyxSoapHeader::Cancel).
#ifndef DOWNLOAD_ABSTRACT_DOWNLOAD_MANAGER_H_
#define DOWNLOAD_ABSTRACT_DOWNLOAD_MANAGER_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_merger.h"
#include "platform/manager_threads.h"
#include "service/ryx_soap_header.h"
#include "service/soap_transport.h"
#include "store/download_hooks.h"
#include "store/items/account_item.h"
#include "store/items/update_tracker.h"

class AbstractCriterionItem;
class Database;
class RyxDbItem;
class Statements;

class AbstractDownloadManager : public DownloadJob {
 public:
  // Copies |account| and the main file path of |db|; the header gets the
  // account's credentials from |db| (none when |db| is null). The
  // include-deleted flag is the preference
  // "application.settings.downloadDeletedCampaigns", false when it is unset
  // or unreadable.
  AbstractDownloadManager(Database* db, const AccountItem& account);
  // Waits for the manager's threads. A subclass with members its threads
  // use calls WaitForThreads() first in its own destructor.
  ~AbstractDownloadManager() override;

  AbstractDownloadManager(const AbstractDownloadManager&) = delete;
  AbstractDownloadManager& operator=(const AbstractDownloadManager&) = delete;

  // Starts the manager's first thread and returns at once; false when it
  // could not start (the progress block then shows the end).
  bool Execute() override = 0;

  // Returns once every thread of the manager has ended. Not from one of them.
  void WaitForThreads() override { threads_.Wait(); }
  // Whether a thread of the manager still runs. Any thread.
  bool Running() override { return threads_.Running(); }

  // Guards the progress block and the stop flag.
  std::mutex& lock() override { return lock_; }
  RyxSoapHeader* header() { return &header_; }
  // Cancels the header's calls in flight and wakes the manager's threads
  // that wait for one another (WakeWaiters). Not under lock().
  void CancelCalls() override {
    header_.Cancel();
    WakeWaiters();
  }
  bool include_deleted() const override { return include_deleted_; }
  // The account as it was when the run started; the run writes the
  // refreshed one back (set_account) after its commit.
  const AccountItem& account() const { return account_; }
  void set_account(const AccountItem& account) { account_ = account; }
  // The user-interface thread's store, which made the manager. Its own
  // threads must not use it: they open a Database on database_path().
  Database* db() const { return db_; }
  // The main file each download thread opens its own Database on.
  const std::string& database_path() const { return database_path_; }
  UpdateTracker* tracker() { return &tracker_; }

  // Records the failure of a call: under the lock the first failure of a
  // run that was not stopped keeps |code| (NoteFailureLocked); then, outside
  // the lock, cancels the header so that this manager's other calls in
  // flight end soon. Any thread of the manager.
  void RecordFailure(int32_t code);
  // Records an answer that cannot be stored as it stands (an id listed
  // twice, an item under a parent the answer did not list) as the run's
  // failure: code 202 with |words| naming the cause. Any thread of the
  // manager.
  void RecordUnreadableAnswer(const std::string& words);
  // The failure of a run whose store could not keep |what| ("ad group
  // 1000") of the service's answer: the store's own failure's code when
  // |db| kept one, else the store's code, kStoreFailure, with words naming
  // the item. The run then stores nothing, as for an answer it cannot
  // read. The thread that writes |db|.
  static int UnstorableItem(Database* db, const std::string& what);
  // UnstorableItem's code recorded as the run's failure (RecordFailure).
  void RecordUnstorableItem(Database* db, const std::string& what) {
    RecordFailure(UnstorableItem(db, what));
  }

  // getAccountInfo into |account| (one attempt): -1, also for 55, with the
  // last download time from the response's Date; 203 when the Date is not a
  // usable time; else the call's code, |account| unchanged. Any thread.
  int GetAccountInfo(AccountItem* account);
  // getCampaignNegativeCriteria of campaign |campaign_id| (three attempts):
  // appends NORMAL campaign negatives under |local_campaign_id| (the caller
  // owns them) and returns -1, or the call's code with nothing appended.
  // Any thread.
  int DownloadCampaignNegatives(int32_t local_campaign_id, int32_t campaign_id,
                                std::vector<AbstractCriterionItem*>* out);

  // The merge of downloaded items (DownloadMerger), counting into tracker().
  // Writer thread only, inside the run's transaction on its own Database.
  int32_t InsertOrRefresh(bool refresh, RyxDbItem* item, Database* db) {
    return merger_.InsertOrRefresh(refresh, item, db);
  }
  void MarkCriterionGone(Statements* statements, AbstractCriterionItem* criterion) {
    merger_.MarkCriterionGone(statements, criterion);
  }
  void MarkUpdates(Statements* statements) { merger_.MarkUpdates(statements); }
  // The end of a refresh or change download that began with proposals
  // waiting: a removal on the service took the proposals of the items it
  // removed with their other versions, so the marks follow the rows left.
  // With proposal rows left, |account|'s mark stays, so the grids and the
  // review still take them, and the parents' marks are counted from them;
  // with none, the mark becomes UPDATES_RECENT when the run found updates
  // (|updates|), else UPDATES_NONE, and the parents' marks are this run's
  // updates alone. Inside the run's level; a failed write is kept as the
  // store failure, which fails the commit.
  void SettleProposalMarks(Database* db, AccountItem* account, bool updates);
  template <typename Item>
  void TransformUnfoundCriteria(Statements* statements, const std::vector<int32_t>& local_ids) {
    merger_.template TransformUnfoundCriteria<Item>(statements, local_ids);
  }

 protected:
  // Keeps |code| as the run's failure when it is the first one and no stop
  // came before it; true when it was kept. Called under lock().
  virtual bool NoteFailureLocked(int32_t code) = 0;
  // Once the run is stopped or failed, ends every wait of the manager's
  // threads for one another, so that each sees the stop within a moment.
  // Any thread, not under lock().
  virtual void WakeWaiters() {}
  // Starts one more thread of the manager running |body|; false, |body|
  // never run, when it could not start. Any thread. The thread frees the
  // connection it kept and what the TLS library keeps for it before it
  // counts as ended: whoever waits for the threads may tear everything
  // down, and the thread's own clean-up would race that.
  bool StartThread(std::function<void()> body) {
    return threads_.Start([body = std::move(body)] {
      body();
      SoapTransport::EndThread();
    });
  }

 private:
  Database* db_;
  std::string database_path_;
  AccountItem account_;
  bool include_deleted_;
  std::mutex lock_;
  RyxSoapHeader header_;
  UpdateTracker tracker_;
  DownloadMerger merger_;
  // Last: its destructor waits for the threads while the rest still lives.
  ManagerThreads threads_;
};

#endif  // DOWNLOAD_ABSTRACT_DOWNLOAD_MANAGER_H_
