#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/nsIPrefBranch.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "platform/string_bundle_service.h"
#include "platform/supports_array.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "views/tests/grid_test_support.h"
#include "views/wryx_account_view.h"

namespace {

using grid_test::RecordingSelection;
using grid_test::RecordingTreeBox;
using Strings = std::vector<std::string>;

// The cell properties test also has a campaign with id 7, so a lookup needs the type as well: {0,
// 7} is the account row and {1, 7} is the campaign "g red".
constexpr int32_t kAccountId = 7;

// Adds a string bundle and an account identity to the grid fixture's store. The view, tree and
// selection stay null until a test calls MakeView and AttachTree, so a test can also run the view
// with no tree or with a tree but no selection.
class AccountViewTest : public grid_test::GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    chrome_ = dir_ + "/chrome";
    std::filesystem::create_directories(chrome_ + "/ryx/locale");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Install is given the directory. The values have no trailing space; the gap in "Draft:
    // aardvark" does not come from the bundle.
    std::ofstream(chrome_ + "/ryx/locale/ryx.properties")
        << "draftcampaign=Draft:\ncpmcampaign=CPM:\n";
    ASSERT_EQ(StringBundleService::Install(chrome_), NS_OK);
    AccountItem* account = db_->mutable_account();
    account->set_local_id(kAccountId);
    // Ten digits, so with no description or company set the account row reads "123-456-7890", the
    // first row that most row lists here expect.
    account->set_account_email("1234567890");
  }
  // The view was built on the fixture's store, so it is released before GridFixture::TearDown ends
  // that store. The preference service is uninstalled here for every test, although in this class
  // SetPref alone installs it.
  void TearDown() override {
    view_ = nullptr;
    PreferencesService::Uninstall();
    StringBundleService::Uninstall();
    std::filesystem::remove_all(chrome_);
    GridFixture::TearDown();
  }

  void MakeView() { view_ = new WRyxAccountView(db_); }
  // A tree widget and its selection, attached as the widget attaches them.
  void AttachTree() {
    tree_ = new RecordingTreeBox();
    selection_ = new RecordingSelection();
    view_->SetSelection(selection_);
    // This call also makes the view the one the store follows: Database::account_view() returns it
    // afterwards, and commits rebuild it. Without a tree a test has to call RebuildView itself to
    // see changed data.
    view_->SetTree(tree_);
    selection_->SetTree(tree_);
  }
  // It toggles, so a second call on the same row closes it. The row is an index at the time of the
  // call; opening a row above moves it. A failed assertion here leaves this helper but not the
  // calling test.
  void Open(int32_t row) { ASSERT_EQ(view_->ToggleOpenState(row), NS_OK); }
  // Names are full preference paths because the branch is taken at the root. A test may call this
  // more than once, so Install has to return NS_OK on a repeated call as well.
  void SetPref(const char* name, bool value) {
    ASSERT_EQ(PreferencesService::Install(), NS_OK);
    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    nsCOMPtr<nsIPrefBranch> branch;
    ASSERT_EQ(prefs->GetBranch(nullptr, getter_AddRefs(branch)), NS_OK);
    ASSERT_EQ(branch->SetBoolPref(name, value), NS_OK);
  }

  // Every row as its level and text.
  Strings Rows() {
    Strings rows;
    int32_t count = 0;
    view_->GetRowCount(&count);
    for (int32_t row = 0; row < count; ++row) {
      // Starts at a level no row has, so a getter that succeeds without writing shows up as "-1
      // ..." in the comparison.
      int32_t level = -1;
      nsString text;
      EXPECT_EQ(view_->GetLevel(row, &level), NS_OK);
      EXPECT_EQ(view_->GetCellText(row, nullptr, text), NS_OK);
      rows.push_back(std::to_string(level) + " " + NS_ConvertUTF16toUTF8(text));
    }
    return rows;
  }
  // The names come back in the order the view appended them, and the tests compare that order too.
  // Each call uses a new array, so one row's names never mix with another's.
  Strings Properties(int32_t row) {
    nsCOMPtr<nsISupportsArray> array;
    NS_NewISupportsArray(getter_AddRefs(array));
    EXPECT_EQ(view_->GetCellProperties(row, nullptr, array), NS_OK);
    return grid_test::AtomNames(array);
  }
  int32_t Row(int16_t type, int32_t id) {
    // GetRow answers -1 for an item that has no visible row. Starting from -2 keeps that answer
    // distinct from a call that wrote nothing.
    int32_t row = -2;
    EXPECT_EQ(view_->GetRow(type, id, &row), NS_OK);
    return row;
  }
  // Loads the stored ad group first so that the scheduled edit carries its other fields along with
  // the new name. With a tree attached the rows are already rebuilt when this returns; without one
  // the caller follows it with RebuildView.
  void Rename(int32_t ad_group, const std::string& name) {
    RyxAdGroupItem item;
    item.set_local_id(ad_group);
    ASSERT_TRUE(item.FillFromLocalId(statements_));
    item.set_name(name);
    db_->ScheduleEdit(&item);
  }

  std::string chrome_;
  nsCOMPtr<WRyxAccountView> view_;
  nsCOMPtr<RecordingTreeBox> tree_;
  nsCOMPtr<RecordingSelection> selection_;
};

