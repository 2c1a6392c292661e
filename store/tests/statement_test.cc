/*
 * Checks how a Statement prepares, binds, steps, reads and lets go of a SQLite handle, whether the
 * handle is a catalogue entry, text it prepared itself, or one it wrapped or adopted. The fixture
 * gives account_ a table t and opens a second connection on the same file. OtherWrites through
 * that connection is the probe for locks: it gets SQLITE_BUSY while some Statement still has a
 * read open, and succeeds once the read has ended. Tests that loop over Kinds() run the same body
 * for three sources of a Statement. The later tests cover who ends a handle: the Statement, the
 * catalogue that lent it, the caller who owns it, or the store when it detaches or is deleted.
 */
#include "store/sql/statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "store/base/sql_result.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/statements.h"
#include "store/tests/item_test_support.h"

namespace {

using item_test::Exec;

// The store of the item tests, with a small table of the test's own in the
// account file and a second connection to that file that plays another
// thread's store. Nothing waits on a lock: the lock cases hold them on
// purpose.
class StatementTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ASSERT_NE(account_, nullptr);
    const std::string path = dir_ + "/ryx_" + std::to_string(item_test::kCustomerId) + ".db";
    // Opened without SQLITE_OPEN_CREATE, so a wrong path fails here. With that flag SQLite would
    // make a new, empty file, and the lock tests would then probe a file that account_ never
    // touches.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other_db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(account_, 0);
    sqlite3_busy_timeout(other_db_, 0);
    // The tests count on exactly these two rows. After one Step over t a second row is still
    // unread, which is what keeps a read open, and a second step in order of i must give 2.
    Exec(account_,
         "create table t (i integer, big integer, r real, s text, n text);"
         "insert into t values (1, 1, 0.5, 'one', null);"
         "insert into t values (2, 2, 1.5, 'two', null);");
  }

  // The second connection goes first, before the fixture takes down the store. It runs its SQL
  // through sqlite3_exec, which leaves no statement behind to hold up the close.
  void TearDown() override {
    sqlite3_close(other_db_);
    StoreFixture::TearDown();
  }

  // |sql| as a statement of each kind: a catalogue entry (the catalogue's
  // text replaced for the test), text through the Statements, text on the
  // connection.
  struct Kind {
    // A null name marks the end of the array that Kinds() returns, and the loops stop on it. A new
    // kind goes before that last element.
    const char* name;
    std::function<Statement(StatementTest*, const char*)> make;
  };
  static const Kind* Kinds() {
    static const Kind kinds[] = {
        {"entry",
         [](StatementTest* test, const char* sql) {
           // This prepares the entry again on each call. In the loops the Statement of one round
           // goes out of scope before the next round calls make, so the entry is not on loan at
           // this point.
           EXPECT_EQ(test->statements_->PrepEntryForTesting(Statements::kInsertCampaign, sql),
                     SQLITE_OK);
           return Statement(test->statements_, Statements::kInsertCampaign);
         }},
        {"text through the catalogue",
         [](StatementTest* test, const char* sql) { return Statement(test->statements_, sql); }},
        {"text on the connection",
         [](StatementTest* test, const char* sql) { return Statement(test->account_, sql); }},
        {nullptr, nullptr},
    };
    return kinds;
  }

  // Whether the other connection can write the account file now.
  int OtherWrites() {
    // Runs as a transaction of its own, so no lock remains after the call. Each success adds a row
    // with i = 9 to t, which a test must allow for if it reads t afterwards; a refused write adds
    // nothing.
    return sqlite3_exec(other_db_, "insert into t (i) values (9);", nullptr, nullptr, nullptr);
  }

  // Starts as null because sqlite3_close does nothing with null, so TearDown can run even if SetUp
  // stopped before the open.
  sqlite3* other_db_ = nullptr;
};

