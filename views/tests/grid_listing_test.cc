// A grid read as a listing (WIRyxListing) answers every cell call as it does
// without one, and never from what the store no longer holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/WIRyxDbItem.h"
#include "platform/nsMemory.h"
#include "platform/supports_array.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "views/multi_column_view.h"
#include "views/tests/grid_test_support.h"

namespace {

using grid_test::Names;

class Column : public nsITreeColumn {
  NS_DECL_ISUPPORTS
 public:
  explicit Column(const std::u16string& id) : id_(id) {}
  NS_IMETHOD GetId(nsAString& id) override {
    id.assign(id_);
    return NS_OK;
  }

 private:
  ~Column() override = default;
  nsString id_;
};
NS_IMPL_QUERY_INTERFACE(Column, nsITreeColumn)

const char16_t* const kKeywordColumns[] = {
    u"k_icon",         u"k_validation",     u"k_comment",
    u"k_campaignname", u"k_adgroupname",    u"k_mixedstatus",
    u"k_text",         u"k_matchtype",      u"k_mincpc",
    u"k_maxcpc",       u"k_destinationurl", u"k_status",
    u"k_clicks",       u"k_impressions",    u"k_ctr",
    u"k_averagecpc",   u"k_cost",           u"k_averageposition",
    u"k_conversions",  u"k_conversionrate", u"k_costperconversion"};

class GridListingTest : public grid_test::GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    Set(Names::kContextType, 0);
    Set(Names::kAccountId, 1);
    Set(Names::kStatsInterval, 7);
    bag_->SetPropertyAsACString(Names::kOrderBy, nsCString("k.localid"));
    Campaign(1, "north", 0, 501);
    AdGroup(10, 1, "shoes", 601);
    AdGroup(11, 1, "hats", 602);
  }

  nsCOMPtr<MultiColumnView> NewView(int update_mode) {
    Set(Names::kHasUpdates, update_mode);
    Set(Names::kTabType, TAB_KEYWORDS);
    nsCOMPtr<MultiColumnView> view = new MultiColumnView(db_, &statements_->column_map());
    view->FillView(bag_, &stats_);
    return view;
  }

  // Everything a printed row shows of a cell: its text and its properties.
  static std::string Cell(MultiColumnView* view, int row, const char16_t* id) {
    nsCOMPtr<nsITreeColumn> column = new Column(id);
    nsString text;
    view->GetCellText(row, column, text);
    nsCOMPtr<nsISupportsArray> properties;
    NS_NewISupportsArray(getter_AddRefs(properties));
    view->GetCellProperties(row, column, properties);
    std::string cell = NS_ConvertUTF16toUTF8(text);
    for (const std::string& name : grid_test::AtomNames(properties)) cell += " [" + name + "]";
    return cell;
  }
  // The row's stored item as the scriptable object gives it: id and state.
  static std::string Item(MultiColumnView* view, int row, int unblended) {
    nsID* iid = nullptr;
    nsCOMPtr<nsISupports> object;
    if (NS_FAILED(view->GetDbItem(row, unblended, &iid, getter_AddRefs(object)))) return "none";
    nsMemory::Free(iid);
    nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(object);
    const RyxDbItem* raw = item ? item->GetRawItem() : nullptr;
    return raw ? std::to_string(raw->local_id()) + "/" + std::to_string(raw->state()) : "none";
  }
  // Every row of |view|, cell by cell (the keywords tab's columns unless
  // |columns| are given), as a listing reads it.
  static std::vector<std::string> Rows(MultiColumnView* view,
                                       const std::vector<nsString>& columns = {}) {
    std::vector<nsString> ids = columns;
    if (ids.empty()) ids.assign(std::begin(kKeywordColumns), std::end(kKeywordColumns));
    std::vector<std::string> rows;
    int32_t count = 0;
    view->GetRowCount(&count);
    for (int row = 0; row < count; ++row) {
      std::string line = Item(view, row, 1) + " " + Item(view, row, 0);
      for (const nsString& id : ids) line += " | " + Cell(view, row, id.c_str());
      rows.push_back(line);
    }
    return rows;
  }
  static std::vector<std::string> ListedRows(MultiColumnView* view,
                                             const std::vector<nsString>& columns = {}) {
    view->BeginListing();
    std::vector<std::string> rows = Rows(view, columns);
    view->EndListing();
    return rows;
  }

  // A keyword of |ad_group| edited locally (base and annex) with a pending
  // proposal, and its statistics.
  void EditedKeyword(int base, int ad_group) {
    const char* row =
        "insert into keywords (localid, keywordid, localadgroupid, adgroupid, localcampaignid, "
        "text, matchtype, negative, paused, status, state, maxcpc, mincpc) values (%d, %d, %d, "
        "%d, -1, '%s', 0, 0, 0, 0, %d, %d, 0);";
    Exec(StringPrintf(row, base, 7000 + base, ad_group, ad_group * 10, "boots", EDITED, 100000));
    Exec(StringPrintf(row, base + 1, 7000 + base, ad_group, ad_group * 10, "boots", IS_EDIT,
                      200000));
    Exec(StringPrintf(row, base + 2, 7000 + base, ad_group, ad_group * 10, "cap", PROPOSED_IS_EDIT,
                      300000));
    Exec(
        StringPrintf("insert into keyworddeltas (baseid, annexid, advisoryid) values (%d, %d, "
                     "%d);",
                     base, base + 1, base + 2));
  }

  static std::string TextOf(MultiColumnView* view, int row, const char16_t* id = u"k_text") {
    nsCOMPtr<nsITreeColumn> column = new Column(id);
    nsString text;
    view->GetCellText(row, column, text);
    return NS_ConvertUTF16toUTF8(text);
  }
};

