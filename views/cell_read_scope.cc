/*
 * Begins a transaction when the database reports its account idle and ends it with the object's
 * lifetime; with a null database both steps do nothing.
 */
#include "views/cell_read_scope.h"

#include "store/base/sql_result.h"
#include "store/database.h"
#include "store/items/statements.h"

CellReadScope::CellReadScope(Database* db)
    : statements_(db && db->statements()->account_idle() ? db->statements() : nullptr),
      open_(statements_ &&
            statements_->BindZeroHelper(Statements::kBeginTransaction) == sql_result::kOk) {}

CellReadScope::~CellReadScope() {
  if (!open_) return;
  if (statements_->BindZeroHelper(Statements::kEndTransaction) != sql_result::kOk) {
    statements_->BindZeroHelper(Statements::kRollbackTransaction);
  }
}
