/*
 * Exercises MultiColumnView against an account database and checks the text, properties, tooltips
 * and row lists it gives for a grid. A grid test inserts rows, writes the request keys into a
 * property bag, calls MakeView and then asks for cells by grid position and column id. Keys must
 * be set before MakeView, since FillView receives the bag, whereas data changed later still shows
 * because cells are read on request. The formatting tests call the view's static number functions
 * and swap a process-wide source of number conventions, which each of them takes away again. A
 * separate test covers the small document model that the tooltip tests build on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/WIRyxKeywordItem.h"
#include "platform/date_time_format.h"
#include "platform/dom_document.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceByCID.h"
#include "platform/number_conventions.h"
#include "platform/string_bundle_service.h"
#include "platform/supports_array.h"
#include "views/multi_column_view.h"
#include "views/tests/grid_test_support.h"

namespace {

using grid_test::Names;
using grid_test::RecordingTreeBox;

// Carries nothing but an id, which is what the tests use to name a cell's column. The destructor
// is private, so an instance has to be created with new and held through nsCOMPtr; it cannot live
// on the stack.
class FakeColumn : public nsITreeColumn {
  NS_DECL_ISUPPORTS
 public:
  explicit FakeColumn(const char16_t* id) : id_(id) {}
  NS_IMETHOD GetId(nsAString& id) override {
    id.assign(id_);
    return NS_OK;
  }

 private:
  ~FakeColumn() override = default;
  nsString id_;
};
NS_IMPL_QUERY_INTERFACE(FakeColumn, nsITreeColumn)

using FakeSelection = grid_test::RecordingSelection;

// Adds the string bundle, the date formatter and the view under test to the database fixture. The
// two services are installed for the process and not for one object, so every SetUp needs its
// matching TearDown.
class GridViewTest : public grid_test::GridFixture {
 protected:
  // The base set-up runs first because the paths below are built from dir_. The ASSERT lines stop
  // the set-up early if a service cannot be installed, since cell texts would then fail for
  // unrelated reasons.
  void SetUp() override {
    GridFixture::SetUp();
    // The grid's bundle, as the user interface ships it.
    chrome_ = dir_ + "/chrome";
    // An ofstream creates a file but not its directories, so these must exist first.
    std::filesystem::create_directories(chrome_ + "/ryx/locale");
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before Install is given the directory. Status keys are 100 plus the
    // stored status: 3 looks up c_status103. Several tests rely on keys that are absent here, such
    // as c_status150 and _mixedstatus100.
    std::ofstream(chrome_ + "/ryx/locale/ryx.properties")
        << "yes=Yes\nno=No\nc_status100=Active\nc_status103=Paused\n_matchtype1=Exact\n"
           "n_matchtype1=Exact negative\n_mixedstatus101=Campaign "
           "pending\n_mixedstatus103=Campaign paused\nn_status8=Paused\n"
           "n_status0=Enabled\nCampaign-level=Campaign level\ndefaultSite=(site)\n"
           "defaultKeywordText=(keyword)\nchangedicon=Changed\n";
    ASSERT_EQ(StringBundleService::Install(chrome_), NS_OK);
    ASSERT_EQ(DateTimeFormat::Install(), NS_OK);
    Set(Names::kContextType, 0);
    Set(Names::kAccountId, 1);
  }
  void TearDown() override {
    // The view goes first because it was built on the database and column map of the base fixture
    // and uses the services removed next. The base tear-down comes last for the same reason.
    view_ = nullptr;
    StringBundleService::Uninstall();
    DateTimeFormat::Uninstall();
    std::filesystem::remove_all(chrome_);
    // Clears any conventions source so that number formats do not carry over into the next test.
    SetNumberConventionsSource(nullptr);
    GridFixture::TearDown();
  }

  // Builds a new view for one tab and drops the previous one, so a test can call it repeatedly
  // after changing the request. A selection, tree or edit preview given to the old view has to be
  // given again. The column map is passed by address and stays owned by statements_.
  void MakeView(int tab) {
    Set(Names::kTabType, tab);
    view_ = new MultiColumnView(db_, &statements_->column_map());
    view_->FillView(bag_, &stats_);
  }
  // Returns a cell's text as UTF-8. The row is a position in the grid, not a local id. An unknown
  // column is expected to succeed with empty text, so a failing result code here is always a test
  // failure.
  std::string Text(int row, const char16_t* column) {
    nsCOMPtr<nsITreeColumn> c = new FakeColumn(column);
    nsString text;
    EXPECT_EQ(view_->GetCellText(row, c, text), NS_OK);
    return NS_ConvertUTF16toUTF8(text);
  }
  // Returns the names of a cell's property atoms in the order the view appended them, so
  // comparisons with the result depend on order and also see duplicates or empty names.
  std::vector<std::string> Properties(int row, const char16_t* column) {
    nsCOMPtr<nsITreeColumn> c = new FakeColumn(column);
    nsCOMPtr<nsISupportsArray> array;
    NS_NewISupportsArray(getter_AddRefs(array));
    EXPECT_EQ(view_->GetCellProperties(row, c, array), NS_OK);
    std::vector<std::string> names;
    uint32_t count = 0;
    array->Count(&count);
    for (uint32_t i = 0; i < count; ++i) {
      nsCOMPtr<nsISupports> element;
      array->GetElementAt(i, getter_AddRefs(element));
      nsString name;
      // The array hands out plain nsISupports, so each element is queried for nsIAtom before its
      // name can be read.
      do_QueryInterface<nsIAtom>(element)->ToString(name);
      names.push_back(NS_ConvertUTF16toUTF8(name));
    }
    return names;
  }

  std::string chrome_;
  nsCOMPtr<MultiColumnView> view_;
};

// Budgets are stored in millionths of the currency unit and shown with two decimals, halves
// rounded away from zero: 1234567 is 1.234567 and shows as 1.23, 4999 shows as 0.00 and 5000 as
// 0.01.
TEST_F(GridViewTest, CellTextsByDisplayType) {
  Campaign(1, "north", 3, 501);  // paused
  Exec("update campaigns set dailybudget = 1234567, optincontent = 1 where localid = 1;");
  Campaign(2, "south", 0, 502);
  Exec("update campaigns set dailybudget = 4999, optincontent = 0 where localid = 2;");
  Campaign(3, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 0, 503);  // Hebrew
  Exec("update campaigns set dailybudget = 5000, optincontent = 7 where localid = 3;");
  // Only campaign 1 gets statistics, so the clicks of row 1 must be empty and not zero. The two
  // rates are stored differently: ctr 523 counts hundredths of a percent, while conversionrate
  // 0.0523 is a fraction, and both show as 5.23%.
  Exec(
      "insert into campaignstats (intervalid, localcampaignid, clicks, ctr, conversionrate, "
      "averageposition) values (7, 1, 1234567, 523, 0.0523, 2.345);");
  Set(Names::kStatsInterval, 7);
  // Ordering by local id fixes the positions used below: row 0 is campaign 1, row 1 is campaign 2
  // and row 2 is campaign 3.
  bag_->SetPropertyAsACString(Names::kOrderBy, nsCString("c.localid"));
  MakeView(TAB_CAMPAIGNS);
  int32_t count = 0;
  view_->GetRowCount(&count);
  ASSERT_EQ(count, 3);
  // Besides ordinary values the table holds the edge cases: an opt-in value of 7 that is neither
  // yes nor no, a column that does not exist, and a right-to-left name, which comes back wrapped
  // in the embedding marks U+202B and U+202C.
  struct {
    int row;
    const char16_t* column;
    const char* text;
  } cases[] = {
      {0, u"c_dailybudget", "1.23"},
      {1, u"c_dailybudget", "0.00"},
      {2, u"c_dailybudget", "0.01"},
      {0, u"c_optincontent", "Yes"},
      {1, u"c_optincontent", "No"},
      {2, u"c_optincontent", ""},
      {0, u"c_status", "Paused"},
      {1, u"c_status", "Active"},
      {0, u"c_ctr", "5.23%"},
      {0, u"c_conversionrate", "5.23%"},
      {0, u"c_averageposition", "2.35"},
      {1, u"c_clicks", ""},
      {0, u"c_icon", ""},
      {0, u"no_such_column", ""},
      {2, u"c_name", "\u202b\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\u202c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NS_ConvertUTF16toUTF8(c.column) + " row " + std::to_string(c.row));
    EXPECT_EQ(Text(c.row, c.column), c.text);
  }
  // Counts follow the process's grouping; the C locale has none.
  EXPECT_EQ(Text(0, u"c_clicks"), "1234567");
  // A status the bundle lacks.
  Exec("update campaigns set status = 50 where localid = 2;");
  // The status changed after the view was filled, so this also shows that the text is read when
  // asked for. Status 50 leads to the key c_status150, and a failed lookup gives a fixed text
  // instead of an error code.
  EXPECT_EQ(Text(1, u"c_status"), "i18n error");
}

TEST_F(GridViewTest, MoneyAndEnumerationsOnCriterionRows) {
  Campaign(1, "north", 3, 501);  // paused
  AdGroup(10, 1, "shoes", 601);
  Exec("update adgroups set maxcpc = 0, maxcpm = 70000 where localid = 10;");
  Keyword(100, 10, 1, "boots", 1);
  Keyword(101, 10, 1, "", 0);
  Exec("update keywords set state = 5 where localid = 101;");  // NEW
  // Both keywords get statistics for the requested interval, so the empty clicks cell of keyword
  // 101 below comes from its state and not from missing data.
  Exec(
      "insert into keywordstats (intervalid, localkeywordid, clicks) values (7, 100, 3), "
      "(7, 101, 9);");
  Set(Names::kStatsInterval, 7);
  MakeView(TAB_KEYWORDS);
  EXPECT_EQ(Text(0, u"k_matchtype"), "Exact");
  // The keyword's campaign has status 3, which leads to _mixedstatus103; the paused campaign
  // decides the text shown on the keyword's row.
  EXPECT_EQ(Text(0, u"k_mixedstatus"), "Campaign paused");
  EXPECT_EQ(Text(0, u"k_mincpc"), "");
  EXPECT_EQ(Text(0, u"k_clicks"), "3");
  EXPECT_EQ(Text(1, u"k_clicks"), "");  // a new row has no statistics yet
  // Keyword 101 was stored with empty text, so the cell falls back to the bundle's
  // defaultKeywordText.
  EXPECT_EQ(Text(1, u"k_text"), "(keyword)");
  Set(Names::kContextType, 0);
  MakeView(TAB_AD_GROUPS);
  EXPECT_EQ(Text(0, u"ag_maxcpc"), "-");  // a CPM ad group has no CPC

  // Money without decimals in a currency that has none, whatever the case.
  db_->mutable_account()->set_currency_code("jpy");
  // 1500000 is 1.5 units; without decimals the half rounds up to 2. The view is built again after
  // the currency changes.
  Exec("update campaigns set dailybudget = 1500000 where localid = 1;");
  MakeView(TAB_CAMPAIGNS);
  EXPECT_EQ(Text(0, u"c_dailybudget"), "2");
}

// The negatives tab lists websites and keywords together: row 0 is the site, row 1 the keyword of
// the campaign and row 2 the keyword of the ad group. The first two are stored with ad group 0,
// which is why row 1 shows the campaign-level text instead of an ad group name.
TEST_F(GridViewTest, NegativeRowsFallBackToTheirAltColumns) {
  Campaign(1, "north", 0, 501);
  AdGroup(10, 1, "shoes", 601);
  Website(300, 0, 1, "", 1, 1);
  Keyword(400, 0, 1, "cheap", 1, 1);
  Keyword(500, 10, 1, "free", 0, 1);
  MakeView(TAB_NEGATIVES);
  EXPECT_EQ(Text(0, u"n_text"), "(site)");
  EXPECT_EQ(Text(0, u"n_status"), "Paused");
  // A site has no match type, so the cell stays empty where the keyword in row 1 shows one.
  EXPECT_EQ(Text(0, u"n_matchtype"), "");
  EXPECT_EQ(Text(1, u"n_matchtype"), "Exact negative");
  EXPECT_EQ(Text(1, u"n_adgroupname"), "Campaign level");
  EXPECT_EQ(Text(1, u"n_mixedstatus"), "i18n error");  // _mixedstatus100 is not in the bundle
  EXPECT_EQ(Text(2, u"n_adgroupname"), "shoes");
  EXPECT_EQ(Text(2, u"n_status"), "Enabled");

  // Rows 0 and 1 are a site and a keyword as scriptable items.
  nsID* iid = nullptr;
  nsCOMPtr<nsISupports> item;
  // In this tab the returned IID names the criterion interface, while the object itself also
  // answers to the keyword interface. The IID is allocated for the caller, who must release it
  // with nsMemory::Free.
  EXPECT_EQ(view_->GetDbItem(1, 0, &iid, getter_AddRefs(item)), NS_OK);
  ASSERT_TRUE(iid);
  EXPECT_TRUE(iid->Equals(NS_GET_IID(WIRyxCriterionItem)));
  nsMemory::Free(iid);
  EXPECT_TRUE(do_QueryInterface<WIRyxKeywordItem>(item));
  // Three rows make 2 the last valid position, so 3 is just past the end. Both ends of the range
  // are tried.
  EXPECT_EQ(view_->GetDbItem(3, 0, &iid, getter_AddRefs(item)), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(view_->GetDbItem(-1, 0, &iid, getter_AddRefs(item)), NS_ERROR_INVALID_ARG);
  // The arguments are a first and a last row, both included. A reversed range and one that runs
  // past the end are refused as a whole, and the count checked below shows that neither removed a
  // row.
  EXPECT_EQ(view_->DeleteRows(2, 1), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(view_->DeleteRows(1, 3), NS_ERROR_INVALID_ARG);

  nsCOMPtr<RecordingTreeBox> tree = new RecordingTreeBox();
  view_->SetTree(tree);
  EXPECT_EQ(view_->DeleteRows(0, 1), NS_OK);
  int32_t count = 0;
  view_->GetRowCount(&count);
  EXPECT_EQ(count, 1);
  // The tree is told once, with the first removed row and the change in row count: rows 0 and 1
  // give 0 and -2.
  EXPECT_EQ(tree->calls, (std::vector<std::pair<int32_t, int32_t>>{{0, -2}}));
}

// The preview replaces a cell's text only while it is active, on rows that are both selected and
// not deleted.
TEST_F(GridViewTest, EditPreviewShowsOnSelectedLiveRows) {
  Campaign(1, "north", 0, 501);
  AdGroup(10, 1, "shoes", 601);
  Keyword(100, 10, 1, "a");
  Keyword(101, 10, 1, "b");
  Keyword(102, 10, 1, "c");
  Exec("update keywords set state = 4 where localid = 102;");  // DELETED
  MakeView(TAB_KEYWORDS);
  view_->FakeImmediateEdit(nsString(u"k_maxcpc"), nsString(u"0.75"), nsString());
  EXPECT_EQ(Text(0, u"k_maxcpc"), "0.10");  // no selection: nothing mid-edit
  nsCOMPtr<FakeSelection> selection = new FakeSelection();
  // Row 1 is live but not selected, and row 2 is selected but deleted, so each condition is tested
  // by itself against row 0, which meets both.
  selection->rows = {0, 2};
  view_->SetSelection(selection);
  EXPECT_EQ(Text(0, u"k_maxcpc"), "0.75");
  EXPECT_EQ(Text(1, u"k_maxcpc"), "0.10");
  EXPECT_EQ(Text(2, u"k_maxcpc"), "0.10");  // deleted rows keep their value
  // Ending the preview is enough to bring the stored bid back; the selection is still in place.
  view_->DoneFakingImmediateEdit();
  EXPECT_EQ(Text(0, u"k_maxcpc"), "0.10");
}

TEST_F(GridViewTest, CellPropertiesOfStatusesAndStates) {
  Campaign(1, "scratch", 50, 501);
  Campaign(2, "odd", 6, 502);
  Campaign(3, "new", 0, 0, 0, 5);
  MakeView(TAB_CAMPAIGNS);
  EXPECT_EQ(Properties(0, u"c_status"), (std::vector<std::string>{"scratchpadstatus"}));
  // The view reports an unexpected status on stderr. Capturing around this single call checks the
  // exact message, where status 6 appears as 106, and keeps it out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Properties(1, u"c_status"), std::vector<std::string>());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shouldn't get here: status was 106\n");
  EXPECT_EQ(Properties(0, u"c_clicks"), (std::vector<std::string>{"readonly"}));
  // A NEW row: "changed" without a marker while no updates wait.
  EXPECT_EQ(Properties(2, u"c_name"), (std::vector<std::string>{"changed"}));
  // The icon cell collects several atoms for one row, and their order is part of the expectation.
  EXPECT_EQ(Properties(2, u"c_icon"), (std::vector<std::string>{"changed", "new", "readonly"}));
  EXPECT_EQ(Properties(0, u"no_such_column"), std::vector<std::string>());
}

// Grouping uses the form of the C library's localeconv: each byte is a group size counted from the
// right, and the last one repeats. With sizes 3 and 2, 123456789 splits off 789, then 56, 34 and
// 12. A byte of 177 octal, CHAR_MAX, stops grouping, so 12345678 becomes 12345,678.
TEST(NumberFormattingTest, GroupingFollowsTheConventions) {
  struct {
    const char* grouping;
    const char* input;
    const char* output;
  } cases[] = {
      {"\3", "1234567.89", "1,234,567.89"},
      {"\3\2", "123456789", "12,34,56,789"},
      {"", "1234567", "1234567"},
      {"\3", "-1234", "-1,234"},
      {"\3", "123", "123"},
      {"\3\177", "12345678", "12345,678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Static storage lets the lambda read the variable without capturing it. The assignment is a
    // statement of its own because a static initializer would run only for the first case and
    // leave its grouping in place for the rest.
    static const char* grouping;
    grouping = c.grouping;
    SetNumberConventionsSource([] { return NumberConventions{".", ",", grouping}; });
    EXPECT_EQ(MultiColumnView::LocalizeNumber(nsCString(c.input)), c.output);
  }
  // Null members fall back to built-in conventions: an apostrophe between groups of three and a
  // point before the decimals.
  SetNumberConventionsSource([] { return NumberConventions{nullptr, nullptr, nullptr}; });
  EXPECT_EQ(MultiColumnView::LocalizeNumber(nsCString("1234.5")), "1'234.5");
  SetNumberConventionsSource(nullptr);
}

// Empty separators keep the expected texts plain. A value that is not a number, or too large to
// format, gives an empty text.
TEST(NumberFormattingTest, ExtremeValuesNeitherOverflowNorMisprint) {
  SetNumberConventionsSource([] { return NumberConventions{".", "", ""}; });
  // The sign survives although the digits round to zero.
  EXPECT_EQ(NS_ConvertUTF16toUTF8(MultiColumnView::LocalizeDouble(-0.001)), "-0.00");
  // In hundredths this is 2147483648, one more than a signed 32-bit integer holds.
  EXPECT_EQ(NS_ConvertUTF16toUTF8(MultiColumnView::LocalizeDouble(21474836.48)), "21474836.48");
  EXPECT_EQ(NS_ConvertUTF16toUTF8(MultiColumnView::LocalizeDouble(1e15)), "1000000000000000.00");
  EXPECT_EQ(MultiColumnView::LocalizeDouble(NAN), u"");
  EXPECT_EQ(MultiColumnView::LocalizeDouble(1e300), u"");
  EXPECT_EQ(NS_ConvertUTF16toUTF8(MultiColumnView::LocalizeCTR(523)), "5.23%");
  // Two to the power of 40 is 1099511627776 hundredths of a percent, so the whole calculation has
  // to stay in 64 bits.
  EXPECT_EQ(NS_ConvertUTF16toUTF8(MultiColumnView::LocalizeCTR(int64_t{1} << 40)),
            "10995116277.76%");
  SetNumberConventionsSource(nullptr);
}

// No rows are needed, but LocalizeCurrency is called on a view, so one must exist.
TEST_F(GridViewTest, CurrencyAtTheEndsOfTheRange) {
  MakeView(TAB_CAMPAIGNS);
  EXPECT_EQ(NS_ConvertUTF16toUTF8(view_->LocalizeCurrency(-4999)), "-0.00");
  // INT64_MIN has no positive counterpart in 64 bits, so it cannot simply be negated to print its
  // digits. In the case below, adding half a cent before dividing would overflow. Both values end
  // in .7758 units and round to .78.
  EXPECT_EQ(NS_ConvertUTF16toUTF8(view_->LocalizeCurrency(INT64_MIN)), "-9223372036854.78");
  EXPECT_EQ(NS_ConvertUTF16toUTF8(view_->LocalizeCurrency(INT64_MAX)), "9223372036854.78");
}

}  // namespace

namespace {

// Dates are stored as the number yyyymmdd, so 20301105 is 5 November 2030, and 0 stands for no
// date. The expected day for none is fixed at 15 June 2024, so the test depends on the current
// date being set and not taken from the real clock.
TEST_F(GridViewTest, DatesUseTheShortFormatAndTodayForNone) {
  Campaign(1, "north", 0, 501);
  Exec("update campaigns set startdate = 0, enddate = 20301105 where localid = 1;");
  MakeView(TAB_CAMPAIGNS);
  nsCOMPtr<nsIDateTimeFormat> format =
      do_GetServiceByCID<nsIDateTimeFormat>(nsCID(NS_DATETIMEFORMAT_CID));
  ASSERT_TRUE(format);
  nsString november, today;
  ASSERT_EQ(format->FormatDate(kDateFormatShort, kTimeFormatNone, 2030, 11, 5, november), NS_OK);
  ASSERT_EQ(format->FormatDate(kDateFormatShort, kTimeFormatNone, 2024, 6, 15, today), NS_OK);
  // If the formatter gave the same text for every date, the two cell checks below would prove
  // nothing.
  EXPECT_NE(november, today);
  EXPECT_EQ(Text(0, u"c_enddate"), NS_ConvertUTF16toUTF8(november));
  EXPECT_EQ(Text(0, u"c_startdate"), NS_ConvertUTF16toUTF8(today));
  nsString unused;
  EXPECT_EQ(format->FormatDate(kDateFormatShort, kTimeFormatNone, 2023, 13, 5, unused),
            NS_ERROR_INVALID_ARG);
}

}  // namespace

namespace {

// Starts each test with one campaign and one ad group, to which keywords are added as sets of
// stored rows: a base, its local edit and a proposal, tied together by a delta row.
class ProposalGridTest : public GridViewTest {
 protected:
  void SetUp() override {
    GridViewTest::SetUp();
    Campaign(1, "north", 0, 501);
    AdGroup(10, 1, "shoes", 601);
  }
  // A keyword edited locally (base and annex) with a pending proposal.
  void EditedKeyword(int base, const char* base_text, int base_bid, const char* annex_text,
                     int annex_bid, const char* proposed_text, int proposed_bid) {
    // The text is placed between quotes without escaping, so it must not contain a single quote.
    // The campaign is -1 because the keyword hangs under its ad group.
    const char* row =
        "insert into keywords (localid, keywordid, localadgroupid, adgroupid, "
        "localcampaignid, text, matchtype, negative, paused, status, state, maxcpc, "
        "mincpc) values (%d, %d, 10, 601, -1, '%s', 0, 0, 0, 0, %d, %d, 0);";
    // The three rows take the local ids base, base + 1 and base + 2 and share one service id, so
    // bases used in the same test must be at least three apart.
    Exec(StringPrintf(row, base, 7000 + base, base_text, EDITED, base_bid));
    Exec(StringPrintf(row, base + 1, 7000 + base, annex_text, IS_EDIT, annex_bid));
    Exec(StringPrintf(row, base + 2, 7000 + base, proposed_text, PROPOSED_IS_EDIT, proposed_bid));
    Exec(
        StringPrintf("insert into keyworddeltas (baseid, annexid, advisoryid) values (%d, %d, %d);",
                     base, base + 1, base + 2));
  }
  // The data nodes appended for a cell: text and class of each.
  std::vector<std::pair<std::string, std::string>> Tooltip(int row, const char16_t* column,
                                                           int32_t* count) {
    // The parent needs a document of its own because new nodes are created by a document and an
    // element refuses children from a different one.
    nsCOMPtr<nsIDOMDocument> document = new DomDocument();
    nsCOMPtr<nsIDOMElement> parent;
    document->CreateElement(nsString(u"tooltip"), getter_AddRefs(parent));
    nsCOMPtr<nsITreeColumn> c = new FakeColumn(column);
    // The count is reported separately and is not the number of nodes: a bid cell with three nodes
    // reports 1, an icon cell with two reports 2.
    EXPECT_EQ(view_->CollectTooltipData(row, c, parent, count), NS_OK);
    std::vector<std::pair<std::string, std::string>> nodes;
    uint32_t children = 0;
    parent->GetChildCount(&children);
    for (uint32_t i = 0; i < children; ++i) {
      nsCOMPtr<nsIDOMElement> child;
      parent->GetChildAt(i, getter_AddRefs(child));
      nsString tag, text, style;
      child->GetTagName(tag);
      EXPECT_EQ(tag, u"datanode");
      child->GetAttribute(nsString(u"text"), text);
      child->GetAttribute(nsString(u"class"), style);
      nodes.emplace_back(NS_ConvertUTF16toUTF8(text), NS_ConvertUTF16toUTF8(style));
    }
    return nodes;
  }
  using Nodes = std::vector<std::pair<std::string, std::string>>;
  using Atoms = std::vector<std::string>;
};

TEST_F(ProposalGridTest, ConflictsProposalsAndLocalEditsPerCell) {
  // Row 0: bid edited to 0.20, proposed 0.30. Row 1: bid edited to 0.20,
  // text proposed "cap".
  EditedKeyword(100, "boots", 100000, "boots", 200000, "boots", 300000);
  EditedKeyword(200, "hat", 100000, "hat", 200000, "cap", 100000);
  Set(Names::kHasUpdates, 2);
  bag_->SetPropertyAsACString(grid_test::Names::kOrderBy, nsCString("k.localid"));
  MakeView(TAB_KEYWORDS);
  int32_t count = 0;
  view_->GetRowCount(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Text(0, u"k_maxcpc"), "0.30");  // the proposal is shown
  EXPECT_EQ(Text(1, u"k_text"), "cap");
  // In row 0 the service has 0.10, the edit 0.20 and the proposal 0.30, so edit and proposal
  // compete. In row 1 they touch different cells: the proposed text differs from an unedited one,
  // and the proposed bid equals the service's, which leaves only the local edit to mark.
  EXPECT_EQ(Properties(0, u"k_maxcpc"), (Atoms{"conflict"}));
  EXPECT_EQ(Properties(1, u"k_text"), (Atoms{"proposed"}));
  EXPECT_EQ(Properties(1, u"k_maxcpc"), (Atoms{"ryxlocal", "changed"}));

  // The scriptable item: the proposal's values, or with unblended the
  // stored edit; the IID comes as a copy.
  for (int unblended : {0, 1}) {
    SCOPED_TRACE(unblended);
    nsID* iid = nullptr;
    nsCOMPtr<nsISupports> object;
    ASSERT_EQ(view_->GetDbItem(0, unblended, &iid, getter_AddRefs(object)), NS_OK);
    ASSERT_TRUE(iid);
    EXPECT_TRUE(iid->Equals(NS_GET_IID(WIRyxKeywordItem)));
    // Each successful call allocates a new IID, so it is released in every pass.
    nsMemory::Free(iid);
    nsCOMPtr<WIRyxKeywordItem> keyword = do_QueryInterface<WIRyxKeywordItem>(object);
    ASSERT_TRUE(keyword);
    int64_t bid = 0;
    keyword->GetMaxCpc(&bid);
    EXPECT_EQ(bid, unblended ? 200000 : 300000);
  }

  int32_t shown = -1;
  // The nodes run from the service's value through the local edit to the proposal, each styled by
  // its origin.
  EXPECT_EQ(Tooltip(0, u"k_maxcpc", &shown),
            (Nodes{{"0.10", ""}, {"0.20", "changed ryxlocal"}, {"0.30", "proposed"}}));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Tooltip(0, u"k_icon", &shown),
            (Nodes{{"Changed", "ryxlocal changedicon"}, {"Changed", "proposed changedicon"}}));
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(Tooltip(0, u"k_comment", &shown), Nodes());
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(Tooltip(0, u"k_campaignname", &shown), (Nodes{{"north", ""}}));
  EXPECT_EQ(shown, 1);
}

TEST_F(ProposalGridTest, IconsNameProposalsOnlyInAGridThatMarksThem) {
  // A conflicting bid, a proposed text, and a refresh's new keyword: each
  // mode's icons on the same rows.
  EditedKeyword(100, "boots", 100000, "boots", 200000, "boots", 300000);
  EditedKeyword(200, "hat", 100000, "hat", 200000, "cap", 100000);
  Keyword(300, 10, 1, "new on service", 0, 0, 0, 0, 7300);
  Keyword(301, 10, 1, "new on service", 0, 0, 0, 0, 7300);
  // The delta has -1 as its annex because there is no local edit; row 301 is attached to row 300
  // as its advisory row.
  Exec(
      "update keywords set state = 11 where localid = 301;"
      "insert into keyworddeltas (baseid, annexid, advisoryid) values (300, -1, 301);");
  bag_->SetPropertyAsACString(grid_test::Names::kOrderBy, nsCString("k.localid"));
  const struct {
    int mode;
    bool marks;
  } kModes[] = {{0, false}, {1, false}, {2, true}};
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.mode);
    Set(Names::kHasUpdates, mode.mode);
    MakeView(TAB_KEYWORDS);
    // Starting from the opposite value makes the check fail if the call returns success without
    // writing its result.
    bool marks = !mode.marks;
    EXPECT_EQ(view_->GetMarksProposals(&marks), NS_OK);
    EXPECT_EQ(marks, mode.marks);
    int32_t count = 0;
    view_->GetRowCount(&count);
    // With no rows the loop would count nothing, and the modes that expect zero would pass without
    // testing anything.
    ASSERT_GE(count, 3);
    int naming = 0;
    for (int32_t row = 0; row < count; ++row) {
      const Atoms icon = Properties(row, u"k_icon");
      for (const char* name : {"proposed", "conflict"}) {
        if (std::find(icon.begin(), icon.end(), name) != icon.end()) ++naming;
      }
    }
    // Where the grid does not mark them no icon names one; where it does,
    // the waiting proposals show.
    if (mode.marks) {
      EXPECT_GT(naming, 0);
    } else {
      EXPECT_EQ(naming, 0);
    }
  }
  EXPECT_EQ(view_->GetMarksProposals(nullptr), NS_ERROR_NULL_POINTER);
}

TEST_F(ProposalGridTest, ARefreshMarksWhatIsNewOnTheService) {
  Keyword(300, 10, 1, "new on service", 0, 0, 0, 0, 7300);
  Keyword(301, 10, 1, "new on service", 0, 0, 0, 0, 7300);
  Exec(
      "update keywords set state = 11 where localid = 301;"
      "insert into keyworddeltas (baseid, annexid, advisoryid) values (300, -1, 301);");
  Set(Names::kHasUpdates, 1);
  MakeView(TAB_KEYWORDS);
  EXPECT_EQ(Properties(0, u"k_text"), (Atoms{"recent"}));
  // The middle atom is empty and still takes its place in the list.
  EXPECT_EQ(Properties(0, u"k_icon"), (Atoms{"recent", "", "readonly"}));
  int32_t shown = -1;
  // There is one node because the keyword had no value before the refresh; a changed keyword shows
  // two.
  EXPECT_EQ(Tooltip(0, u"k_text", &shown), (Nodes{{"new on service", "recent"}}));
}

TEST(DomDocumentTest, ElementsKeepAttributesAndChildrenOfTheirDocument) {
  nsCOMPtr<nsIDOMDocument> document = new DomDocument();
  nsCOMPtr<nsIDOMDocument> other = new DomDocument();
  nsCOMPtr<nsIDOMElement> parent, child, stranger;
  ASSERT_EQ(document->CreateElement(nsString(u"tip"), getter_AddRefs(parent)), NS_OK);
  document->CreateElement(nsString(u"datanode"), getter_AddRefs(child));
  other->CreateElement(nsString(u"datanode"), getter_AddRefs(stranger));
  EXPECT_EQ(document->CreateElement(nsString(), getter_AddRefs(child)), NS_ERROR_INVALID_ARG);
  // The failed call above was given the same pointer, and getter_AddRefs releases what a pointer
  // held, so the child has to be created again.
  document->CreateElement(nsString(u"datanode"), getter_AddRefs(child));
  EXPECT_EQ(child->SetAttribute(nsString(u"text"), nsString(u"a")), NS_OK);
  EXPECT_EQ(child->SetAttribute(nsString(u"text"), nsString(u"b")), NS_OK);
  EXPECT_EQ(child->SetAttribute(nsString(), nsString(u"b")), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(parent->AppendChild(child), NS_OK);
  EXPECT_EQ(parent->AppendChild(child), NS_ERROR_INVALID_ARG);     // has a parent
  EXPECT_EQ(parent->AppendChild(stranger), NS_ERROR_INVALID_ARG);  // another document
  EXPECT_EQ(parent->AppendChild(parent), NS_ERROR_INVALID_ARG);
  uint32_t count = 0;
  parent->GetChildCount(&count);
  // Only the first append took effect; the refused ones left the list of children alone.
  ASSERT_EQ(count, 1u);
  nsCOMPtr<nsIDOMElement> first;
  parent->GetChildAt(0, getter_AddRefs(first));
  nsString text;
  // Set to true beforehand so that the later check for false proves the call wrote it.
  bool has = true;
  first->GetAttribute(nsString(u"text"), text);
  first->HasAttribute(nsString(u"class"), &has);
  EXPECT_EQ(text, u"b");
  EXPECT_FALSE(has);
  nsCOMPtr<nsIDOMDocument> owner;
  first->GetOwnerDocument(getter_AddRefs(owner));
  EXPECT_EQ(owner.get(), document.get());
}

}  // namespace

namespace {

TEST_F(ProposalGridTest, ARefreshShowsTheValueBeforeIt) {
  Keyword(400, 10, 1, "after", 0, 0, 0, 0, 7400);
  Keyword(401, 10, 1, "before", 0, 0, 0, 0, 7400);
  // Row 401 keeps the value from before the refresh and is attached to row 400, so the grid lists
  // one row and not two.
  Exec(
      "update keywords set state = 10 where localid = 401;"
      "insert into keyworddeltas (baseid, annexid, advisoryid) values (400, -1, 401);");
  Set(Names::kHasUpdates, 1);
  MakeView(TAB_KEYWORDS);
  int32_t count = 0;
  view_->GetRowCount(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(Text(0, u"k_text"), "after");
  EXPECT_EQ(Properties(0, u"k_text"), (Atoms{"recent"}));
  EXPECT_EQ(Properties(0, u"k_maxcpc"), (Atoms{"default"}));  // its ad group's bid
  int32_t shown = -1;
  EXPECT_EQ(Tooltip(0, u"k_text", &shown), (Nodes{{"before", ""}, {"after", "recent"}}));
  EXPECT_EQ(shown, 1);
}

// A cell's reads share one read transaction that ends with the call; inside
// a transaction the caller holds they neither end it nor miss its writes.
TEST_F(ProposalGridTest, CellReadsEndTheirTransactionAndKeepTheCallers) {
  EditedKeyword(100, "boots", 100000, "boots", 200000, "boots", 300000);
  // The statistics belong to row 101, the local edit, and are expected to show in both modes.
  Exec("insert into keywordstats (intervalid, localkeywordid, clicks) values (7, 101, 4);");
  Set(Names::kStatsInterval, 7);
  bag_->SetPropertyAsACString(grid_test::Names::kOrderBy, nsCString("k.localid"));
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    Set(Names::kHasUpdates, mode);
    MakeView(TAB_KEYWORDS);
    const std::string bid = mode == 2 ? "0.30" : "0.20";
    // Edit and proposal differ from each other and from the service's bid
    // (the edit shows as changed where proposals are not under review).
    const Atoms conflict = mode == 2 ? Atoms{"conflict"} : Atoms{"conflict", "changed"};
    EXPECT_EQ(Text(0, u"k_maxcpc"), bid);
    EXPECT_EQ(Text(0, u"k_clicks"), "4");
    // SQLite reports autocommit as on when the connection has no open transaction, so this fails
    // if a read leaves its own open.
    EXPECT_TRUE(sqlite3_get_autocommit(account_));
    EXPECT_EQ(Properties(0, u"k_maxcpc"), conflict);
    EXPECT_TRUE(sqlite3_get_autocommit(account_));

    // Edit and proposal are set to the same bid, so the cell must show 0.40 in either mode, but
    // only if it reads the caller's uncommitted writes.
    Exec(
        "begin; update keywords set maxcpc = 400000 where localid in (101, 102);"
        "update keywordstats set clicks = 5;");
    EXPECT_EQ(Text(0, u"k_maxcpc"), "0.40");
    EXPECT_EQ(Text(0, u"k_clicks"), "5");
    // The proposal now agrees with the edit.
    EXPECT_NE(Properties(0, u"k_maxcpc"), conflict);
    // Autocommit is still off, so the reads did not end the caller's transaction.
    EXPECT_FALSE(sqlite3_get_autocommit(account_));
    Exec("rollback;");
    // The old values return after the rollback, which rules out anything kept from reads made
    // inside the transaction.
    EXPECT_EQ(Text(0, u"k_maxcpc"), bid);
    EXPECT_EQ(Text(0, u"k_clicks"), "4");
    EXPECT_EQ(Properties(0, u"k_maxcpc"), conflict);
  }
}

// A grid asked for one item's rows shows what the whole grid shows of it:
// the same rows (a moved item's two places, a proposal's own row, the
// negatives' keyword and website of one id) with the same cells, blended
// or not, and none for an id the whole grid lists no row of.
TEST_F(ProposalGridTest, OneItemsGridShowsItsRowsAsTheWholeGridDoes) {
  AdGroup(11, 1, "hats", 602);
  Keyword(1, 10, 1, "plain");
  EditedKeyword(100, "boots", 100000, "boots", 200000, "boots", 300000);
  const char* row =
      "insert into keywords (localid, keywordid, localadgroupid, adgroupid, localcampaignid, "
      "text, matchtype, negative, paused, status, state, maxcpc, mincpc) values (%d, %d, %d, "
      "0, -1, '%s', 0, 0, 0, 0, %d, %d, 0);";
  // Moved from ad group 10 to 11, with a bid proposed at the moved row.
  Exec(StringPrintf(row, 300, 7300, 10, "cap", MOVED_FROM, 100000));
  Exec(StringPrintf(row, 301, 7300, 11, "cap", MOVED_TO, 100000));
  Exec(StringPrintf(row, 302, 7300, 11, "cap", PROPOSED_IS_EDIT, 400000));
  Exec("insert into keyworddeltas (baseid, annexid, advisoryid) values (300, 301, 302);");
  Exec(StringPrintf(row, 400, 0, 11, "scarf", PROPOSED_NEW, 100000));
  // The keyword and the website share the local id 500 on purpose, so a request for 500 in the
  // negatives tab must give both rows.
  Keyword(500, 10, 1, "cheap", 0, 1);
  Website(500, 0, 1, "cheap.example", 1);
  const char16_t* kColumns[] = {u"k_text", u"k_maxcpc"};
  // Each row's ids in every table the tab fills, then its cells.
  auto shown = [&](int tab) {
    std::vector<std::vector<std::string>> rows;
    int32_t count = 0;
    view_->GetRowCount(&count);
    for (int32_t r = 0; r < count; ++r) {
      std::vector<std::string> cells;
      for (const std::vector<int32_t>& table : view_->rows()) {
        // The tables can differ in length, so a position is read only where the table has it. The
        // website and keyword tables together tell the two kinds of row apart.
        if (static_cast<size_t>(r) < table.size()) cells.push_back(std::to_string(table[r]));
      }
      if (tab == TAB_KEYWORDS) {
        for (const char16_t* column : kColumns) cells.push_back(Text(r, column));
      }
      rows.push_back(cells);
    }
    return rows;
  };
  for (int mode : {0, 2}) {
    for (int tab : {TAB_KEYWORDS, TAB_NEGATIVES}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " tab " + std::to_string(tab));
      Set(Names::kHasUpdates, mode);
      // -1 asks for the whole grid. It is set again in each pass because the loop below leaves its
      // last id in the bag.
      Set(Names::kViewLocalId, -1);
      MakeView(tab);
      const std::vector<std::vector<std::string>> whole = shown(tab);
      // Kept as a copy because MakeView replaces the view while the expected rows are still being
      // worked out.
      const RowTables tables = view_->rows();
      ASSERT_GE(whole.size(), 2u);
      for (int32_t id : {1, 100, 101, 102, 300, 301, 302, 400, 500, 999}) {
        std::vector<std::vector<std::string>> expected;
        for (size_t r = 0; r < whole.size(); ++r) {
          // A keyword id below 1 means the row is a website, whose id then comes from the other
          // table.
          const bool keyword_row = tables[TAB_KEYWORDS][r] >= 1;
          const int32_t stored = keyword_row ? tables[TAB_KEYWORDS][r] : tables[TAB_WEBSITES][r];
          if (stored == id) expected.push_back(whole[r]);
        }
        Set(Names::kViewLocalId, id);
        MakeView(tab);
        // Rows are compared with their order, ids and cells. For 999, which is stored nowhere,
        // both lists must be empty.
        EXPECT_EQ(shown(tab), expected) << "item " << id;
      }
    }
  }
}

TEST_F(ProposalGridTest, AdGroupRowsComeFromTheListedRowAndShowTheProposal) {
  Exec(
      "insert into adgroups (localid, adgroupid, localcampaignid, name, status, state, maxcpc, "
      "maxcpm, maxcontentcpc) values (20, 620, 1, 'old name', 0, 1, 100000, 0, 0), "
      "(21, 620, 1, 'new name', 0, 13, 100000, 0, 0);"
      "insert into adgroupdeltas (baseid, annexid, advisoryid) values (20, -1, 21);"
      "insert into adgroupstats (intervalid, localadgroupid, clicks) values (7, 20, 4);");
  Set(Names::kHasUpdates, 2);
  Set(Names::kStatsInterval, 7);
  SetText(Names::kSearchTerm, "new");
  MakeView(TAB_AD_GROUPS);
  // The search term matches only the proposed name in row 21, yet the listed id is that of row 20,
  // the one the proposal belongs to.
  EXPECT_EQ(view_->rows()[TAB_AD_GROUPS], (std::vector<int32_t>{20}));
  EXPECT_EQ(Text(0, u"ag_name"), "new name");
  EXPECT_EQ(Text(0, u"ag_clicks"), "4");  // statistics belong to the listed row
  EXPECT_EQ(Properties(0, u"ag_name"), (Atoms{"proposed"}));
  EXPECT_TRUE(stats_.empty());
}

}  // namespace

namespace {

// The store's grid request: the account's keys go into the request, and a
// statistics thread is started only for a signed-in account.
TEST_F(GridViewTest, PreparedGridWritesTheAccountKeysAndNeedsASignInForStatistics) {
  Campaign(1, "Shoes", 0, 100);
  AdGroup(1, 1, "Boots", 200);
  Keyword(1, 1, 1, "red boots", 0, 0, 0, 0, 300);
  AccountItem* account = db_->mutable_account();
  // SetUp wrote 1 as the account id, so reading 4 afterwards proves that the request was
  // overwritten from the account.
  account->set_local_id(4);
  account->set_current_interval(new StatsIntervalItem(4, 20260101, 20260131, 0, false));
  account->current_interval()->set_interval_id(9);
  Set(Names::kTabType, 1);
  Set(Names::kContextType, 0);
  // Both pointers refer to the same bag, so what the call writes into the request can be read back
  // through bag_.
  nsCOMPtr<nsIWritablePropertyBag2> request = bag_;
  nsCOMPtr<MultiColumnView> view = db_->PrepareMultiColumnView(request);
  ASSERT_NE(view, nullptr);
  int32_t value = -1;
  EXPECT_EQ(bag_->GetPropertyAsInt32(Names::kAccountId, &value), NS_OK);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(bag_->GetPropertyAsInt32(Names::kHasUpdates, &value), NS_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(bag_->GetPropertyAsInt32(Names::kStatsInterval, &value), NS_OK);
  EXPECT_EQ(value, 9);
  EXPECT_TRUE(db_->stats_controllers().empty()) << "no password held: nothing is fetched";
  // A missing request gives no view.
  EXPECT_EQ(db_->PrepareMultiColumnView(nullptr), nullptr);
}

}  // namespace
