/*
 * Drives a set of prepared statements that is spread over two SQLite files, a main one and an
 * account one. With the fixture, a test usually puts its own SQL into a catalogue slot through
 * PrepEntryForTesting, runs it with a Bind helper and checks the outcome with plain SQL on the
 * same connection. A slot's name therefore says nothing about the SQL a test runs under it.
 * Transactions, held reads, text lists and the cached day all live in the one Statements object,
 * so the order of calls within a test matters. The tests without a fixture cover token
 * substitution, the catalogue's layout and an object with no connections.
 */
#include "store/items/statements.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/nspr.h"
#include "store/base/date_utils.h"
#include "store/items/db_coordination_checker.h"
#include "store/page_cache_bound.h"
#include "store/schema/db_creator.h"

namespace {

// Runs |sql| on |db| and returns the first column of its first row, or -1.
int QueryInt(sqlite3* db, const char* sql) {
  // Stays null when the prepare fails, and sqlite3_finalize accepts null, so one exit path serves
  // success and failure. A NULL column reads as 0, not -1; -1 stands for failed SQL or no row.
  sqlite3_stmt* stmt = nullptr;
  int result = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    result = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return result;
}

// ASSERT_EQ needs a function that returns void. Its early return leaves only Exec: the calling
// test is marked as failed but runs on.
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
}

// A main file and an account file of the store's schemas in a fresh
// temporary folder, each with a small table of its own, and a Statements over
// both.
class StatementsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "statements_test_XXXXXX";
    // mkdtemp writes the unique name over the six X's in place, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    main_path_ = dir_ + "/ryx.db";
    account_path_ = dir_ + "/ryx_1.db";
    main_db_ = DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_));
    account_db_ = DbCreator::CreateAccountDb(nsCString(account_path_));
    ASSERT_NE(main_db_, nullptr);
    ASSERT_NE(account_db_, nullptr);
    // The commit test holds a lock on purpose.
    sqlite3_busy_timeout(account_db_, 0);
    // Both files get a table t of the same shape, so the same insert works on either connection
    // and the row shows which one ran it. The unique column of n lets a test provoke a constraint
    // failure.
    Exec(main_db_, "create table t (v integer);");
    Exec(account_db_, "create table t (v integer);");
    Exec(account_db_, "create table n (id integer primary key, v integer unique);");
    // The main connection is given at construction, the account connection at Prepare.
    statements_ = new Statements(nullptr, main_db_);
    statements_->Prepare(account_db_);
  }

  void TearDown() override {
    // sqlite3_close refuses with SQLITE_BUSY while a statement on the connection is not finalized,
    // so the Statements object has to go before both connections.
    delete statements_;
    sqlite3_close(account_db_);
    sqlite3_close(main_db_);
    unlink(account_path_.c_str());
    unlink(main_path_.c_str());
    // rmdir removes an empty folder only, hence the files are unlinked first.
    rmdir(dir_.c_str());
  }

  std::string dir_;
  std::string main_path_;
  std::string account_path_;
  // TearDown runs even when SetUp stopped at a failed assertion. Null here makes the delete and
  // the closes harmless in that case.
  sqlite3* main_db_ = nullptr;
  sqlite3* account_db_ = nullptr;
  Statements* statements_ = nullptr;
};

