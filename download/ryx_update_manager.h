// A change download of the current account: its thread keeps the store's
// UpdateProgress. Made through Create, which the download work points at its
// own manager with SetFactory; without a factory a manager ends every change
// download at once as not available.
//
// Threads: made, executed, stopped and deleted on the user-interface thread;
// its own thread writes the progress block under lock().
#ifndef DOWNLOAD_RYX_UPDATE_MANAGER_H_
#define DOWNLOAD_RYX_UPDATE_MANAGER_H_

#include <mutex>

#include "download/manager_threads.h"
#include "download/update_progress.h"
#include "service/ryx_soap_header.h"
#include "store/account_item.h"

class Database;

class RyxUpdateManager {
 public:
  using Factory = RyxUpdateManager* (*)(Database* db, const AccountItem& account,
                                        UpdateProgress* progress);
  // The factory Create uses from now on; null restores the built-in one.
  static void SetFactory(Factory factory);
  // A new manager of the current factory; never null.
  static RyxUpdateManager* Create(Database* db, const AccountItem& account,
                                  UpdateProgress* progress);

  // Copies |account|; the header gets its credentials from |db| (none when
  // |db| is null).
  RyxUpdateManager(Database* db, const AccountItem& account, UpdateProgress* progress);
  // Waits for the manager's thread before anything of it goes.
  virtual ~RyxUpdateManager();

  RyxUpdateManager(const RyxUpdateManager&) = delete;
  RyxUpdateManager& operator=(const RyxUpdateManager&) = delete;

  // Starts the change-download thread and returns at once. False when it
  // could not start; then the block shows status 5 with
  // NS_ERROR_OUT_OF_MEMORY.
  bool Execute();
  void WaitForThreads() { threads_.Wait(); }
  bool Running() { return threads_.Running(); }

  std::mutex& lock() { return lock_; }
  RyxSoapHeader* header() { return &header_; }
  const AccountItem& account() const { return account_; }
  Database* db() const { return db_; }
  UpdateProgress* progress() const { return progress_; }

 protected:
  // The thread's body. The built-in one fetches nothing and ends with
  // NS_ERROR_NOT_IMPLEMENTED.
  virtual void UpdateMain();
  // Ends the change download under the lock: |result| first, then status 5.
  void Finish(int32_t result);

 private:
  Database* db_;
  AccountItem account_;
  UpdateProgress* progress_;
  std::mutex lock_;
  RyxSoapHeader header_;
  // Last: its destructor waits for the thread while the rest still lives.
  ManagerThreads threads_;
};

#endif  // DOWNLOAD_RYX_UPDATE_MANAGER_H_
