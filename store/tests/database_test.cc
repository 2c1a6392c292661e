/*
 * Exercises the store's file and transaction handling on real SQLite files in a temporary folder.
 * One main file sits beside per-customer account files whose paths derive from its own; attaching
 * one opens its connection and prepares the account statements on it, and detaching drops both.
 * Nested levels share one transaction on the attached file, which the outermost end commits,
 * asking the registered view to rebuild if told to. Results are checked through raw connections,
 * since a second connection sees only what was really committed.
 */
#include "store/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "store/account_tree_rebuilder.h"
#include "store/internal/raw_connections.h"
#include "store/items/statements.h"
#include "store/schema/db_creator.h"

namespace {

// Counts the rebuilds a commit asks of the tree and how they were asked.
struct CountingTree : AccountTreeRebuilder {
  void RebuildView(bool select_events) override {
    ++rebuilds;
    if (select_events) ++with_events;
  }
  int rebuilds = 0;
  // A subset of the rebuilds above: a call that selects events raises both counters.
  int with_events = 0;
};

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Gives the first column of the first row, or -1 when the SQL does not compile or yields no row,
// so a failure cannot pass for a count of 0. The statement is finalized on every path, because one
// left on a row would keep its read lock; finalizing null does nothing.
int QueryInt(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int result = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    result = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return result;
}

// A profile folder of its own for each test; every file in it is removed at
// the end.
class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string. The slash
    // added afterwards lets tests append bare file names.
    std::string pattern = testing::TempDir() + "database_test_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern + "/";
  }

  // Stores are locals of the test bodies, so they are destroyed before the folder is removed.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Opens a second connection on the account file, as another thread would.
  sqlite3* OpenOther(const std::string& path) {
    // The caller must close the connection.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    return db;
  }

  std::string dir_;
};

TEST_F(DatabaseTest, DerivesAccountFilePathsFromTheMainFile) {
  // A dot in the folder name must not be taken for the start of an extension: "a.b/store" has the
  // base name "store", not "a". The folder has to exist first, as opening a store does not create
  // it.
  ASSERT_EQ(mkdir((dir_ + "a.b").c_str(), 0700), 0);
  struct Case {
    std::string main;
    std::string dir;
    std::string base;
    std::string account5;
  } cases[] = {
      {dir_ + "ryx.db", dir_, "ryx", dir_ + "ryx_5.db"},
      {dir_ + "x.y.db", dir_, "x.y", dir_ + "x.y_5.db"},
      {dir_ + "store", dir_, "store", dir_ + "store_5.db"},
      {dir_ + "a.b/store", dir_ + "a.b/", "store", dir_ + "a.b/store_5.db"},
  };
  for (const Case& c : cases) {
    Database db(c.main.c_str());
    EXPECT_NE(RawConnections::Main(db), nullptr) << c.main;
    EXPECT_EQ(db.GetDbDir(), c.dir);
    EXPECT_EQ(db.GetDbBaseName(), c.base);
    EXPECT_EQ(db.MakeDbPath(5), c.account5);
  }
  // The largest 64-bit id must keep all its 19 digits in the name; narrowing it to 32 bits would
  // give another customer's path.
  Database db((dir_ + "ryx.db").c_str());
  EXPECT_EQ(db.MakeDbPath(9223372036854775807LL), dir_ + "ryx_9223372036854775807.db");
}

TEST_F(DatabaseTest, AttachOpensOneAccountFileAtATime) {
  Database db((dir_ + "ryx.db").c_str());
  Statements* statements = db.statements();
  EXPECT_FALSE(db.Attach(-1));
  EXPECT_EQ(RawConnections::Account(db), nullptr);
  EXPECT_TRUE(db.attached_path().empty());

  ASSERT_TRUE(db.Attach(777));
  EXPECT_EQ(db.attached_path(), dir_ + "ryx_777.db");
  EXPECT_TRUE(FileExists(dir_ + "ryx_777.db"));
  EXPECT_EQ(DbCreator::GetVersion(RawConnections::Account(db)), DbCreator::kSchemaVersion);
  sqlite3* first = RawConnections::Account(db);
  // A prepared statement belongs to the connection it was compiled on, so its handle shows whether
  // the statements follow the attached file.
  sqlite3_stmt* begin = statements->statement(Statements::kBeginTransaction);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(sqlite3_db_handle(begin), first);

  // The same customer again changes nothing; -1 leaves the file attached.
  EXPECT_TRUE(db.Attach(777));
  EXPECT_FALSE(db.Attach(-1));
  EXPECT_EQ(RawConnections::Account(db), first);
  EXPECT_EQ(statements->statement(Statements::kBeginTransaction), begin);

  ASSERT_TRUE(db.Attach(778));
  EXPECT_EQ(db.attached_path(), dir_ + "ryx_778.db");
  ASSERT_NE(statements->statement(Statements::kBeginTransaction), nullptr);
  // Compared with the connection read anew, since the statement must have been prepared again for
  // customer 778.
  EXPECT_EQ(sqlite3_db_handle(statements->statement(Statements::kBeginTransaction)),
            RawConnections::Account(db));

  db.Detach();
  EXPECT_EQ(RawConnections::Account(db), nullptr);
  EXPECT_TRUE(db.attached_path().empty());
  EXPECT_EQ(statements->statement(Statements::kBeginTransaction), nullptr);
  // Account-file statements fail without a file; main-file ones still run.
  testing::internal::CaptureStderr();
  EXPECT_EQ(statements->BindZeroHelper(Statements::kBeginTransaction), SQLITE_MISUSE);
  testing::internal::GetCapturedStderr();
  // Begin and end are run as a pair so that no main-file transaction stays open.
  EXPECT_EQ(statements->BindZeroHelper(Statements::kBeginMainTransaction), SQLITE_OK);
  EXPECT_EQ(statements->BindZeroHelper(Statements::kEndMainTransaction), SQLITE_OK);
  db.Detach();  // nothing attached: nothing happens
}

