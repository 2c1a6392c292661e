/*
 * Thin wrappers over the SQLite bind and column calls, through which the templates of the column
 * tables move values between items and statements.
 */
#include "store/items/item_columns.h"

#include <sqlite3.h>

namespace item_columns {

void BindInt(sqlite3_stmt* stmt, int index, int32_t value) { sqlite3_bind_int(stmt, index, value); }

void BindInt64(sqlite3_stmt* stmt, int index, int64_t value) {
  sqlite3_bind_int64(stmt, index, value);
}

void BindString(sqlite3_stmt* stmt, int index, const std::string& value) {
  sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

// SQLite keeps only the pointer: |value| must stay alive and unchanged until its binding is
// cleared or replaced.
void BindStringInPlace(sqlite3_stmt* stmt, int index, const std::string& value) {
  sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

int32_t ColumnInt(sqlite3_stmt* stmt, int index) { return sqlite3_column_int(stmt, index); }

bool ColumnIsNull(sqlite3_stmt* stmt, int index) {
  return sqlite3_column_type(stmt, index) == SQLITE_NULL;
}

int64_t ColumnInt64(sqlite3_stmt* stmt, int index) { return sqlite3_column_int64(stmt, index); }

std::string ColumnString(sqlite3_stmt* stmt, int index) {
  // The text is fetched before its byte count, since the fetch may convert the value and so change
  // its length.
  const unsigned char* text = sqlite3_column_text(stmt, index);
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, index)));
}

}  // namespace item_columns
