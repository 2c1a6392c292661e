#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/base/collation.h"

namespace {

int Compare(const std::string& a, const std::string& b) {
  return CollateInsensitive(nullptr, static_cast<int>(a.size()), a.data(),
                            static_cast<int>(b.size()), b.data());
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CollationTest, ComparesAsTheSchemaExpects) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},
      {"ab", "abc", -1},
      {"a_", "aB", -1},  // '_' (0x5F) against folded 'b' (0x62)
      {"", "", 0},
      {"", "a", -1},
      {"Zebra", "apple", 1},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 0},  // ÉTÉ equals été in UTF-16
      {"x\xC3\x84", "x\xC3\xA4", 0},                  // non-ASCII after an equal prefix
      {"b\xC3\xA4", "a\xC3\xA4", 1},                  // difference before the non-ASCII byte
      // Unit by unit in simple lower case: no expansions, no folding of
      // characters that only fold to another.
      {"\xE1\xBA\x9E", "\xC3\x9F", 0},  // capital sharp s lowers to sharp s
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", 1},                                // sharp s is no "ss"
      {"bu\xC5\xBF", "BUS", 1},                      // the long s is no "s"
      {"\xEF\xAC\x80", "ff", 1},                     // the ligature is no "ff"
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", -1},  // surrogates are units of their own
      // Invalid bytes compare by value, after every unit.
      {"a\xFF", "a\xFE", 1},
      {"a\xFF", "a\xFF", 0},
      {"a\x80", "a\xEF\xBF\xBD", 1},  // no replacement character
      {"\xC3", "\xC3\xA4", 1},        // a cut sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(Compare(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(Compare(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(CollationTest, SortsAndMatchesInSqlite) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(RegisterInsensitiveCollation(db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "create table t (name collate _UTF8_INSENSITIVE);"
                         "insert into t values ('beta'), ('Alpha'), ('alphA'), ('Gamma');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "select count(*) from t where name = 'ALPHA';", -1, &stmt, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 2);
  sqlite3_finalize(stmt);

  ASSERT_EQ(sqlite3_prepare_v2(db, "select name from t order by name, rowid;", -1, &stmt, nullptr),
            SQLITE_OK);
  std::vector<std::string> order;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    order.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alphA", "beta", "Gamma"}));
  sqlite3_close(db);
}

TEST(CollationTest, NullConnectionIsRefused) {
  EXPECT_EQ(RegisterInsensitiveCollation(nullptr), SQLITE_MISUSE);
}

}  // namespace