TEST_F(DatabaseTest, MissingFilesLeaveTheStoreUsable) {
  // The folder does not exist, so neither file can be created.
  testing::internal::CaptureStderr();
  Database db((dir_ + "missing/ryx.db").c_str());
  EXPECT_EQ(RawConnections::Main(db), nullptr);
  EXPECT_FALSE(db.Attach(1));
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Failed to open account DB\n"), std::string::npos) << errors;
  EXPECT_EQ(RawConnections::Account(db), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(db.statements()->BindZeroHelper(Statements::kBeginMainTransaction), SQLITE_MISUSE);
  db.Begin();
  // The end reports failure without a file, yet the level is still closed and the depth comes back
  // to 0.
  EXPECT_FALSE(db.TryEnd(true));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(db.transaction_depth(), 0);
}

TEST_F(DatabaseTest, NestedLevelsShareOneTransaction) {
  Database db((dir_ + "ryx.db").c_str());
  ASSERT_TRUE(db.Attach(1));
  sqlite3* other = OpenOther(dir_ + "ryx_1.db");
  // Created outside any level, so it is committed at once and the second connection can count its
  // rows from the start.
  sqlite3_exec(RawConnections::Account(db), "create table t (v integer);", nullptr, nullptr,
               nullptr);

  db.Begin();
  db.Begin();
  db.Begin();
  EXPECT_EQ(db.transaction_depth(), 3);
  // Autocommit is 0 exactly while a transaction is open on the connection.
  EXPECT_EQ(sqlite3_get_autocommit(RawConnections::Account(db)), 0);
  sqlite3_exec(RawConnections::Account(db), "insert into t values (1);", nullptr, nullptr, nullptr);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(db.Rollback());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: cannot roll back nested transaction.");
  EXPECT_EQ(db.transaction_depth(), 3);

  // These two ends only lower the depth from 3 to 1. The row stays invisible to the other
  // connection until the third end commits it.
  EXPECT_TRUE(db.TryEnd(true));
  EXPECT_TRUE(db.TryEnd(true));
  EXPECT_EQ(sqlite3_get_autocommit(RawConnections::Account(db)), 0);
  EXPECT_EQ(QueryInt(other, "select count(*) from t;"), 0);
  EXPECT_TRUE(db.TryEnd(true));
  EXPECT_EQ(db.transaction_depth(), 0);
  EXPECT_EQ(sqlite3_get_autocommit(RawConnections::Account(db)), 1);
  EXPECT_EQ(QueryInt(other, "select count(*) from t;"), 1);

  testing::internal::CaptureStderr();
  // With no level open, both calls refuse with the same message and the depth does not fall below
  // 0.
  EXPECT_FALSE(db.TryEnd(true));
  EXPECT_FALSE(db.Rollback());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: all outstanding transactions already closed."
            "Error: all outstanding transactions already closed.");
  EXPECT_EQ(db.transaction_depth(), 0);

  db.Begin();
  sqlite3_exec(RawConnections::Account(db), "insert into t values (2);", nullptr, nullptr, nullptr);
  EXPECT_TRUE(db.Rollback());
  EXPECT_EQ(db.transaction_depth(), 0);
  // Counted on the writing connection, which would see row 2 even uncommitted, so 1 proves that
  // the rollback undid it.
  EXPECT_EQ(QueryInt(RawConnections::Account(db), "select count(*) from t;"), 1);
  sqlite3_close(other);
}

