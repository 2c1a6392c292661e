/*
 * Takes one column value out of a statement's current row and converts it when asked. The
 * constructor picks the form: an integer goes into integer_, NULL needs only type_, and other
 * types become a sqlite3_value this object owns. The readers test for the integer first, then for
 * a copy, and otherwise give zero or empty text.
 */
#include "store/sql/cell_value.h"

#include <sqlite3.h>

#include <utility>

static_assert(SQLITE_NULL == 5, "CellValue's default type is SQLITE_NULL");

CellValue::CellValue(sqlite3_stmt* stmt, int column) {
  if (!stmt) return;
  type_ = sqlite3_column_type(stmt, column);
  if (type_ == SQLITE_INTEGER) {
    integer_ = sqlite3_column_int64(stmt, column);
  } else if (type_ != SQLITE_NULL) {
    // The column's own value lasts only until the statement moves on, so it is duplicated here and
    // freed by the destructor.
    value_ = sqlite3_value_dup(sqlite3_column_value(stmt, column));
    // A copy that could not be made reads as NULL.
    if (!value_) type_ = SQLITE_NULL;
  }
}

CellValue::~CellValue() { sqlite3_value_free(value_); }

CellValue::CellValue(CellValue&& other) noexcept
    : type_(std::exchange(other.type_, SQLITE_NULL)),
      integer_(other.integer_),
      value_(std::exchange(other.value_, nullptr)) {}

CellValue& CellValue::operator=(CellValue&& other) noexcept {
  if (this != &other) {
    // The old copy must go before its pointer is overwritten, and the self-check above keeps that
    // from freeing the value being moved.
    sqlite3_value_free(value_);
    type_ = std::exchange(other.type_, SQLITE_NULL);
    integer_ = other.integer_;
    value_ = std::exchange(other.value_, nullptr);
  }
  return *this;
}

bool CellValue::IsNull() const { return type_ == SQLITE_NULL; }

int64_t CellValue::Int64() const {
  if (type_ == SQLITE_INTEGER) return integer_;
  return value_ ? sqlite3_value_int64(value_) : 0;
}

double CellValue::Double() const {
  if (type_ == SQLITE_INTEGER) return static_cast<double>(integer_);
  return value_ ? sqlite3_value_double(value_) : 0.0;
}

std::string CellValue::Text() const {
  if (type_ == SQLITE_INTEGER) return std::to_string(integer_);
  if (!value_) return std::string();
  // Text is asked for before the byte count, since this call may convert the value: a real 1.5
  // becomes 3 bytes.
  const unsigned char* text = sqlite3_value_text(value_);
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_value_bytes(value_)));
}
