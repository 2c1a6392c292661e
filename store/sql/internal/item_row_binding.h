// Binding and reading helpers of the row operations of Statements: text
// columns, used by every file of them, a small positional query of the
// keyword, website and creative rows, and the reset guard of the kept
// statements.
//
// Each helper prepares its entry when needed and resets it after use; none
// reports more than its result. Same thread as the Statements.
#ifndef STORE_ITEM_ROW_BINDING_H_
#define STORE_ITEM_ROW_BINDING_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "store/sql/statement.h"
#include "store/sql/statement_registry.h"

namespace item_rows {

// Binds |text| as UTF-8, copied.
int BindText(sqlite3_stmt* stmt, int index, const std::string& text);
// The text of column |index|; NULL reads as empty.
std::string ColumnText(sqlite3_stmt* stmt, int index);

// Binds values from parameter 1 in the order given and reads the first
// column of the first row, stepping through the catalogue (a failure of the
// file is kept as the store failure). A failed bind is remembered: FirstInt
// then runs nothing and gives -1.
class Query {
 public:
  Query(StatementRegistry* statements, int entry);

  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Int(int32_t value);
  Query& Int64(int64_t value);
  Query& Text(const std::string& value);

  // The first column of the first row, or -1 when a bind failed, no row
  // came or the value is NULL. Resets the statement.
  int32_t FirstInt();

 private:
  Statement statement_;
  int next_ = 1;
  bool ok_;
};

// Resets one of the catalogue's kept statements (Statements::FixedStatement)
// and clears its bindings when the scope ends, on every way out, so that no
// read stays open on the file; its steps go through StatementRegistry::Step.
class ScopedReset {
 public:
  explicit ScopedReset(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~ScopedReset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  ScopedReset(const ScopedReset&) = delete;
  ScopedReset& operator=(const ScopedReset&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

// The local id of a criterion row by its service id (parameter 1) and
// service ad group id (parameter 2), or -1.
int32_t IdFromRemoteCriterion(StatementRegistry* statements, int entry, int32_t ad_group_id,
                              int64_t criterion_id);

}  // namespace item_rows

#endif  // STORE_ITEM_ROW_BINDING_H_
