/*
 * Runs a change download on its own thread and reports status and result through the shared
 * progress block. The first failure is held in failure_, apart from the block, until the run ends.
 */
#include "download/ryx_update_manager.h"

#include "service/error_codes.h"

RyxUpdateManager::RyxUpdateManager(Database* db, const AccountItem& account,
                                   UpdateProgress* progress)
    : AbstractDownloadManager(db, account), progress_(progress) {}

RyxUpdateManager::~RyxUpdateManager() { WaitForThreads(); }

bool RyxUpdateManager::Execute() {
  if (StartThread([this] { UpdateMain(); })) return true;
  Finish(ErrorCodes::kSoapFailure);
  return false;
}

// Does not look at failure_: the block shows the code passed in, so UpdateMain has to hand over
// any failure it wants reported.
void RyxUpdateManager::Finish(int32_t result) {
  if (!progress_) return;
  std::lock_guard<std::mutex> hold(lock());
  // Whatever failed after a stop failed because of it.
  if (progress_->stop_requested.load(std::memory_order_relaxed)) result = -1;
  // Unlike the full download's Finish, this stores -1 too, overwriting whatever result the block
  // held.
  progress_->result.store(result, std::memory_order_relaxed);
  progress_->set_status(UPDATE_CHECK_DONE);
}

void RyxUpdateManager::SetStatus(int32_t status) {
  if (!progress_) return;
  std::lock_guard<std::mutex> hold(lock());
  progress_->set_status(status);
}

bool RyxUpdateManager::NoteFailureLocked(int32_t code) {
  if (failure_ != -1 || stop_requested()) return false;
  failure_ = code;
  return true;
}