TEST_F(StatementTest, BindsAndColumnsRoundTripForEveryKind) {
  // Six characters in nine bytes: "caf" takes 3, the accented letter 2, the space 1 and the euro
  // sign 3. The length check below would tell a count of characters from a count of bytes.
  const std::string utf8 = "caf\xc3\xa9 \xe2\x82\xac";
  // 1099511627776, which does not fit in 32 bits, so a bind or read that went through an int would
  // lose it.
  const int64_t big = int64_t{1} << 40;
  for (const Kind* kind = Kinds(); kind->name; ++kind) {
    SCOPED_TRACE(kind->name);
    // Each plain ? takes the next number, 1 to 6, and :named, being new, takes the one after them,
    // 7.
    Statement statement = kind->make(this, "select ?, ?, ?, ?, ?, ?, :named;");
    ASSERT_TRUE(statement.is_valid());
    EXPECT_EQ(statement.prepare_result(), sql_result::kOk);
    EXPECT_EQ(statement.BindInt(1, -7), sql_result::kOk);
    EXPECT_EQ(statement.BindInt64(2, big), sql_result::kOk);
    EXPECT_EQ(statement.BindDouble(3, 2.25), sql_result::kOk);
    EXPECT_EQ(statement.BindText(4, utf8), sql_result::kOk);
    EXPECT_EQ(statement.BindString16(5, nsString(u"\u00e9t\u00e9")), sql_result::kOk);
    EXPECT_EQ(statement.BindNull(6), sql_result::kOk);
    ASSERT_EQ(statement.ParameterIndex(":named"), 7);
    // 0 can stand for an unknown name because SQLite numbers parameters from 1.
    EXPECT_EQ(statement.ParameterIndex(":absent"), 0);
    EXPECT_EQ(statement.BindInt(7, 3), sql_result::kOk);
    // One past the last of the seven parameters. The error is that of this call alone; the values
    // bound before it still come back from the step below.
    EXPECT_EQ(statement.BindInt(8, 1), sql_result::kRange);

    ASSERT_TRUE(statement.Step());
    EXPECT_EQ(statement.result(), sql_result::kRow);
    EXPECT_EQ(statement.ColumnCount(), 7);
    // Columns count from 0 and parameters from 1, so parameter n comes back as column n - 1.
    EXPECT_EQ(statement.ColumnInt(0), -7);
    EXPECT_EQ(statement.ColumnInt64(1), big);
    EXPECT_DOUBLE_EQ(statement.ColumnDouble(2), 2.25);
    EXPECT_EQ(statement.ColumnText(3), utf8);
    EXPECT_EQ(statement.ColumnBytes(3), static_cast<int>(utf8.size()));
    EXPECT_EQ(statement.ColumnString16(4), nsString(u"\u00e9t\u00e9"));
    EXPECT_EQ(statement.GetColumnType(0), Statement::ColumnType::kInteger);
    EXPECT_EQ(statement.GetColumnType(2), Statement::ColumnType::kFloat);
    EXPECT_EQ(statement.GetColumnType(3), Statement::ColumnType::kText);
    EXPECT_TRUE(statement.ColumnIsNull(5));
    // A NULL and an empty string both read as "" here, so only ColumnIsNull or GetColumnType can
    // tell them apart.
    EXPECT_EQ(statement.ColumnText(5), "");
    EXPECT_FALSE(statement.ColumnIsNull(6));

    EXPECT_FALSE(statement.Step());
    EXPECT_TRUE(statement.done());
    // Reset with the bindings cleared runs again over NULLs.
    EXPECT_EQ(statement.Reset(true), sql_result::kOk);
    EXPECT_EQ(statement.result(), sql_result::kOk);
    ASSERT_TRUE(statement.Step());
    // This column held -7 in the first run. A Reset that kept the bindings would give -7 again.
    EXPECT_TRUE(statement.ColumnIsNull(0));
  }
}

