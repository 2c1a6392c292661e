/*
 * Runs small positional lookups on the catalogue's prepared statements. A Query borrows a
 * statement, binds through chained calls that share one running index and one success flag, then
 * reads a single integer and resets the statement for its next use.
 */
#include "store/item_row_binding.h"

namespace item_rows {

int BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  // The length is passed explicitly, so a text with an embedded zero byte is bound whole.
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int index) {
  const unsigned char* text = sqlite3_column_text(stmt, index);
  if (!text) return std::string();
  // The byte count is asked for after the text, because fetching the text may convert the value
  // and change its length.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, index)));
}

Query::Query(Statements* statements, Statements::Entry entry) : stmt_(nullptr), next_(1) {
  statements->PrepEntry(entry);
  stmt_ = statements->statement(entry);
  ok_ = stmt_ != nullptr;
}

Query::~Query() {
  if (stmt_) sqlite3_reset(stmt_);
}

Query& Query::Int(int32_t value) {
  if (ok_) ok_ = sqlite3_bind_int(stmt_, next_++, value) == SQLITE_OK;
  return *this;
}

Query& Query::Int64(int64_t value) {
  if (ok_) ok_ = sqlite3_bind_int64(stmt_, next_++, value) == SQLITE_OK;
  return *this;
}

Query& Query::Text(const std::string& value) {
  if (ok_) ok_ = BindText(stmt_, next_++, value) == SQLITE_OK;
  return *this;
}

int32_t Query::FirstInt() {
  if (!ok_) return -1;
  int32_t result = -1;
  // NULL is tested apart because sqlite3_column_int would read it as 0.
  if (sqlite3_step(stmt_) == SQLITE_ROW && sqlite3_column_type(stmt_, 0) != SQLITE_NULL)
    result = sqlite3_column_int(stmt_, 0);
  sqlite3_reset(stmt_);
  return result;
}

int32_t IdFromRemoteCriterion(Statements* statements, Statements::Entry entry, int32_t ad_group_id,
                              int64_t criterion_id) {
  Query query(statements, entry);
  query.Int64(criterion_id).Int(ad_group_id);
  return query.FirstInt();
}

}  // namespace item_rows
