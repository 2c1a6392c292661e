// What the store needs of the upload work's operations, which live above the
// store: how to make one for an account, whether one validates, and how to
// finish one. The upload work installs them with
// Database::SetUploadOperationHooks.
#ifndef STORE_UPLOAD_OPERATION_HOOKS_H_
#define STORE_UPLOAD_OPERATION_HOOKS_H_

#include <cstdint>

class Database;
class UploadOperation;
class UploadState;

struct UploadOperationHooks {
  // A new operation with |state|, which registers itself with |db|; null
  // when none could be made.
  UploadOperation* (*create)(Database* db, int32_t account_local_id, int64_t customer_id,
                             const UploadState& state);
  // Whether |operation| validates (its state's operation is 2).
  bool (*is_validate)(const UploadOperation* operation);
  // Pauses, closes and revokes |operation|; it stays alive for its owners.
  void (*finish)(UploadOperation* operation);
  // The store |operation| is registered with is going away: a run is
  // paused (its state kept for a resume) and the operation forgets the
  // store, which it may outlive.
  void (*store_closing)(UploadOperation* operation);
};

#endif  // STORE_UPLOAD_OPERATION_HOOKS_H_