// Step returns false both at the end of the rows and on an error, so a caller must ask done() or
// result() which it was. Run folds a finished statement into kOk, while result() still says kDone.
TEST_F(StatementTest, RowsAndRunsTellDoneFromFailure) {
  for (const Kind* kind = Kinds(); kind->name; ++kind) {
    SCOPED_TRACE(kind->name);
    {
      Statement rows = kind->make(this, "select i, s from t where i >= ? order by i;");
      rows.BindInt(1, 1);
      // Number, text and a space for each row make one string, so a missing, extra or misplaced
      // row shows in a single comparison.
      std::string seen;
      while (rows.Step()) seen += std::to_string(rows.ColumnInt(0)) + rows.ColumnText(1) + " ";
      EXPECT_EQ(seen, "1one 2two ");
      EXPECT_EQ(rows.result(), sql_result::kDone);
    }
    {
      Statement insert = kind->make(this, "insert into t (i) values (?);");
      insert.BindInt(1, 3);
      EXPECT_EQ(insert.Run(), sql_result::kOk);
      EXPECT_EQ(insert.result(), sql_result::kDone);
    }
    {
      // A step that fails keeps SQLite's code, and Reset repeats it.
      Statement failing = kind->make(this, "select abs(-9223372036854775807 - 1);");
      // The argument is the lowest 64-bit integer, -9223372036854775808. Its absolute value is one
      // more than the highest, so abs raises an overflow error. That happens while the statement
      // runs: preparing it succeeds, and the failure first shows in Step.
      EXPECT_FALSE(failing.Step());
      EXPECT_FALSE(failing.done());
      EXPECT_EQ(failing.result(), sql_result::kError);
      EXPECT_EQ(failing.Reset(), sql_result::kError);
    }
    // Each kind inserts a row with i = 3. Left in place, it would make the next kind read "1one
    // 2two 3 " in the first block.
    Exec(account_, "delete from t where i = 3;");
  }
}

