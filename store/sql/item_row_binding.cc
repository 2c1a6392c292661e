/*
 * Binds values to a catalogue statement in call order and reads back one integer, with two text
 * helpers for raw statements. A Query carries ok_ from its constructor through each bind to
 * FirstInt, so a chain of calls needs no check in between.
 */
#include "store/sql/internal/item_row_binding.h"

namespace item_rows {

int BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int index) {
  const unsigned char* text = sqlite3_column_text(stmt, index);
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, index)));
}

// The class declares ok_ after statement_, so the statement is already constructed when is_valid()
// is asked.
Query::Query(StatementRegistry* statements, int entry)
    : statement_(statements, entry), ok_(statement_.is_valid()) {}

Query& Query::Int(int32_t value) {
  if (ok_) ok_ = statement_.BindInt(next_++, value) == SQLITE_OK;
  return *this;
}

Query& Query::Int64(int64_t value) {
  if (ok_) ok_ = statement_.BindInt64(next_++, value) == SQLITE_OK;
  return *this;
}

Query& Query::Text(const std::string& value) {
  if (ok_) ok_ = statement_.BindText(next_++, value) == SQLITE_OK;
  return *this;
}

int32_t Query::FirstInt() {
  if (!ok_) return -1;
  int32_t result = -1;
  if (statement_.Step() && !statement_.ColumnIsNull(0)) result = statement_.ColumnInt(0);
  // The reset follows the read because it ends the current row, and it runs whether or not a row
  // came.
  statement_.Reset();
  return result;
}

int32_t IdFromRemoteCriterion(StatementRegistry* statements, int entry, int32_t ad_group_id,
                              int64_t criterion_id) {
  Query query(statements, entry);
  // The parameters are bound in the reverse of the argument order: the criterion id is ?1, the ad
  // group id ?2.
  query.Int64(criterion_id).Int(ad_group_id);
  return query.FirstInt();
}

}  // namespace item_rows
