/*
 * Holds the five values of an upload state, compares them as a whole, and loads or saves them for
 * one account through Statements.
 */
#include "store/items/upload_state.h"

#include <sqlite3.h>

#include "store/items/statements.h"

UploadState::UploadState() : UploadState(UPLOAD_OP_ANY, UPLOAD_NONE, -1, false, 0) {}

UploadState::UploadState(UploadOp operation, UploadStatus status, int32_t error,
                         bool update_suggested, int32_t total_to_process)
    : operation_(operation),
      status_(status),
      error_(error),
      update_suggested_(update_suggested),
      total_to_process_(total_to_process) {}

bool UploadState::operator==(const UploadState& other) const {
  return operation_ == other.operation_ && status_ == other.status_ && error_ == other.error_ &&
         update_suggested_ == other.update_suggested_ &&
         total_to_process_ == other.total_to_process_;
}

bool UploadState::FillFromDB(Statements* statements, int32_t account_local_id, int* failure) {
  if (!statements) {
    if (failure) *failure = SQLITE_MISUSE;
    return false;
  }
  // Reading into a separate object keeps a failed read from leaving this one half overwritten.
  UploadState saved;
  int rc = statements->FillAccountUploadState(account_local_id, &saved);
  // SQLITE_DONE means no row was found and counts as success, so the defaults in |saved| are taken
  // over.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    if (failure) *failure = rc;
    return false;
  }
  *this = saved;
  return true;
}

int UploadState::UpdateDB(Statements* statements, int32_t account_local_id) const {
  if (!statements) return SQLITE_MISUSE;
  // UPLOAD_NONE gets no special case here; deleting the row is left to the Statements call.
  return statements->UpdateAccountUploadState(account_local_id, this);
}
