// Statistics filters and top N on a grid without statistics, and a grid
// query that fails: the fill tells its caller instead of passing for an
// empty grid.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/items/statements.h"
#include "views/tests/grid_test_support.h"

namespace {

using grid_test::GridFixture;
using grid_test::Names;
using testing::HasSubstr;

class GridStatisticsFilterTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    Set(Names::kContextType, 0);
    Set(Names::kAccountId, 1);
    Campaign(1, "north", 0, 501);
    AdGroup(10, 1, "shoes", 601);
    Keyword(100, 10, 1, "red shoes");
    Keyword(101, 10, 1, "blue shoes");
  }

  // Fills |tab| and gives FillView's result; |*said| gets standard error.
  int FillTab(int tab, std::string* said) {
    Set(Names::kTabType, tab);
    request_.reset(new MultiColumnPropertyBag(bag_));
    strategy_.reset(MultiColumnStrategy::CreateStrategy(request_.get()));
    testing::internal::CaptureStderr();
    const int result = strategy_ ? strategy_->FillView(db_, &rows_, &stats_) : -1;
    *said = testing::internal::GetCapturedStderr();
    return result;
  }
};

TEST_F(GridStatisticsFilterTest, AStatisticsFilterBeforeAnyStatisticsMatchesNoRow) {
  struct Case {
    int tab;
    int field;
    int type;
    double value;
  } cases[] = {
      {TAB_KEYWORDS, 125, NUMERIC_GREATER_OR_EQUAL, 10},  // clicks
      {TAB_KEYWORDS, 126, NUMERIC_LESS, 5},               // cost
      {TAB_KEYWORDS, 123, NUMERIC_GREATER, 0.5},          // average position
      {TAB_KEYWORDS, 129, NUMERIC_EQUALS, 0},             // conversion rate
      {TAB_KEYWORDS, 125, NUMERIC_TOP_N, 3},
      {TAB_KEYWORDS, 126, NUMERIC_BOTTOM_PERCENT, 50},
      {TAB_CAMPAIGNS, 124, NUMERIC_GREATER_OR_EQUAL, 0},  // impressions
      {TAB_CAMPAIGNS, 120, NUMERIC_TOP_PERCENT, 10},      // ctr
      {TAB_AD_GROUPS, 127, NUMERIC_LESS_OR_EQUAL, 100},   // conversions
      {TAB_AD_GROUPS, 125, NUMERIC_BOTTOM_N, 1},
  };
  for (const Case& c : cases) {
    SetNumeric(0, c.field, c.type, c.value);
    std::string said;
    EXPECT_EQ(FillTab(c.tab, &said), SQLITE_OK) << c.tab << " " << c.field << " " << c.type;
    EXPECT_EQ(said, "") << c.tab << " " << c.field << " " << c.type;
    EXPECT_TRUE(rows_[c.tab].empty()) << c.tab << " " << c.field << " " << c.type;
  }
}

TEST_F(GridStatisticsFilterTest, WithStatisticsTheSameFiltersMatchTheirRows) {
  Exec(
      "insert into keywordstats (intervalid, localkeywordid, clicks, cost) "
      "values (7, 100, 20, 1000000), (7, 101, 3, 9000000);");
  Set(Names::kStatsInterval, 7);
  std::string said;
  SetNumeric(0, 125, NUMERIC_GREATER_OR_EQUAL, 10);
  EXPECT_EQ(FillTab(TAB_KEYWORDS, &said), SQLITE_OK);
  EXPECT_EQ(rows_[TAB_KEYWORDS], std::vector<int32_t>({100}));
  SetNumeric(0, 126, NUMERIC_TOP_N, 1);
  EXPECT_EQ(FillTab(TAB_KEYWORDS, &said), SQLITE_OK);
  EXPECT_EQ(rows_[TAB_KEYWORDS], std::vector<int32_t>({101}));
  EXPECT_EQ(said, "");
}

TEST_F(GridStatisticsFilterTest, AFailedQueryKeepsItsLineAndTellsTheCaller) {
  // A table the query names is gone, as in a damaged file.
  Exec("drop table adgroups;");
  std::string said;
  const int result = FillTab(TAB_KEYWORDS, &said);
  EXPECT_NE(result, SQLITE_OK);
  EXPECT_NE(result, SQLITE_DONE);
  EXPECT_EQ(said, "Query error in MultiColumnStrategyKeyword::RunQuery\n");
  EXPECT_TRUE(rows_[TAB_KEYWORDS].empty());
  // The campaigns' query does not need it.
  EXPECT_EQ(FillTab(TAB_CAMPAIGNS, &said), SQLITE_OK);
  EXPECT_EQ(rows_[TAB_CAMPAIGNS], std::vector<int32_t>({1}));
}

TEST_F(GridStatisticsFilterTest, AFileAnotherProgramLocksIsTheStoresFailureNotAnEmptyGrid) {
  const std::string path = dir_ + "/ryx_" + std::to_string(item_test::kCustomerId) + ".db";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // No wait: the lock is held on purpose.
  sqlite3_busy_timeout(account_, 0);
  ASSERT_EQ(sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr), SQLITE_OK);
  db_->statements()->ClearStoreFailure();
  std::string said;
  EXPECT_EQ(FillTab(TAB_KEYWORDS, &said), SQLITE_BUSY);
  EXPECT_TRUE(rows_[TAB_KEYWORDS].empty());
  // Kept as the store's, as every step through the catalogue keeps it.
  EXPECT_EQ(db_->statements()->store_failure(), SQLITE_BUSY);
  sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  db_->statements()->ClearStoreFailure();
  EXPECT_EQ(FillTab(TAB_KEYWORDS, &said), SQLITE_OK);
  EXPECT_EQ(rows_[TAB_KEYWORDS].size(), 2u);
  EXPECT_EQ(db_->statements()->store_failure(), 0);
}

}  // namespace
