// The persisted state of an account's upload or validate operation, as the
// main file's AccountUploadState row holds it.
//
// Plain data; any thread may use its own copy.
#ifndef STORE_UPLOAD_STATE_H_
#define STORE_UPLOAD_STATE_H_

#include <cstdint>

class Statements;

// The kind of operation. UPLOAD_OP_ANY only asks for whatever is running or
// stored.
enum UploadOp : int16_t {
  UPLOAD_OP_ANY = 0,
  UPLOAD_OP_POST = 1,
  UPLOAD_OP_VALIDATE = 2,
};

enum UploadStatus : int32_t {
  UPLOAD_NONE = 0,  // never run, or nothing stored
  UPLOAD_RUNNING = 1,
  UPLOAD_PAUSED = 2,     // paused, interrupted or stopped by an error
  UPLOAD_COMPLETED = 3,  // the run went through
  UPLOAD_FINISHED = 4,   // closed; never stored
};

class UploadState {
 public:
  // {UPLOAD_OP_ANY, UPLOAD_NONE, -1, false, 0}.
  UploadState();
  UploadState(UploadOp operation, UploadStatus status, int32_t error, bool update_suggested,
              int32_t total_to_process);

  UploadOp operation() const { return operation_; }
  void set_operation(UploadOp operation) { operation_ = operation; }
  UploadStatus status() const { return status_; }
  void set_status(UploadStatus status) { status_ = status; }
  // -1 for none.
  int32_t error() const { return error_; }
  void set_error(int32_t error) { error_ = error; }
  bool update_suggested() const { return update_suggested_; }
  void set_update_suggested(bool suggested) { update_suggested_ = suggested; }
  int32_t total_to_process() const { return total_to_process_; }
  void set_total_to_process(int32_t total) { total_to_process_ = total; }

  // Reads the saved state of the account |account_local_id| from the main
  // file; without a row the state becomes the default. Returns false, and
  // leaves the fields as they are, only when the read failed (or
  // |statements| is null), so that no operation is built over a state that
  // could not be read; |*failure|, where given, then gets SQLite's result
  // (SQLITE_MISUSE for null |statements|). Call on the thread that owns
  // |statements|.
  bool FillFromDB(Statements* statements, int32_t account_local_id, int* failure = nullptr);
  // Saves the state of |account_local_id|: the whole row when the status is
  // not UPLOAD_NONE, else deletes the row. Returns SQLite's result (0 on
  // success; SQLITE_MISUSE for null |statements|). Same thread as above.
  int UpdateDB(Statements* statements, int32_t account_local_id) const;

  bool operator==(const UploadState& other) const;
  bool operator!=(const UploadState& other) const { return !(*this == other); }

 private:
  UploadOp operation_;
  UploadStatus status_;
  int32_t error_;
  bool update_suggested_;
  int32_t total_to_process_;
};

#endif  // STORE_UPLOAD_STATE_H_
