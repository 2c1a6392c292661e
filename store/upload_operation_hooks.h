// What the store needs of the upload work, which lives above the store: an
// account's upload or validate operation, seen through the calls the store
// makes on it, and the factory that makes one. The upload work installs the
// factory with Database::SetUploadOperationHooks.
//
// A store without an installed factory makes no operation: GetUploadOperation
// finds only the ones already registered.
#ifndef STORE_UPLOAD_OPERATION_HOOKS_H_
#define STORE_UPLOAD_OPERATION_HOOKS_H_

#include <cstdint>

#include "platform/nscore.h"

class Database;
class UploadState;

// One account's operation. Made, registered, finished and told of the
// store's end on the user-interface thread of the store it registers with.
// The store holds no reference and never deletes one: the operation
// registers itself on construction and revokes itself when it goes.
class UploadJob {
 public:
  // Whether the operation validates (its state's operation is 2).
  virtual bool validate() const = 0;
  // Pauses a run, closes the operation and revokes its registration; it
  // stays alive for its owners. NS_OK; the store's code when its stored
  // state could not be deleted (the operation then stays open).
  virtual nsresult Finish() = 0;
  // The store the operation is registered with is going away: a run is
  // paused (its state kept for a resume) and the operation forgets the
  // store, which it may outlive.
  virtual void StoreClosing() = 0;

 protected:
  ~UploadJob() = default;
};

struct UploadOperationHooks {
  // A new operation with |state|, which registers itself with |db|; null
  // when none could be made.
  UploadJob* (*create)(Database* db, int32_t account_local_id, int64_t customer_id,
                       const UploadState& state);
};

#endif  // STORE_UPLOAD_OPERATION_HOOKS_H_
