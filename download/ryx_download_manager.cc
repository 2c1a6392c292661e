/*
 * Runs a full download on its own thread and records the outcome in the shared progress block. A
 * failure noted on the way marks the block cancelled, and Finish turns that mark into the final
 * state.
 */
#include "download/ryx_download_manager.h"

#include "service/error_codes.h"

RyxDownloadManager::RyxDownloadManager(Database* db, const AccountItem& account, bool refresh,
                                       DownloadProgress* progress)
    : AbstractDownloadManager(db, account), refresh_(refresh), progress_(progress) {}

RyxDownloadManager::~RyxDownloadManager() { WaitForThreads(); }

bool RyxDownloadManager::Execute() {
  if (StartThread([this] { WriterMain(); })) return true;
  Finish(ErrorCodes::kSoapFailure);
  return false;
}

// Takes lock() itself, so it must not be called with that lock held.
void RyxDownloadManager::Finish(int32_t result) {
  if (!progress_) return;
  std::lock_guard<std::mutex> hold(lock());
  // With -1 the stored result stays: after NoteFailureLocked(202), Finish(-1) leaves 202 and ends
  // in DOWNLOAD_CANCEL_DONE.
  if (result != -1) progress_->result.store(result, std::memory_order_relaxed);
  bool failed = result != -1 || progress_->state() == DOWNLOAD_CANCELLED;
  progress_->set_state(failed ? DOWNLOAD_CANCEL_DONE : DOWNLOAD_DONE);
}

bool RyxDownloadManager::NoteFailureLocked(int32_t code) {
  if (!progress_ || progress_->state() != DOWNLOAD_RUNNING) return false;
  progress_->result.store(code, std::memory_order_relaxed);
  progress_->set_state(DOWNLOAD_CANCELLED);
  return true;
}
