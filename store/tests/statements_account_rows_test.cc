// The account, interval, statistics and upload rows over a real store: a
// main file and an account file made and attached by Database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/statements.h"
#include "store/items/upload_state.h"
#include "store/rows/stats_record.h"

namespace {

// TearDown removes ryx_777.db by its literal name, so a change of this id has to be made there
// too.
constexpr int64_t kCustomerId = 777;

// A failure is recorded with the SQL and the message but does not stop the test, so the calls
// after it still run.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error))
      << sql << ": " << (error ? error : "");
  // The message text belongs to the caller once sqlite3_exec has set it; freeing null does
  // nothing, so the success path needs no test.
  sqlite3_free(error);
}

// The rows of a query, every column as text ("NULL" for NULL).
std::vector<std::vector<std::string>> Query(sqlite3* db, const std::string& sql) {
  // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr)) << sql;
  // A statement that did not compile leaves stmt null, and the loop is then skipped and an empty
  // result returned.
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      // SQLite converts numbers to text here, so the tests compare with strings such as "3333".
      // The pointer lasts only until the next step or finalize, so the text is copied into the row
      // at once.
      const unsigned char* text = sqlite3_column_text(stmt, c);
      row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

// The table must exist: count(*) then gives exactly one row, which the indexing relies on.
int64_t Count(sqlite3* db, const std::string& table) {
  return std::stoll(Query(db, "select count(*) from " + table)[0][0]);
}

// Gives each test a fresh directory with both files, the Statements under test, and raw handles to
// the two files. The raw handles let a test set up and inspect rows without going through the
// methods it is checking.
class AccountRowsTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and holds the real path afterwards.
    std::string pattern = testing::TempDir() + "account_rows_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    // The account handle is fetched below, after this, because the account file is open only once
    // it is attached.
    ASSERT_TRUE(db_->Attach(kCustomerId));
    statements_ = db_->statements();
    main_ = RawConnections::Main(*db_);
    account_ = RawConnections::Account(*db_);
  }

  void TearDown() override {
    // This runs even when SetUp stopped early, and db_ is then still null or only partly set up;
    // deleting null does nothing. The Database goes before its files, and the files before the
    // directory, because rmdir removes only an empty one.
    delete db_;
    unlink((dir_ + "/ryx.db").c_str());
    unlink((dir_ + "/ryx_777.db").c_str());
    rmdir(dir_.c_str());
  }

  // An account row with |logins| logins; returns the login ids.
  std::vector<int32_t> AddAccount(int32_t* account_id, int logins) {
    Exec(main_,
         "insert into Accounts (customerId, description, companyName)"
         " values (5, '', '')");
    *account_id = static_cast<int32_t>(sqlite3_last_insert_rowid(main_));
    std::vector<int32_t> ids;
    for (int i = 0; i < logins; ++i) {
      // The address carries the account id and the index, so no two logins share one, even across
      // accounts.
      Exec(main_, "insert into AccountLogins (localAccountId, accountEmail, lunEmail) values (" +
                      std::to_string(*account_id) + ", 'user" + std::to_string(*account_id) + "_" +
                      std::to_string(i) + "@example.com', '')");
      ids.push_back(static_cast<int32_t>(sqlite3_last_insert_rowid(main_)));
    }
    return ids;
  }

  std::string dir_;
  Database* db_ = nullptr;
  Statements* statements_ = nullptr;
  sqlite3* main_ = nullptr;
  sqlite3* account_ = nullptr;
};

