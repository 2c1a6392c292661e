/*
 * Brackets a caller's block between BeginFillRuns and EndFillRuns; a null Statements does nothing.
 */
#include "store/fill_run_scope.h"

#include "store/items/statements.h"

FillRunScope::FillRunScope(Statements* statements) : statements_(statements) {
  if (statements_) statements_->BeginFillRuns();
}

FillRunScope::~FillRunScope() {
  if (statements_) statements_->EndFillRuns();
}