// Each case makes a Statement that has no handle, then calls its methods. Nothing may crash:
// binds, Run and Reset answer kMisuse, Step returns false, and the column reads give 0, "" or
// NULL. Only prepare_result() still tells why the prepare failed.
TEST_F(StatementTest, FailedPrepareIsInertAndTold) {
  const std::string missing_table =
      "Prep failed on select * from missing; with code 1, error message no such table: "
      "missing\n";
  // Starts with "with", which makes the loop compare only the end of the output. The case that
  // uses it alone is an entry, whose own SQL text comes before this part and is not spelled out
  // here.
  const std::string no_connection = "with code 21, error message no database connection\n";
  // A catalogue with no account connection but a real main one, so that borrowing an account entry
  // from it has nothing to prepare on.
  Statements detached(nullptr, RawConnections::Main(*statements_));
  const struct {
    const char* name;
    std::function<Statement()> make;
    int prepare_result;
    std::string told;  // standard error, or its end when it starts with "with"
  } cases[] = {
      {"text refused by SQLite", [&] { return Statement(account_, "select * from missing;"); },
       SQLITE_ERROR, missing_table},
      {"text through the catalogue refused",
       [&] { return Statement(statements_, "select * from missing;"); }, SQLITE_ERROR,
       missing_table},
      {"text refused, quietly",
       [&] {
         // Quiet drops only the message. The code is still SQLITE_ERROR, so the caller can act on
         // it.
         return Statement(account_, "select * from missing;", Statement::OnPrepareFailure::kQuiet);
       },
       SQLITE_ERROR, ""},
      {"text without a connection",
       [&] { return Statement(static_cast<sqlite3*>(nullptr), "select 1;"); }, SQLITE_MISUSE,
       "Prep failed on select 1; " + no_connection},
      {"text without any statement", [&] { return Statement(account_, "  -- nothing\n"); },
       SQLITE_MISUSE,
       "Prep failed on   -- nothing\n with code 21, error message no SQL statement\n"},
      {"account entry without an account file",
       [&] { return Statement(&detached, Statements::kInsertCampaign); }, SQLITE_MISUSE,
       no_connection},
      {"entry without a catalogue",
       [&] { return Statement(static_cast<Statements*>(nullptr), Statements::kInsertCampaign); },
       SQLITE_MISUSE, ""},
      {"default", [&] { return Statement(); }, SQLITE_MISUSE, ""},
      {"wrapped null", [&] { return Statement::Wrap(nullptr); }, SQLITE_MISUSE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the construction is captured, since the expected message belongs to the failed prepare.
    // What the calls further down may print is not part of the comparison.
    testing::internal::CaptureStderr();
    Statement statement = c.make();
    const std::string told = testing::internal::GetCapturedStderr();
    if (c.told.rfind("with", 0) == 0) {
      // Must stop the test when it fails: with a shorter output the subtraction below would wrap
      // around, and substr would throw for a start beyond the end.
      ASSERT_GE(told.size(), c.told.size());
      // 15 is the length of "Prep failed on " with its trailing space.
      EXPECT_EQ(told.substr(0, 15), "Prep failed on ");
      EXPECT_EQ(told.substr(told.size() - c.told.size()), c.told);
    } else {
      // For the cases that expect "", this demands that nothing at all was printed.
      EXPECT_EQ(told, c.told);
    }
    EXPECT_FALSE(statement.is_valid());
    EXPECT_EQ(statement.raw(), nullptr);
    EXPECT_EQ(statement.prepare_result(), c.prepare_result);
    EXPECT_EQ(statement.BindInt(1, 1), sql_result::kMisuse);
    EXPECT_EQ(statement.BindText(1, "x"), sql_result::kMisuse);
    EXPECT_EQ(statement.BindNull(1), sql_result::kMisuse);
    EXPECT_EQ(statement.ParameterIndex(":ctx"), 0);
    EXPECT_FALSE(statement.Step());
    EXPECT_EQ(statement.result(), sql_result::kMisuse);
    // Also false here, so a loop that ends on a statement that never prepared is not taken for one
    // that read all its rows.
    EXPECT_FALSE(statement.done());
    EXPECT_EQ(statement.Run(), sql_result::kMisuse);
    EXPECT_EQ(statement.Reset(), sql_result::kMisuse);
    EXPECT_EQ(statement.ColumnCount(), 0);
    EXPECT_EQ(statement.ColumnInt(0), 0);
    EXPECT_EQ(statement.ColumnInt64(0), 0);
    EXPECT_EQ(statement.ColumnText(0), "");
    EXPECT_TRUE(statement.ColumnIsNull(0));
    EXPECT_EQ(statement.ColumnName(0), "");
  }
}

// Checks that a lent entry goes back reset and unbound, and not finalized: the same handle serves
// the next borrower, who must not see the values of the last one.
TEST_F(StatementTest, EntryIsResetAndUnboundOnDestructionAndStaysPrepared) {
  ASSERT_EQ(statements_->PrepEntryForTesting(Statements::kInsertCampaign,
                                             "select count(*), ? from t where i >= ?;"),
            SQLITE_OK);
  // Kept aside to compare with later, and to ask SQLite about the handle directly, past the
  // Statement.
  sqlite3_stmt* handle = statements_->statement(Statements::kInsertCampaign);
  {
    Statement statement(statements_, Statements::kInsertCampaign);
    EXPECT_EQ(statement.raw(), handle);
    statement.BindText(1, "bound");
    statement.BindInt(2, 2);
    ASSERT_TRUE(statement.Step());
    // Of the rows 1 and 2 only 2 meets i >= 2, so the count is 1.
    EXPECT_EQ(statement.ColumnInt(0), 1);
    // The row has been read but the statement has not run to its end, so SQLite still counts it as
    // in progress. The end of the block has to stop it.
    EXPECT_TRUE(sqlite3_stmt_busy(handle));
  }
  // The catalogue keeps its handle, idle and without the old values.
  EXPECT_EQ(statements_->statement(Statements::kInsertCampaign), handle);
  EXPECT_FALSE(sqlite3_stmt_busy(handle));
  Statement again(statements_, Statements::kInsertCampaign);
  EXPECT_EQ(again.raw(), handle);
  // count(*) gives one row even when nothing matches, so this Step succeeds and the count in it is
  // 0.
  ASSERT_TRUE(again.Step());
  EXPECT_EQ(again.ColumnInt(0), 0) << "i >= NULL matches nothing";
  EXPECT_TRUE(again.ColumnIsNull(1));
}

TEST_F(StatementTest, GoingAwayReleasesTheReadLock) {
  for (const Kind* kind = Kinds(); kind->name; ++kind) {
    SCOPED_TRACE(kind->name);
    {
      Statement reading = kind->make(this, "select i from t;");
      // One step only. A step past the last row would end the read and drop the lock by itself,
      // and the block's end would then prove nothing.
      ASSERT_TRUE(reading.Step());
      // A read in progress holds the file's shared lock: no other
      // connection can commit a write.
      EXPECT_EQ(OtherWrites(), SQLITE_BUSY);
    }
    // Adds a row for each kind, so after the loop t holds 1, 2, 9, 9 and 9.
    EXPECT_EQ(OtherWrites(), SQLITE_OK);
  }
  // Moving hands the lock over; the moved-from object releases nothing.
  Statement target;
  {
    Statement reading(account_, "select i from t;");
    ASSERT_TRUE(reading.Step());
    target = std::move(reading);
    EXPECT_FALSE(reading.is_valid());
  }
  // The moved-from object has been destroyed by now, yet the write is still refused: target holds
  // the read.
  EXPECT_EQ(OtherWrites(), SQLITE_BUSY);
  // Moves on to the second row with more behind it, so the read stays open until the assignment
  // below.
  EXPECT_TRUE(target.Step());
  // Assigning an empty Statement ends what target held, the same as destroying it would.
  target = Statement();
  EXPECT_EQ(OtherWrites(), SQLITE_OK);
}

TEST_F(StatementTest, WrappedHandleIsLeftToItsOwner) {
  sqlite3_stmt* handle = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(account_, "select i from t order by i;", -1, &handle, nullptr),
            SQLITE_OK);
  {
    Statement view = Statement::Wrap(handle);
    // The view has no position of its own. This step moves the caller's handle to row 1.
    ASSERT_TRUE(view.Step());
    EXPECT_EQ(view.ColumnInt(0), 1);
  }
  // Neither reset nor finalized: the owner's next step reads on.
  ASSERT_EQ(sqlite3_step(handle), SQLITE_ROW);
  // Reading 2 shows the handle was left where the view stopped; after a reset it would start over
  // at 1.
  EXPECT_EQ(sqlite3_column_int(handle, 0), 2);
  // The test prepared this handle, so it has to finalize it too, or it would still be open when
  // the account connection is closed.
  sqlite3_finalize(handle);
}

