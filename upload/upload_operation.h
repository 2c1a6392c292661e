// One account's upload or validation as the user-interface thread holds it:
// its persisted state (AccountUploadState), the live report and the worker
// of a run, the request header whose cancel closes the calls in flight, and
// the scriptable wrappers that have observers.
//
// A run's report tells this object about counts ("progress") and about its
// end ("status") through an asynchronous proxy on the user-interface queue,
// so the worker never calls in here; Observe records the end of the run.
// The state is stored as paused before every run, so a run cut off by the
// end of the process is found paused and resumes where it stopped.
//
// Every method runs on the user-interface thread; the reference count is
// not atomic. The store's registry knows the operation as its UploadJob and
// holds no reference: the wrappers do and, during a run, the report's proxy.
#ifndef UPLOAD_UPLOAD_OPERATION_H_
#define UPLOAD_UPLOAD_OPERATION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/WIRyxUploadReportLine.h"
#include "platform/nsIObserver.h"
#include "service/ryx_soap_header.h"
#include "store/items/upload_state.h"
#include "store/upload_operation_hooks.h"

class Database;
class MasterPostManager;
class UploadReport;

// What the operation needs of a scriptable wrapper it notifies.
class UploadOperationWrapper {
 public:
  // Passes |topic| on to the wrapper's observers.
  virtual void NotifyObservers(const char* topic, const PRUnichar* data) = 0;

 protected:
  ~UploadOperationWrapper() = default;
};

class UploadOperation : public nsIObserver, public UploadJob {
  NS_DECL_ISUPPORTS

 public:
  // Makes an operation of the kind, status, error, update-suggested flag
  // and total of |state| (validate when its operation is 2) and registers
  // it with |database|, the user-interface thread's store.
  UploadOperation(Database* database, int32_t account_local_id, int64_t customer_id,
                  const UploadState& state);

  // Installs the store's hook that makes operations. Installing again
  // changes nothing.
  static void InstallHooks();
  // The operation behind a job the store handed out; null for null and for
  // a job the upload work did not make.
  static UploadOperation* FromJob(UploadJob* job);

  // Starts a run (a resumption from status 2) with the credentials of the
  // account of |login_id|. NS_ERROR_UNEXPECTED unless the status is 0 or 2;
  // NS_ERROR_FAILURE, with status 2 and error 202 stored and "status" sent,
  // when the worker cannot be started; the store's code, with status 2 and
  // that error stored, when a resumed run's counts cannot be read; the
  // store's code (NS_ERROR_GENERATE_RYX of 210-214), nothing started and
  // the status as it was, when the run's state cannot be stored;
  // NS_ERROR_FAILURE when the user-interface queue cannot be reached
  // (nothing changed).
  nsresult Start(int32_t login_id);
  // Running: cancels the run, waits for its worker and records its end.
  // Otherwise nothing. NS_OK.
  nsresult Pause();
  // Pauses a run, closes the operation (status 4), deletes its stored
  // state, revokes its registration, sends "status" and drops the
  // wrappers. Nothing when already closed. NS_OK; the store's code
  // (NS_ERROR_GENERATE_RYX of 210-214) when the stored state cannot be
  // deleted, the operation then staying open as it was (a run paused).
  nsresult Finish() override;
  // The store this operation is registered with goes: a run is paused, its
  // state stored for a resume; from now on Start fails (NS_ERROR_UNEXPECTED)
  // and nothing more is stored.
  void StoreClosing() override;

  // Records the end of a run when the report shows it, then passes |topic|
  // to the wrappers; an end whose state cannot be stored becomes status 2
  // with the store's code as the error, as the file keeps it paused; a
  // fresh run that never began (UploadReport::unstarted) ends in status 0
  // with its error, its stored state deleted again. A
  // notification after the run was wound up is dropped. NS_OK.
  NS_IMETHOD Observe(nsISupports* subject, const char* topic, const PRUnichar* data) override;

  // The preview: what a run would send now (|*count| lines, an nsMemory
  // array of AddRef'ed lines, null when none); sets the total to process.
  // NS_ERROR_NULL_POINTER for a null out pointer; NS_ERROR_UNEXPECTED while
  // running or closed; the store's code (NS_ERROR_GENERATE_RYX of 210-214)
  // when the account file cannot be opened or read.
  nsresult GetReport(uint32_t* count, WIRyxUploadReportLine*** lines);
  // The counts of the live run, or of the last one as stored; none before a
  // run and after Finish. NS_ERROR_NULL_POINTER for a null out pointer
  // (both outputs are cleared first); the store's code when the stored
  // counts cannot be read.
  nsresult GetProgress(uint32_t* count, WIRyxUploadReportLine*** lines);

  // Items counted so far (successes and failures); 0 before a run and
  // after Finish.
  int32_t total_processed();

  // Registers a wrapper with observers; ignored after Finish.
  void AddObserver(UploadOperationWrapper* wrapper);
  // Forgets every registration of |wrapper|.
  void RemoveObserver(UploadOperationWrapper* wrapper);
  // Passes |topic| to each wrapper registered when the call began and still
  // registered when its turn comes.
  void NotifyObservers(const char* topic, const PRUnichar* data);

  bool validate() const override { return validate_; }
  UploadStatus status() const { return status_; }
  // -1 for none.
  int32_t error() const { return error_; }
  bool update_suggested() const { return update_suggested_; }
  // What the last run that ended held back (UploadReport::held_back).
  int32_t held_back() const { return held_back_; }
  // What the last run that ended kept as edits (UploadReport::kept_as_edits).
  int32_t kept_as_edits() const { return kept_as_edits_; }
  int32_t total_to_process() const { return total_to_process_; }
  // Null once the store went.
  Database* database() const { return database_; }
  int32_t account_local_id() const { return account_local_id_; }

 private:
  ~UploadOperation() override;

  // Replaces |*member| with a manager over the main file whose passes are
  // those of this operation's kind (PostHelper or ValidateHelper), counting
  // into |report|.
  void AssignPostManager(std::unique_ptr<MasterPostManager>* member, UploadReport* report);
  // Fills |report| from the account's stored progress, on a store of its
  // own. 0, or the store's code (210-214) when the account file cannot be
  // opened or read.
  int FillProgress(UploadReport* report);
  // Saves {kind, |status|, error, update suggested, total} for the account.
  // ErrorCodes::kSuccess, or the store's code (210-214) when the row could
  // not be written; kSuccess too once the store went (nothing is kept).
  int StoreState(UploadStatus status);
  // The run could not start: it ends paused with |error| (202 for a worker
  // that did not start, the store's code for counts it could not read).
  void EndUnstartedRun(int32_t error);

  Database* database_;
  const std::string main_path_;
  const int32_t account_local_id_;
  const int64_t customer_id_;
  const bool validate_;
  UploadStatus status_;
  // Whether the run started last is a resumption.
  bool resumed_ = false;
  int32_t error_;
  bool update_suggested_;
  int32_t held_back_ = 0;
  int32_t kept_as_edits_ = 0;
  int32_t total_to_process_;
  // -1 while not counted.
  int32_t processed_;
  std::unique_ptr<MasterPostManager> post_manager_;
  // From Start until the end of the run is seen here.
  std::unique_ptr<UploadReport> report_;
  RyxSoapHeader header_;
  // Not owned: a wrapper takes itself out before it goes.
  std::vector<UploadOperationWrapper*> wrappers_;
};

#endif  // UPLOAD_UPLOAD_OPERATION_H_
