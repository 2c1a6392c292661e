#include "upload/upload_transaction.h"

#include "store/statements.h"

UploadTransaction::UploadTransaction(Statements* statements) : statements_(statements) {
  statements_->BeginTransaction();
}

UploadTransaction::~UploadTransaction() { statements_->EndTransaction(); }

int UploadTransaction::Commit() {
  int rc = statements_->EndTransaction();
  // A write the disk refused earlier in the transaction is the cause of
  // the commit's failure (SQLite may have rolled back already).
  if (rc != 0 && statements_->store_failure() != 0) rc = statements_->store_failure();
  statements_->BeginTransaction();
  return rc;
}

void UploadTransaction::Rollback() {
  statements_->RollbackTransaction();
  statements_->BeginTransaction();
}