TEST_F(AccountRowsTest, UploadStateIsSavedReadAndForgotten) {
  // The state starts with values unlike the defaults, so the comparison after the read shows that
  // a missing row resets the whole object rather than leaving it as it was.
  UploadState state(UPLOAD_OP_POST, UPLOAD_RUNNING, 7, true, 12);
  EXPECT_EQ(SQLITE_DONE, statements_->FillAccountUploadState(3, &state));
  EXPECT_EQ(UploadState(UPLOAD_OP_ANY, UPLOAD_NONE, -1, false, 0), state);

  UploadState saved(UPLOAD_OP_VALIDATE, UPLOAD_PAUSED, 65, true, 40);
  // All five fields differ from the defaults, so a field that was not stored or not read back
  // would break the equality below.
  EXPECT_EQ(SQLITE_OK, statements_->UpdateAccountUploadState(3, &saved));
  UploadState read;
  EXPECT_EQ(SQLITE_ROW, statements_->FillAccountUploadState(3, &read));
  EXPECT_EQ(saved, read);

  // Saving again replaces the row; status none deletes it.
  saved.set_status(UPLOAD_COMPLETED);
  EXPECT_EQ(SQLITE_OK, statements_->UpdateAccountUploadState(3, &saved));
  EXPECT_EQ(1, Count(main_, "AccountUploadState"));
  saved.set_status(UPLOAD_NONE);
  EXPECT_EQ(SQLITE_OK, statements_->UpdateAccountUploadState(3, &saved));
  EXPECT_EQ(0, Count(main_, "AccountUploadState"));
  // The object still holds the values of the earlier read, so this shows again that SQLITE_DONE
  // comes with a reset.
  EXPECT_EQ(SQLITE_DONE, statements_->FillAccountUploadState(3, &read));
  EXPECT_EQ(UploadState(UPLOAD_OP_ANY, UPLOAD_NONE, -1, false, 0), read);

  // A null state is refused in both directions with SQLITE_MISUSE.
  EXPECT_EQ(SQLITE_MISUSE, statements_->UpdateAccountUploadState(3, nullptr));
  EXPECT_EQ(SQLITE_MISUSE, statements_->FillAccountUploadState(3, nullptr));
}

TEST_F(AccountRowsTest, DeleteAccountGoesWithItsLastLogin) {
  int32_t account = -1;
  // Two accounts with two logins and one: the first shows the difference between a login and the
  // last login, the second must come through untouched.
  std::vector<int32_t> logins = AddAccount(&account, 2);
  int32_t other = -1;
  std::vector<int32_t> other_logins = AddAccount(&other, 1);
  UploadState state(UPLOAD_OP_POST, UPLOAD_PAUSED, -1, false, 3);
  statements_->UpdateAccountUploadState(account, &state);
  statements_->UpdateAccountUploadState(other, &state);

  // False means that the account itself stayed: one of its logins is left, so only the login row
  // goes and both upload states remain.
  EXPECT_FALSE(statements_->DeleteAccount(account, logins[0]));
  std::vector<int32_t> ids;
  statements_->GetAccountLoginIds(&ids);
  EXPECT_EQ((std::vector<int32_t>{logins[1], other_logins[0]}), ids);
  EXPECT_EQ(2, Count(main_, "Accounts"));
  EXPECT_EQ(2, Count(main_, "AccountUploadState"));

  // Now no login is left, so the account row and its upload state go as well and the result is
  // true.
  EXPECT_TRUE(statements_->DeleteAccount(account, logins[1]));
  // The vector is used again without being cleared, so the read has to replace its contents, not
  // append to them.
  statements_->GetAccountLoginIds(&ids);
  EXPECT_EQ((std::vector<int32_t>{other_logins[0]}), ids);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{std::to_string(other)}}),
            Query(main_, "select localId from Accounts"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{std::to_string(other)}}),
            Query(main_, "select localAccountId from AccountUploadState"));
  // A nonzero autocommit means that no transaction is open, so the deletion ended the one it ran
  // in.
  EXPECT_NE(0, sqlite3_get_autocommit(main_));
}

// A step that fails inside the deletion must not commit the steps before it:
// the login and the account come back, and no transaction stays open.
TEST_F(AccountRowsTest, FailedDeleteAccountChangesNothing) {
  int32_t account = -1;
  std::vector<int32_t> logins = AddAccount(&account, 1);
  UploadState state(UPLOAD_OP_POST, UPLOAD_PAUSED, -1, false, 3);
  statements_->UpdateAccountUploadState(account, &state);
  // raise(abort) undoes only the statement that fired the trigger and leaves an open transaction
  // open. The earlier deletes therefore come back only if DeleteAccount itself rolls back.
  Exec(main_,
       "create trigger refuse before delete on AccountUploadState"
       " begin select raise(abort, 'refused'); end;");

  EXPECT_FALSE(statements_->DeleteAccount(account, logins[0]));
  EXPECT_NE(0, sqlite3_get_autocommit(main_));
  EXPECT_EQ(1, Count(main_, "Accounts"));
  EXPECT_EQ(1, Count(main_, "AccountLogins"));
  EXPECT_EQ(1, Count(main_, "AccountUploadState"));

  // With the trigger gone the same call succeeds, which shows that the failed attempt left nothing
  // behind that blocks a retry.
  Exec(main_, "drop trigger refuse;");
  EXPECT_TRUE(statements_->DeleteAccount(account, logins[0]));
  // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
  EXPECT_EQ(0, Count(main_, "Accounts") + Count(main_, "AccountLogins") +
                   Count(main_, "AccountUploadState"));
}