// Rows of several kinds (plain, paused, new, deleted, edited with a
// proposal, with and without statistics, a comment) under two ad groups:
// in every update mode the listing reads each cell as the cell calls do on
// their own.
TEST_F(GridListingTest, ListedCellsAreThoseOfTheCellCalls) {
  Keyword(100, 10, 1, "red shoes", 0, 0, 0, 0, 9100);
  Keyword(101, 10, 1, "blue shoes", 1, 0, 1, 0, 9101);
  Keyword(102, 11, 1, "straw hat", 2, 0, 0, 0, 9102);
  Keyword(103, 11, 1, "felt hat", 0, 0, 0, 0, 0);
  Keyword(104, 11, 1, "top hat", 0, 0, 0, 0, 9104);
  Exec(
      "update keywords set state = 5 where localid = 103;"
      "update keywords set state = 4, comment = 'gone' where localid = 104;"
      "update keywords set maxcpc = 250000, destinationurl = 'http://a.example/' "
      "where localid = 101;"
      "insert into keywordstats (intervalid, localkeywordid, clicks, impressions, ctr, cost, "
      "averageposition, conversionrate) values (7, 100, 4, 100, 400, 1230000, 1.5, 0.25),"
      "(7, 103, 9, 90, 1000, 0, 2.25, 0);");
  EditedKeyword(200, 10);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    nsCOMPtr<MultiColumnView> plain = NewView(mode);
    nsCOMPtr<MultiColumnView> listed = NewView(mode);
    const std::vector<std::string> expected = Rows(plain);
    ASSERT_GE(expected.size(), 6u);
    EXPECT_EQ(ListedRows(listed), expected);
    // Read twice inside one listing, and after it: still the same.
    listed->BeginListing();
    EXPECT_EQ(Rows(listed), expected);
    EXPECT_EQ(Rows(listed), expected);
    listed->EndListing();
    EXPECT_EQ(Rows(listed), expected);
    EXPECT_TRUE(sqlite3_get_autocommit(account_));
  }
}

// Rows whose ids do not rise with the rows (sorted by text, ids with gaps,
// a keyword without statistics between two with them), each cell asked
// through one column object for every row as a printed listing does: the
// listing reads what the cell calls read.
TEST_F(GridListingTest, RowsInAnyOrderOfTheirIdsListAsTheirCellCalls) {
  const struct {
    int id;
    int ad_group;
    const char* text;
  } keywords[] = {{120, 10, "a"}, {101, 11, "f"}, {150, 10, "b"}, {102, 10, "e"},
                  {103, 11, "c"}, {170, 11, "d"}, {100, 10, "g"}};
  for (const auto& keyword : keywords) Keyword(keyword.id, keyword.ad_group, 1, keyword.text);
  Exec(
      "insert into keywordstats (intervalid, localkeywordid, clicks) values (7, 120, 1), "
      "(7, 150, 2), (7, 102, 3), (7, 170, 4), (7, 100, 5), (8, 101, 6), (8, 103, 7);");
  for (const char* order : {"k.text", "k.text desc", "k.localid desc"}) {
    SCOPED_TRACE(order);
    bag_->SetPropertyAsACString(Names::kOrderBy, nsCString(order));
    nsCOMPtr<MultiColumnView> plain = NewView(0);
    nsCOMPtr<MultiColumnView> listed = NewView(0);
    std::vector<nsCOMPtr<nsITreeColumn>> columns;
    for (const char16_t* id : kKeywordColumns) columns.push_back(new Column(id));
    auto read = [&columns](MultiColumnView* view) {
      std::vector<std::string> cells;
      int32_t count = 0;
      view->GetRowCount(&count);
      for (int row = 0; row < count; ++row) {
        for (const nsCOMPtr<nsITreeColumn>& column : columns) {
          nsString text;
          view->GetCellText(row, column, text);
          cells.push_back(NS_ConvertUTF16toUTF8(text));
        }
      }
      return cells;
    };
    const std::vector<std::string> expected = read(plain);
    ASSERT_EQ(expected.size(), 7 * columns.size());
    listed->BeginListing();
    EXPECT_EQ(read(listed), expected);
    listed->EndListing();
    EXPECT_TRUE(sqlite3_get_autocommit(account_));
  }
}

