/*
 * Keeps its own duplicate of one result column, so the value stays readable after the statement
 * steps on or is finalized. The object owns that duplicate, and a move leaves the source empty. An
 * empty object reads as NULL, 0 or an empty string.
 */
#include "store/cell_value.h"

#include <sqlite3.h>

#include <utility>

CellValue::CellValue(sqlite3_stmt* stmt, int column)
    : value_(stmt ? sqlite3_value_dup(sqlite3_column_value(stmt, column)) : nullptr) {}

CellValue::~CellValue() { sqlite3_value_free(value_); }

CellValue::CellValue(CellValue&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

CellValue& CellValue::operator=(CellValue&& other) noexcept {
  if (this != &other) {
    sqlite3_value_free(value_);
    value_ = std::exchange(other.value_, nullptr);
  }
  return *this;
}

bool CellValue::IsNull() const { return !value_ || sqlite3_value_type(value_) == SQLITE_NULL; }

int64_t CellValue::Int64() const { return value_ ? sqlite3_value_int64(value_) : 0; }

double CellValue::Double() const { return value_ ? sqlite3_value_double(value_) : 0.0; }

std::string CellValue::Text() const {
  if (!value_) return std::string();
  const unsigned char* text = sqlite3_value_text(value_);
  if (!text) return std::string();
  // The length is asked after the text, because fetching the text may convert the value and change
  // its byte count.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_value_bytes(value_)));
}
