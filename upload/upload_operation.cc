#include "upload/upload_operation.h"

#include <algorithm>

#include "platform/nsCOMPtr.h"
#include "platform/nsIEventQueueService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/ui_thread_proxy.h"
#include "service/error_codes.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "store/upload_operation_hooks.h"
#include "upload/master_post_manager.h"
#include "upload/post_helper.h"
#include "upload/validate_helper.h"

namespace {

UploadJob* CreateOperation(Database* database, int32_t account_local_id, int64_t customer_id,
                           const UploadState& state) {
  return new UploadOperation(database, account_local_id, customer_id, state);
}

const UploadOperationHooks kHooks = {&CreateOperation};

}  // namespace

NS_IMPL_QUERY_INTERFACE(UploadOperation, nsIObserver)

UploadOperation::UploadOperation(Database* database, int32_t account_local_id, int64_t customer_id,
                                 const UploadState& state)
    : database_(database),
      main_path_(database->db_path()),
      account_local_id_(account_local_id),
      customer_id_(customer_id),
      validate_(state.operation() == UPLOAD_OP_VALIDATE),
      status_(state.status()),
      error_(state.error()),
      update_suggested_(state.update_suggested()),
      total_to_process_(state.total_to_process()),
      processed_(-1) {
  database_->RegisterUploadOperation(account_local_id_, this);
}

UploadOperation::~UploadOperation() {
  if (database_ && database_->upload_operation(account_local_id_) == this)
    database_->RevokeUploadOperation(account_local_id_);
  wrappers_.clear();
  report_.reset();
  post_manager_.reset();
}

void UploadOperation::InstallHooks() { Database::SetUploadOperationHooks(&kHooks); }

UploadOperation* UploadOperation::FromJob(UploadJob* job) {
  return dynamic_cast<UploadOperation*>(job);
}

void UploadOperation::AssignPostManager(std::unique_ptr<MasterPostManager>* member,
                                        UploadReport* report) {
  AbstractPostHelper* helper =
      validate_
          ? static_cast<AbstractPostHelper*>(new ValidateHelper(&header_, report, customer_id_))
          : new PostHelper(&header_, report, customer_id_);
  member->reset(new MasterPostManager(main_path_, helper));
}

int UploadOperation::FillProgress(UploadReport* report) {
  Database own(main_path_.c_str());
  if (!own.Attach(customer_id_))
    return own.attach_error() ? own.attach_error() : ErrorCodes::kStoreFailure;
  const int rc = report->FillProgress(own.statements());
  return rc == sql_result::kOk ? ErrorCodes::kSuccess : StoreErrorCode(rc);
}

int UploadOperation::StoreState(UploadStatus status) {
  if (!database_) return ErrorCodes::kSuccess;
  UploadState state(validate_ ? UPLOAD_OP_VALIDATE : UPLOAD_OP_POST, status, error_,
                    update_suggested_, total_to_process_);
  const int rc = state.UpdateDB(database_->statements(), account_local_id_);
  return rc == sql_result::kOk ? ErrorCodes::kSuccess : StoreErrorCode(rc);
}