// The other tabs, every column of each (a negatives row shows its "_alt"
// columns when it is a website).
TEST_F(GridListingTest, EveryTabListsWhatItsCellCallsShow) {
  Campaign(2, "south", 3, 502, 1);
  AdGroup(12, 2, "boots", 603);
  Keyword(100, 10, 1, "red shoes", 0, 0, 0, 0, 9100);
  Keyword(101, 0, 1, "cheap", 1, 1, 0, 0, 9101);
  Keyword(102, 12, 2, "used", 0, 1, 0, 0, 9102);
  Website(300, 10, 1, "a.example");
  Website(301, 0, 2, "b.example", 1);
  Website(302, 11, 1, "c.example", 1, 1);
  Website(303, 12, 2, "d.example", 0, 1);
  Exec(
      "update adgroups set state = 3, maxcpc = 0, maxcpm = 50000 where localid = 11;"
      "update campaigns set comment = 'note' where localid = 2;"
      "insert into campaignstats (intervalid, localcampaignid, clicks, cost) values (7, 1, 3, "
      "990000);"
      "insert into adgroupstats (intervalid, localadgroupid, clicks) values (7, 12, 8);"
      "insert into websitestats (intervalid, localwebsiteid, clicks) values (7, 300, 2);");
  const struct {
    int tab;
    const char16_t* prefix;
  } tabs[] = {{TAB_CAMPAIGNS, u"c_"},
              {TAB_AD_GROUPS, u"ag_"},
              {TAB_WEBSITES, u"w_"},
              {TAB_NEGATIVES, u"n_"}};
  for (const auto& tab : tabs) {
    for (int mode : {0, 2}) {
      SCOPED_TRACE(testing::Message() << tab.tab << " " << mode);
      std::vector<nsString> columns;
      for (const auto& column : statements_->column_map()) {
        if (column.first.rfind(tab.prefix, 0) == 0) columns.push_back(column.first);
      }
      ASSERT_NE(NS_NewHashPropertyBag(getter_AddRefs(bag_)), NS_ERROR_OUT_OF_MEMORY);
      Set(Names::kContextType, 0);
      Set(Names::kAccountId, 1);
      Set(Names::kStatsInterval, 7);
      Set(Names::kHasUpdates, mode);
      Set(Names::kTabType, tab.tab);
      nsCOMPtr<MultiColumnView> plain = new MultiColumnView(db_, &statements_->column_map());
      plain->FillView(bag_, &stats_);
      nsCOMPtr<MultiColumnView> listed = new MultiColumnView(db_, &statements_->column_map());
      listed->FillView(bag_, &stats_);
      const std::vector<std::string> expected = Rows(plain, columns);
      EXPECT_GE(expected.size(), 2u);
      EXPECT_EQ(ListedRows(listed, columns), expected);
    }
  }
}

// An edit of the row through the store between two calls on its cells in
// one listing shows in the second, as does a row this connection writes by
// another road (a plain statement, a second view's change).
TEST_F(GridListingTest, AChangeBetweenTwoCellCallsShowsInTheSecond) {
  Keyword(100, 10, 1, "red shoes", 0, 0, 0, 0, 0);
  Keyword(101, 10, 1, "blue shoes", 0, 0, 0, 0, 0);
  Exec("update keywords set state = 5;");  // new rows edit in place
  nsCOMPtr<MultiColumnView> view = NewView(0);
  view->BeginListing();
  EXPECT_EQ(TextOf(view, 0), "red shoes");
  EXPECT_EQ(TextOf(view, 0, u"k_adgroupname"), "shoes");

  RyxKeywordItem edit;
  edit.set_local_id(100);
  ASSERT_TRUE(edit.FillFromLocalId(statements_));
  edit.set_text("green shoes");
  db_->ScheduleEdit(&edit);  // a new row: edited in place
  EXPECT_EQ(TextOf(view, 0), "green shoes");

  Exec("update adgroups set name = 'boots' where localid = 10;");
  EXPECT_EQ(TextOf(view, 0, u"k_adgroupname"), "boots");
  EXPECT_EQ(TextOf(view, 1, u"k_adgroupname"), "boots");

  // Another grid's change: the item its row hands out, edited.
  nsCOMPtr<MultiColumnView> other = NewView(0);
  nsID* iid = nullptr;
  nsCOMPtr<nsISupports> object;
  ASSERT_EQ(other->GetDbItem(1, 1, &iid, getter_AddRefs(object)), NS_OK);
  nsMemory::Free(iid);
  EXPECT_EQ(TextOf(view, 1), "blue shoes");
  nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(object);
  ASSERT_TRUE(item);
  RyxKeywordItem second(*static_cast<const RyxKeywordItem*>(item->GetRawItem()));
  second.set_text("navy shoes");
  db_->ScheduleEdit(&second);
  EXPECT_EQ(TextOf(view, 1), "navy shoes");
  EXPECT_EQ(TextOf(view, 0), "green shoes");
  view->EndListing();
  EXPECT_TRUE(sqlite3_get_autocommit(account_));
}

