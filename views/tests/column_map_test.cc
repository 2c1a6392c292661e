#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>

#include "store/items/statements.h"
#include "store/tests/item_test_support.h"

namespace {

using ColumnMapTest = item_test::StoreFixture;

TEST_F(ColumnMapTest, EveryRowPreparesOnARealAccountFile) {
  std::map<std::string, int> per_tab;
  for (const auto& [id, entry] : statements_->column_map()) {
    std::string narrow = NS_ConvertUTF16toUTF8(id);
    EXPECT_NE(entry->statement, nullptr) << narrow;
    ++per_tab[narrow.substr(0, narrow.find('_') + 1)];
  }
  const std::map<std::string, int> expected = {{"c_", 21}, {"ag_", 19}, {"k_", 21},
                                               {"w_", 18}, {"n_", 17},  {"cr_", 22}};
  EXPECT_EQ(per_tab, expected);

  // Rows keep table order: a row's statement is registry slot first-map-slot
  // plus its row number, so the table's order is what the slots mean.
  const ColumnMapInitRow* rows = Statements::map_init_table();
  EXPECT_EQ(std::u16string(rows[0].column_id), u"c_icon");
  EXPECT_EQ(std::u16string(rows[88].column_id), u"n_adgroupname_alt");
  EXPECT_EQ(std::u16string(rows[117].column_id), u"cr_costperconversion");
}

// Steps the map statement of |column| bound to |id| (and |interval| for
// statistics) and gives its first column as an integer, or -999 with no row.
int64_t Cell(Statements* statements, const char16_t* column, int id, int interval = -1) {
  sqlite3_stmt* stmt = statements->column_map().at(nsString(column))->statement;
  sqlite3_bind_int(stmt, 1, id);
  sqlite3_bind_int(stmt, 2, interval);
  int64_t value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -999;
  sqlite3_reset(stmt);
  return value;
}

TEST_F(ColumnMapTest, SpecialQueriesReadWhatTheColumnsShow) {
  item_test::Exec(account_,
                  "insert into campaigns (localid, campaignid, name, status, state, startdate,"
                  " enddate, targeting) values (1, 11, 'active', 0, 1, 20240101, 20301231, 0),"
                  " (2, 12, 'scratch', 50, 1, 20240101, 20301231, 0),"
                  " (3, 13, 'sites', 0, 1, 20240101, 20301231, 1);"
                  "insert into adgroups (localid, localcampaignid, maxcpc, maxcpm, maxcontentcpc,"
                  " status, state) values (10, 1, 0, 0, 0, 0, 1), (11, 3, 0, 0, 0, 0, 1),"
                  " (12, 1, 250000, 0, 90000, 0, 1), (13, 3, 0, 70000, 0, 0, 1);"
                  "insert into keywords (localid, localadgroupid, maxcpc, paused, status, negative,"
                  " state) values (100, 12, 0, 1, 2, 0, 1), (101, 12, 40000, 0, 2, 0, 1);"
                  "insert into creatives (localid, localadgroupid, deleted, disapproved, state)"
                  " values (200, 10, 0, 1, 1), (201, 10, 1, 1, 1), (202, 10, 0, 0, 1);"
                  "insert into campaignstats (intervalid, localcampaignid, clicks)"
                  " values (7, 1, 33), (8, 1, 44);");
  // The effective status plus 100; 150 is a scratchpad campaign.
  EXPECT_EQ(Cell(statements_, u"c_status", 1), 100);
  EXPECT_EQ(Cell(statements_, u"c_status", 2), 150);
  EXPECT_EQ(Cell(statements_, u"n_mixedstatus_alt", 2), 150);
  // Ad group bids when both are 0 depend on the campaign's targeting: -999
  // stands for NULL here, as no row is -999 too.
  struct {
    const char16_t* column;
    int id;
    int64_t value;
  } cases[] = {
      {u"ag_maxcpc", 10, 0},      {u"ag_maxcpc", 11, -1},
      {u"ag_maxcpc", 12, 250000}, {u"ag_maxcpc", 13, -1},
      {u"ag_maxcpm", 10, -1},     {u"ag_maxcpm", 11, 0},
      {u"ag_maxcpm", 13, 70000},  {u"ag_maxcontentcpc", 12, 90000},
      {u"k_maxcpc", 100, 250000}, {u"k_maxcpc", 101, 40000},
      {u"k_status", 100, 8},      {u"k_status", 101, 2},
      {u"n_status", 100, 8},      {u"n_status", 101, 0},
      {u"cr_status", 200, 3},     {u"cr_status", 201, 1},
      {u"cr_status", 202, 0},     {u"n_matchtype_alt", 5, 0},
      {u"c_clicks", 1, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NS_ConvertUTF16toUTF8(c.column) + " " + std::to_string(c.id));
    sqlite3_stmt* stmt = statements_->column_map().at(nsString(c.column))->statement;
    sqlite3_bind_int(stmt, 1, c.id);
    sqlite3_bind_int(stmt, 2, 7);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    int64_t value =
        sqlite3_column_type(stmt, 0) == SQLITE_NULL ? -1 : sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    EXPECT_EQ(value, c.value);
  }
  // Statistics read the bound interval only.
  EXPECT_EQ(Cell(statements_, u"c_clicks", 1, 8), 44);
  EXPECT_EQ(Cell(statements_, u"c_clicks", 1, 9), -999);
}

}  // namespace
