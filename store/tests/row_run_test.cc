// Rows read as a run in key order answer each key as the point query of
// that key does, in any order of keys, on the real account file.
#include "store/sql/row_run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/tests/item_test_support.h"

namespace {

using item_test::Exec;

class RowRunTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ASSERT_NE(account_, nullptr);
    // Keys with gaps, and a second column the stats tables' way.
    Exec(account_,
         "create table r (id integer primary key, v text);"
         "create table s (g integer, k integer, v text, unique (g, k));"
         "insert into r values (1, 'a'), (2, 'b'), (5, 'e'), (6, 'f'), (40, 'x');"
         "insert into s values (7, 2, 'two'), (7, 3, 'three'), (8, 2, 'other'), (7, 30, 'far');");
  }
  void TearDown() override {
    for (sqlite3_stmt* stmt : prepared_) sqlite3_finalize(stmt);
    StoreFixture::TearDown();
  }

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(account_, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
    prepared_.push_back(stmt);
    return stmt;
  }

  // What the point query |sql| (?1 the key, ?2 the second value) gives for
  // |key|: its first column, or "-" for no row.
  std::string Point(const char* sql, int64_t key, int64_t second) {
    sqlite3_stmt* stmt = Prepare(sql);
    sqlite3_bind_int64(stmt, 1, key);
    sqlite3_bind_int64(stmt, 2, second);
    std::string value = "-";
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_reset(stmt);
    return value;
  }
  static std::string Answer(RowRun* run, int64_t key, int64_t second) {
    switch (run->Find(key, second)) {
      case RowRun::kRow:
        return reinterpret_cast<const char*>(sqlite3_column_text(run->statement(), 0));
      case RowRun::kNoRow: return "-";
      case RowRun::kUnknown: break;
    }
    return "?";
  }

  std::vector<sqlite3_stmt*> prepared_;
};

// Rising keys (one step on, gaps, a jump farther than the run steps),
// keys asked again and backwards, a second value that changes: every
// answer is the point query's.
TEST_F(RowRunTest, EveryKeyInAnyOrderIsThePointQuerys) {
  const struct {
    const char* run;
    const char* point;
    bool has_second;
  } cases[] = {
      {"select v, id from r where id >= ?1 order by 2;", "select v from r where id = ?1;", false},
      {"select v, k from s where g = ?2 and k >= ?1 order by 2;",
       "select v from s where k = ?1 and g = ?2;", true},
  };
  const std::vector<std::pair<int64_t, int64_t>> keys = {
      {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7},  {5, 7}, {6, 7},  {40, 7}, {41, 7},
      {2, 7}, {1, 7}, {2, 8}, {3, 8}, {30, 7}, {3, 7}, {99, 7}, {0, 7},  {6, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    RowRun run;
    run.Set(Prepare(c.run), 1, c.has_second);
    for (const auto& key : keys) {
      SCOPED_TRACE(testing::Message() << key.first << "/" << key.second);
      EXPECT_EQ(Answer(&run, key.first, key.second), Point(c.point, key.first, key.second));
    }
    run.Reset();
    EXPECT_FALSE(sqlite3_stmt_busy(run.statement()));
  }
}

// A write of the connection between two keys, and a statement reset by its
// owner, are read anew.
TEST_F(RowRunTest, AWriteOrAResetIsReadAnew) {
  RowRun run;
  run.Set(Prepare("select v, id from r where id >= ?1 order by 2;"), 1, false);
  EXPECT_EQ(Answer(&run, 1, 0), "a");
  Exec(account_, "insert into r values (3, 'c'); update r set v = 'E' where id = 5;");
  EXPECT_EQ(Answer(&run, 3, 0), "c");
  EXPECT_EQ(Answer(&run, 5, 0), "E");
  sqlite3_reset(run.statement());
  EXPECT_EQ(Answer(&run, 6, 0), "f");
  EXPECT_EQ(Answer(&run, 7, 0), "-");
}

// A run that cannot tell gives up for good, and says so: a key that is not
// an integer, rows that have to be sorted for it.
TEST_F(RowRunTest, ARunThatCannotTellSaysSo) {
  Exec(account_,
       "create table u (k, v text); create index uk on u (k);"
       "insert into u values ('2', 'text key'), (3, 'c');");
  RowRun text_key;
  text_key.Set(Prepare("select v, k from u where k >= ?1 order by 2;"), 1, false);
  // The row of 3 comes first; the text key after it.
  EXPECT_EQ(Answer(&text_key, 3, 0), "c");
  EXPECT_EQ(Answer(&text_key, 4, 0), "?");
  EXPECT_EQ(Answer(&text_key, 3, 0), "?");

  RowRun sorted;
  sorted.Set(Prepare("select v, id from r where id >= ?1 order by v;"), 1, false);
  EXPECT_EQ(Answer(&sorted, 1, 0), "?");
  EXPECT_EQ(Answer(&sorted, 2, 0), "?");
}

}  // namespace
