#include "upload/upload_transaction.h"

#include "store/items/statements.h"

UploadTransaction::UploadTransaction(Statements* statements) : statements_(statements) {
  statements_->BeginTransaction();
}

UploadTransaction::~UploadTransaction() { statements_->EndTransaction(); }

int UploadTransaction::Commit() {
  // A write the file or the disk refused since the last commit fails this
  // one: its work is rolled back, and the failure is the result.
  int rc = statements_->EndTransaction();
  if (rc != 0 && statements_->store_failure() != 0) rc = statements_->store_failure();
  statements_->BeginTransaction();
  return rc;
}

void UploadTransaction::Rollback() {
  statements_->RollbackTransaction();
  statements_->BeginTransaction();
}
