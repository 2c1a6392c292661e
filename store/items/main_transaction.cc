/*
 * Begins a transaction on construction and lets |open_| tell whether a rollback still has to end
 * it.
 */
#include "store/items/main_transaction.h"

#include <sqlite3.h>

#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/internal/registry_connections.h"

MainTransaction::MainTransaction(Statements* statements)
    : statements_(statements),
      open_(statements->BindZeroHelper(Statements::kBeginMainTransaction) == SQLITE_OK) {}

MainTransaction::~MainTransaction() {
  if (open_) Rollback();
}

bool MainTransaction::Commit() {
  if (!open_) return false;
  // Cleared before the commit runs, so that after a successful one the destructor does not roll
  // back.
  open_ = false;
  if (statements_->BindZeroHelper(Statements::kEndMainTransaction) == SQLITE_OK) return true;
  Rollback();
  return false;
}

void MainTransaction::Rollback() {
  open_ = false;
  sqlite3_exec(RegistryConnections::Main(*statements_), kRollbackMainTransaction, nullptr, nullptr,
               nullptr);
}
