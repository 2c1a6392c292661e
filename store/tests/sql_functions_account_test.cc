// The SQL functions as the store registers them, on a real account file
// opened through Database, with the catalogue's own code and status
// statements behind them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/nspr.h"
#include "store/base/date_utils.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/statements.h"

namespace {

// The store's clock for these tests: FakeNow is installed as a plain function, so the time it
// returns has to sit in a global. Assigning to it moves the store's date at once, even in the
// middle of a test.
PRTime g_now = 0;
PRTime FakeNow() { return g_now; }

// Local noon, so that no daylight-saving shift moves the instant to another day.
PRTime LocalNoon(int year, int month, int day) {
  PRExplodedTime t = {};
  t.tm_year = static_cast<PRInt16>(year);
  // NSPR counts months from 0, so June goes in as 5.
  t.tm_month = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  // Normalizing with GMT parameters fills in the derived fields without shifting the hour. The
  // local offsets are then looked up for that date, and PR_ImplodeTime takes them off to give the
  // instant.
  PR_NormalizeTime(&t, PR_GMTParameters);
  t.tm_params = PR_LocalTimeParameters(&t);
  return PR_ImplodeTime(&t);
}

// Each test gets a fresh directory and an account file whose rows are built around a fixed today
// of 15 June 2024. Rows go in and results come out over the store's own account connection,
// because the SQL functions and the collation are registered on that connection.
class SqlFunctionsAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "sqlfunc_account_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    g_now = LocalNoon(2024, 6, 15);
    // Set before the database is opened, so the store cannot pick up the real date.
    DateUtils::SetClockForTesting(&FakeNow);
    database_ = new Database((dir_ + "/ryx.db").c_str());
    ASSERT_TRUE(database_->Attach(7));
    db_ = RawConnections::Account(*database_);
    ASSERT_NE(db_, nullptr);
    // The rows sit on the edges the tests check. Campaign 2 starts the day after today and
    // campaign 3 ended the day before. Keywords 20 and 21 carry the same code and differ in
    // exemption text, while 22 has NULL there.
    Exec(
        "insert into Campaigns (localId, name, status, startDate, endDate, state) values"
        " (1, 'running', 0, 20240101, 20241231, 1),"
        " (2, 'later', 0, 20240616, 20241231, 1),"
        " (3, 'over', 1, 20230101, 20240614, 1),"
        " (4, 'paused', 3, 20240101, 20241231, 1);"
        "insert into AdGroups (localId, localCampaignId, name, status, state) values"
        " (10, 1, 'beta', 0, 1), (11, 2, 'Alpha', 0, 1), (12, 3, 'alpha2', 0, 1),"
        " (13, 4, 'Gamma', 0, 1), (14, 1, '\xC3\x89t\xC3\xA9', 1, 1);"
        "insert into Keywords (localId, localAdGroupId, text, exemptionRequest, maxCpc, state)"
        " values (20, 10, 'red shoes', 'legit', 1500000, 5),"
        " (21, 10, 'Red Shoes sale', '', 5, 15),"
        " (22, 10, 'shoeshop', NULL, 0, 2);"
        "insert into KeywordErrWarn (localKeywordId, code) values (20, 3005), (21, 3005),"
        " (22, 3009);"
        "insert into CampaignErrWarn (localCampaignId, code, count) values (1, 1017, 1),"
        " (1, 2001, 1);"
        "insert into AdGroupErrWarn (localAdGroupId, code, count) values (10, 2012, 1),"
        " (10, 3001, 1);");
  }

  void TearDown() override {
    // The database goes first, while its files and the fake clock are still in place.
    delete database_;
    DateUtils::SetClockForTesting(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void Exec(const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
  }

  // Every row's first column as text, joined by ','; "error: ..." on failure.
  std::string Column(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      return std::string("error: ") + sqlite3_errmsg(db_);
    }
    std::string out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!out.empty()) out += ",";
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      out += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    // A failing step replaces the values gathered so far, so a result is either the complete list
    // or the error alone.
    if (rc != SQLITE_DONE) out = std::string("error: ") + sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return out;
  }

  std::string dir_;
  Database* database_ = nullptr;
  sqlite3* db_ = nullptr;
};