TEST(StatementsSubstitutionTest, ReplacesEveryToken) {
  EXPECT_EQ(Statements::DoSubstitution("select 1;"), "select 1;");
  EXPECT_EQ(Statements::DoSubstitution("state in (#NORMAL#, #NORMAL#)"), "state in (1, 1)");
  // The leading hash belongs to the token, so #NEW# is not found inside #PROPOSED_NEW#: the result
  // is 15 and not a mangled 5.
  EXPECT_EQ(Statements::DoSubstitution("#PROPOSED_NEW# #NEW# #NEW#"), "15 5 5");
  // An unknown name between hashes and a lone hash pass through unchanged.
  EXPECT_EQ(Statements::DoSubstitution("#NOT_A_TOKEN# #"), "#NOT_A_TOKEN# #");

  // A second copy of the table in literal numbers. The loop below compares by index, so the order
  // counts as well as the values, and different tokens may share a value: #NOT_ACTIVE# and
  // #FIRST_AD_GROUP_ERR# are both 2000.
  const struct {
    const char* token;
    int value;
  } expected[] = {
      {"#NORMAL#", 1},
      {"#EDITED#", 2},
      {"#IS_EDIT#", 3},
      {"#DELETED#", 4},
      {"#NEW#", 5},
      {"#MOVED_FROM#", 6},
      {"#MOVED_TO#", 7},
      {"#MOVED_FROM_EDITED#", 8},
      {"#MOVED_TO_IS_EDIT#", 9},
      {"#OLD#", 10},
      {"#NO_FORMER_EXISTENCE#", 11},
      {"#NO_LONGER_ON_SERVER#", 12},
      {"#PROPOSED_IS_EDIT#", 13},
      {"#PROPOSED_DELETED#", 14},
      {"#PROPOSED_NEW#", 15},
      {"#PROPOSED_MOVED_TO#", 16},
      {"#PROPOSED_MOVED_TO_IS_EDIT#", 17},
      {"#NOT_ACTIVE#", 2000},
      {"#FIRST_CAMPAIGN_ERR#", 1000},
      {"#LAST_CAMPAIGN_ERR#", 1999},
      {"#FIRST_AD_GROUP_ERR#", 2000},
      {"#AD_GROUP_LACKS_CREATIVES#", 2009},
      {"#AD_GROUP_EXISTING_LACKS_CREATIVES#", 2012},
      {"#LAST_AD_GROUP_ERR#", 2999},
      {"#KEYWORD_PASSED_PCF#", 3015},
      {"#WEBSITE_PASSED_PCF#", 5000},
      {"#CREATIVE_PASSED_PCF#", 4029},
      {"#OK#", 0},
      {"#GREEN#", 1},
      {"#YELLOW#", 2},
      {"#RED_EXEMPTABLE#", 3},
      {"#RED#", 4},
      {"#CAMPAIGN_STATUS_SCRATCHPAD#", 50},
      {"#AG_STATUS_ACTIVE#", 0},
      {"#AG_STATUS_DELETED#", 2},
      {"#CAMPAIGN_STATUS_OFFSET#", 100},
      {"#CRITERION_STATUS_DELETED#", 5},
  };
  // A token added to one table alone stops the build here, which also keeps the loop's index
  // inside both arrays.
  static_assert(sizeof(expected) / sizeof(expected[0]) == Statements::kSubstitutionCount, "");
  std::string all_tokens;
  std::string all_values;
  for (int i = 0; i < Statements::kSubstitutionCount; ++i) {
    const Statements::Substitution& s = Statements::substitutions[i];
    EXPECT_STREQ(s.token, expected[i].token);
    EXPECT_EQ(s.value, expected[i].value);
    // The length and the decimal text are stored beside the token and the value, so they have to
    // be kept in step with them.
    EXPECT_EQ(s.length, static_cast<int>(std::string(s.token).size()));
    EXPECT_EQ(s.text, std::to_string(s.value));
    // Tokens back to back, in reverse order, each twice.
    all_tokens = std::string(expected[i].token) + "," + expected[i].token + ";" + all_tokens;
    // Built in the same order as the tokens, so the two strings stay aligned. After two rounds the
    // tokens are "#EDITED#,#EDITED#;#NORMAL#,#NORMAL#;" and the values "2,2;1,1;".
    all_values = std::to_string(expected[i].value) + "," + std::to_string(expected[i].value) + ";" +
                 all_values;
  }
  EXPECT_EQ(Statements::DoSubstitution(all_tokens.c_str()), all_values);
}

// Pins entry numbers at the start and near the end of the catalogue: an entry added or removed
// between them shifts the later ones and has to be reflected here.
TEST(StatementsCatalogueTest, EntriesFollowTheCatalogue) {
  EXPECT_EQ(Statements::kRegularEntryCount, 295);
  EXPECT_EQ(Statements::kInsertCampaign, 0);
  EXPECT_EQ(Statements::kBeginTransaction, 284);
  EXPECT_EQ(Statements::kEndMainTransaction, 288);
  EXPECT_EQ(Statements::kRegistrySize, Statements::kRegularEntryCount + Statements::kMapEntryCount);
  EXPECT_STREQ(Statements::entry_sql[Statements::kBeginTransaction], "begin;");
  // The leading star sends a text to the main file; the same text without it goes to the account
  // file.
  EXPECT_STREQ(Statements::entry_sql[Statements::kBeginMainTransaction], "*begin;");
  Statements statements(nullptr, nullptr);
  // The column map is complete after construction, with no connection and no Prepare.
  EXPECT_EQ(statements.column_map().size(), static_cast<size_t>(Statements::kMapEntryCount));
}