nsresult UploadOperation::Start(int32_t login_id) {
  if (status_ != UPLOAD_NONE && status_ != UPLOAD_PAUSED) return NS_ERROR_UNEXPECTED;
  if (!database_) return NS_ERROR_UNEXPECTED;

  // Every notification of the run reaches Observe through the
  // user-interface queue, also those made on this thread.
  nsCOMPtr<nsIEventQueueService> queues =
      do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID);
  nsCOMPtr<nsIEventQueue> ui_queue;
  if (!queues || NS_FAILED(queues->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                                        ui_queue.StartAssignment())))
    return NS_ERROR_FAILURE;
  nsCOMPtr<nsIObserver> proxy;
  if (NS_FAILED(NS_GetProxyForObject(ui_queue.get(), NS_GET_IID(nsIObserver),
                                     static_cast<nsIObserver*>(this), PROXY_ASYNC | PROXY_ALWAYS,
                                     reinterpret_cast<void**>(proxy.StartAssignment()))))
    return NS_ERROR_FAILURE;

  std::unique_ptr<UploadReport> report(new UploadReport(proxy.get()));
  report->set_update_suggested(update_suggested_);
  std::unique_ptr<MasterPostManager> manager;
  AssignPostManager(&manager, report.get());

  AccountItem account;
  account.set_login_id(login_id);
  database_->statements()->FillAccountFromLoginId(&account);
  header_.Reset();
  database_->SetupHeader(account, &header_);

  // Stored as paused first, so that a run cut off with the process is
  // found paused. A state that cannot be stored starts no run: its results
  // could not be told apart from a run of before.
  const int32_t error_before = error_;
  error_ = ErrorCodes::kSuccess;
  const int unsaved = StoreState(UPLOAD_PAUSED);
  if (unsaved != ErrorCodes::kSuccess) {
    error_ = error_before;
    return NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(unsaved));
  }
  report_ = std::move(report);
  post_manager_ = std::move(manager);
  processed_ = -1;

  const bool resume = status_ == UPLOAD_PAUSED;
  resumed_ = resume;
  // Queues one "progress", delivered after this returns. A resumed run
  // whose earlier counts cannot be read would count short: it stays
  // paused, with the store's cause.
  if (resume) {
    const int unread = FillProgress(report_.get());
    if (unread != ErrorCodes::kSuccess) {
      EndUnstartedRun(unread);
      return NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(unread));
    }
  }

  status_ = UPLOAD_RUNNING;
  NotifyObservers(UploadReport::kTopicStatus, nullptr);
  // A wrapper's observer may have paused or closed the operation.
  if (status_ != UPLOAD_RUNNING || !post_manager_) return NS_OK;

  if (!post_manager_->Execute(resume)) {
    EndUnstartedRun(ErrorCodes::kSoapFailure);
    return NS_ERROR_FAILURE;
  }
  return NS_OK;
}

void UploadOperation::EndUnstartedRun(int32_t error) {
  nsCOMPtr<nsIObserver> hold(this);
  post_manager_.reset();
  // The progress the report queued finds no live report and is dropped.
  report_.reset();
  status_ = UPLOAD_PAUSED;
  error_ = error;
  // Start stored the run as paused already: a save that fails here leaves
  // that, and |error| is the cause to tell.
  StoreState(status_);
  NotifyObservers(UploadReport::kTopicStatus, nullptr);
}

NS_IMETHODIMP UploadOperation::Observe(nsISupports*, const char* topic, const PRUnichar* data) {
  // Freeing the report releases its proxy, which may hold the last
  // reference to this object.
  nsCOMPtr<nsIObserver> hold(this);
  if (!report_) return NS_OK;
  processed_ = report_->positive_total() + report_->negative_total();
  if (report_->indicator() != status_) {
    // A fresh run that never began leaves the operation as it was, not
    // paused: a resume would take the counts of the run before as its own.
    const bool unstarted = report_->unstarted() && !resumed_;
    status_ = unstarted ? UPLOAD_NONE : report_->indicator();
    error_ = report_->error_code();
    update_suggested_ = report_->update_suggested();
    held_back_ = report_->held_back();
    kept_as_edits_ = report_->kept_as_edits();
    // The worker set the indicator as its last act but closing its store.
    post_manager_->Join();
    post_manager_.reset();
    report_.reset();
    if (status_ == UPLOAD_COMPLETED) total_to_process_ = processed_;
    // The file keeps the run paused, as Start stored it, so the next run
    // resumes it; the end is told as stopped by the store's failure.
    const int unsaved = StoreState(status_);
    if (unsaved != ErrorCodes::kSuccess) {
      status_ = UPLOAD_PAUSED;
      error_ = unsaved;
    }
  }
  NotifyObservers(topic, data);
  return NS_OK;
}

nsresult UploadOperation::Pause() {
  if (status_ != UPLOAD_RUNNING || !report_) return NS_OK;
  nsCOMPtr<nsIObserver> hold(this);
  report_->set_cancel(true);
  header_.Cancel();
  post_manager_->Join();
  // No worker ran (an observer paused before it started): the run ends
  // here.
  if (report_->indicator() == UPLOAD_RUNNING) report_->set_indicator(UPLOAD_PAUSED);
  Observe(nullptr, UploadReport::kTopicStatus, nullptr);
  return NS_OK;
}

