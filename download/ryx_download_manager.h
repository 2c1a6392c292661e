// A full download of one account: its threads fill the store and keep the
// store's DownloadProgress. The store makes managers through Create, which
// the download work points at its own manager with SetFactory; without a
// factory a manager ends every download at once as not available.
//
// Threads: made, executed, stopped and deleted on the user-interface thread;
// its own threads write the progress block under lock().
#ifndef DOWNLOAD_RYX_DOWNLOAD_MANAGER_H_
#define DOWNLOAD_RYX_DOWNLOAD_MANAGER_H_

#include <mutex>

#include "download/download_progress.h"
#include "download/manager_threads.h"
#include "service/ryx_soap_header.h"
#include "store/account_item.h"

class Database;

class RyxDownloadManager {
 public:
  using Factory = RyxDownloadManager* (*)(Database* db, const AccountItem& account, bool refresh,
                                          DownloadProgress* progress);
  // The factory Create uses from now on; null restores the built-in one.
  // Before any download starts.
  static void SetFactory(Factory factory);
  // A new manager of the current factory; never null.
  static RyxDownloadManager* Create(Database* db, const AccountItem& account, bool refresh,
                                    DownloadProgress* progress);

  // Copies |account|; the header gets its credentials from |db| (none when
  // |db| is null); the include-deleted flag comes from the preference
  // "application.settings.downloadDeletedCampaigns" (false when unreadable).
  RyxDownloadManager(Database* db, const AccountItem& account, bool refresh,
                     DownloadProgress* progress);
  // Waits for the manager's threads before anything of it goes.
  virtual ~RyxDownloadManager();

  RyxDownloadManager(const RyxDownloadManager&) = delete;
  RyxDownloadManager& operator=(const RyxDownloadManager&) = delete;

  // Starts the writer thread and returns at once. False when the thread
  // could not start; then the block shows DOWNLOAD_CANCEL_DONE with
  // NS_ERROR_OUT_OF_MEMORY.
  bool Execute();
  // Returns once every thread of the manager has ended.
  void WaitForThreads() { threads_.Wait(); }
  // Whether a thread of the manager still runs.
  bool Running() { return threads_.Running(); }

  // Guards the progress block's writes.
  std::mutex& lock() { return lock_; }
  RyxSoapHeader* header() { return &header_; }
  bool include_deleted() const { return include_deleted_; }
  void set_include_deleted(bool include) { include_deleted_ = include; }
  bool refresh() const { return refresh_; }
  const AccountItem& account() const { return account_; }
  Database* db() const { return db_; }
  DownloadProgress* progress() const { return progress_; }

 protected:
  // The writer thread's body. The built-in one downloads nothing and ends
  // the download failed with NS_ERROR_NOT_IMPLEMENTED.
  virtual void WriterMain();
  // Starts one more thread of the manager running |body|; false when it
  // could not start.
  bool StartThread(std::function<void()> body) { return threads_.Start(std::move(body)); }
  // Ends the download under the lock: |result| (-1 for none) first, then
  // DOWNLOAD_DONE, or DOWNLOAD_CANCEL_DONE after a stop or a failure.
  void Finish(int32_t result);

 private:
  Database* db_;
  AccountItem account_;
  bool refresh_;
  bool include_deleted_;
  DownloadProgress* progress_;
  std::mutex lock_;
  RyxSoapHeader header_;
  // Last: its destructor waits for the threads while the rest still lives.
  ManagerThreads threads_;
};

#endif  // DOWNLOAD_RYX_DOWNLOAD_MANAGER_H_
