// A full download of one account: its threads fill the store and keep the
// store's DownloadProgress. The base of the full download's manager
// (FullDownloadManager), which the store makes through the download work's
// hooks (DownloadWork); subclasses give the writer thread's body.
//
// Threads: made, executed, stopped and deleted on the user-interface thread;
// its own threads write the progress block under lock(). The rest of what a
// download manager holds and offers is AbstractDownloadManager's.
#ifndef DOWNLOAD_RYX_DOWNLOAD_MANAGER_H_
#define DOWNLOAD_RYX_DOWNLOAD_MANAGER_H_

#include <cstdint>

#include "download/abstract_download_manager.h"
#include "store/download_progress.h"
#include "store/items/account_item.h"

class Database;

class RyxDownloadManager : public AbstractDownloadManager {
 public:
  // Copies |account|; the header gets its credentials from |db| (none when
  // |db| is null); the include-deleted flag comes from the preference
  // "application.settings.downloadDeletedCampaigns" (false when unreadable).
  RyxDownloadManager(Database* db, const AccountItem& account, bool refresh,
                     DownloadProgress* progress);
  // Waits for the manager's threads before anything of it goes.
  ~RyxDownloadManager() override;

  RyxDownloadManager(const RyxDownloadManager&) = delete;
  RyxDownloadManager& operator=(const RyxDownloadManager&) = delete;

  // Starts the writer thread and returns at once. False when the thread
  // could not start; then the block shows DOWNLOAD_CANCEL_DONE with
  // failure 202, as any local failure of a download.
  bool Execute() override;

  bool refresh() const override { return refresh_; }
  DownloadProgress* progress() const { return progress_; }

 protected:
  // The writer thread's body; it ends the download (Finish).
  virtual void WriterMain() = 0;
  // A failure while the download runs turns it DOWNLOAD_CANCELLED with
  // |code| as its result; after a stop or an earlier failure nothing
  // changes. Under lock().
  bool NoteFailureLocked(int32_t code) override;
  // Ends the download under the lock: |result| (-1 for none) first, then
  // DOWNLOAD_DONE, or DOWNLOAD_CANCEL_DONE after a stop or a failure.
  void Finish(int32_t result);

 private:
  bool refresh_;
  DownloadProgress* progress_;
};

#endif  // DOWNLOAD_RYX_DOWNLOAD_MANAGER_H_