nsresult UploadOperation::Finish() {
  if (status_ == UPLOAD_FINISHED) return NS_OK;
  nsCOMPtr<nsIObserver> hold(this);
  Pause();
  if (database_) {
    // A stored state that stays would open this run again in the next
    // process: the operation stays as it is, and the store's code tells why.
    const int rc = UploadState().UpdateDB(database_->statements(), account_local_id_);
    if (rc != sql_result::kOk)
      return NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(StoreErrorCode(rc)));
    if (database_->upload_operation(account_local_id_) == this)
      database_->RevokeUploadOperation(account_local_id_);
  }
  status_ = UPLOAD_FINISHED;
  error_ = ErrorCodes::kSuccess;
  update_suggested_ = false;
  total_to_process_ = 0;
  processed_ = -1;
  NotifyObservers(UploadReport::kTopicStatus, nullptr);
  wrappers_.clear();
  return NS_OK;
}

nsresult UploadOperation::GetReport(uint32_t* count, WIRyxUploadReportLine*** lines) {
  if (!count || !lines) return NS_ERROR_NULL_POINTER;
  *count = 0;
  *lines = nullptr;
  if (status_ == UPLOAD_RUNNING || status_ == UPLOAD_FINISHED) return NS_ERROR_UNEXPECTED;
  Database own(main_path_.c_str());
  if (!own.Attach(customer_id_)) {
    return NS_ERROR_GENERATE_RYX(
        static_cast<uint32_t>(own.attach_error() ? own.attach_error() : ErrorCodes::kStoreFailure));
  }
  UploadReport preview(nullptr);
  std::unique_ptr<MasterPostManager> manager;
  AssignPostManager(&manager, &preview);
  // Counts read short are no preview: the total would be wrong too.
  const int counted = manager->helper()->GetCounts(own.statements());
  if (counted != sql_result::kOk)
    return NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(StoreErrorCode(counted)));
  // Kept in memory; the next Start stores it.
  total_to_process_ = preview.positive_total();
  *lines = preview.MakeReportLines(count);
  return NS_OK;
}

nsresult UploadOperation::GetProgress(uint32_t* count, WIRyxUploadReportLine*** lines) {
  if (count) *count = 0;
  if (lines) *lines = nullptr;
  if (!count || !lines) return NS_ERROR_NULL_POINTER;
  if (status_ == UPLOAD_NONE || status_ == UPLOAD_FINISHED) return NS_OK;
  if (status_ == UPLOAD_RUNNING && report_) {
    *lines = report_->MakeReportLines(count);
    return NS_OK;
  }
  UploadReport stored(nullptr);
  const int unread = FillProgress(&stored);
  // Counts the store failed to read are no counts of the run.
  if (unread != ErrorCodes::kSuccess) return NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(unread));
  *lines = stored.MakeReportLines(count);
  return NS_OK;
}

int32_t UploadOperation::total_processed() {
  if (status_ == UPLOAD_NONE || status_ == UPLOAD_FINISHED) return 0;
  if (processed_ >= 0) return processed_;
  if (status_ == UPLOAD_RUNNING && report_) {
    processed_ = report_->positive_total() + report_->negative_total();
  } else {
    UploadReport stored(nullptr);
    if (FillProgress(&stored) != ErrorCodes::kSuccess) return 0;
    processed_ = stored.positive_total() + stored.negative_total();
  }
  return processed_;
}

void UploadOperation::StoreClosing() {
  nsCOMPtr<nsIObserver> hold(this);
  Pause();
  database_ = nullptr;
}

void UploadOperation::AddObserver(UploadOperationWrapper* wrapper) {
  if (status_ == UPLOAD_FINISHED || !wrapper) return;
  wrappers_.push_back(wrapper);
}

void UploadOperation::RemoveObserver(UploadOperationWrapper* wrapper) {
  wrappers_.erase(std::remove(wrappers_.begin(), wrappers_.end(), wrapper), wrappers_.end());
}

void UploadOperation::NotifyObservers(const char* topic, const PRUnichar* data) {
  // An observer may release wrappers, or this operation, as it is told.
  nsCOMPtr<nsIObserver> hold(this);
  const std::vector<UploadOperationWrapper*> wrappers = wrappers_;
  for (UploadOperationWrapper* wrapper : wrappers) {
    if (std::find(wrappers_.begin(), wrappers_.end(), wrapper) == wrappers_.end()) continue;
    wrapper->NotifyObservers(topic, data);
  }
}