TEST_F(SqlFunctionsAccountTest, GiveTheStoresValuesOverItsOwnTables) {
  // Validity: class 3 forgiven only with an exemption text.
  EXPECT_EQ(Column(std::string("select ") + Statements::kKeywordValidFunctionName +
                   "(localId, exemptionRequest) from Keywords order by localId"),
            "0,3,2");
  // The item's own codes against every code counted on it.
  EXPECT_EQ(Column("select IsValidCampaign(1) || '/' || OverallValidCampaign(1)"), "2/4");
  EXPECT_EQ(Column("select IsValidAdGroup(10) || '/' || OverallValidAdGroup(10)"), "2/4");
  // Campaign 2 has no row in CampaignErrWarn, which gives 0 and not NULL.
  EXPECT_EQ(Column("select IsValidCampaign(2)"), "0");

  // Effective statuses against the fixed today.
  EXPECT_EQ(Column("select CampaignStatus(status, startDate, endDate) from Campaigns"
                   " order by localId"),
            "0,1,2,3");
  // Ad groups 10 to 13 have status 0 and show 100 plus their campaign's effective status: 11 lies
  // in campaign 2, not yet started, hence 101. Ad group 14 shows its own status 1, although its
  // campaign is running.
  EXPECT_EQ(Column("select MixedStatusAdGroup(localId) from AdGroups order by localId"),
            "100,101,102,103,1");
  EXPECT_EQ(Column("select MixedStatusPriority(MixedStatusAdGroup(localId)) from AdGroups"
                   " order by localId"),
            "0,30,60,20,10");
  // An id without a row fails the whole statement instead of yielding NULL.
  EXPECT_EQ(Column("select MixedStatusAdGroup(99)"), "error: MixedStatus's subquery failed");

  // Searches, priorities and money texts over the stored rows.
  EXPECT_EQ(Column("select localId from Keywords where Contains(text, 'SHO') order by localId"),
            "20,21,22");
  // "shoeshop" begins with the letters of "shoes" but is a different word, so keyword 22 drops out
  // here.
  EXPECT_EQ(Column("select localId from Keywords where ContainsWord(text, 'shoes')"
                   " order by localId"),
            "20,21");
  EXPECT_EQ(Column("select StatePriority(state) from Keywords order by localId"), "100,101,0");
  // Amounts are in millionths: 1500000 reads 1.500000, and 5 still shows in the last place.
  EXPECT_EQ(Column("select CurrencyPattern(maxCpc) from Keywords order by localId"),
            "1.500000,0.000005,0.000000");
  // With NULL passed as the exemption, keyword 20 is no longer forgiven and ranks with 21.
  EXPECT_EQ(Column("select ValidationPriority(IsValidKeyword(localId, NULL)) from Keywords"
                   " order by localId"),
            "50,50,40");

  // Ad group names sort and match through the collation; a non-ASCII first
  // byte compares as UTF-16, where U+00C9 folds above 'g'.
  EXPECT_EQ(Column("select name from AdGroups order by name"),
            "Alpha,alpha2,beta,Gamma,\xC3\x89t\xC3\xA9");
  // Each letter has the opposite case from the stored name, so the match needs folding beyond
  // ASCII.
  EXPECT_EQ(Column("select count(*) from AdGroups where name = '\xC3\xA9T\xC3\x89'"), "1");
}

TEST_F(SqlFunctionsAccountTest, TodayHoldsWithinATransactionOnly) {
  // Campaign 2 runs from 20240616 to 20241231, so its status gives away the date used: 1 before
  // the start, 0 during the run, 2 after the end.
  const char* status =
      "select CampaignStatus(status, startDate, endDate) from Campaigns"
      " where localId = 2";
  database_->Begin();
  EXPECT_EQ(Column(status), "1");
  g_now = LocalNoon(2024, 6, 16);  // midnight passes inside the transaction
  EXPECT_EQ(Column(status), "1");
  EXPECT_EQ(database_->statements()->today(), 20240615);
  EXPECT_TRUE(database_->TryEnd(false));
  EXPECT_EQ(Column(status), "0");  // the next statement reads the date again
  // No transaction is open now, so the moved clock shows in the very next statement.
  g_now = LocalNoon(2025, 1, 1);
  EXPECT_EQ(Column(status), "2");
}

TEST_F(SqlFunctionsAccountTest, FunctionsFollowTheirSlotsAcrossReattach) {
  database_->Detach();
  ASSERT_TRUE(database_->Attach(7));
  // The pointer taken in SetUp belongs to the connection that Detach gave up, so it must be
  // fetched again before any query.
  db_ = RawConnections::Account(*database_);
  EXPECT_EQ(Column("select IsValidKeyword(localId, exemptionRequest) from Keywords"
                   " order by localId"),
            "0,3,2");
  EXPECT_EQ(Column("select MixedStatusAdGroup(11)"), "101");
  // The text '1' is refused although it would convert to an integer: the argument's type is what
  // counts.
  EXPECT_EQ(Column("select IsValidCampaign('1')"),
            "error: IsValid called with a non-integral first argument");
}

}  // namespace
