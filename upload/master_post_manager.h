// Runs one upload or validate pass on a worker thread of its own: opens a
// store on the main file for the thread, attaches the account, runs the
// helper and turns the report's outcome into the final status (completed,
// or paused by the user or by an error), which "status" then tells the
// report's observer.
//
// Execute and Join are called on the user-interface thread; the worker
// touches nothing of this object but the helper and the path.
#ifndef UPLOAD_MASTER_POST_MANAGER_H_
#define UPLOAD_MASTER_POST_MANAGER_H_

#include <memory>
#include <string>

#include "platform/nspr.h"
#include "upload/abstract_post_helper.h"

class MasterPostManager {
 public:
  // Takes ownership of |helper|.
  MasterPostManager(const std::string& main_path, AbstractPostHelper* helper);
  // Joins a worker that is still held.
  ~MasterPostManager();

  MasterPostManager(const MasterPostManager&) = delete;
  MasterPostManager& operator=(const MasterPostManager&) = delete;

  // Starts the worker; |resume| keeps the saved progress of the run being
  // continued. Returns the thread, or null when it could not be started
  // (then nothing ran and no status was set).
  PRThread* Execute(bool resume);
  // Waits for the worker to end; nothing when none is held.
  void Join();

  // The worker's body, on the calling thread (tests).
  void ExecuteWorker();

  AbstractPostHelper* helper() const { return helper_.get(); }

 private:
  static void ThreadMain(void* self);

  std::string main_path_;
  std::unique_ptr<AbstractPostHelper> helper_;
  bool resume_;
  PRThread* thread_;
};

#endif  // UPLOAD_MASTER_POST_MANAGER_H_