// A proposal this connection writes while a listing goes on (into a Deltas
// table that was empty when the listing looked) shows on the rows read
// after it, as it does without the listing.
TEST_F(GridListingTest, AProposalWrittenDuringAListingShows) {
  Keyword(100, 10, 1, "red shoes");
  Keyword(101, 10, 1, "blue shoes");
  nsCOMPtr<MultiColumnView> view = NewView(2);
  view->BeginListing();
  const std::string before = Cell(view, 0, u"k_icon") + Cell(view, 0, u"k_text");
  Exec(
      StringPrintf("insert into keywords (localid, keywordid, localadgroupid, adgroupid, "
                   "localcampaignid, text, matchtype, negative, paused, status, state, maxcpc, "
                   "mincpc) values (102, 0, 10, 100, -1, 'green shoes', 0, 0, 0, 0, %d, 0, 0);"
                   "insert into keyworddeltas (baseid, annexid, advisoryid) values (101, null, "
                   "102);",
                   PROPOSED_IS_EDIT));
  const std::string listed = Cell(view, 1, u"k_icon") + Cell(view, 1, u"k_text");
  view->EndListing();
  EXPECT_EQ(listed, Cell(view, 1, u"k_icon") + Cell(view, 1, u"k_text"));
  EXPECT_NE(listed, before);
  EXPECT_NE(listed.find("green shoes"), std::string::npos);
}

// A long listing gives the file up between runs of rows: a writer on
// another connection that waits for it commits while the listing goes on,
// and the rows read after that show what it wrote.
TEST_F(GridListingTest, AWriterIsNotStarvedByALongListing) {
  const int rows = 3 * Statements::kHeldReadRows + 10;
  Exec("begin;");
  for (int i = 0; i < rows; ++i) {
    Exec(
        StringPrintf("insert into keywords (localid, keywordid, localadgroupid, adgroupid, "
                     "localcampaignid, text, matchtype, negative, paused, status, state, "
                     "maxcpc, mincpc) values (%d, 0, 10, 100, -1, 'kw %d', 0, 0, 0, 0, 1, 0, 0);",
                     1000 + i, i));
  }
  Exec("commit;");
  nsCOMPtr<MultiColumnView> view = NewView(0);
  int32_t count = 0;
  view->GetRowCount(&count);
  ASSERT_EQ(count, rows);

  const std::string path = dir_ + "/ryx_" + std::to_string(item_test::kCustomerId) + ".db";
  sqlite3* writer = nullptr;
  sqlite3* probe = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_open(path.c_str(), &probe), SQLITE_OK);
  // The writer's deadline: far beyond a run, short of a hung test.
  sqlite3_busy_timeout(writer, 30000);
  std::mutex mutex;
  std::condition_variable changed;
  bool go = false;
  int commit = -1;
  std::thread thread([&] {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(30), [&] { return go; });
    }
    int rc = sqlite3_exec(writer,
                          StringPrintf("begin immediate; update keywords set text = 'written' "
                                       "where localid = %d;",
                                       1000 + rows - 1)
                              .c_str(),
                          nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(writer, "commit;", nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    commit = rc;
  });

  view->BeginListing();
  EXPECT_EQ(TextOf(view, 0), "kw 0");
  {
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
  }
  changed.notify_all();
  // Until the writer waits at its commit (it holds the pending lock, which
  // turns a new reader away), the listing stays in its first run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool pending = false;
  while (!pending && std::chrono::steady_clock::now() < deadline) {
    const int rc =
        sqlite3_exec(probe, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
    pending = rc == SQLITE_BUSY;
    if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(pending);
  std::vector<std::string> texts;
  for (int row = 1; row < rows; ++row) texts.push_back(TextOf(view, row));
  view->EndListing();
  thread.join();
  EXPECT_EQ(commit, SQLITE_OK);
  EXPECT_EQ(texts.back(), "written");
  EXPECT_EQ(texts[texts.size() - 2], "kw " + std::to_string(rows - 2));
  sqlite3_close(writer);
  sqlite3_close(probe);
}

}  // namespace