TEST_F(StatementsTest, StarTextsRunOnTheMainFile) {
  ASSERT_EQ(statements_->PrepEntryForTesting(Statements::kInsertAccount,
                                             "*insert into t (v) values (?);"),
            SQLITE_OK);
  ASSERT_EQ(statements_->PrepEntryForTesting(Statements::kInsertCampaign,
                                             "insert into t (v) values (#PROPOSED_NEW#);"),
            SQLITE_OK);
  // sqlite3_sql returns the text a statement was prepared from, which shows that the star is
  // removed and the tokens are replaced before SQLite sees the SQL.
  EXPECT_STREQ(sqlite3_sql(statements_->statement(Statements::kInsertAccount)),
               "insert into t (v) values (?);");
  EXPECT_STREQ(sqlite3_sql(statements_->statement(Statements::kInsertCampaign)),
               "insert into t (v) values (15);");
  EXPECT_EQ(sqlite3_db_handle(statements_->statement(Statements::kInsertAccount)), main_db_);

  // The bound 7 goes to the main file's t and the substituted 15 to the account file's t.
  EXPECT_EQ(statements_->BindOneHelper(Statements::kInsertAccount, 7), SQLITE_OK);
  EXPECT_EQ(statements_->BindZeroHelper(Statements::kInsertCampaign), SQLITE_OK);
  EXPECT_EQ(QueryInt(main_db_, "select group_concat(v) from t;"), 7);
  EXPECT_EQ(QueryInt(account_db_, "select group_concat(v) from t;"), 15);
}

TEST_F(StatementsTest, PrepareIsLazyAndFinalizeClearsEveryHandle) {
  // The handles are kept to compare by identity: a statement prepared anew would break any pointer
  // a caller still holds.
  sqlite3_stmt* begin = statements_->statement(Statements::kBeginTransaction);
  sqlite3_stmt* main_begin = statements_->statement(Statements::kBeginMainTransaction);
  ASSERT_NE(begin, nullptr);
  ASSERT_NE(main_begin, nullptr);

  // A second Prepare keeps every prepared statement.
  statements_->Prepare(account_db_);
  EXPECT_EQ(statements_->statement(Statements::kBeginTransaction), begin);
  EXPECT_EQ(statements_->statement(Statements::kBeginMainTransaction), main_begin);

  statements_->Finalize();
  // Covers the regular entries, including those that were never prepared.
  for (int e = 0; e < Statements::kRegularEntryCount; ++e) {
    EXPECT_EQ(statements_->statement(static_cast<Statements::Entry>(e)), nullptr) << e;
  }
  // Nothing is left on either connection.
  EXPECT_EQ(sqlite3_next_stmt(account_db_, nullptr), nullptr);
  // With a null second argument sqlite3_next_stmt gives the connection's first statement, so null
  // means that none is left.
  EXPECT_EQ(sqlite3_next_stmt(main_db_, nullptr), nullptr);

  // Each slot prepares again on its next use, or at the next Prepare.
  EXPECT_EQ(statements_->BindZeroHelper(Statements::kBeginMainTransaction), SQLITE_OK);
  EXPECT_NE(statements_->statement(Statements::kBeginMainTransaction), nullptr);
  // BindZeroHelper runs the statement as well as preparing it. The begin above opened a
  // transaction on the main file, and this entry is its counterpart.
  EXPECT_EQ(statements_->BindZeroHelper(Statements::kEndMainTransaction), SQLITE_OK);
  statements_->Prepare(account_db_);
  EXPECT_NE(statements_->statement(Statements::kBeginTransaction), nullptr);
}