TEST_F(AccountRowsTest, IntervalsAreFoundByAccountDatesAndStaleness) {
  // The order is account, start date, end date, end time and staleness, as the read below gives
  // them back.
  int32_t id = statements_->InsertInterval(4, 20240101, 20240131, 1500, true);
  ASSERT_GT(id, 0);
  EXPECT_EQ(id, statements_->FindInterval(4, 20240101, 20240131, true));
  // Each of these lookups changes one part of the key, the staleness, the account or the start
  // date, and each gives -1 for not found.
  EXPECT_EQ(-1, statements_->FindInterval(4, 20240101, 20240131, false));
  EXPECT_EQ(-1, statements_->FindInterval(5, 20240101, 20240131, true));
  EXPECT_EQ(-1, statements_->FindInterval(4, 20240102, 20240131, true));

  int32_t start = 0, end = 0, end_time = 0;
  bool stale = false;
  EXPECT_TRUE(statements_->FillIntervalFromId(id, 4, &start, &end, &end_time, &stale));
  EXPECT_EQ(20240101, start);
  EXPECT_EQ(20240131, end);
  EXPECT_EQ(1500, end_time);
  EXPECT_TRUE(stale);

  // Another account's interval is read out but refused.
  start = end = end_time = 0;
  // The outputs are written before the account is compared, so a caller has to look at the result
  // and not at the values.
  EXPECT_FALSE(statements_->FillIntervalFromId(id, 5, &start, &end, &end_time, &stale));
  EXPECT_EQ(20240101, start);
  // No id asks for nothing; a missing row changes nothing.
  start = 1;
  // An id of -1 counts as success although nothing is read, while an id without a row is a
  // failure. The start of 1 checked at the end covers both calls.
  EXPECT_TRUE(statements_->FillIntervalFromId(-1, 4, &start, &end, &end_time, &stale));
  EXPECT_FALSE(statements_->FillIntervalFromId(id + 50, 4, &start, &end, &end_time, &stale));
  EXPECT_EQ(1, start);
}

// One set of raw figures and the four values the store has to derive from them.
struct StatCase {
  const char* what;
  int64_t clicks, impressions, cost, conversions;
  bool per_thousand;
  // Stored ctr, averageCpc, averageCpm, costPerConversion ("-" where the
  // table has no such column).
  std::vector<std::string> stored;
};