// The description wins over the company name, and the company name over the login. An all-digit
// login is split after the third and sixth digit as far as it reaches, so "12345" becomes "123-45"
// and "123" stays whole; a login that is an e-mail address is shown unchanged.
TEST_F(AccountViewTest, AccountRowNamesTheAccount) {
  struct {
    const char* description;
    const char* company;
    const char* login;
    const char* shown;
  } const cases[] = {
      {"", "", "1234567890", "123-456-7890"},
      {"", "", "12345", "123-45"},
      {"", "", "123", "123"},
      {"", "", "ann@example.com", "ann@example.com"},
      {"", "Shoes Ltd", "1234567890", "Shoes Ltd"},
      {"Main account", "Shoes Ltd", "1234567890", "Main account"},
  };
  for (const auto& c : cases) {
    AccountItem* account = db_->mutable_account();
    account->set_description(c.description);
    account->set_company_name(c.company);
    account->set_account_email(c.login);
    MakeView();
    EXPECT_EQ(Rows(), Strings{std::string("0 ") + c.shown}) << c.login;
  }
}

TEST_F(AccountViewTest, ClosedAccountRowKnowsWhetherItHasCampaigns) {
  MakeView();
  // Both flags start as the opposite of the expected answer, so a getter that returns NS_OK
  // without writing fails the test.
  bool empty = false, open = true;
  ASSERT_EQ(view_->IsContainerEmpty(0, &empty), NS_OK);
  ASSERT_EQ(view_->IsContainerOpen(0, &open), NS_OK);
  EXPECT_TRUE(empty);
  EXPECT_FALSE(open);
  Campaign(1, "north");
  MakeView();
  ASSERT_EQ(view_->IsContainerEmpty(0, &empty), NS_OK);
  EXPECT_FALSE(empty);
  // The account reports that it has campaigns while still closed: its row is the only one, so the
  // answer does not depend on the campaign rows being loaded.
  EXPECT_EQ(Rows(), Strings{"0 123-456-7890"});
}