TEST_F(StatementsTest, FailedPreparationIsReportedAndRetried) {
  // Failed preparations are written to stderr. Capturing them keeps the test's output quiet and
  // lets the message be compared in full.
  testing::internal::CaptureStderr();
  EXPECT_EQ(statements_->PrepEntryForTesting(Statements::kInsertCampaign,
                                             "select * from missing where s = #DELETED#;"),
            SQLITE_ERROR);
  // The message quotes the SQL after substitution, with 4 in place of #DELETED#, and gives
  // SQLITE_ERROR as code 1.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Prep failed on select * from missing where s = 4; with code 1, error message no "
            "such table: missing\n");
  EXPECT_EQ(statements_->statement(Statements::kInsertCampaign), nullptr);
  // An unusable statement gives -1, the same answer as a query without a row, so callers of this
  // helper cannot tell the two apart.
  EXPECT_EQ(statements_->BindOneReturnIntHelper(Statements::kInsertCampaign, 1), -1);

  // Once the table exists the next attempt succeeds.
  Exec(account_db_, "create table missing (s integer);");
  EXPECT_EQ(
      statements_->PrepEntryForTesting(Statements::kInsertCampaign,
                                       "select count(*) + ? from missing where s = #DELETED#;"),
      SQLITE_OK);
  // The new table is empty, so the count is 0 and the bound 1 is the whole result.
  EXPECT_EQ(statements_->BindOneReturnIntHelper(Statements::kInsertCampaign, 1), 1);

  // Entry numbers run from 0 to kRegistrySize - 1. One past the end and -1 are both refused, and
  // the output pointer stays null.
  EXPECT_EQ(statements_->Prep(Statements::kRegistrySize, "select 1;", nullptr), SQLITE_MISUSE);
  sqlite3_stmt* out = nullptr;
  EXPECT_EQ(statements_->Prep(-1, "select 1;", &out), SQLITE_MISUSE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(StatementsTest, BindOperationsGiveTheirResults) {
  // Row 3 has a NULL so that a missing value can be told from a missing row in the setup, though
  // both give -1 below.
  Exec(account_db_, "insert into n (id, v) values (1, 10), (2, 20), (3, null), (4, 40);");
  // One slot serves all the queries: each PrepEntryForTesting call replaces the text prepared
  // before it.
  Statements::Entry e = Statements::kIdFromRemoteCampaign;
  ASSERT_EQ(statements_->PrepEntryForTesting(e, "select v from n where id = ?;"), SQLITE_OK);
  EXPECT_EQ(statements_->BindOneReturnIntHelper(e, 2), 20);
  EXPECT_EQ(statements_->BindOneReturnIntHelper(e, 3), -1);  // NULL column
  EXPECT_EQ(statements_->BindOneReturnIntHelper(e, 9), -1);  // no row

  ASSERT_EQ(statements_->PrepEntryForTesting(e, "select v from n where id between ? and ?;"),
            SQLITE_OK);
  // Rows 2, 3 and 4 match with 20, NULL and 40; the helper returns the first row's column and
  // ignores the rest.
  EXPECT_EQ(statements_->BindTwoReturnIntHelper(e, 2, 4), 20);
  EXPECT_EQ(statements_->BindTwoReturnIntHelper(e, 5, 9), -1);

  // One named parameter used several times takes one value.
  ASSERT_EQ(statements_->PrepEntryForTesting(
                e, "select id from n where id = :PARAM or v = :PARAM * 10 order by id;"),
            SQLITE_OK);
  // Starts with unrelated values to show that results replace the contents and are not appended.
  std::vector<int32_t> ids = {99, 98};
  // With 4 the conditions are id = 4 and v = 40. Both hold for row 4, which is returned once.
  EXPECT_EQ(statements_->BindOneVectorHelper(e, 4, &ids), SQLITE_OK);
  EXPECT_EQ(ids, (std::vector<int32_t>{4}));
  EXPECT_EQ(statements_->BindOneVectorHelper(e, 7, &ids), SQLITE_OK);
  EXPECT_TRUE(ids.empty());  // no rows empties what the vector held

  ASSERT_EQ(statements_->PrepEntryForTesting(e, "select id from n order by id desc;"), SQLITE_OK);
  EXPECT_EQ(statements_->BindZeroVectorHelper(e, &ids), SQLITE_OK);
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 3, 2, 1}));
  ASSERT_EQ(statements_->PrepEntryForTesting(e, "select id from n where v between ? and ?;"),
            SQLITE_OK);
  // Of 10, 20, NULL and 40, the range 15 to 45 takes 20 and 40; NULL fails the comparison.
  EXPECT_EQ(statements_->BindTwoVectorHelper(e, 15, 45, &ids), SQLITE_OK);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 4}));

  Statements::Entry insert = Statements::kInsertCampaign;
  ASSERT_EQ(statements_->PrepEntryForTesting(insert, "insert into n (id, v) values (?, ? + ?);"),
            SQLITE_OK);
  // The first number is how many values follow. Here they are id 5 and the operands 49 and 1,
  // stored as 50.
  EXPECT_EQ(statements_->BindIntsHelper(insert, 3, 5, 49, 1), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select v from n where id = 5;"), 50);
  // A failed step shows in the reset result, and the statement stays usable.
  EXPECT_EQ(statements_->BindIntsHelper(insert, 3, 6, 49, 1), SQLITE_CONSTRAINT);
  // The attempt before this one summed to 50, which row 5 already holds. It left no row 6 behind,
  // so the same id now goes in with 60.
  EXPECT_EQ(statements_->BindIntsHelper(insert, 3, 6, 59, 1), SQLITE_OK);

  ASSERT_EQ(statements_->PrepEntryForTesting(insert, "update n set v = ? where id = ?;"),
            SQLITE_OK);
  // Values bind in the order of the question marks: first the new v, then the id.
  EXPECT_EQ(statements_->BindTwoHelper(insert, 11, 1), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select v from n where id = 1;"), 11);
}

TEST(StatementsNoConnectionTest, CallsFailWithoutCrashing) {
  Statements statements(nullptr, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(statements.BindZeroHelper(Statements::kBeginMainTransaction), SQLITE_MISUSE);
  EXPECT_EQ(statements.BindZeroHelper(Statements::kBeginTransaction), SQLITE_MISUSE);
  EXPECT_EQ(statements.BindOneReturnIntHelper(Statements::kIdFromRemoteCampaign, 1), -1);
  std::vector<int32_t> ids = {1, 2};
  // The vector is emptied even when the call fails, so a caller that ignores the result cannot go
  // on with old ids.
  EXPECT_EQ(statements.BindOneVectorHelper(Statements::kIdFromRemoteCampaign, 1, &ids),
            SQLITE_MISUSE);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(statements.ResetMultipleTextList("MultipleTextList"), SQLITE_MISUSE);
  EXPECT_EQ(statements.AddToMultipleTextList("word"), SQLITE_MISUSE);
  statements.BeginTransaction();
  // The earlier begin gave no result to check here, so its failure has to surface when the
  // transaction ends.
  EXPECT_NE(statements.EndTransaction(), SQLITE_OK);
  EXPECT_NE(statements.RollbackTransaction(), SQLITE_OK);
  statements.Prepare(nullptr);
  std::string errors = testing::internal::GetCapturedStderr();
  // 21 is SQLITE_MISUSE, SQLite's answer to a call it cannot accept.
  EXPECT_NE(errors.find("Prep failed on begin; with code 21"), std::string::npos) << errors;
}

TEST_F(StatementsTest, TransactionsCommitAndRollBack) {
  Statements::Entry insert = Statements::kInsertCampaign;
  ASSERT_EQ(statements_->PrepEntryForTesting(insert, "insert into t (v) values (?);"), SQLITE_OK);

  statements_->BeginTransaction();
  EXPECT_TRUE(statements_->in_transaction());
  // Autocommit is 0 between begin and commit or rollback. Asking SQLite checks the real state
  // beside the object's own flag.
  EXPECT_EQ(sqlite3_get_autocommit(account_db_), 0);
  statements_->BindOneHelper(insert, 1);
  EXPECT_EQ(statements_->EndTransaction(), SQLITE_OK);
  EXPECT_FALSE(statements_->in_transaction());
  EXPECT_EQ(sqlite3_get_autocommit(account_db_), 1);

  statements_->BeginTransaction();
  statements_->BindOneHelper(insert, 2);
  EXPECT_EQ(statements_->RollbackTransaction(), SQLITE_OK);
  EXPECT_EQ(sqlite3_get_autocommit(account_db_), 1);
  EXPECT_EQ(QueryInt(account_db_, "select group_concat(v) from t;"), 1);

  // The checker's switch outlives transactions.
  statements_->SetCoordination(false);
  statements_->BeginTransaction();
  EXPECT_EQ(statements_->EndTransaction(), SQLITE_OK);
  EXPECT_FALSE(statements_->coordination()->enabled());
  statements_->SetCoordination(true);
  EXPECT_TRUE(statements_->coordination()->enabled());
}

TEST_F(StatementsTest, FailedCommitRollsBackAndIsReported) {
  Statements::Entry insert = Statements::kInsertCampaign;
  ASSERT_EQ(statements_->PrepEntryForTesting(insert, "insert into t (v) values (?);"), SQLITE_OK);
  Exec(account_db_, "insert into t (v) values (1);");

  // A reader on another connection holds its shared lock, so the commit
  // cannot take the exclusive one.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(account_path_.c_str(), &reader), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "select v from t;", -1, &read, nullptr), SQLITE_OK);
  // Stopping at a row without finishing or resetting the statement is what keeps the shared lock
  // held until the finalize below.
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

  statements_->BeginTransaction();
  // The insert itself succeeds, because a writer may prepare its changes while others read; the
  // conflict comes at the commit.
  EXPECT_EQ(statements_->BindOneHelper(insert, 2), SQLITE_OK);
  testing::internal::CaptureStderr();
  // The caller gets the commit's code, not the outcome of the rollback that follows. With the busy
  // timeout at 0 it arrives without waiting.
  EXPECT_EQ(statements_->EndTransaction(), SQLITE_BUSY);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("rolled back"), std::string::npos) << errors;
  // SQLite leaves a transaction open when its commit is busy, so autocommit being back shows that
  // EndTransaction rolled it back.
  EXPECT_EQ(sqlite3_get_autocommit(account_db_), 1);
  EXPECT_FALSE(statements_->in_transaction());

  // Lets go of the shared lock, without which the next commit would be busy too.
  sqlite3_finalize(read);
  sqlite3_close(reader);
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from t;"), 1);
  // The next transaction starts clean.
  statements_->BeginTransaction();
  statements_->BindOneHelper(insert, 3);
  EXPECT_EQ(statements_->EndTransaction(), SQLITE_OK);
  // 1 + 3; a surviving 2 would make it 6.
  EXPECT_EQ(QueryInt(account_db_, "select sum(v) from t;"), 4);
}

TEST_F(StatementsTest, AStoreFailureNotedInATransactionFailsItsCommit) {
  Statements::Entry insert = Statements::kInsertCampaign;
  ASSERT_EQ(statements_->PrepEntryForTesting(insert, "insert into t (v) values (?);"), SQLITE_OK);
  // A write SQLite refused (its journal could not be made) leaves the rest
  // of the transaction, here one row, ready to commit.
  statements_->BeginTransaction();
  EXPECT_EQ(statements_->BindOneHelper(insert, 7), SQLITE_OK);
  // Stands in for the refused write: the connection itself has seen no error, and the failure is
  // known through this note alone.
  statements_->NoteResult(SQLITE_CANTOPEN);
  testing::internal::CaptureStderr();
  // The noted code is returned although a commit would have worked, and the row with 7 is undone.
  EXPECT_EQ(statements_->EndTransaction(), SQLITE_CANTOPEN);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(sqlite3_get_autocommit(account_db_), 1);
  EXPECT_FALSE(statements_->in_transaction());
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from t;"), 0);
  // A refusal of the statement itself is no failure of the store.
  statements_->BeginTransaction();
  EXPECT_EQ(statements_->BindOneHelper(insert, 8), SQLITE_OK);
  statements_->NoteResult(SQLITE_CONSTRAINT);
  // Also shows that the failure noted in the previous transaction does not carry over into this
  // one.
  EXPECT_EQ(statements_->EndTransaction(), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from t;"), 1);
}

TEST_F(StatementsTest, ProvingAnUploadRecordLeavesTheCountsOrClearsThem) {
  Exec(account_db_, "insert into UploadProgress values (-1, 101, 1, 0), (3, 300, 2, 1);");
  // With false the call reports whether it succeeds and leaves both rows; with true it empties the
  // table.
  EXPECT_EQ(statements_->ProveUploadRecord(false), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from UploadProgress;"), 2);
  EXPECT_EQ(statements_->ProveUploadRecord(true), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from UploadProgress;"), 0);
  // A clear that fails keeps the counts of before, and says so.
  Exec(account_db_, "insert into UploadProgress values (-1, 101, 1, 0);");
  Exec(account_db_,
       "create trigger keep before delete on UploadProgress begin select raise(abort, 'kept'); "
       "end;");
  testing::internal::CaptureStderr();
  // The trigger aborts the delete, so the clear cannot go through; neither the row nor the
  // autocommit state may change.
  EXPECT_NE(statements_->ProveUploadRecord(true), SQLITE_OK);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from UploadProgress;"), 1);
  EXPECT_EQ(sqlite3_get_autocommit(account_db_), 1);
  // Inside a transaction it refuses to run.
  statements_->BeginTransaction();
  EXPECT_EQ(statements_->ProveUploadRecord(true), SQLITE_MISUSE);
  // Closes the transaction that the refused call left alone.
  statements_->RollbackTransaction();
}

TEST_F(StatementsTest, TextListsKeepOneOfEachTextAndOnlyTheirTwoNames) {
  // A list has to be chosen with ResetMultipleTextList before a text can be added.
  EXPECT_EQ(statements_->AddToMultipleTextList("early"), SQLITE_MISUSE);

  ASSERT_EQ(statements_->ResetMultipleTextList("MultipleTextList"), SQLITE_OK);
  EXPECT_EQ(statements_->AddToMultipleTextList("word"), SQLITE_OK);
  // Texts that differ in case alone count as one. Adding the second is no error, but the count
  // below is 2 for three calls.
  EXPECT_EQ(statements_->AddToMultipleTextList("WORD"), SQLITE_OK);
  EXPECT_EQ(statements_->AddToMultipleTextList("other"), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from MultipleTextList;"), 2);

  // A reset empties the named list and makes it the target of later adds; the other list keeps its
  // rows.
  ASSERT_EQ(statements_->ResetMultipleTextList("MultipleTextList2"), SQLITE_OK);
  EXPECT_EQ(statements_->AddToMultipleTextList("second"), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from MultipleTextList2;"), 1);
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from MultipleTextList;"), 2);

  ASSERT_EQ(statements_->ResetMultipleTextList("MultipleTextList"), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from MultipleTextList;"), 0);

  // Any other name is refused, runs nothing and leaves the chosen list.
  testing::internal::CaptureStderr();
  EXPECT_EQ(statements_->ResetMultipleTextList("t; drop table n; --"), SQLITE_MISUSE);
  EXPECT_EQ(statements_->ResetMultipleTextList("t"), SQLITE_MISUSE);
  EXPECT_EQ(statements_->ResetMultipleTextList(nullptr), SQLITE_MISUSE);
  testing::internal::GetCapturedStderr();
  // QueryInt would give -1 if the table were gone, so 0 shows that it still exists and is empty.
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from n;"), 0);
  EXPECT_EQ(statements_->AddToMultipleTextList("after refusal"), SQLITE_OK);
  // The list was emptied before the refusals and is still the chosen one, so it holds just this
  // text.
  EXPECT_EQ(QueryInt(account_db_, "select count(*) from MultipleTextList;"), 1);

  ASSERT_EQ(statements_->ResetMultipleTextList("MultipleTextList"), SQLITE_OK);
  statements_->Finalize();
  // Finalize also forgets which list was chosen, so a new reset is needed before adding.
  EXPECT_EQ(statements_->AddToMultipleTextList("after finalize"), SQLITE_MISUSE);
}

// The time the fake clock reports; a test moves it forward by assigning.
PRTime g_now = 0;
PRTime FakeNow() { return g_now; }

// Noon keeps the reading well away from midnight, so a shift of an hour or so for daylight saving
// cannot change the date.
PRTime LocalNoon(int year, int month, int day) {
  PRExplodedTime t = {};
  t.tm_year = static_cast<PRInt16>(year);
  // NSPR counts months from 0, so March is 2.
  t.tm_month = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  // The local parameters need the weekday of the GMT reading.
  PR_NormalizeTime(&t, PR_GMTParameters);
  // Looks up the local zone's offsets for this date; PR_ImplodeTime then subtracts them to get the
  // absolute time.
  t.tm_params = PR_LocalTimeParameters(&t);
  return PR_ImplodeTime(&t);
}

// Reads the today cache the way the campaign-status function does.
void TodayFunction(sqlite3_context* context, int, sqlite3_value**) {
  // The pointer handed to sqlite3_create_function comes back here.
  Statements* statements = static_cast<Statements*>(sqlite3_user_data(context));
  // 0 means that no day is cached. The clock is read in that case alone, and the result is kept
  // for later calls.
  if (statements->today() == 0) statements->set_today(DateUtils::XDaysAgoAsInt(0));
  sqlite3_result_int(context, statements->today());
}

// Takes the fake clock away again on scope exit, so an assertion that leaves the test early cannot
// pass it on to later tests.
struct FakeClock {
  FakeClock() { DateUtils::SetClockForTesting(&FakeNow); }
  ~FakeClock() { DateUtils::SetClockForTesting(nullptr); }
};

TEST_F(StatementsTest, TodayHoldsWithinATransaction) {
  FakeClock clock;
  ASSERT_EQ(sqlite3_create_function(account_db_, "TestToday", 0, SQLITE_UTF8, statements_,
                                    &TodayFunction, nullptr, nullptr),
            SQLITE_OK);
  g_now = LocalNoon(2007, 3, 1);
  EXPECT_EQ(QueryInt(account_db_, "select TestToday();"), 20070301);
  g_now = LocalNoon(2007, 3, 2);
  // Outside a transaction the day is not carried from one query to the next, so the moved clock
  // shows at once.
  EXPECT_EQ(QueryInt(account_db_, "select TestToday();"), 20070302);

  statements_->BeginTransaction();
  EXPECT_EQ(QueryInt(account_db_, "select TestToday();"), 20070302);
  g_now = LocalNoon(2007, 3, 3);
  // The clock has passed to March 3, but the day first read in this transaction stays, so its
  // statements agree on one date.
  EXPECT_EQ(QueryInt(account_db_, "select TestToday();"), 20070302);
  EXPECT_EQ(statements_->EndTransaction(), SQLITE_OK);
  EXPECT_EQ(QueryInt(account_db_, "select TestToday();"), 20070303);

  statements_->BeginTransaction();
  EXPECT_EQ(QueryInt(account_db_, "select TestToday();"), 20070303);
  g_now = LocalNoon(2007, 3, 4);
  EXPECT_EQ(statements_->RollbackTransaction(), SQLITE_OK);
  // A rollback drops the cached day just as a commit does.
  EXPECT_EQ(QueryInt(account_db_, "select TestToday();"), 20070304);
}

// A grid's fill and a listing read with the bounded cache; the end of the
// last level, nested or not, gives the connection back the size it had
// (also one set for a long writer).
TEST_F(StatementsTest, FillsAndListingsReadWithABoundedCacheThatGoesBackAfter) {
  // SQLite takes a negative cache_size as KiB and a positive one as a number of pages, hence the
  // minus signs here and below.
  const int bounded = -DbCreator::kListingCacheSizeKib;
  for (int kib : {DbCreator::kCacheSizeKib, DbCreator::kDownloadCacheSizeKib}) {
    SCOPED_TRACE(kib);
    ASSERT_TRUE(DbCreator::SetCacheSizeKib(account_db_, kib));
    statements_->BeginHeldRead();
    EXPECT_EQ(QueryInt(account_db_, "pragma cache_size;"), bounded);
    {
      // Opens a second level inside the held read. Its end at the closing brace must not restore
      // the size while the outer level is still open.
      PageCacheBound fill(statements_);
      EXPECT_EQ(QueryInt(account_db_, "pragma cache_size;"), bounded);
    }
    EXPECT_EQ(QueryInt(account_db_, "pragma cache_size;"), bounded);
    statements_->EndHeldRead();
    EXPECT_EQ(QueryInt(account_db_, "pragma cache_size;"), -kib);
    statements_->EndHeldRead();  // one end too many changes nothing
    EXPECT_EQ(QueryInt(account_db_, "pragma cache_size;"), -kib);
  }
}

}  // namespace
