// A change download of the current account: its thread keeps the store's
// UpdateProgress. The base of the change-history download
// (ChangeHistoryDownload), which the store makes through the download
// work's hooks (DownloadWork); subclasses give the thread's body.
//
// Threads: made, executed, stopped and deleted on the user-interface thread;
// its own thread writes the progress block under lock(). The rest of what a
// download manager holds and offers is AbstractDownloadManager's.
#ifndef DOWNLOAD_RYX_UPDATE_MANAGER_H_
#define DOWNLOAD_RYX_UPDATE_MANAGER_H_

#include <cstdint>

#include "download/abstract_download_manager.h"
#include "store/items/account_item.h"
#include "store/update_progress.h"

class Database;

class RyxUpdateManager : public AbstractDownloadManager {
 public:
  // Copies |account|; the header gets its credentials from |db| (none when
  // |db| is null).
  RyxUpdateManager(Database* db, const AccountItem& account, UpdateProgress* progress);
  // Waits for the manager's thread before anything of it goes.
  ~RyxUpdateManager() override;

  RyxUpdateManager(const RyxUpdateManager&) = delete;
  RyxUpdateManager& operator=(const RyxUpdateManager&) = delete;

  // Starts the change-download thread and returns at once. False when it
  // could not start; then the block shows status 5 with 202.
  bool Execute() override;

  UpdateProgress* progress() const { return progress_; }
  // A change download stores what changed over the stored items: always a
  // refresh.
  bool refresh() const override { return true; }
  // Whether the user asked the run to stop; read without the lock.
  bool stop_requested() const {
    return progress_ && progress_->stop_requested.load(std::memory_order_acquire) != 0;
  }
  // The first failure RecordFailure kept; -1 for none.
  int32_t failure() const { return failure_; }

 protected:
  // The thread's body; it ends the change download (Finish).
  virtual void UpdateMain() = 0;
  // Keeps the first failure of a run no stop was asked of. Under lock().
  bool NoteFailureLocked(int32_t code) override;
  // Ends the change download under the lock: the result (-1 when a stop was
  // asked for, else |result|) first, then status 5.
  void Finish(int32_t result);
  // Sets |status| under the lock.
  void SetStatus(int32_t status);

 private:
  UpdateProgress* progress_;
  int32_t failure_ = -1;
};

#endif  // DOWNLOAD_RYX_UPDATE_MANAGER_H_
