// Database: the user-interface thread's side of downloads, uploads and
// grid statistics.
#include <cstdio>

#include "platform/manager_threads.h"
#include "platform/nscore.h"
#include "service/error_codes.h"
#include "service/soap_transport.h"
#include "store/database.h"
#include "store/download_hooks.h"
#include "store/items/statements.h"
#include "store/items/upload_state.h"
#include "store/upload_operation_hooks.h"

namespace {

const UploadOperationHooks* g_upload_hooks = nullptr;
const DownloadHooks* g_download_hooks = nullptr;

// What a download that is not available leaves in the blocks: the end, with
// the failure, at once.
const int32_t kNotAvailable = static_cast<int32_t>(NS_ERROR_NOT_IMPLEMENTED);
// The result of a run that ended well.
const int32_t kRunSucceeded = -1;

}  // namespace

void Database::SetDownloadHooks(const DownloadHooks* hooks) { g_download_hooks = hooks; }

bool Database::DownloadRunning(bool change_download) const {
  if (change_download) return update_manager_ && update_manager_->Running();
  return download_manager_ && download_manager_->Running();
}

bool Database::Populate(const AccountItem* account, bool refresh) {
  // A given account may not be stored yet (the download stores it), but it
  // needs its e-mail; without one the current account must exist.
  if (account ? account->account_email().empty() : account_.local_id() < 0) return false;
  // A refresh merges into a complete earlier download; an account file set
  // aside or created empty has none, and only a full download fills it.
  if (refresh && (account ? account->last_download() : account_.last_download()) == 0) return false;
  if (DownloadRunning(false)) return false;
  const AccountItem& chosen = account ? *account : account_;
  download_progress_.Reset();
  DownloadJob* manager =
      g_download_hooks && g_download_hooks->create_download
          ? g_download_hooks->create_download(this, chosen, refresh, &download_progress_)
          : nullptr;
  delete download_manager_;
  download_manager_ = manager;
  if (manager) {
    manager->Execute();
  } else {
    download_progress_.result.store(kNotAvailable, std::memory_order_relaxed);
    download_progress_.set_state(DOWNLOAD_CANCEL_DONE);
  }
  return true;
}

bool Database::GetUpdates() {
  // Changes are asked for since the last download: without one there is no
  // "since" to ask from.
  if (account_.local_id() < 0 || account_.last_download() == 0 || DownloadRunning(true))
    return false;
  update_progress_.Reset(UPDATE_CHECK_STARTED);
  DownloadJob* manager = g_download_hooks && g_download_hooks->create_update
                             ? g_download_hooks->create_update(this, account_, &update_progress_)
                             : nullptr;
  delete update_manager_;
  update_manager_ = manager;
  if (manager) {
    manager->Execute();
  } else {
    update_progress_.result.store(kNotAvailable, std::memory_order_relaxed);
    update_progress_.set_status(UPDATE_CHECK_DONE);
  }
  return true;
}

void Database::StopDownload(bool change_download) {
  // The manager's lock is released before its calls are cancelled.
  if (change_download) {
    if (!update_manager_) return;
    {
      std::lock_guard<std::mutex> hold(update_manager_->lock());
      update_progress_.stop_requested.store(1, std::memory_order_release);
    }
    update_manager_->CancelCalls();
    return;
  }
  if (!download_manager_) return;
  {
    std::lock_guard<std::mutex> hold(download_manager_->lock());
    if (download_progress_.state() == DOWNLOAD_RUNNING)
      download_progress_.set_state(DOWNLOAD_CANCELLED);
  }
  download_manager_->CancelCalls();
}

int32_t Database::CompleteDownload(bool change_download, bool* updates_found) {
  if (transaction_depth_ == 0) {
    // The download may have replaced the file under the open connection.
    Detach();
  }
  bool attached = account_.customer_id() < 0 || Attach(account_.customer_id());
  int attach_error = attach_error_;
  // The run rewrote the account row (its last download time, its updates
  // mark): the record in memory is read again, or the next change download
  // would ask since the old time and a later save would write it back.
  if (account_.login_id() >= 0 && !SetCurrentAccount(account_.login_id())) {
    if (attached) attach_error = attach_error_;
    attached = false;
  }
  int32_t result;
  if (change_download) {
    // The acquire of the status orders the reads of what was stored before it.
    update_progress_.status();
    if (updates_found && !update_progress_.stop_requested.load(std::memory_order_acquire))
      *updates_found = update_progress_.updates_found.load(std::memory_order_relaxed) != 0;
    result = update_progress_.result.load(std::memory_order_relaxed);
  } else {
    int32_t state = download_progress_.state();
    if (updates_found && state == DOWNLOAD_DONE)
      *updates_found = download_progress_.updates_found.load(std::memory_order_relaxed) != 0;
    result = download_progress_.result.load(std::memory_order_relaxed);
  }
  // The run's data is committed, but the account's file cannot be used:
  // that is the store's failure, not success.
  if (result == kRunSucceeded && !attached)
    return attach_error != 0 ? attach_error : ErrorCodes::kStoreFailure;
  return result;
}