// By name alone "aardvark" would come first; its place after "north" shows that scratchpads form a
// group of their own at the end. The prefixes stack, draft before CPM.
TEST_F(AccountViewTest, CampaignsByNameScratchpadsLastAndOpenCampaignsShowAdGroups) {
  Campaign(1, "north");
  Campaign(2, "Alpha");
  Campaign(3, "aardvark", 50);      // scratchpad
  Campaign(4, "banner", 50, 0, 1);  // CPM scratchpad
  Campaign(5, "display", 0, 0, 1);  // CPM
  AdGroup(10, 1, "shoes");
  AdGroup(11, 1, "Boots");
  AdGroup(12, 5, "sandals");
  MakeView();
  Open(0);
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 Alpha", "1 CPM: display", "1 north",
                             "1 Draft: aardvark", "1 Draft: CPM: banner"}));
  // "north" is row 3, so its ad groups become rows 4 and 5 and the two drafts move to 6 and 7. The
  // shape table below uses these indices.
  Open(Row(1, 1));
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 Alpha", "1 CPM: display", "1 north", "2 Boots",
                             "2 shoes", "1 Draft: aardvark", "1 Draft: CPM: banner"}));
  EXPECT_EQ(view_->open_campaigns(), (std::set<int32_t>{1}));

  // Tree shape: parents, siblings, containers.
  struct {
    int32_t row;
    int32_t parent;
    // The second argument of HasNextSibling. Row 3 is listed twice because its answer depends on
    // it: true after 0, false after 6.
    int32_t after;
    bool next_sibling;
    bool container;
    bool empty;
  } const cases[] = {
      {0, -1, 0, false, true, false}, {1, 0, 0, true, true, true},   {2, 0, 0, true, true, false},
      {3, 0, 0, true, true, false},   {3, 0, 6, false, true, false}, {4, 3, 0, true, false, true},
      {5, 3, 0, false, false, true},  {7, 0, 0, false, true, true},
  };
  for (const auto& c : cases) {
    int32_t parent = -9;
    bool next = !c.next_sibling, container = !c.container, empty = !c.empty;
    EXPECT_EQ(view_->GetParentIndex(c.row, &parent), NS_OK);
    EXPECT_EQ(view_->HasNextSibling(c.row, c.after, &next), NS_OK);
    EXPECT_EQ(view_->IsContainer(c.row, &container), NS_OK);
    EXPECT_EQ(view_->IsContainerEmpty(c.row, &empty), NS_OK);
    EXPECT_EQ(parent, c.parent) << c.row;
    EXPECT_EQ(next, c.next_sibling) << c.row << " after " << c.after;
    EXPECT_EQ(container, c.container) << c.row;
    // Emptiness is compared for containers only, yet IsContainerEmpty must still return NS_OK for
    // the ad group rows 4 and 5.
    if (c.container) {
      EXPECT_EQ(empty, c.empty) << c.row;
    }
  }
  int32_t id = 0;
  int16_t type = 0;
  EXPECT_EQ(view_->GetLocalId(5, &id), NS_OK);
  EXPECT_EQ(view_->GetContextType(5, &type), NS_OK);
  EXPECT_EQ(id, 10);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(Row(0, kAccountId), 0);
  EXPECT_EQ(Row(2, 11), 4);
  EXPECT_EQ(Row(2, 12), -1);  // its campaign is closed

  // Ad groups of a CPM campaign carry the CPM prefix too.
  Open(Row(1, 5));
  EXPECT_EQ(Rows()[3], "2 CPM: sandals");
}

