/*
 * Runs the grid's queries against a real account and compares the query text, the row tables and
 * the statistics requests. A test adds rows and bag keys, then calls Fill, which builds a new
 * request and strategy and returns the query. Account rows and keys stay between fills, so later
 * steps in a test build on earlier ones. Some tests go on to use the strategy that Fill left
 * behind, to add or delete rows, read row properties or wrap items. A second fixture adds an
 * account of negative sites and keywords for the tab that mixes them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "interfaces/WIRyxKeywordItem.h"
#include "interfaces/WIRyxWebsiteItem.h"
#include "platform/supports_array.h"
#include "views/multi_column_strategy_negative.h"
#include "views/tests/grid_test_support.h"

namespace {

using grid_test::GridFixture;
using grid_test::Names;
using grid_test::RecordingTreeBox;
using testing::HasSubstr;
using testing::Not;

class GridQueryTest : public GridFixture {
 protected:
  // Account context: every campaign.
  void SetUp() override {
    // Must come first, because it creates the bag that Set writes to.
    GridFixture::SetUp();
    Set(Names::kContextType, 0);
    Set(Names::kAccountId, 1);
  }
  // 1 campaign "north" with ad group 10 and the keywords given by name.
  void KeywordAccount(const std::vector<std::string>& texts) {
    Campaign(1, "north", 0, 501);
    AdGroup(10, 1, "shoes", 601);
    // Ids follow the order of the texts from 100 on, so {"b", "a", "c"} become 100, 101 and 102.
    int id = 100;
    for (const std::string& text : texts) Keyword(id++, 10, 1, text);
  }
  std::vector<int32_t> Keywords() const { return rows_[TAB_KEYWORDS]; }
};

TEST_F(GridQueryTest, TopRowsWithASortOrderPickInASubqueryAndSortOutside) {
  for (int i = 1; i <= 12; ++i) {
    // The two-digit names make text order equal number order: as plain text, c2 would sort after
    // c10.
    Campaign(i, StringPrintf("c%02d", i), 0, 500 + i);
    Exec(
        StringPrintf("insert into campaignstats (intervalid, localcampaignid, clicks) "
                     "values (7, %d, %d);",
                     i, i * 10));
  }
  Set(Names::kStatsInterval, 7);
  bag_->SetPropertyAsACString(Names::kOrderBy, nsCString("c.name collate _UTF8_INSENSITIVE DESC"));
  // Field 125 is the click count: it becomes cs.clicks on this tab and ks.clicks on the keyword
  // tab.
  SetNumeric(0, 125, NUMERIC_TOP_N, 10);
  std::string query = Fill(TAB_CAMPAIGNS);
  // With position 0, rfind can match only at the start, so this checks how the query begins.
  EXPECT_EQ(query.rfind("select * from (select c.localid, ", 0), 0u) << query;
  // The alias c is out of scope outside the subquery, so the sort column is carried out as ob0.
  // The collation and direction are then applied to ob0 in the outer order.
  EXPECT_THAT(query, HasSubstr(", c.name as ob0 from campaigns c "));
  EXPECT_THAT(query, HasSubstr(" order by cs.clicks desc limit 10) order by ob0 collate "
                               "_UTF8_INSENSITIVE DESC"));
  // The ten most clicked (3 to 12), by name descending.
  std::vector<int32_t> expected = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3};
  EXPECT_EQ(rows_[TAB_CAMPAIGNS], expected);
}

TEST_F(GridQueryTest, TopPercentRoundsUp) {
  // Ten percent of 95 is 9.5 and gives 10 rows; ten percent of 101 is 10.1 and gives 11.
  for (int rows : {95, 101}) {
    SCOPED_TRACE(rows);
    Exec("delete from keywords;");
    KeywordAccount({});
    for (int i = 0; i < rows; ++i) Keyword(1000 + i, 10, 1, StringPrintf("kw%d", i));
    SetNumeric(0, 125, NUMERIC_TOP_PERCENT, 10);
    // No keyword has statistics for this interval, so which rows are picked is open and the test
    // looks at their number alone.
    Set(Names::kStatsInterval, 7);
    Fill(TAB_KEYWORDS);
    EXPECT_EQ(Keywords().size(), rows == 95 ? 10u : 11u);
    // The next pass inserts campaign 1 and ad group 10 again, so the old ones must be gone.
    Exec("delete from campaigns; delete from adgroups;");
  }
}

TEST_F(GridQueryTest, TopCountsOutsideAnIntAreNoFilter) {
  KeywordAccount({"b", "a", "c"});
  bag_->SetPropertyAsACString(Names::kOrderBy, nsCString("k.text"));
  // One count is below zero and the other is one more than the largest 32-bit int. Both leave the
  // query without a limit, and all three keywords come back by text: a (101), b (100), c (102).
  for (double count : {-1.0, 2147483648.0}) {
    SetNumeric(0, 125, NUMERIC_TOP_N, count);
    std::string query = Fill(TAB_KEYWORDS);
    EXPECT_THAT(query, Not(HasSubstr("limit")));
    EXPECT_EQ(Keywords(), (std::vector<int32_t>{101, 100, 102}));
  }
  // Not finite on average position, and a field the tab lacks (average CPM).
  SetNumeric(0, 123, NUMERIC_TOP_N, NAN);
  EXPECT_THAT(Fill(TAB_KEYWORDS), Not(HasSubstr("limit")));
  SetNumeric(0, 122, NUMERIC_TOP_N, 1);
  EXPECT_THAT(Fill(TAB_KEYWORDS), Not(HasSubstr("limit")));
}

// Sort texts: which pass the check, which fall back to the plain order.
TEST_F(GridQueryTest, OnlyTheTabsOwnSortExpressionsReachTheQuery) {
  KeywordAccount({"b", "a", "c"});
  Set(Names::kStatsInterval, 7);
  struct {
    // An allowed text must appear in the query word for word, which is why the cases spell out
    // spacing and case.
    const char* order;
    bool allowed;
  } cases[] = {
      {"k.text, k.matchtype", true},
      {"k.text collate _UTF8_INSENSITIVE DESC, ag.name ASC", true},
      {"StatePriority(k.state) DESC", true},
      {"ValidationPriority(IsValidKeyword(k.localid, k.exemptionRequest))", true},
      {"MixedStatusPriority(MixedStatusAdGroup(ag.localid))", true},
      {"CampaignStatus(c.status, c.startDate, c.endDate)", true},
      {"(case when k.maxcpc then k.maxcpc else ag.maxcpc end) DESC", true},
      {"ks.clicks DESC", true},
      {"fd.cliqueid", true},
      {"k.text desc", false},  // lower case is no direction
      {"k.nosuchcolumn", false},
      {"w.url", false},    // not a table of this tab
      {"pr.text", false},  // no proposals blended in
      {"k.text collate nosuch", false},
      {"k.text; drop table keywords", false},
      {"k.text -- comment", false},
      {"k.text, (select name from campaigns)", false},
      {"'x'", false},
      {"random()", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    bag_->SetPropertyAsACString(Names::kOrderBy, nsCString(c.order));
    std::string query = Fill(TAB_KEYWORDS);
    if (c.allowed) {
      EXPECT_THAT(query, HasSubstr(std::string(" order by ") + c.order));
    } else {
      // A refused text takes the whole clause with it. In "k.text, (select name from campaigns)"
      // the first part alone would pass, yet nothing is sorted.
      EXPECT_THAT(query, Not(HasSubstr(" order by ")));
    }
    EXPECT_EQ(Keywords().size(), 3u);
  }
  // Still three keywords, so no statement carried in a sort text was run.
  EXPECT_EQ(item_test::QueryInt(account_, "select count(*) from keywords"), 3);
}

TEST_F(GridQueryTest, UserTextNeverChangesTheQuery) {
  // The doubled quote is SQL escaping, so keyword 101 is stored as it's and the search for 's
  // below finds it.
  KeywordAccount({"red shoes", "it''s", "blue"});
  const char* hostile = "'; drop table keywords; --";
  SetText(Names::kSearchTerm, hostile);
  SetText(Names::kSearchCpcTerm, hostile);
  std::string query = Fill(TAB_KEYWORDS);
  EXPECT_THAT(query, Not(HasSubstr("drop")));
  // The hostile text is used as a search term like any other, and no keyword contains it.
  EXPECT_TRUE(Keywords().empty());
  SetText(Names::kSearchTerm, "'s");
  // The earlier term is still in the bag and would go on filtering, so it is emptied before the
  // next fill.
  bag_->SetPropertyAsAUTF8String(Names::kSearchCpcTerm, nsCString());
  Fill(TAB_KEYWORDS);
  EXPECT_EQ(Keywords(), (std::vector<int32_t>{101}));
  // A list line is data too.
  bag_->SetPropertyAsAString(Names::kViewTextList, nsString(u"'; drop table keywords; --\nblue"));
  Set(Names::kViewTextSearchOn, 3);
  Set(Names::kViewTextSearchType, TEXT_SEARCH_EQUALS);
  bag_->SetPropertyAsAUTF8String(Names::kSearchTerm, nsCString());
  Fill(TAB_KEYWORDS);
  // The first line of the list equals no keyword and the second equals blue, so 102 is left.
  EXPECT_EQ(Keywords(), (std::vector<int32_t>{102}));
  EXPECT_EQ(item_test::QueryInt(account_, "select count(*) from keywords"), 3);
}

TEST_F(GridQueryTest, PastedListsMatchEveryCaseOfALine) {
  KeywordAccount({"Red", "red", "blue", "green"});
  bag_->SetPropertyAsAString(Names::kViewTextList, nsString(u"Red\nred\nblue"));
  Set(Names::kViewTextSearchOn, 3);
  Set(Names::kViewTextSearchType, TEXT_SEARCH_EQUALS);
  std::string query = Fill(TAB_KEYWORDS);
  // With exists, a keyword comes back once however many lines match it: Red and red each match
  // both of the first two lines.
  EXPECT_THAT(query, HasSubstr("exists (select * from MultipleTextList where k.text = text "
                               "collate _UTF8_INSENSITIVE)"));
  EXPECT_EQ(Keywords(), (std::vector<int32_t>{100, 101, 102}));

  // An empty line is kept and, with Contains, matches every row; the piece
  // after the last line feed only when not empty.
  bag_->SetPropertyAsAString(Names::kViewTextList, nsString(u"red\n\nblue\n"));
  Set(Names::kViewTextSearchOn, 0);
  Set(Names::kViewTextSearchType, TEXT_SEARCH_CONTAINS);
  query = Fill(TAB_KEYWORDS);
  // Field 0 searches two columns, so the list is tested once against the text and once against the
  // destination url.
  EXPECT_THAT(query, HasSubstr("exists (select * from MultipleTextList where Contains(k.text, "
                               "text)) or exists (select * from MultipleTextList where "
                               "Contains(k.destinationurl, text))"));
  // The lines are "red", "" and "blue". The fill before this one also stored three, so a count of
  // 3 shows that the table is emptied before each list.
  EXPECT_EQ(item_test::QueryInt(account_, "select count(*) from MultipleTextList"), 3);
  // The keyword green shares no text with the other two lines and gets in through the empty one.
  EXPECT_EQ(Keywords().size(), 4u);
}

TEST_F(GridQueryTest, ExclusionClausesOfTheTabs) {
  struct {
    int tab;
    // The same bit turns into different conditions by tab. For example, 0x20 tests the paused
    // column on websites, but on ad groups it adds a value to the status list. On the negatives
    // tab, 0x10 and 0x20 give the clause 0, which is false for every row.
    uint64_t bits;
    const char* clause;
  } cases[] = {
      {TAB_KEYWORDS, 0x10 | 0x1,
       "(not k.paused and k.status not in (0) or (k.paused)) and (k.matchtype not in (0))"},
      {TAB_WEBSITES, 0x10 | 0x400, "not w.paused and w.status not in (0,2) or (w.paused)"},
      {TAB_WEBSITES, 0x20, "not w.paused"},
      {TAB_CAMPAIGNS, 0x10 | 0x100,
       "CampaignStatus(c.status, c.startDate, c.endDate) not in (0,50,2)"},
      {TAB_AD_GROUPS, 0x20 | 0x40, "ag.status not in (1,2)"},
      {TAB_TEXT_ADS, 0x800,
       "(case when cr.deleted or not cr.disapproved then  cr.deleted else 3 end) not in (3)"},
      {TAB_NEGATIVES, 0x10 | 0x20, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clause);
    request_.reset(new MultiColumnPropertyBag(bag_));
    // The tab is set on the request directly, so the clause is built without running a query.
    request_->tab_type = c.tab;
    // Local to the pass, so the strategy is gone before the next pass replaces the request it
    // points to.
    std::unique_ptr<MultiColumnStrategy> strategy(
        MultiColumnStrategy::CreateStrategy(request_.get()));
    EXPECT_EQ(strategy->GetExclusionClause(c.bits), c.clause);
  }
}

TEST_F(GridQueryTest, NumericFiltersAreBoundWhateverTheNumericLocale) {
  // A decimal-comma locale, built here so the test does not depend on what
  // the machine has installed.
  std::string dir = dir_ + "/locales";
  std::filesystem::create_directory(dir);
  std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  int built = system(command.c_str());
  // The directory is removed in a destructor because the skip and the failing ASSERTs below leave
  // the test early.
  struct RemoveLocales {
    std::string dir;
    ~RemoveLocales() { std::filesystem::remove_all(dir); }
  } remove{dir};
  if (built != 0) GTEST_SKIP() << "localedef cannot build de_DE";
  // The C library looks for locales in this directory, so the variable must be set before
  // setlocale is called.
  setenv("LOCPATH", dir.c_str(), 1);
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  ASSERT_STREQ(localeconv()->decimal_point, ",");

  KeywordAccount({"one", "two", "three"});
  Exec(
      "insert into keywordstats (intervalid, localkeywordid, averageposition, clicks) values "
      "(7, 100, 1.0, 5), (7, 101, 2.0, 50), (7, 102, 1.5, 500);");
  Set(Names::kStatsInterval, 7);
  // Keyword 100 fails both filters, 101 passes with 2.0 and 50, and 102 has enough clicks but its
  // 1.5 is not greater than 1.5.
  SetNumeric(0, 123, NUMERIC_GREATER, 1.5);
  SetNumeric(1, 125, NUMERIC_GREATER_OR_EQUAL, 50);
  std::string query = Fill(TAB_KEYWORDS);
  // The locale and the variable belong to the whole process, so they are put back before the
  // checks and do not reach later tests.
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  // The query holds placeholders where a number printed in this locale would have read 1,5 and
  // broken the SQL.
  EXPECT_THAT(query, HasSubstr("(ks.averagePosition > :num0) and (ks.clicks >= :num1)"));
  EXPECT_EQ(Keywords(), (std::vector<int32_t>{101}));

  // NaN drops its filter instead of matching nothing.
  SetNumeric(0, 123, NUMERIC_GREATER, NAN);
  query = Fill(TAB_KEYWORDS);
  EXPECT_THAT(query, Not(HasSubstr("averagePosition")));
  // With the position filter gone, the click filter still applies: 50 and 500 pass, 5 does not.
  EXPECT_EQ(Keywords(), (std::vector<int32_t>{101, 102}));
}

TEST_F(GridQueryTest, SearchAlternativesAndMoneyPatterns) {
  KeywordAccount({"x"});
  SetText(Names::kSearchCpcTerm, "1.5%");
  std::string query = Fill(TAB_KEYWORDS);
  // The first alternative uses the keyword's own price if it is not 0, else that of its ad group;
  // the second uses the minimum price.
  EXPECT_THAT(query, HasSubstr("CurrencyPattern((case when k.maxcpc then k.maxcpc else "
                               "ag.maxcpc end)) like :search_cpc or CurrencyPattern(k.mincpc) "
                               "like :search_cpc"));
  SetText(Names::kSearchTerm, "n");
  query = Fill(TAB_CAMPAIGNS);
  // The money term from the first half is still set, so both searches apply. They are joined by
  // and, while the alternatives inside each are joined by or.
  EXPECT_THAT(query, HasSubstr(" and  (Contains(c.name, :search) or (CurrencyPattern("
                               "c.dailybudget) like :search_cpc))"));
}

TEST_F(GridQueryTest, RowTablesAndStatisticsRequestsPerTab) {
  Campaign(1, "north", 0, 501, 1);
  Campaign(2, "local", 0, 0);  // not on the service: never asks
  AdGroup(10, 1, "shoes", 601);
  AdGroup(20, 2, "hats", 0);
  Keyword(100, 10, 1, "boots", 0, 0, 0, 0, 7001);
  Keyword(101, 10, 1, "laces", 0, 0, 0, 0, 7002);
  Keyword(200, 20, 2, "caps", 0, 0, 0, 0, 0);
  // Statistics exist for keyword 101 in interval 7 and for campaign 1 in interval 8, so each fill
  // below finds different rows without any.
  Exec(
      "insert into keywordstats (intervalid, localkeywordid, clicks) values (7, 101, 1);"
      "insert into campaignstats (intervalid, localcampaignid, clicks) values (8, 1, 1);");

  // Without an interval every row lacks statistics, yet none is asked for.
  Fill(TAB_KEYWORDS);
  EXPECT_EQ(rows_[TAB_KEYWORDS], (std::vector<int32_t>{100, 101, 200}));
  EXPECT_EQ(rows_[TAB_AD_GROUPS], (std::vector<int32_t>{10, 10, 20}));
  EXPECT_EQ(rows_[TAB_CAMPAIGNS], (std::vector<int32_t>{1, 1, 2}));
  EXPECT_TRUE(stats_.empty());

  Set(Names::kStatsInterval, 7);
  Fill(TAB_KEYWORDS);
  // The key holds the service id of the parent and the value that of the row. Keyword 101 has its
  // statistics and 200 is not on the service, which leaves 7001 under ad group 601.
  StatsRequestMap expected = {{{601, true}, 7001}};
  EXPECT_EQ(stats_, expected);
  Fill(TAB_AD_GROUPS);
  EXPECT_EQ(rows_[TAB_AD_GROUPS], (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(stats_, (StatsRequestMap{{{501, true}, 601}}));
  Set(Names::kStatsInterval, 8);
  Fill(TAB_CAMPAIGNS);
  EXPECT_EQ(rows_[TAB_CAMPAIGNS], (std::vector<int32_t>{1, 2}));
  // Campaign 1 has statistics for interval 8 and campaign 2 has no service id, so there is nothing
  // to ask for.
  EXPECT_TRUE(stats_.empty());

  // An ad group context lists only its campaign on the campaign tab.
  Set(Names::kContextType, 2);
  // Ad group 20 belongs to campaign 2. The context id counts now that the context type is no
  // longer the account.
  Set(Names::kContextId, 20);
  Fill(TAB_CAMPAIGNS);
  EXPECT_EQ(rows_[TAB_CAMPAIGNS], (std::vector<int32_t>{2}));
}

TEST_F(GridQueryTest, DeletedAndEndedCampaignsHideWithoutPreferences) {
  Campaign(1, "active", 0);
  Campaign(2, "deleted", 4);
  // Has the same status 4 as campaign 2 but state 3 where that one has 1, and this is enough to
  // keep it listed.
  Campaign(3, "deleted but edited", 4, 0, 0, 3);
  Exec("update campaigns set enddate = 20240301 where localid = 1;");  // ended
  Campaign(4, "running", 0);
  Fill(TAB_CAMPAIGNS);
  EXPECT_EQ(rows_[TAB_CAMPAIGNS], (std::vector<int32_t>{3, 4}));
}

TEST_F(GridQueryTest, DuplicateViewSeparatorsFollowAddedAndDeletedRows) {
  KeywordAccount({"a", "b", "c", "d", "e", "f", "g"});
  // Cliques: rows 0-2 in 1, rows 3-4 in 2, rows 5-6 in 3.
  Exec(
      "insert into FindDuplicatesKeywords (localkeywordid, cliqueid) values (100, 1), (101, 1),"
      " (102, 1), (103, 2), (104, 2), (105, 3), (106, 3);");
  bag_->SetPropertyAsBool(Names::kViewDuplicates, true);
  Fill(TAB_KEYWORDS);
  // In the duplicate view the text ad table holds the separators: 1 on the first row of each
  // clique except the first, here rows 3 and 5.
  EXPECT_EQ(rows_[TAB_TEXT_ADS], (std::vector<int32_t>{0, 0, 0, 1, 0, 1, 0}));
  nsCOMPtr<nsISupportsArray> properties;
  NS_NewISupportsArray(getter_AddRefs(properties));
  EXPECT_EQ(strategy_->GetRowProperties(3, properties, rows_), NS_OK);
  uint32_t count = 0;
  properties->Count(&count);
  EXPECT_EQ(count, 1u);

  nsCOMPtr<RecordingTreeBox> tree = new RecordingTreeBox();
  // Both numbers are row indexes and the last is included, so rows 3 and 4 go and the tree is told
  // of -2 rows. The separator of row 5 moves up to row 3 with its keyword.
  EXPECT_EQ(strategy_->DeleteRows(3, 4, &rows_, tree), NS_OK);
  EXPECT_EQ(rows_[TAB_TEXT_ADS], (std::vector<int32_t>{0, 0, 0, 1, 0}));
  EXPECT_EQ(rows_[TAB_KEYWORDS], (std::vector<int32_t>{100, 101, 102, 105, 106}));
  // The separator count was 7; it now is 5, so the next added row starts a
  // group of its own.
  const int32_t ids[] = {107, 10, 1};
  int32_t row = -1;
  EXPECT_EQ(strategy_->AddRow(2, ids, &row, &rows_, tree), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(strategy_->AddRow(3, ids, &row, &rows_, tree), NS_OK);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(rows_[TAB_TEXT_ADS].back(), 1);
  using Call = std::pair<int32_t, int32_t>;
  // The refused AddRow has told the tree nothing: there is one entry for the deletion and one for
  // the row added at index 5.
  EXPECT_EQ(tree->calls, (std::vector<Call>{{3, -2}, {5, 1}}));
}

class NegativesTest : public GridQueryTest {
 protected:
  // Two negative sites, three campaign negative keywords and four ad-group
  // negative keywords.
  void SetUp() override {
    GridQueryTest::SetUp();
    Campaign(1, "north", 0, 501);
    AdGroup(10, 1, "shoes", 601);
    // The later url goes in first, so that sorting by url gives a different order from sorting by
    // id.
    Website(300, 0, 1, "b.example", 1);
    Website(301, 0, 1, "a.example", 1);
    // The three match types 0, 1 and 2 let the exclusion test remove one of these keywords and
    // keep the others.
    Keyword(400, 0, 1, "cheap", 0, 1);
    Keyword(401, 0, 1, "free", 1, 1);
    Keyword(402, 0, 1, "used", 2, 1);
    for (int i = 0; i < 4; ++i) Keyword(500 + i, 10, 1, StringPrintf("neg%d", i), 0, 1);
  }
  NegativesTest() = default;
  MultiColumnStrategyNegative* negatives() {
    // The cast is unchecked, so this may be called only after Fill(TAB_NEGATIVES) has made the
    // strategy.
    return static_cast<MultiColumnStrategyNegative*>(strategy_.get());
  }
  // Gives one string per grid row with the texts of its atoms run together, and an empty string
  // for a row without any. The campaign table serves for the row count, since the tables are
  // parallel.
  std::vector<std::string> RowAtoms() {
    std::vector<std::string> atoms;
    for (int r = 0; r < static_cast<int>(rows_[TAB_CAMPAIGNS].size()); ++r) {
      nsCOMPtr<nsISupportsArray> properties;
      NS_NewISupportsArray(getter_AddRefs(properties));
      strategy_->GetRowProperties(r, properties, rows_);
      uint32_t count = 0;
      properties->Count(&count);
      std::string text;
      for (uint32_t i = 0; i < count; ++i) {
        nsCOMPtr<nsISupports> element;
        properties->GetElementAt(i, getter_AddRefs(element));
        nsString name;
        do_QueryInterface<nsIAtom>(element)->ToString(name);
        text += NS_ConvertUTF16toUTF8(name);
      }
      atoms.push_back(text);
    }
    return atoms;
  }
};

TEST_F(NegativesTest, GroupsComeInOrderWithTheirSeparators) {
  Fill(TAB_NEGATIVES);
  // Sites take rows 0 and 1, campaign keywords 2 to 4 and ad group keywords 5 to 8. A 0 fills a
  // table where the row has no item of that kind.
  EXPECT_EQ(rows_[TAB_WEBSITES], (std::vector<int32_t>{300, 301, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rows_[TAB_KEYWORDS], (std::vector<int32_t>{0, 0, 400, 401, 402, 500, 501, 502, 503}));
  EXPECT_EQ(rows_[TAB_AD_GROUPS], (std::vector<int32_t>{0, 0, 0, 0, 0, 10, 10, 10, 10}));
  EXPECT_EQ(negatives()->first_campaign_keyword_row(), 2);
  EXPECT_EQ(negatives()->first_ad_group_row(), 5);
  std::vector<std::string> atoms = RowAtoms();
  // Both later groups open with the same atom, at rows 2 and 5; the first group has no separator.
  EXPECT_EQ(atoms, (std::vector<std::string>{"", "", "firstagnegativerow", "", "",
                                             "firstagnegativerow", "", "", ""}));
  EXPECT_TRUE(stats_.empty());

  // A new campaign negative keyword lands at the end of its group.
  nsCOMPtr<RecordingTreeBox> tree = new RecordingTreeBox();
  // This tab takes four ids, with the keyword first and the campaign last. The two zeros stay
  // because a campaign negative has no site and no ad group.
  const int32_t ids[] = {404, 0, 0, 1};
  int32_t row = -1;
  EXPECT_EQ(strategy_->AddRow(3, ids, &row, &rows_, tree), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(strategy_->AddRow(4, ids, &row, &rows_, tree), NS_OK);
  EXPECT_EQ(row, 5);
  // The new row took index 5, so the ad group keywords now begin at 6 and the former row 5 is
  // found there.
  EXPECT_EQ(negatives()->first_ad_group_row(), 6);
  EXPECT_EQ(rows_[TAB_KEYWORDS][5], 404);
  EXPECT_EQ(rows_[TAB_AD_GROUPS][6], 10);
}

TEST_F(NegativesTest, SitesSortByUrlWhereKeywordsSortByText) {
  bag_->SetPropertyAsACString(Names::kOrderBy, nsCString("k.text, k.matchtype DESC"));
  std::string query = Fill(TAB_NEGATIVES);
  // Sites have no text or match type, so in their part the url replaces the first sort column and
  // a constant the second. The number of columns must stay the same for the union.
  EXPECT_THAT(query, HasSubstr(" order by k.url, '' DESC) union all "));
  EXPECT_THAT(query, HasSubstr(" order by k.text, k.matchtype DESC) union all "));
  // Sorting by the group first keeps the three kinds apart; the requested columns order rows
  // within a group.
  EXPECT_THAT(query, HasSubstr(") order by grp, ob0, ob1 DESC"));
  EXPECT_EQ(rows_[TAB_WEBSITES], (std::vector<int32_t>{301, 300, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rows_[TAB_KEYWORDS], (std::vector<int32_t>{0, 0, 400, 401, 402, 500, 501, 502, 503}));
}

TEST_F(NegativesTest, ExclusionsAndDuplicateView) {
  Set(Names::kViewExclusions, 0x1);  // Broad keywords go, sites stay
  Fill(TAB_NEGATIVES);
  // Keyword 400 and the four ad group negatives have match type 0 and go. The two zeros are the
  // sites, which the bit leaves in place.
  EXPECT_EQ(rows_[TAB_KEYWORDS], (std::vector<int32_t>{0, 0, 401, 402}));
  Set(Names::kViewExclusions, 0x8);
  Fill(TAB_NEGATIVES);
  // The tables are parallel, so an empty keyword table means that the site rows are gone as well.
  EXPECT_TRUE(rows_[TAB_KEYWORDS].empty());
  Set(Names::kViewExclusions, 0);

  // Clique 1 spans a campaign keyword and an ad group keyword, and clique 2 lies within the ad
  // group. Keywords 401, 402 and 503 are in no clique and drop out of the view.
  Exec(
      "insert into FindDuplicatesKeywords (localkeywordid, cliqueid) values (400, 1), (500, 1),"
      " (501, 2), (502, 2);");
  bag_->SetPropertyAsBool(Names::kViewDuplicates, true);
  Fill(TAB_NEGATIVES);
  // No sites in duplicate view.
  EXPECT_EQ(rows_[TAB_KEYWORDS], (std::vector<int32_t>{400, 500, 501, 502}));
  EXPECT_EQ(negatives()->first_campaign_keyword_row(), 0);
  EXPECT_EQ(negatives()->first_ad_group_row(), 1);
  std::vector<std::string> atoms = RowAtoms();
  // Row 1 starts the ad group keywords and gets the group separator, although it shares clique 1
  // with row 0. Row 2 starts clique 2 and gets the duplicate separator.
  EXPECT_EQ(atoms,
            (std::vector<std::string>{"", "firstagnegativerow", "firstduplicatekeyword", ""}));
}

}  // namespace

namespace {

TEST_F(GridQueryTest, WebsiteAndTextAdRowsAndTheirStatisticsRequests) {
  Campaign(1, "north", 0, 501, 1);
  AdGroup(10, 1, "shoes", 601);
  Website(300, 10, 1, "a.example");
  // Website stores 0 as service id, so the real one is set here. Both ads are disapproved, but 201
  // is also disabled.
  Exec(
      "update websites set websiteid = 5000000000, adgroupid = 601 where localid = 300;"
      "insert into creatives (localid, creativeid, localadgroupid, adgroupid, deleted, "
      "disapproved, headline, state) values (200, 901, 10, 601, 0, 1, 'h', 1), "
      "(201, 902, 10, 601, 1, 1, 'h', 5);");
  Set(Names::kStatsInterval, 7);
  Fill(TAB_WEBSITES);
  EXPECT_EQ(rows_[TAB_WEBSITES], (std::vector<int32_t>{300}));
  EXPECT_EQ(rows_[TAB_AD_GROUPS], (std::vector<int32_t>{10}));
  // A website's service id is read whole, past 32 bits.
  EXPECT_EQ(stats_, (StatsRequestMap{{{601, true}, 5000000000}}));

  // Enabled but disapproved ads go with 0x800; a disabled one shows as
  // disabled (1) and stays.
  Set(Names::kViewExclusions, 0x800);
  Fill(TAB_TEXT_ADS);
  // The status of 200 works out as 3, the value this bit excludes. For 201 the disabled flag is
  // looked at first and gives 1, so it stays and is the one ad asked for.
  EXPECT_EQ(rows_[TAB_TEXT_ADS], (std::vector<int32_t>{201}));
  EXPECT_EQ(stats_, (StatsRequestMap{{{601, true}, 902}}));
}

TEST_F(NegativesTest, ItemsWrapByKindOrByTheRowsGroup) {
  Fill(TAB_NEGATIVES);
  // These rows lie on either side of the border: row 1 is the last site and row 2 the first
  // campaign keyword. With no item passed in, the row alone decides the kind.
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    const nsIID* iid = nullptr;
    nsCOMPtr<nsISupports> object = strategy_->MakeWrappedDbItem(nullptr, row, false, false, &iid);
    ASSERT_TRUE(object);
    // Both kinds report the same criterion interface, so the two queries below are needed to tell
    // them apart.
    EXPECT_TRUE(iid->Equals(NS_GET_IID(WIRyxCriterionItem)));
    EXPECT_EQ(static_cast<bool>(do_QueryInterface<WIRyxWebsiteItem>(object)), row < 2);
    EXPECT_EQ(static_cast<bool>(do_QueryInterface<WIRyxKeywordItem>(object)), row >= 2);
  }
  // A raw item decides by its kind, wherever its row is.
  const nsIID* iid = nullptr;
  // Row 5 belongs to the ad group keywords, but the item was made from row 0, a site, and the
  // item's kind wins.
  nsCOMPtr<nsISupports> object =
      strategy_->MakeWrappedDbItem(strategy_->MakeDbItem(rows_, 0), 5, false, false, &iid);
  EXPECT_TRUE(do_QueryInterface<WIRyxWebsiteItem>(object));
}

}  // namespace
