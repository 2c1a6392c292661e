// A kept value reads back as the statement's own column reads of it do, for
// every storage type, after the statement has moved on.
#include "store/sql/cell_value.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store/tests/item_test_support.h"

namespace {

class CellValueTest : public item_test::StoreFixture {};

// A value as the reads of a column or of a kept value give it.
struct Reads {
  bool null;
  int64_t integer;
  double real;
  std::string text;
};

bool operator==(const Reads& a, const Reads& b) {
  return a.null == b.null && a.integer == b.integer && a.real == b.real && a.text == b.text;
}

std::ostream& operator<<(std::ostream& out, const Reads& r) {
  return out << (r.null ? "null " : "") << r.integer << " " << r.real << " '" << r.text << "'";
}

Reads OfColumn(sqlite3_stmt* stmt) {
  Reads r;
  r.null = sqlite3_column_type(stmt, 0) == SQLITE_NULL;
  r.integer = sqlite3_column_int64(stmt, 0);
  r.real = sqlite3_column_double(stmt, 0);
  const unsigned char* text = sqlite3_column_text(stmt, 0);
  if (text) {
    r.text.assign(reinterpret_cast<const char*>(text),
                  static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
  }
  return r;
}

Reads OfKept(const CellValue& value) {
  return {value.IsNull(), value.Int64(), value.Double(), value.Text()};
}

TEST_F(CellValueTest, ReadsBackAsTheColumnReadsOfEveryType) {
  item_test::Exec(account_,
                  "create table v (x);"
                  "insert into v values (42), (-9223372036854775808), (9223372036854775807),"
                  " (0), (null), (2.5), (-1e300), (0.1), ('17 apples'), ('2.75'), (''),"
                  " ('h\xC3\xA9llo'), (x'31323300'), (x'');");
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(account_, "select x from v order by rowid;", -1, &stmt, nullptr),
            SQLITE_OK);
  std::vector<CellValue> kept;
  std::vector<Reads> direct;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // Kept before the column reads convert the statement's value.
    kept.emplace_back(stmt, 0);
    direct.push_back(OfColumn(stmt));
  }
  sqlite3_finalize(stmt);
  ASSERT_EQ(kept.size(), 14u);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(OfKept(kept[i]), direct[i]) << "row " << i;

  // Moved, a value goes with its reads and leaves a NULL behind, as a
  // value made without a statement is.
  for (size_t i = 0; i < kept.size(); ++i) {
    CellValue moved(std::move(kept[i]));
    EXPECT_EQ(OfKept(moved), direct[i]) << "row " << i;
    EXPECT_EQ(OfKept(kept[i]), (Reads{true, 0, 0.0, ""})) << "row " << i;
    kept[i] = std::move(moved);
    EXPECT_EQ(OfKept(kept[i]), direct[i]) << "row " << i;
  }
  EXPECT_EQ(OfKept(CellValue()), (Reads{true, 0, 0.0, ""}));
  EXPECT_EQ(OfKept(CellValue(nullptr, 0)), (Reads{true, 0, 0.0, ""}));
}

}  // namespace