TEST_F(AccountViewTest, CellPropertiesFollowTheRowsFlags) {
  // The account's kind of update decides how a campaign's containsupdate flag is shown. Here it
  // yields "recent"; in the pending proposals test, with UPDATES_PROPOSALS and a delta row, the
  // campaign gets "proposed" instead.
  db_->mutable_account()->set_has_updates(UPDATES_RECENT);
  Campaign(1, "a active");
  Campaign(2, "b paused", 3);
  Campaign(3, "c pending");
  // Nothing but the start date sets this campaign apart, yet its row is expected to show "paused"
  // just as campaign 2 does through its state.
  Exec("update campaigns set startdate = 20250101 where localid = 3;");
  Campaign(4, "d deleted", 4, 0, 0, IS_EDIT);
  Campaign(5, "e counted");
  Exec("update campaigns set changecount = 2 where localid = 5;");
  Campaign(6, "f updated");
  Exec("update campaigns set containsupdate = 1 where localid = 6;");
  Campaign(7, "g red");
  Exec("insert into campaignerrwarn (localcampaignid, code, count) values (7, 1001, 1);");
  Campaign(8, "h yellow");
  Exec("insert into campaignerrwarn (localcampaignid, code, count) values (8, 1008, 1);");
  Campaign(9, "i proposed new", 0, 0, 0, PROPOSED_NEW);
  Campaign(10, "j scratchpad", 50);
  // Every flag a campaign can carry at once, in bit order.
  Campaign(11, "k many", 3, 0, 0, PROPOSED_NEW);
  Exec("update campaigns set containsupdate = 1 where localid = 11;");
  Exec("insert into campaignerrwarn (localcampaignid, code, count) values (11, 1001, 1);");
  AdGroup(20, 1, "a paused");
  AdGroup(21, 1, "b deleted");
  Exec("update adgroups set status = 1 where localid = 20;");
  Exec("update adgroups set status = 2, changecount = 1 where localid = 21;");
  MakeView();
  Open(0);
  // Ad groups 20 and 21 have rows only while campaign 1 is open; otherwise Row would give -1 for
  // them.
  Open(Row(1, 1));
  struct {
    int16_t type;
    int32_t id;
    Strings properties;
  } const cases[] = {
      {0, kAccountId, {"folder"}},
      {1, 1, {"campaignfolder"}},
      {1, 2, {"campaignfolder", "paused"}},
      {1, 3, {"campaignfolder", "paused"}},
      {1, 4, {"campaignfolder", "deleted", "changed"}},
      {1, 5, {"campaignfolder", "changed"}},
      {1, 6, {"campaignfolder", "recent"}},
      {1, 7, {"campaignfolder", "containsred"}},
      {1, 8, {"campaignfolder", "containsyellow"}},
      {1, 9, {"campaignfolder", "changed", "proposedfolder"}},
      {1, 10, {"campaignfolder", "scratchpadfolder"}},
      {1, 11, {"campaignfolder", "paused", "changed", "recent", "proposedfolder", "containsred"}},
      {2, 20, {"adgroupfolder", "paused"}},
      {2, 21, {"adgroupfolder", "deleted", "changed"}},
  };
  for (const auto& c : cases) {
    const int32_t row = Row(c.type, c.id);
    // Stops before an index of -1 reaches Properties, which would report a refused call rather
    // than the missing row.
    ASSERT_GE(row, 0) << c.id;
    EXPECT_EQ(Properties(row), c.properties) << c.id;
  }
}

// The delta links base campaign 1 to proposal 2. The tree merges them into one row that takes its
// name from the proposal but keeps local id 1, so actions on the row still address the base
// campaign. The proposal gets no row of its own.
TEST_F(AccountViewTest, PendingProposalsShowTheProposalsNameAndProposedFlag) {
  Campaign(1, "north");
  Campaign(2, "zulu proposal", 0, 0, 0, PROPOSED_IS_EDIT);
  Exec("insert into campaigndeltas (baseid, annexid, advisoryid) values (1, -1, 2);");
  Exec("update campaigns set containsupdate = 1 where localid = 1;");
  db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
  MakeView();
  Open(0);
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 zulu proposal"}));
  EXPECT_EQ(Properties(1), (Strings{"campaignfolder", "proposed"}));
  int32_t id = 0;
  EXPECT_EQ(view_->GetLocalId(1, &id), NS_OK);
  EXPECT_EQ(id, 1);
}

// The hide preference counts as set when no preference service exists. An edited ad group
// overrides it: after the rename the ended campaign is back although hiding is still on. No tree
// is attached, so each step rebuilds by hand.
TEST_F(AccountViewTest, EndedCampaignHiddenUntilOneOfItsAdGroupsIsEdited) {
  Campaign(1, "ended");
  Exec("update campaigns set enddate = 20240301 where localid = 1;");
  AdGroup(10, 1, "shoes");
  MakeView();
  Open(0);
  EXPECT_EQ(Rows(), Strings{"0 123-456-7890"});  // no preference service: hidden

  SetPref("application.settings.hideDeletedCampaigns", false);
  view_->RebuildView(false);
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 ended"}));

  SetPref("application.settings.hideDeletedCampaigns", true);
  view_->RebuildView(false);
  EXPECT_EQ(Rows(), Strings{"0 123-456-7890"});

  Rename(10, "boots");
  view_->RebuildView(false);
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 ended"}));
}

