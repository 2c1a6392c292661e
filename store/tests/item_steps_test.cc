// The steps every item kind shares: which writes note the parent for the
// commit-time checks, on real account files.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "store/items/db_coordination_checker.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/update_tracker.h"
#include "store/tests/item_test_support.h"

namespace {

// Runs the insert, update, delete, count and accept steps of the items on a real account file, and
// checks them through the coordination checker, the update tracker and plain SQL. Both tests start
// from campaign 1 with ad group 7 below it, inserted by SQL rather than through items. The checker
// keeps its notes from one write to the next, so expectations about it go through Noted, which
// empties it again. Counting and accepting both climb from an item to its ad group and campaign.
class ItemStepsTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    item_test::Exec(account_,
                    "insert into Campaigns (localId, name, status, state, targeting, startDate,"
                    " endDate) values (1, 'c', 0, 1, 0, 0, 20991231);"
                    "insert into AdGroups (localId, localCampaignId, name, status, state)"
                    " values (7, 1, 'g', 0, 1);");
    checker()->Clear();
  }

  DbCoordinationChecker* checker() { return statements_->coordination(); }

  // Whether the last step noted the keyword's or the creative's ad group;
  // forgets it for the next step.
  bool Noted(const std::set<int32_t>& ad_groups) {
    // Reads the set before clearing, since the argument may refer to the checker's own set. Only
    // ad group 7 is looked for, so a note for another parent gives false.
    bool noted = ad_groups.count(7) == 1;
    checker()->Clear();
    return noted;
  }
};

TEST_F(ItemStepsTest, OnlyLiveRowsNoteTheirParentWhenInsertedOrDeleted) {
  const struct {
    State state;
    // Expected for both Insert and Delete; Update is noted whatever this says.
    bool live;
  } cases[] = {{NORMAL, true},
               {EDITED, false},
               {IS_EDIT, true},
               {DELETED, false},
               {NEW, true},
               {MOVED_FROM, false},
               {MOVED_TO, true},
               {MOVED_FROM_EDITED, false},
               {MOVED_TO_IS_EDIT, true},
               {OLD, false},
               {PROPOSED_NEW, false},
               {PROPOSED_IS_EDIT, false}};
  for (const auto& c : cases) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(7);
    keyword.set_text("shoes");
    keyword.set_state(c.state);
    ASSERT_GT(keyword.Insert(statements_), 0);
    EXPECT_EQ(Noted(checker()->keyword_ad_groups()), c.live) << "insert in " << c.state;

    keyword.Update(statements_);  // every rewrite is noted
    EXPECT_TRUE(Noted(checker()->keyword_ad_groups())) << "update in " << c.state;

    // Leaves the row in c.state, so the Delete below is judged by the same state as the Insert.
    EXPECT_EQ(0, keyword.UpdateState(statements_, c.state));  // no change: nothing
    EXPECT_FALSE(Noted(checker()->keyword_ad_groups())) << "same state " << c.state;

    keyword.Delete(statements_);
    EXPECT_EQ(Noted(checker()->keyword_ad_groups()), c.live) << "delete in " << c.state;
  }

  // Creatives have their own set in the checker: inserting in PROPOSED_NEW leaves no note there,
  // while the step to NEW does.
  RyxCreativeItem proposal;
  proposal.set_local_ad_group_id(7);
  proposal.set_state(PROPOSED_NEW);
  ASSERT_GT(proposal.Insert(statements_), 0);
  EXPECT_FALSE(Noted(checker()->creative_ad_groups()));
  proposal.UpdateState(statements_, NEW);  // a real change of state is noted
  EXPECT_TRUE(Noted(checker()->creative_ad_groups()));
}

// Incoming updates count on every ancestor, and a change below a proposed
// new parent accepts that parent first.
TEST_F(ItemStepsTest, UpdatesCountOnTheAncestorsAndProposedParentsAreAccepted) {
  // Adds a second branch, ad group 8 below campaign 2. The stored containsUpdate values, 2 and 1,
  // equal the counts the tracker should reach for these two parents.
  item_test::Exec(account_,
                  "insert into Campaigns (localId, name, status, state, targeting, startDate,"
                  " endDate, containsUpdate) values (2, 'p', 0, 15, 0, 0, 20991231, 2);"
                  "insert into AdGroups (localId, localCampaignId, name, status, state,"
                  " containsUpdate) values (8, 2, 'q', 0, 15, 1);");
  RyxCampaignItem campaign;
  campaign.set_local_id(1);
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(7);
  ad_group.set_local_campaign_id(1);
  RyxKeywordItem keyword;
  keyword.set_local_ad_group_id(7);
  RyxKeywordItem negative;
  negative.set_campaign_negative(true);
  negative.set_local_campaign_id(2);
  RyxWebsiteItem website;
  website.set_local_ad_group_id(8);
  RyxCreativeItem creative;
  creative.set_local_ad_group_id(7);

  UpdateTracker tracker;
  for (RyxDbItem* item : std::initializer_list<RyxDbItem*>{&campaign, &ad_group, &keyword,
                                                           &negative, &website, &creative}) {
    item->NoteUpdates(statements_, &tracker);
  }
  // Campaign 1 gets 4: itself, ad group 7, the keyword and the creative. Campaign 2 gets 2: the
  // negative directly, and the website by way of ad group 8. Ad group 7 counts itself, the keyword
  // and the creative; ad group 8 only the website.
  EXPECT_EQ(tracker.campaigns(), (UpdateTracker::Counts{{1, 4}, {2, 2}}));
  EXPECT_EQ(tracker.ad_groups(), (UpdateTracker::Counts{{7, 3}, {8, 1}}));

  auto state_of = [&](const char* table, int id) {
    return item_test::QueryInt(account_, std::string("select state from ") + table +
                                             " where localId = " + std::to_string(id));
  };
  keyword.AcceptAncestors(db_, statements_);  // a NORMAL parent stays as it is
  EXPECT_EQ(state_of("AdGroups", 7), NORMAL);
  // Moves the creative in memory only. It was never inserted, so AcceptAncestors has to work from
  // the parent id it carries.
  creative.set_local_ad_group_id(8);
  creative.AcceptAncestors(db_, statements_);
  EXPECT_EQ(state_of("AdGroups", 8), NEW);
  negative.AcceptAncestors(db_, statements_);
  EXPECT_EQ(state_of("Campaigns", 2), NEW);

  // Loads the row as it stands after acceptance; containsUpdate was inserted as 1, so one
  // decrement must bring it to 0.
  RyxAdGroupItem accepted;
  accepted.set_local_id(8);
  ASSERT_TRUE(accepted.FillFromLocalId(statements_));
  accepted.DecrementContainsUpdate(statements_);
  EXPECT_EQ(item_test::QueryInt(account_, "select containsUpdate from AdGroups where localId = 8"),
            0);
}

}  // namespace
