// One value of a result column kept after its statement has moved on: a
// copy SQLite makes of the column's value (its type and bytes), read back
// with the same conversions as the column reads of a Statement. An integer
// or a NULL, most of a grid's cells, is kept as itself, without a copy:
// SQLite reads an integer as a real by a cast and as text in decimal.
//
// Failures: a value that could not be copied (out of memory), and one made
// empty, read as NULL. Threads: any, one at a time.
#ifndef STORE_CELL_VALUE_H_
#define STORE_CELL_VALUE_H_

#include <cstdint>
#include <string>

struct sqlite3_stmt;
struct sqlite3_value;

class CellValue {
 public:
  CellValue() = default;
  // The value of column |column| of |stmt|'s current row.
  CellValue(sqlite3_stmt* stmt, int column);
  ~CellValue();

  CellValue(CellValue&& other) noexcept;
  CellValue& operator=(CellValue&& other) noexcept;
  CellValue(const CellValue&) = delete;
  CellValue& operator=(const CellValue&) = delete;

  bool IsNull() const;
  int64_t Int64() const;
  double Double() const;
  // UTF-8; NULL reads as empty.
  std::string Text() const;

 private:
  // SQLITE_NULL, SQLITE_INTEGER (in |integer_|) or another type's copy in
  // |value_|.
  int type_ = 5;  // SQLITE_NULL
  int64_t integer_ = 0;
  sqlite3_value* value_ = nullptr;
};

#endif  // STORE_CELL_VALUE_H_