TEST_F(AccountViewTest, TogglingReportsTheRowsThatCameAndWent) {
  Campaign(1, "north");
  Campaign(2, "south");
  AdGroup(10, 1, "a");
  AdGroup(11, 1, "b");
  AdGroup(12, 1, "c");
  MakeView();
  AttachTree();
  Open(0);
  // Recorded as first index and change in count: two campaigns came in at row 1.
  EXPECT_EQ(tree_->calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
  tree_->calls.clear();
  tree_->events.clear();

  Open(1);
  EXPECT_EQ(Rows().size(), 6u);
  // Row 1 itself is repainted because its open state changed, then its three ad groups are
  // announced from row 2. Closing sends the same pair with -3.
  EXPECT_EQ(tree_->events, (Strings{"invalidate 1", "rows 2 3"}));
  tree_->events.clear();
  Open(1);  // collapse
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 north", "1 south"}));
  EXPECT_EQ(tree_->events, (Strings{"invalidate 1", "rows 2 -3"}));
  EXPECT_TRUE(view_->open_campaigns().empty());

  // An ad group row only flips its own flag; the account row closes all.
  Open(1);
  tree_->events.clear();
  bool open = false;
  Open(2);
  EXPECT_EQ(view_->IsContainerOpen(2, &open), NS_OK);
  EXPECT_TRUE(open);
  EXPECT_EQ(tree_->events, Strings{"invalidate 2"});
  tree_->events.clear();
  // Five rows leave at once: two campaigns and the three ad groups under "north". The set of open
  // campaigns survives this, which is what the reopening below relies on.
  Open(0);
  EXPECT_EQ(Rows(), Strings{"0 123-456-7890"});
  EXPECT_EQ(tree_->events, (Strings{"invalidate 0", "rows 1 -5"}));

  // Reopening the account brings back the campaign that was open.
  Open(0);
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 north", "2 a", "2 b", "2 c", "1 south"}));
}

TEST_F(AccountViewTest, RebuildKeepsTheSelectedItemQuietlyOrFallsBackToTheAccount) {
  Campaign(1, "north");
  Campaign(2, "south");
  AdGroup(10, 2, "shoes");
  AdGroup(11, 2, "sandals");
  MakeView();
  AttachTree();
  Open(0);
  Open(2);
  // "shoes" is row 4 here, after "sandals" at 3. The rename to "boots" moves it to row 3, so a
  // selection kept by index instead of by item would end up on "sandals".
  selection_->Select(Row(2, 10));
  const int events = selection_->select_events;

  // Renamed, it sorts first and is still the selected row.
  Rename(10, "boots");
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 north", "1 south", "2 boots", "2 sandals"}));
  EXPECT_EQ(selection_->rows, std::vector<int32_t>{3});
  // The selection moved from row 4 to 3 without a select event. The next two checks make sure the
  // rebuild put back what it may have changed to stay quiet: the selection is attached to its tree
  // and its events are not suppressed.
  EXPECT_EQ(selection_->select_events, events);
  EXPECT_TRUE(selection_->attached);
  EXPECT_FALSE(selection_->suppressed);

  // Update fires the selection's event even for the same row.
  ASSERT_EQ(view_->Update(), NS_OK);
  EXPECT_EQ(selection_->rows, std::vector<int32_t>{3});
  EXPECT_EQ(selection_->select_events, events + 1);

  // A campaign that no longer qualifies gives its selection to row 0.
  selection_->Select(Row(1, 1));
  Exec("update campaigns set state = 10 where localid = 1;");  // OLD
  view_->RebuildView(false);
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 south", "2 boots", "2 sandals"}));
  EXPECT_EQ(selection_->rows, std::vector<int32_t>{0});
  // A rebuild reports the difference in row count at the smaller of the two counts, not at the row
  // that went: five rows became four, hence {4, -1}, though "north" was row 1. The last event must
  // be "end" so that the tree's update batch is closed.
  EXPECT_EQ(tree_->calls.back(), (std::pair<int32_t, int32_t>{4, -1}));
  EXPECT_EQ(tree_->events.back(), "end");
}

// Rebuilding needs no selection, but Update does and returns NS_ERROR_UNEXPECTED without one.
// Going from two rows to three is reported as {2, 1}.
TEST_F(AccountViewTest, RebuildWithATreeButNoSelectionRebuildsTheRows) {
  Campaign(1, "north");
  MakeView();
  tree_ = new RecordingTreeBox();
  view_->SetTree(tree_);
  Open(0);
  Campaign(2, "south");
  view_->RebuildView(false);
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 north", "1 south"}));
  EXPECT_EQ(tree_->calls.back(), (std::pair<int32_t, int32_t>{2, 1}));
  EXPECT_EQ(view_->Update(), NS_ERROR_UNEXPECTED);
}

TEST_F(AccountViewTest, CommitsRebuildTheRegisteredViewOnly) {
  Campaign(1, "north");
  MakeView();
  AttachTree();
  Open(0);
  EXPECT_EQ(db_->account_view(), static_cast<AccountTreeRebuilder*>(view_.get()));
  db_->Begin();
  Campaign(2, "south");
  // No RebuildView call follows: the commit alone must bring "south" into the registered view.
  ASSERT_TRUE(db_->TryEnd(true));
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 north", "1 south"}));

  // A second view that registers and ends leaves the first one followed.
  {
    nsCOMPtr<WRyxAccountView> second = new WRyxAccountView(db_);
    nsCOMPtr<RecordingTreeBox> other_tree = new RecordingTreeBox();
    second->SetTree(other_tree);
    EXPECT_EQ(db_->account_view(), static_cast<AccountTreeRebuilder*>(second.get()));
    view_->SetTree(tree_);
    // By now the first view has registered again, so detaching the second must not clear a
    // registration that is no longer its own.
    second->SetTree(nullptr);
    EXPECT_EQ(db_->account_view(), static_cast<AccountTreeRebuilder*>(view_.get()));
    second->SetTree(other_tree);
    // The second view leaves the scope with its tree still attached, which checks that its
    // destruction leaves the first view's registration alone, as detaching did.
    view_->SetTree(tree_);
  }
  EXPECT_EQ(db_->account_view(), static_cast<AccountTreeRebuilder*>(view_.get()));
  db_->Begin();
  Campaign(3, "west");
  ASSERT_TRUE(db_->TryEnd(true));
  EXPECT_EQ(Rows().size(), 4u);

  view_->SetTree(nullptr);
  EXPECT_EQ(db_->account_view(), nullptr);
}

// The tree opened and read as a listing shows the rows and properties it
// shows without one; its queries share the store's held read, which ends
// with the listing, and a commit of the store's own during it rebuilds the
// tree as it does without it.
TEST_F(AccountViewTest, ATreeListedShowsWhatItShowsWithoutAListing) {
  Campaign(1, "north");
  Campaign(2, "south");
  AdGroup(10, 1, "shoes");
  AdGroup(11, 2, "boots");
  AdGroup(12, 2, "sandals");
  // The tree opened as the host opens it (from the bottom up), every row
  // with its properties.
  auto open_and_read = [this] {
    Open(0);
    // Opening row 2 first leaves row 1 where it is. From the top down, opening "north" would
    // insert "shoes" at row 2, and the next toggle would hit that ad group instead of "south".
    for (int32_t row = 2; row > 0; --row) Open(row);
    Strings rows = Rows();
    for (int32_t row = 0; row < static_cast<int32_t>(rows.size()); ++row) {
      for (const std::string& name : Properties(row)) rows[row] += " [" + name + "]";
    }
    return rows;
  };
  MakeView();
  AttachTree();
  const Strings plain = open_and_read();
  ASSERT_EQ(plain.size(), 6u);
  view_->SetTree(nullptr);

  MakeView();
  AttachTree();
  nsCOMPtr<WIRyxListing> listing =
      do_QueryInterface<WIRyxListing>(static_cast<nsITreeView*>(view_.get()));
  ASSERT_TRUE(listing);
  listing->BeginListing();
  EXPECT_EQ(open_and_read(), plain);
  // Autocommit is off while a transaction is open on the connection, so this shows the listing's
  // read is still held after the rows were read. After EndListing it must be on again.
  EXPECT_FALSE(sqlite3_get_autocommit(account_));
  db_->Begin();
  AdGroup(13, 1, "laces");
  ASSERT_TRUE(db_->TryEnd(true));
  // "laces" sorts before "shoes", so it takes the first place under "north" at row 1. Finding it
  // before EndListing shows that the commit rebuilt the tree during the listing.
  EXPECT_EQ(Rows()[2], "2 laces");
  listing->EndListing();
  EXPECT_TRUE(sqlite3_get_autocommit(account_));
  view_->SetTree(nullptr);
}

TEST_F(AccountViewTest, RowsOutsideTheTreeAreRefusedAndChangeNothing) {
  Campaign(1, "north");
  AdGroup(10, 1, "shoes");
  MakeView();
  Open(0);
  Open(1);
  nsCOMPtr<nsISupportsArray> array;
  NS_NewISupportsArray(getter_AddRefs(array));
  // The tree has three rows, so 3 is the first index past the end.
  for (int32_t row : {-1, 3, 1000}) {
    // These values must survive the refused calls: a getter has to check the row before it writes
    // to its output.
    nsString text = u"kept";
    int32_t number = 77;
    int16_t type = 77;
    bool flag = true;
    EXPECT_EQ(view_->GetCellText(row, nullptr, text), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->GetLevel(row, &number), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->IsContainer(row, &flag), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->IsContainerOpen(row, &flag), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->IsContainerEmpty(row, &flag), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->GetParentIndex(row, &number), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->HasNextSibling(row, 0, &flag), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->ToggleOpenState(row), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->GetCellProperties(row, nullptr, array), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->GetLocalId(row, &number), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(view_->GetContextType(row, &type), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(text, nsString(u"kept"));
    EXPECT_EQ(number, 77);
    EXPECT_EQ(type, 77);
    EXPECT_TRUE(flag);
  }
  uint32_t appended = 9;
  array->Count(&appended);
  EXPECT_EQ(appended, 0u);
  EXPECT_EQ(Rows(), (Strings{"0 123-456-7890", "1 north", "2 shoes"}));
  // The refusals differ: a null output gives NS_ERROR_NULL_POINTER, a null property array
  // NS_ERROR_INVALID_ARG.
  EXPECT_EQ(view_->GetLevel(0, nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(view_->GetCellProperties(0, nullptr, nullptr), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(view_->GetRowProperties(0, array), NS_ERROR_NOT_IMPLEMENTED);
}

TEST_F(AccountViewTest, SelectedRowBecomesTheGridsContext) {
  Campaign(1, "north");
  AdGroup(10, 1, "shoes");
  MakeView();
  Open(0);
  Open(1);
  nsCOMPtr<nsITreeView> grid;
  // The checks run in a fixed order. A null result pointer is refused first, even with no
  // selection attached; a missing selection comes next with NS_ERROR_UNEXPECTED.
  EXPECT_EQ(view_->PrepareMultiColumnView(bag_, nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(view_->PrepareMultiColumnView(bag_, getter_AddRefs(grid)), NS_ERROR_UNEXPECTED);
  AttachTree();
  // Set directly on the recorder rather than through Select. Two selected rows name no single
  // context, so the call fails and the grid stays null.
  selection_->rows = {1, 2};
  EXPECT_EQ(view_->PrepareMultiColumnView(bag_, getter_AddRefs(grid)), NS_ERROR_FAILURE);
  EXPECT_FALSE(grid);
  selection_->rows = {2};
  ASSERT_EQ(view_->PrepareMultiColumnView(bag_, getter_AddRefs(grid)), NS_OK);
  EXPECT_TRUE(grid);
  int32_t value = 0;
  // The view writes the context into the caller's own bag: row 2 is the ad group "shoes", hence
  // type 2 and id 10.
  EXPECT_EQ(bag_->GetPropertyAsInt32(grid_test::Names::kContextType, &value), NS_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(bag_->GetPropertyAsInt32(grid_test::Names::kContextId, &value), NS_OK);
  EXPECT_EQ(value, 10);
}

}  // namespace