TEST_F(AccountRowsTest, StatisticsValuesAreRoundedHalfUp) {
  // Each of these is the first row of its table, so the statistics rows below are expected to name
  // local id 1.
  Exec(account_, "insert into Campaigns (campaignId, state) values (11, 1)");
  Exec(account_, "insert into Keywords (keywordId, adGroupId, state) values (21, 31, 1)");
  Exec(account_, "insert into Websites (websiteId, adGroupId, state) values (22, 31, 3)");
  const int32_t interval = statements_->InsertInterval(1, 20240101, 20240131, -1, true);

  // The ctr is clicks over impressions times 10000: 2 of 3 is 6666.67 and is stored as 6667. Cost
  // per conversion is 1000000 / 3, stored as 333333. The per-thousand price is 1000000 * 1000 / 3,
  // stored as 333333333. The flag picks which of averageCpc and averageCpm is filled, and the
  // other stays NULL. A zero divisor gives 0.
  const StatCase campaign_cases[] = {
      {"one click in three", 1, 3, 1000000, 0, false, {"3333", "1000000", "NULL", "0"}},
      {"two clicks in three", 2, 3, 1000000, 3, false, {"6667", "500000", "NULL", "333333"}},
      {"per thousand", 2, 3, 1000000, 0, true, {"6667", "NULL", "333333333", "0"}},
      {"nothing happened", 0, 0, 0, 0, false, {"0", "0", "NULL", "0"}},
  };
  for (const StatCase& c : campaign_cases) {
    StatsRecord record;
    record.id = 11;
    record.clicks = c.clicks;
    record.impressions = c.impressions;
    record.cost = c.cost;
    record.conversions = c.conversions;
    record.cost_per_thousand = c.per_thousand;
    record.average_position = 1.5;
    // Every case uses the same campaign and interval, so each insert has to replace the row of the
    // case before, and the query expects exactly one row.
    ASSERT_EQ(SQLITE_OK, statements_->InsertCampaignStat(&record, interval)) << c.what;
    // The same item and interval keep one row, the latest.
    EXPECT_EQ((std::vector<std::vector<std::string>>{c.stored}),
              Query(account_,
                    "select ctr, averageCpc, averageCpm, costPerConversion"
                    " from CampaignStats"))
        << c.what;
  }

  // Clicks without impressions: the ctr is 0 rather than a division by zero, while 1000000 / 7
  // still gives a cost per click of 142857.
  StatsRecord keyword;
  keyword.id = 21;
  keyword.parent_id = 31;
  keyword.clicks = 7;
  keyword.impressions = 0;
  keyword.cost = 1000000;
  keyword.conversions = 3;
  ASSERT_EQ(SQLITE_OK, statements_->InsertKeywordStat(&keyword, interval));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "0", "142857", "333333"}}),
            Query(account_,
                  "select localKeywordId, ctr, averageCpc, costPerConversion"
                  " from KeywordStats"));

  // Here the figures divide evenly: 1 click in 8 is 1250, and a cost of 3 for 8 impressions is 3 *
  // 1000 / 8 = 375 per thousand.
  StatsRecord website;
  website.id = 22;
  website.parent_id = 31;
  website.clicks = 1;
  website.impressions = 8;
  website.cost = 3;
  website.cost_per_thousand = true;
  ASSERT_EQ(SQLITE_OK, statements_->InsertWebsiteStat(&website, interval));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "1250", "375"}}),
            Query(account_, "select localWebsiteId, ctr, averageCpm from WebsiteStats"));
}

TEST_F(AccountRowsTest, StatisticsAttachOnlyToRowsThatShowThem) {
  // Keyword 21 exists under ad group 31 as a row moved away and its new
  // place; website 22 only as a new and a deleted row.
  Exec(account_, "insert into Keywords (keywordId, adGroupId, state) values (21, 31, 6)");
  Exec(account_, "insert into Keywords (keywordId, adGroupId, state) values (21, 32, 7)");
  Exec(account_, "insert into Websites (websiteId, adGroupId, state) values (22, 31, 5)");
  Exec(account_, "insert into Websites (websiteId, adGroupId, state) values (22, 31, 4)");
  const int32_t interval = statements_->InsertInterval(1, 20240101, 20240131, -1, true);

  StatsRecord record;
  record.id = 21;
  record.parent_id = 31;
  // The keyword is looked up by its id together with its ad group, so the same keyword id gives a
  // link under 31 and none under 32.
  statements_->InsertKeywordStat(&record, interval);
  record.parent_id = 32;  // the moved-to row shows no statistics
  statements_->InsertKeywordStat(&record, interval);
  record.id = 22;
  record.parent_id = 31;
  statements_->InsertWebsiteStat(&record, interval);

  // Statistics without a matching row are still stored, with NULL in place of the local id. The
  // rowid order is the order of the inserts, so the link belongs to ad group 31.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}, {"NULL"}}),
            Query(account_, "select localKeywordId from KeywordStats order by rowid"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"NULL"}}),
            Query(account_, "select localWebsiteId from WebsiteStats"));
  EXPECT_EQ(SQLITE_MISUSE, statements_->InsertCreativeStat(nullptr, interval));
}