// Adopt takes ownership, unlike Wrap: the caller must neither use nor finalize the handle once the
// Statement has gone.
TEST_F(StatementTest, AdoptedHandleIsFinalizedWithItsStatement) {
  sqlite3_stmt* handle = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(account_, "select i from t;", -1, &handle, nullptr), SQLITE_OK);
  {
    Statement adopted = Statement::Adopt(handle);
    ASSERT_TRUE(adopted.Step());
    EXPECT_EQ(OtherWrites(), SQLITE_BUSY);
  }
  // Gone with its statement: the connection no longer holds it.
  for (sqlite3_stmt* live = sqlite3_next_stmt(account_, nullptr); live;
       live = sqlite3_next_stmt(account_, live)) {
    // The pointer is only compared here. Passing a finalized handle to SQLite is undefined, so the
    // test walks the connection's list of live statements to find that it is missing.
    EXPECT_NE(live, handle);
  }
  EXPECT_EQ(OtherWrites(), SQLITE_OK);
  EXPECT_FALSE(Statement::Adopt(nullptr).is_valid());
}

// A failed step is recorded in store_failure() only if the Statement was made with a Statements
// object. One made on a bare connection keeps the error to itself.
TEST_F(StatementTest, OnlyCatalogueStepsKeepTheStoreFailure) {
  // Shuts the account connection out of the file. Preparing still works, as the asserted prepare
  // below shows; it is the first step that has to read the file and gets SQLITE_BUSY, at once
  // because the timeout is 0.
  Exec(other_db_, "begin exclusive;");
  {
    Statement plain(account_, "select i from t;");
    EXPECT_FALSE(plain.Step());
    EXPECT_EQ(plain.result(), SQLITE_BUSY);
    EXPECT_EQ(statements_->store_failure(), 0);
  }
  sqlite3_stmt* wrapped = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(account_, "select i from t;", -1, &wrapped, nullptr), SQLITE_OK);
  const std::function<Statement()> kept_kinds[] = {
      [&] { return Statement(statements_, "select i from t;"); },
      [&] { return Statement(statements_, account_, "select i from t;"); },
      // A handle another signature handed over, wrapped or adopted with its catalogue.
      [&] { return Statement::Wrap(wrapped, statements_); },
      [&] {
        sqlite3_stmt* handle = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(account_, "select i from t;", -1, &handle, nullptr),
                  SQLITE_OK);
        return Statement::Adopt(handle, statements_);
      },
  };
  for (const auto& make : kept_kinds) {
    // Without this the failure kept by the kind before would satisfy the check, even if this kind
    // recorded nothing.
    statements_->ClearStoreFailure();
    Statement kept = make();
    EXPECT_FALSE(kept.Step());
    EXPECT_EQ(kept.result(), SQLITE_BUSY);
    EXPECT_EQ(statements_->store_failure(), SQLITE_BUSY);
  }
  Exec(other_db_, "rollback;");
  // Wrap left the handle as the failed step had it, so the test resets and finalizes it itself.
  sqlite3_reset(wrapped);
  sqlite3_finalize(wrapped);
}