TEST_F(DatabaseTest, FailedCommitIsReportedAndRolledBack) {
  // With no busy timeout a blocked commit fails at once instead of waiting for the reader below.
  // The old value is put back before the assertion, because a failed ASSERT leaves the test and
  // later tests would inherit the zero.
  int previous = DbCreator::SetBusyTimeoutForTesting(0);
  Database db((dir_ + "ryx.db").c_str());
  bool attached = db.Attach(1);
  DbCreator::SetBusyTimeoutForTesting(previous);
  ASSERT_TRUE(attached);
  sqlite3_exec(RawConnections::Account(db), "create table t (v integer); insert into t values (1);",
               nullptr, nullptr, nullptr);

  sqlite3* reader = OpenOther(dir_ + "ryx_1.db");
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "select v from t;", -1, &read, nullptr), SQLITE_OK);
  // A statement stopped on a row keeps its shared lock on the file, which is what blocks the
  // commit.
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

  CountingTree tree;
  db.set_account_view(&tree);
  db.Begin();
  sqlite3_exec(RawConnections::Account(db), "insert into t values (2);", nullptr, nullptr, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db.TryEnd(true));
  EXPECT_EQ(tree.rebuilds, 0) << "nothing was committed";
  testing::internal::GetCapturedStderr();
  // SQLite leaves the transaction open when a commit finds the file busy, so autocommit being 1
  // again shows that the store rolled it back.
  EXPECT_EQ(db.transaction_depth(), 0);
  EXPECT_EQ(sqlite3_get_autocommit(RawConnections::Account(db)), 1);
  // Releases the read lock, without which the next commit would fail too. It must precede the
  // close, which SQLite refuses while statements remain.
  sqlite3_finalize(read);
  sqlite3_close(reader);
  EXPECT_EQ(QueryInt(RawConnections::Account(db), "select count(*) from t;"), 1);

  db.Begin();
  sqlite3_exec(RawConnections::Account(db), "insert into t values (3);", nullptr, nullptr, nullptr);
  EXPECT_TRUE(db.TryEnd(true));
  // Rows 1 and 3 make 4; had the failed row 2 survived, the sum would be 6.
  EXPECT_EQ(QueryInt(RawConnections::Account(db), "select sum(v) from t;"), 4);
  EXPECT_EQ(tree.rebuilds, 1);
  EXPECT_EQ(tree.with_events, 0);
}

TEST_F(DatabaseTest, CommitsRebuildTheRegisteredTreeOnly) {
  Database db((dir_ + "ryx.db").c_str());
  ASSERT_TRUE(db.Attach(1));
  CountingTree tree, other;
  db.set_account_view(&tree);
  db.Begin();
  db.Begin();
  EXPECT_TRUE(db.TryEnd(true));
  EXPECT_EQ(tree.rebuilds, 0) << "an inner level commits nothing";
  // This ends the outermost level, so it commits, unlike the end before it.
  EXPECT_TRUE(db.TryEnd(false));
  EXPECT_EQ(tree.rebuilds, 0) << "asked not to rebuild";
  // A second view going away must not stop the first from following.
  db.ClearAccountView(&other);
  db.Begin();
  EXPECT_TRUE(db.TryEnd(true));
  EXPECT_EQ(tree.rebuilds, 1);
  db.ClearAccountView(&tree);
  db.Begin();
  EXPECT_TRUE(db.TryEnd(true));
  EXPECT_EQ(tree.rebuilds, 1);
  EXPECT_EQ(other.rebuilds, 0);
}

TEST_F(DatabaseTest, RemovesAccountFiles) {
  Database db((dir_ + "ryx.db").c_str());
  ASSERT_TRUE(db.Attach(5));
  // Attaching 6 replaces 5 but leaves its file on disk, so the test has one detached and one
  // attached file to remove.
  ASSERT_TRUE(db.Attach(6));
  EXPECT_TRUE(FileExists(dir_ + "ryx_5.db"));

  EXPECT_TRUE(db.RemoveAccountDbFile(5));
  EXPECT_FALSE(FileExists(dir_ + "ryx_5.db"));
  EXPECT_TRUE(db.RemoveAccountDbFile(5));  // already gone: no error
  EXPECT_FALSE(db.RemoveAccountDbFile(-1));
  // Removing another customer's file, or being refused for -1, leaves customer 6 attached.
  EXPECT_NE(RawConnections::Account(db), nullptr);

  // The attached file is detached before it goes.
  EXPECT_TRUE(db.RemoveAccountDbFile(6));
  EXPECT_FALSE(FileExists(dir_ + "ryx_6.db"));
  EXPECT_EQ(RawConnections::Account(db), nullptr);
  EXPECT_TRUE(FileExists(dir_ + "ryx.db"));
}

}  // namespace
