// The steps every item kind shares: which writes note the parent for the
// commit-time checks, on real account files.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/db_coordination_checker.h"
#include "store/ryx_ad_group_item.h"
#include "store/ryx_creative_item.h"
#include "store/ryx_keyword_item.h"
#include "store/tests/item_test_support.h"

namespace {

class ItemStepsTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    item_test::Exec(account_,
                    "insert into Campaigns (localId, name, state, targeting, startDate, endDate)"
                    " values (1, 'c', 1, 0, 0, 20991231);"
                    "insert into AdGroups (localId, localCampaignId, name, status, state)"
                    " values (7, 1, 'g', 0, 1);");
    checker()->Clear();
  }

  DbCoordinationChecker* checker() { return statements_->coordination(); }

  // Whether the last step noted the keyword's or the creative's ad group;
  // forgets it for the next step.
  bool Noted(const std::set<int32_t>& ad_groups) {
    bool noted = ad_groups.count(7) == 1;
    checker()->Clear();
    return noted;
  }
};

TEST_F(ItemStepsTest, OnlyLiveRowsNoteTheirParentWhenInsertedOrDeleted) {
  const struct {
    State state;
    bool live;
  } cases[] = {{NORMAL, true},       {EDITED, false},         {IS_EDIT, true},
               {DELETED, false},     {NEW, true},             {MOVED_FROM, false},
               {MOVED_TO, true},     {MOVED_FROM_EDITED, false}, {MOVED_TO_IS_EDIT, true},
               {OLD, false},         {PROPOSED_NEW, false},   {PROPOSED_IS_EDIT, false}};
  for (const auto& c : cases) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(7);
    keyword.set_text("shoes");
    keyword.set_state(c.state);
    ASSERT_GT(keyword.Insert(statements_), 0);
    EXPECT_EQ(Noted(checker()->keyword_ad_groups()), c.live) << "insert in " << c.state;

    keyword.Update(statements_);  // every rewrite is noted
    EXPECT_TRUE(Noted(checker()->keyword_ad_groups())) << "update in " << c.state;

    EXPECT_EQ(0, keyword.UpdateState(statements_, c.state));  // no change: nothing
    EXPECT_FALSE(Noted(checker()->keyword_ad_groups())) << "same state " << c.state;

    keyword.Delete(statements_);
    EXPECT_EQ(Noted(checker()->keyword_ad_groups()), c.live) << "delete in " << c.state;
  }

  RyxCreativeItem proposal;
  proposal.set_local_ad_group_id(7);
  proposal.set_state(PROPOSED_NEW);
  ASSERT_GT(proposal.Insert(statements_), 0);
  EXPECT_FALSE(Noted(checker()->creative_ad_groups()));
  proposal.UpdateState(statements_, NEW);  // a real change of state is noted
  EXPECT_TRUE(Noted(checker()->creative_ad_groups()));
}

}  // namespace