// TakeHandle passes ownership to the caller and leaves the Statement inert. The handle keeps its
// position and can go back under a Statement through Adopt. It returns null when the Statement
// does not own its handle.
TEST_F(StatementTest, HandleGivenUpOutlivesItsStatementAndAdoptsBack) {
  Statement text(statements_, "select i from t order by i;");
  ASSERT_TRUE(text.Step());
  sqlite3_stmt* handle = text.TakeHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(text.is_valid());
  EXPECT_FALSE(text.Step());
  text = Statement();
  // Neither reset nor finalized by the statement that gave it up.
  ASSERT_EQ(sqlite3_step(handle), SQLITE_ROW);
  // Row 1 was read through the Statement before the handover, so the next row is 2. A reset on the
  // way would have brought 1 again.
  EXPECT_EQ(sqlite3_column_int(handle, 0), 2);
  {
    Statement adopted = Statement::Adopt(handle, statements_);
    // The handle stands on row 2, so it takes the Reset to make the Step read 1.
    EXPECT_TRUE(adopted.Reset() == SQLITE_OK && adopted.Step());
    EXPECT_EQ(adopted.ColumnInt(0), 1);
  }
  // A borrowed entry's handle and a wrapped one stay their owners'.
  ASSERT_EQ(statements_->PrepEntryForTesting(Statements::kInsertCampaign, "select 1;"), SQLITE_OK);
  Statement entry(statements_, Statements::kInsertCampaign);
  EXPECT_EQ(entry.TakeHandle(), nullptr);
  // The refused TakeHandle changed nothing: the entry is still borrowed and still steps.
  EXPECT_TRUE(entry.Step());
  EXPECT_EQ(Statement::Wrap(entry.raw(), statements_).TakeHandle(), nullptr);
}

