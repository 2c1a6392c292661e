/*
 * Checks which text ads a MultiColumnView lists and which properties it gives their cells. The
 * fixture makes one campaign and one ad group; a test adds ads to it, calls MakeView and then
 * reads the row table and the cell properties. MakeView fills a new view from the shared bag, so
 * keys have to be set before it is called. Preferences are absent until a test installs them, and
 * the first test depends on that for its first fill.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/nsIPrefBranch.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "platform/supports_array.h"
#include "views/multi_column_view.h"
#include "views/tests/grid_test_support.h"

namespace {

using grid_test::Names;

class TextAdColumn : public nsITreeColumn {
  NS_DECL_ISUPPORTS
 public:
  explicit TextAdColumn(const char16_t* id) : id_(id) {}
  NS_IMETHOD GetId(nsAString& id) override {
    id.assign(id_);
    return NS_OK;
  }

 private:
  ~TextAdColumn() override = default;
  nsString id_;
};
NS_IMPL_QUERY_INTERFACE(TextAdColumn, nsITreeColumn)

// Text ads: a disabled ad shows as not active, and a local status change
// under a proposal that leaves the status alone is not marked.
class TextAdGridTest : public grid_test::GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    Set(Names::kContextType, 0);
    Set(Names::kAccountId, 1);
    Campaign(1, "north", 0, 501);
    // Ad writes the local id 10 and the service id 601 as constants, so this ad group must keep
    // both numbers.
    AdGroup(10, 1, "shoes", 601);
  }
  void TearDown() override {
    // The view is released before the preferences and the store it was filled from are taken down.
    view_ = nullptr;
    PreferencesService::Uninstall();
    GridFixture::TearDown();
  }
  void Ad(int id, int state, int deleted, const char* headline) {
    // Each ad gets the same creativeid, 900, so tests tell ads apart by their local id. A nonzero
    // |deleted| is what makes an ad disabled.
    Exec(
        StringPrintf("insert into creatives (localid, creativeid, localadgroupid, adgroupid, "
                     "deleted, disapproved, headline, description1, description2, displayurl, "
                     "destinationurl, state) values (%d, 900, 10, 601, %d, 0, '%s', 'd1', 'd2', "
                     "'x.example', 'http://x.example/', %d);",
                     id, deleted, headline, state));
  }
  void MakeView() {
    Set(Names::kTabType, TAB_TEXT_ADS);
    // A fixed order by local id lets the tests address ads by row number: 200 is row 0 and 201 is
    // row 1.
    bag_->SetPropertyAsACString(Names::kOrderBy, nsCString("cr.localid"));
    view_ = new MultiColumnView(db_, &statements_->column_map());
    view_->FillView(bag_, &stats_);
  }
  std::vector<std::string> Properties(int row, const char16_t* column) {
    nsCOMPtr<nsITreeColumn> c = new TextAdColumn(column);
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
      do_QueryInterface<nsIAtom>(element)->ToString(name);
      names.push_back(NS_ConvertUTF16toUTF8(name));
    }
    return names;
  }
  nsCOMPtr<MultiColumnView> view_;
};

TEST_F(TextAdGridTest, DisabledAdsHideUnlessThePreferenceShowsThem) {
  Ad(200, NORMAL, 1, "disabled");
  Ad(201, NORMAL, 0, "enabled");
  MakeView();
  EXPECT_EQ(view_->rows()[TAB_TEXT_ADS], (std::vector<int32_t>{201}));

  // Installed only after the first fill, which has to show that disabled ads hide when there is no
  // preference to ask.
  ASSERT_EQ(PreferencesService::Install(), NS_OK);
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  nsCOMPtr<nsIPrefBranch> branch;
  ASSERT_EQ(prefs->GetBranch(nullptr, getter_AddRefs(branch)), NS_OK);
  ASSERT_EQ(branch->SetBoolPref("application.settings.hideDeletedCreatives", false), NS_OK);
  MakeView();
  EXPECT_EQ(view_->rows()[TAB_TEXT_ADS], (std::vector<int32_t>{200, 201}));
  // Not active: no icon class, the row styled deleted.
  EXPECT_EQ(Properties(0, u"cr_icon"), (std::vector<std::string>{"deleted", "", "readonly"}));
  EXPECT_EQ(Properties(1, u"cr_icon"), (std::vector<std::string>{"", "readonly"}));
}

TEST_F(TextAdGridTest, ALocalStatusChangeUnderAProposalIsQuiet) {
  // Base enabled, the local edit disables it, the proposal changes only the
  // headline.
  Ad(300, EDITED, 0, "old");
  Ad(301, IS_EDIT, 1, "old");
  Ad(302, PROPOSED_IS_EDIT, 0, "new");
  // Ties base 300, local edit 301 and proposal 302 together. Along that chain |deleted| is 0, 1,
  // 0, so the proposal agrees with the base on the status, while the headline differs in the
  // proposal alone.
  Exec("insert into creativedeltas (baseid, annexid, advisoryid) values (300, 301, 302);");
  Set(Names::kHasUpdates, 2);
  MakeView();
  // The three creatives make one row, listed under the local edit. This is an ASSERT because the
  // checks below read row 0.
  ASSERT_EQ(view_->rows()[TAB_TEXT_ADS], (std::vector<int32_t>{301}));
  EXPECT_EQ(Properties(0, u"cr_status"), std::vector<std::string>());
  EXPECT_EQ(Properties(0, u"cr_headline"), (std::vector<std::string>{"proposed"}));
}

}  // namespace
