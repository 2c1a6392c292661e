#include "upload/upload_transaction.h"

#include "store/statements.h"

UploadTransaction::UploadTransaction(Statements* statements) : statements_(statements) {
  statements_->BeginTransaction();
}

UploadTransaction::~UploadTransaction() { statements_->EndTransaction(); }

int UploadTransaction::Commit() {
  int rc = statements_->EndTransaction();
  statements_->BeginTransaction();
  return rc;
}

void UploadTransaction::Rollback() {
  statements_->RollbackTransaction();
  statements_->BeginTransaction();
}