// One catalogue entry has one handle: a second borrow while the first is
// alive would restart the first one's rows. Release builds refuse it and
// say so; debug builds stop (below).
#ifdef NDEBUG
TEST_F(StatementTest, SecondBorrowOfAnEntryIsRefusedAndTheFirstReadsOn) {
  ASSERT_EQ(
      statements_->PrepEntryForTesting(Statements::kInsertCampaign, "select i from t order by i;"),
      SQLITE_OK);
  Statement first(statements_, Statements::kInsertCampaign);
  // Leaves the borrower on row 1. Each refused use below must leave it there, so that the step
  // after the loop gives 2.
  ASSERT_TRUE(first.Step());
  EXPECT_EQ(first.ColumnInt(0), 1);
  statements_->ClearStoreFailure();
  const struct {
    const char* name;
    std::function<int()> use;  // a second use; its result
  } uses[] = {
      {"a second Statement",
       [&] {
         // Its end matters as well: a refused Statement must not return a loan it never had, or
         // the next use in the list would be let through.
         Statement second(statements_, Statements::kInsertCampaign);
         EXPECT_FALSE(second.is_valid());
         EXPECT_FALSE(second.Step());
         return second.prepare_result();
       }},
      {"a bind operation",
       [&] { return statements_->BindZeroHelper(Statements::kInsertCampaign); }},
      {"a moved-to holder's entry",
       [&] {
         // The loan moves with the object.
         Statement moved = std::move(first);
         Statement second(statements_, Statements::kInsertCampaign);
         // Hands the loan back before the lambda ends. Otherwise moved would return the entry on
         // its destruction, and first would have no rows left to read after the loop.
         first = std::move(moved);
         return second.prepare_result();
       }},
  };
  for (const auto& use : uses) {
    SCOPED_TRACE(use.name);
    statements_->ClearStoreFailure();
    testing::internal::CaptureStderr();
    EXPECT_EQ(use.use(), sql_result::kMisuse);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("statement " + std::to_string(Statements::kInsertCampaign) +
                        " of the store is in use: a second use of it at once was refused"),
              std::string::npos)
        << told;
    // Told as the store's failure, so that a level that needed it rolls back.
    EXPECT_EQ(statements_->store_failure(), sql_result::kMisuse);
  }
  // The first statement was not restarted.
  ASSERT_TRUE(first.Step());
  EXPECT_EQ(first.ColumnInt(0), 2);
  // Ends the loan, so the borrow that follows is the first one that may succeed.
  first = Statement();
  // Returned: the next borrow has the entry, from its first row.
  Statement next(statements_, Statements::kInsertCampaign);
  ASSERT_TRUE(next.Step());
  EXPECT_EQ(next.ColumnInt(0), 1);
}
#else
TEST_F(StatementTest, SecondBorrowOfAnEntryStopsDebugBuilds) {
  ASSERT_EQ(statements_->PrepEntryForTesting(Statements::kInsertCampaign, "select i from t;"),
            SQLITE_OK);
  Statement first(statements_, Statements::kInsertCampaign);
  ASSERT_TRUE(first.Step());
  // The death test runs its statement in a child process, so the abort ends the child and this
  // test goes on. The text is matched against what the child wrote to standard error.
  EXPECT_DEATH({ Statement second(statements_, Statements::kInsertCampaign); },
               "borrowed while another Statement holds it");
}
#endif

