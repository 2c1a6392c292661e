// Binding and reading helpers shared by the item row operations of
// Statements: text columns, the state, comment, insert and update bodies
// that every item kind runs, and a small positional query.
//
// Each helper prepares its entry when needed and resets it after use; none
// reports more than its result. Same thread as the Statements.
#ifndef STORE_ITEM_ROW_BINDING_H_
#define STORE_ITEM_ROW_BINDING_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "store/statements.h"

namespace item_rows {

// Binds |text| as UTF-8, copied.
int BindText(sqlite3_stmt* stmt, int index, const std::string& text);
// The text of column |index|; NULL reads as empty.
std::string ColumnText(sqlite3_stmt* stmt, int index);

// Binds values from parameter 1 in the order given and reads the first
// column of the first row. A failed bind is remembered: FirstInt then runs
// nothing and gives -1.
class Query {
 public:
  Query(Statements* statements, Statements::Entry entry);
  ~Query();

  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Int(int32_t value);
  Query& Int64(int64_t value);
  Query& Text(const std::string& value);

  // The first column of the first row, or -1 when a bind failed, no row
  // came or the value is NULL. Resets the statement.
  int32_t FirstInt();

 private:
  sqlite3_stmt* stmt_;
  int next_;
  bool ok_;
};

// The local id of a criterion row by its service id (parameter 1) and
// service ad group id (parameter 2), or -1.
int32_t IdFromRemoteCriterion(Statements* statements, Statements::Entry entry,
                              int32_t ad_group_id, int64_t criterion_id);

// Reads the row's state into |item|; false when there is no row.
template <class Item>
bool FillState(Statements* statements, Statements::Entry entry, Item* item) {
  int32_t state = statements->BindOneReturnIntHelper(entry, item->local_id());
  if (state == -1) return false;
  item->set_state(static_cast<State>(state));
  return true;
}

// Binds the kind's columns through |bind|, for an update also the local
// id, steps once and clears the item's mask. -1 when the statement did not
// complete; otherwise the account connection's last inserted row id (the
// new local id of an insert; without meaning for an update).
template <class Item>
int32_t InsertUpdateHelper(Statements* statements, Statements::Entry entry, Item* item,
                           int (Statements::*bind)(Statements::Entry, Item*), bool update) {
  if (!item) return -1;
  statements->PrepEntry(entry);
  sqlite3_stmt* stmt = statements->statement(entry);
  if (!stmt) return -1;
  int next = (statements->*bind)(entry, item);
  if (update) sqlite3_bind_int(stmt, next, item->local_id());
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  item->set_field_mask(0);
  if (rc != SQLITE_DONE) return -1;
  return static_cast<int32_t>(sqlite3_last_insert_rowid(statements->account_db()));
}

// Writes the item's state (parameter 1) for its local id (parameter 2);
// the reset result.
template <class Item>
int UpdateState(Statements* statements, Statements::Entry entry, Item* item) {
  if (!item) return SQLITE_MISUSE;
  statements->PrepEntry(entry);
  sqlite3_stmt* stmt = statements->statement(entry);
  if (!stmt) return SQLITE_MISUSE;
  if (sqlite3_bind_int(stmt, 1, item->state()) == SQLITE_OK &&
      sqlite3_bind_int(stmt, 2, item->local_id()) == SQLITE_OK) {
    sqlite3_step(stmt);
  }
  return sqlite3_reset(stmt);
}

// Writes the item's comment (parameter 1) for its local id (parameter 2);
// the reset result.
template <class Item>
int UpdateComment(Statements* statements, Statements::Entry entry, Item* item) {
  if (!item) return SQLITE_MISUSE;
  statements->PrepEntry(entry);
  sqlite3_stmt* stmt = statements->statement(entry);
  if (!stmt) return SQLITE_MISUSE;
  if (BindText(stmt, 1, item->comment()) == SQLITE_OK &&
      sqlite3_bind_int(stmt, 2, item->local_id()) == SQLITE_OK) {
    sqlite3_step(stmt);
  }
  return sqlite3_reset(stmt);
}

}  // namespace item_rows

#endif  // STORE_ITEM_ROW_BINDING_H_