TEST_F(AccountRowsTest, ExpungeAccountKeepsDuplicateGroupsAndUploadProgress) {
  // Every table that is expected to be empty later gets a row first, since a count of 0 would
  // otherwise prove nothing. The containsUpdate of 2 is what makes AccountHasUpdates true.
  Exec(account_, "insert into Campaigns (campaignId, state, containsUpdate) values (11, 1, 2)");
  Exec(account_, "insert into AdGroups (adGroupId, state) values (12, 1)");
  Exec(account_, "insert into Keywords (keywordId, adGroupId, state) values (13, 12, 1)");
  Exec(account_, "insert into Websites (websiteId, adGroupId, state) values (14, 12, 1)");
  Exec(account_, "insert into Creatives (creativeId, adGroupId, state) values (15, 12, 1)");
  Exec(account_, "insert into KeywordErrWarn (localKeywordId, code) values (1, 3001)");
  Exec(account_, "insert into CampaignErrWarn (localCampaignId, code, count) values (1, 1001, 1)");
  Exec(account_, "insert into CampaignDeltas (baseId, annexId, advisoryId) values (1, 2, -1)");
  Exec(account_, "insert into FindDuplicatesCliques (fingerprint, size) values (9, 2)");
  int32_t interval = statements_->InsertInterval(1, 20240101, 20240131, -1, false);
  StatsRecord record;
  record.id = 11;
  statements_->InsertCampaignStat(&record, interval);
  EXPECT_EQ(SQLITE_OK, statements_->UpdateUploadProgress(1, 100, 2, 0));
  // The second call has the same first two values and replaces the row of the first, so one row
  // with 3 and 1 is left.
  EXPECT_EQ(SQLITE_OK, statements_->UpdateUploadProgress(1, 100, 3, 1));
  EXPECT_TRUE(statements_->AccountHasUpdates());

  EXPECT_EQ(SQLITE_OK, statements_->ExpungeAccount(0));
  for (const char* table :
       {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives", "KeywordErrWarn",
        "CampaignErrWarn", "CampaignDeltas", "StatsIntervals", "CampaignStats"}) {
    EXPECT_EQ(0, Count(account_, table)) << table;
  }
  // The answer changes because the campaign that contained the updates is gone.
  EXPECT_FALSE(statements_->AccountHasUpdates());
  EXPECT_EQ(1, Count(account_, "FindDuplicatesCliques"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "100", "3", "1"}}),
            Query(account_, "select * from UploadProgress"));

  // Upload progress outlives the purge and needs its own call to go.
  EXPECT_EQ(SQLITE_OK, statements_->ClearUploadProgress());
  EXPECT_EQ(0, Count(account_, "UploadProgress"));
}

// Without an account file the account-file operations fail cleanly.
TEST(AccountRowsWithoutAccountTest, AccountFileOperationsFail) {
  // The shared fixture attaches an account in SetUp, so this test makes its own directory and
  // Database and never calls Attach.
  std::string pattern = testing::TempDir() + "account_rows_none_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
  std::string dir = pattern;
  {
    // The block ends the Database before its file and directory are removed.
    Database db((dir + "/ryx.db").c_str());
    Statements* statements = db.statements();
    // InsertInterval reports failure as -1, the same value FindInterval gives for no match, so
    // neither can be taken for a real id.
    EXPECT_EQ(-1, statements->InsertInterval(1, 20240101, 20240131, -1, true));
    EXPECT_EQ(-1, statements->FindInterval(1, 20240101, 20240131, true));
    EXPECT_FALSE(statements->AccountHasUpdates());
    StatsRecord record;
    EXPECT_NE(SQLITE_OK, statements->InsertCampaignStat(&record, 1));
    EXPECT_NE(SQLITE_OK, statements->ExpungeAccount(0));
    // The main file still works.
    UploadState state(UPLOAD_OP_POST, UPLOAD_RUNNING, -1, false, 1);
    // AccountUploadState is in the main file, so it can be written with no account attached.
    EXPECT_EQ(SQLITE_OK, statements->UpdateAccountUploadState(1, &state));
  }
  unlink((dir + "/ryx.db").c_str());
  rmdir(dir.c_str());
}

}  // namespace