// Statements outlive neither the account file's detach nor their store: they
// go inert, and stepping or destroying them touches nothing that is gone.
TEST_F(StatementTest, DetachAndTheStoresEndMakeOutstandingStatementsInert) {
  // A directory and stores of the test's own, because the cases detach and delete them while the
  // fixture's store must last until TearDown.
  const std::string other_dir = dir_ + "/other";
  ASSERT_EQ(mkdir(other_dir.c_str(), 0700), 0);
  const struct {
    const char* name;
    bool delete_store;  // else detach the account file
    std::function<Statement(Statements*)> make;
    bool stays;  // still usable after a detach
  } cases[] = {
      {"account entry, detach", false,
       [](Statements* s) {
         // The union gives two rows, 1 and 2. One Step leaves the statement in the middle of its
         // read, with a row to spare for the case that goes on after the detach.
         EXPECT_EQ(s->PrepEntryForTesting(Statements::kInsertCampaign, "select 1 union select 2;"),
                   SQLITE_OK);
         return Statement(s, Statements::kInsertCampaign);
       },
       false},
      {"main-file entry, detach", false,
       [](Statements* s) { return Statement(s, Statements::kGetAccountLoginIds); }, false},
      {"account text, detach", false,
       [](Statements* s) { return Statement(s, "select 1 union select 2;"); }, false},
      {"adopted account handle, detach", false,
       [](Statements* s) {
         sqlite3_stmt* handle = nullptr;
         EXPECT_EQ(sqlite3_prepare_v2(RawConnections::Account(*s), "select 1 union select 2;", -1,
                                      &handle, nullptr),
                   SQLITE_OK);
         return Statement::Adopt(handle, s);
       },
       false},
      {"main-file text, detach", false,
       [](Statements* s) {
         // The one case that survives a detach: text prepared straight on the main connection. The
         // entry in the second case goes inert although it is listed as a main-file one.
         return Statement(s, RawConnections::Main(*s), "select 1 union select 2;");
       },
       true},
      {"account entry, store deleted", true,
       [](Statements* s) {
         EXPECT_EQ(s->PrepEntryForTesting(Statements::kInsertCampaign, "select 1 union select 2;"),
                   SQLITE_OK);
         return Statement(s, Statements::kInsertCampaign);
       },
       false},
      {"main-file text, store deleted", true,
       [](Statements* s) {
         return Statement(s, RawConnections::Main(*s), "select 1 union select 2;");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Database* store = new Database((other_dir + "/ryx.db").c_str());
    ASSERT_TRUE(store->Attach(item_test::kCustomerId));
    Statement statement = c.make(store->statements());
    ASSERT_TRUE(statement.is_valid());
    // Puts the statement in use before the store closes it. The result is not checked, as the
    // cases are about what happens afterwards.
    statement.Step();
    if (c.delete_store) {
      delete store;
      // Makes the delete at the end of the loop do nothing for the cases that have already deleted
      // the store.
      store = nullptr;
    } else {
      store->Detach();
    }
    EXPECT_EQ(statement.is_valid(), c.stays);
    if (c.stays) {
      // Reads the second row, 2: the detach neither closed nor restarted this statement.
      EXPECT_TRUE(statement.Step());
    } else {
      testing::internal::CaptureStderr();
      EXPECT_FALSE(statement.Step());
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "a statement was stepped after its store closed it\n");
      EXPECT_EQ(statement.result(), sql_result::kMisuse);
      EXPECT_EQ(statement.BindInt(1, 1), sql_result::kMisuse);
      EXPECT_EQ(statement.ColumnInt(0), 0);
    }
    // Ends the statement at a fixed point: after its store has gone in the deleting cases, and
    // before the store is deleted in the others. Neither order may touch a closed handle.
    statement = Statement();
    delete store;
  }
  const std::string command = "rm -rf '" + other_dir + "'";
  ASSERT_EQ(system(command.c_str()), 0);
}

// The texts are those SQLite has for its result codes. Primary cuts an extended code down to its
// low byte: SQLITE_BUSY_SNAPSHOT is 517, or 2 * 256 + 5, and gives 5, busy;
// SQLITE_READONLY_DBMOVED is 1032, or 4 * 256 + 8, and gives 8, read-only.
TEST(SqlResultTest, TextNamesTheCode) {
  EXPECT_STREQ(sql_result::Text(sql_result::kOk), "not an error");
  EXPECT_STREQ(sql_result::Text(sql_result::kBusy), "database is locked");
  EXPECT_STREQ(sql_result::Text(sql_result::kReadOnly), "attempt to write a readonly database");
  EXPECT_EQ(sql_result::Primary(SQLITE_BUSY_SNAPSHOT), sql_result::kBusy);
  EXPECT_EQ(sql_result::Primary(SQLITE_READONLY_DBMOVED), sql_result::kReadOnly);
}

}  // namespace