void Database::SetUploadOperationHooks(const UploadOperationHooks* hooks) {
  g_upload_hooks = hooks;
}

UploadJob* Database::GetUploadOperation(int32_t account_local_id, int64_t customer_id,
                                        int16_t wanted, int* failure) {
  if (failure) *failure = 0;
  auto live = upload_operations_.find(account_local_id);
  if (live != upload_operations_.end()) {
    if (wanted == UPLOAD_OP_ANY) return live->second;
    return live->second->validate() == (wanted == UPLOAD_OP_VALIDATE) ? live->second : nullptr;
  }
  UploadState state(UPLOAD_OP_ANY, UPLOAD_NONE, -1, false, 0);
  // A state that cannot be read may hide a stored operation of the other
  // kind, or a run to resume: build nothing over it.
  if (!state.FillFromDB(statements_, account_local_id, failure)) return nullptr;
  if (wanted == UPLOAD_OP_ANY) {
    if (state.operation() == UPLOAD_OP_ANY) return nullptr;
  } else {
    if (state.operation() != UPLOAD_OP_ANY && state.operation() != wanted) return nullptr;
    state.set_operation(static_cast<UploadOp>(wanted));
  }
  if (!g_upload_hooks || !g_upload_hooks->create) return nullptr;
  return g_upload_hooks->create(this, account_local_id, customer_id, state);
}

void Database::RegisterUploadOperation(int32_t account_local_id, UploadJob* operation) {
  if (operation) upload_operations_.emplace(account_local_id, operation);
}

void Database::RevokeUploadOperation(int32_t account_local_id) {
  upload_operations_.erase(account_local_id);
}

UploadJob* Database::upload_operation(int32_t account_local_id) const {
  auto live = upload_operations_.find(account_local_id);
  return live == upload_operations_.end() ? nullptr : live->second;
}

void Database::CloseUploadOperations() {
  const std::map<int32_t, UploadJob*> live = upload_operations_;
  upload_operations_.clear();
  for (const auto& entry : live) entry.second->StoreClosing();
}

void Database::FinishUploadOperation(int32_t account_local_id) {
  UploadJob* operation = upload_operation(account_local_id);
  if (!operation) return;
  operation->Finish();
  // Finish revokes; an operation that did not must not leave a dangling
  // entry.
  RevokeUploadOperation(account_local_id);
}

bool Database::StartStatsController(StatsJob* controller) {
  if (!controller) return false;
  stats_controllers_.push_front(controller);
  // The thread frees its connection and what the TLS library keeps for it
  // before it counts as ended, so that the store's teardown (or the
  // process's exit) does not race its clean-up.
  auto body = [controller] {
    controller->GetStats();
    SoapTransport::EndThread();
  };
  if (stats_threads_->Start(body, true)) return true;
  // Nothing else holds it: left alone it would leak with its whole map.
  stats_controllers_.pop_front();
  delete controller;
  return false;
}

bool Database::PushNewStats(bool* more) {
  if (stats_controllers_.empty()) {
    if (more) *more = false;
    return false;
  }
  StatsJob* controller = stats_controllers_.front();
  bool feeding_finished = controller->FeedingFinished();
  bool drained = false;
  Begin();
  bool wrote = controller->PushStats(statements_, &drained);
  TryEnd(false);
  if (feeding_finished && drained) {
    stats_controllers_.pop_front();
    delete controller;
  }
  if (more) *more = !stats_controllers_.empty();
  return wrote;
}

void Database::StopAndWaitForDownloads() {
  StopDownload(false);
  StopDownload(true);
  if (download_manager_) download_manager_->WaitForThreads();
  if (update_manager_) update_manager_->WaitForThreads();
}

void Database::StopAllThreads() {
  for (StatsJob* controller : stats_controllers_) controller->Abort();
  StopAndWaitForDownloads();
  stats_threads_->Wait();
}
