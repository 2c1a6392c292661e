// Every sort expression a tab accepts, in every form, on every tab, keeps
// the rows the tab shows without it: an order one part of a query accepts
// must never empty the grid (the negatives tab's union has three parts,
// one of them over the websites table).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "views/tests/grid_test_support.h"

namespace {

using grid_test::GridFixture;
using grid_test::Names;
using testing::HasSubstr;

class SortOrderPartsTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    Set(Names::kContextType, 0);
    Set(Names::kAccountId, 1);
    Campaign(1, "north", 0, 501);
    Campaign(2, "south", 2, 502);
    AdGroup(10, 1, "shoes", 601);
    AdGroup(20, 2, "boots", 602);
    Keyword(100, 10, 1, "red shoes");
    Keyword(101, 20, 2, "boots", 1);
    Keyword(102, 10, 1, "cheap", 0, 1);  // ad-group negative
    Keyword(103, 0, 1, "free", 2, 1);    // campaign negative
    Website(200, 10, 1, "a.example");
    Website(201, 0, 1, "b.example", 1);  // campaign negative site
    Website(202, 0, 2, "c.example", 1);
    Exec(
        "insert into creatives (localid, creativeid, localadgroupid, adgroupid, deleted, "
        "disapproved, headline, description1, description2, displayurl, destinationurl, "
        "state) values (300, 900, 10, 601, 0, 0, 'h', 'd1', 'd2', 'x.example', "
        "'http://x.example/', 1);");
  }

  // The rows as a sorted list of their ids in every table.
  std::vector<std::array<int32_t, 5>> RowSet() const {
    std::vector<std::array<int32_t, 5>> rows;
    const int tables[] = {TAB_CAMPAIGNS, TAB_AD_GROUPS, TAB_KEYWORDS, TAB_WEBSITES, TAB_TEXT_ADS};
    size_t count = 0;
    for (int table : tables) count = std::max(count, rows_[table].size());
    for (size_t r = 0; r < count; ++r) {
      std::array<int32_t, 5> row{};
      for (size_t t = 0; t < 5; ++t) {
        const std::vector<int32_t>& list = rows_[tables[t]];
        row[t] = r < list.size() ? list[r] : -1;
      }
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The expressions the tab's vocabulary holds, its tables' columns by
  // alias included, each with whether the priority functions take it (an
  // integer code or a state column).
  std::vector<std::pair<std::string, bool>> Expressions(int tab) {
    Fill(tab);
    const MultiColumnStrategy::OrderVocabulary vocabulary = strategy_->TabOrderVocabulary();
    std::vector<std::pair<std::string, bool>> out;
    for (const std::string& expression : vocabulary.expressions)
      out.emplace_back(expression, false);
    for (const std::string& code : vocabulary.codes) out.emplace_back(code, true);
    for (const auto& [alias, table] : vocabulary.tables) {
      sqlite3_stmt* stmt = nullptr;
      const std::string sql = "select name from pragma_table_info(?)";
      EXPECT_EQ(sqlite3_prepare_v2(account_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
      sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string column = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out.emplace_back(alias + "." + column, column == "state");
      }
      sqlite3_finalize(stmt);
    }
    return out;
  }
};

// A priority form of anything but a code is refused, as any order text
// outside the vocabulary: the tab sorts as without an order.
TEST_F(SortOrderPartsTest, EveryAcceptedOrderKeepsEveryRowOnEveryTab) {
  const int tabs[] = {TAB_CAMPAIGNS, TAB_AD_GROUPS, TAB_KEYWORDS,
                      TAB_WEBSITES,  TAB_TEXT_ADS,  TAB_NEGATIVES};
  for (int interval : {-1, 7}) {
    Set(Names::kStatsInterval, interval);
    for (int tab : tabs) {
      bag_->SetPropertyAsACString(Names::kOrderBy, nsCString());
      const std::string unordered_query = Fill(tab);
      const auto unordered = RowSet();
      ASSERT_FALSE(unordered.empty()) << "tab " << tab;
      for (const auto& [expression, code] : Expressions(tab)) {
        for (const char* wrapper :
             {"", "StatePriority", "ValidationPriority", "MixedStatusPriority"}) {
          const bool accepted = !*wrapper || code;
          const std::string form =
              *wrapper ? std::string(wrapper) + "(" + expression + ")" : expression;
          for (const char* direction : {" ASC", " DESC"}) {
            const std::string order = form + direction;
            SCOPED_TRACE("tab " + std::to_string(tab) + " interval " + std::to_string(interval) +
                         ": " + order);
            bag_->SetPropertyAsACString(Names::kOrderBy, nsCString(order));
            testing::internal::CaptureStderr();
            const std::string query = Fill(tab);
            const std::string printed = testing::internal::GetCapturedStderr();
            if (accepted) {
              ASSERT_THAT(query, HasSubstr(" order by "));
            } else {
              EXPECT_EQ(query, unordered_query);
            }
            EXPECT_EQ(printed, "");
            EXPECT_EQ(RowSet(), unordered);
          }
        }
      }
    }
  }
}

// A part of the union that lacks a column sorts by NULL in its place; a
// validity sort asks each part's own function.
TEST_F(SortOrderPartsTest, NegativesSortEachPartByWhatItHas) {
  bag_->SetPropertyAsACString(Names::kOrderBy, nsCString("k.mincpc DESC"));
  std::string query = Fill(TAB_NEGATIVES);
  EXPECT_THAT(query, HasSubstr("NULL as ob0 from campaigns c join websites"));
  EXPECT_THAT(query, HasSubstr("k.mincpc as ob0 from campaigns c join keywords"));
  EXPECT_EQ(rows_[TAB_WEBSITES].size(), 4u);

  bag_->SetPropertyAsACString(Names::kOrderBy,
                              nsCString("ValidationPriority(IsValidKeyword(k.localid, "
                                        "k.exemptionRequest))"));
  query = Fill(TAB_NEGATIVES);
  EXPECT_THAT(query, HasSubstr("ValidationPriority(IsValidWebsite(k.localid, k.exemptionRequest)) "
                               "as ob0 from campaigns c join websites"));

  bag_->SetPropertyAsACString(Names::kOrderBy, nsCString("MixedStatusAdGroup(ag.localid)"));
  query = Fill(TAB_NEGATIVES);
  EXPECT_THAT(query, HasSubstr("MixedStatusAdGroup(ag.localid) as ob0 from campaigns c join "
                               "adgroups ag"));
  EXPECT_THAT(query, HasSubstr("NULL as ob0 from campaigns c join keywords"));
}

}  // namespace
