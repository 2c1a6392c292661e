#include "upload/master_post_manager.h"

#include "platform/thread_start.h"
#include "service/error_codes.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"

MasterPostManager::MasterPostManager(const std::string& main_path, AbstractPostHelper* helper)
    : main_path_(main_path), helper_(helper), resume_(false), thread_(nullptr) {}

MasterPostManager::~MasterPostManager() { Join(); }

PRThread* MasterPostManager::Execute(bool resume) {
  resume_ = resume;
  thread_ = ThreadStart::Create(PR_USER_THREAD, &MasterPostManager::ThreadMain, this,
                                PR_PRIORITY_NORMAL, PR_LOCAL_THREAD, PR_JOINABLE_THREAD, 0);
  return thread_;
}

void MasterPostManager::Join() {
  if (!thread_) return;
  PR_JoinThread(thread_);
  thread_ = nullptr;
}

void MasterPostManager::ThreadMain(void* self) {
  static_cast<MasterPostManager*>(self)->ExecuteWorker();
}

void MasterPostManager::ExecuteWorker() {
  UploadReport* report = helper_->report();
  {
    Database db(main_path_.c_str());
    if (!db.Attach(helper_->customer_id())) {
      // Nothing can be posted without the account's file.
      report->set_local_failure(true);
      report->set_error_code(db.attach_error() ? db.attach_error() : ErrorCodes::kStoreFailure);
    } else if (const int unrecorded = db.CheckWritable() == sql_result::kReadOnly
                                          ? sql_result::kReadOnly
                                          : db.statements()->ProveUploadRecord(!resume_)) {
      // A file another program keeps busy past the wait, one that cannot be
      // written, a folder that takes no journal, or counts of the last run
      // that could not be cleared: nothing is sent whose result could not
      // be stored, or it would be sent again by the next run, and no count
      // of another run is told as this one's.
      report->set_local_failure(true);
      report->set_unstarted(true);
      report->set_error_code(StoreErrorCode(unrecorded));
    } else {
      Statements* statements = db.statements();
      helper_->set_resume(resume_);
      helper_->Execute(statements);
    }
  }
  int error = report->error_code();
  UploadStatus status;
  if (report->cancel()) {
    // The calls a pause cut off fail with these; the pause is no error. A
    // failure of our own (attach, commit) stays.
    if (!report->local_failure() &&
        (error == ErrorCodes::kConnectionFailure || error == ErrorCodes::kSoapFailure))
      report->set_error_code(ErrorCodes::kSuccess);
    status = UPLOAD_PAUSED;
  } else {
    status = error == ErrorCodes::kSuccess ? UPLOAD_COMPLETED : UPLOAD_PAUSED;
  }
  report->set_indicator(status);
}
