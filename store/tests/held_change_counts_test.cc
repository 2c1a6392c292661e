// The criteria's change counts held over a run of writes and written once
// per parent, on a real account file: what the held sums leave is what the
// writes one by one leave (the floor of 0 included), the counts lag only
// inside the hold, and a commit writes them while a rollback drops them
// with their rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/held_change_counts.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/tests/item_test_support.h"

namespace {

class HeldChangeCountsTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    item_test::StoreFixture::SetUp();
    campaign_.set_name("c");
    campaign_.set_state(NORMAL);
    ASSERT_GT(campaign_.Insert(statements_), 0);
    for (RyxAdGroupItem* ad_group : {&first_, &second_}) {
      ad_group->set_local_campaign_id(campaign_.local_id());
      ad_group->set_name(ad_group == &first_ ? "first" : "second");
      ad_group->set_state(NORMAL);
      ASSERT_GT(ad_group->Insert(statements_), 0);
    }
  }

  // A keyword of the first or second ad group, or a negative of the
  // campaign, counted on its parents as written.
  RyxKeywordItem Keyword(int where, State state) {
    RyxKeywordItem keyword;
    if (where == kNegative) {
      keyword.set_campaign_negative(true);
      keyword.set_local_campaign_id(campaign_.local_id());
      keyword.set_negative(true);
    } else {
      keyword.set_local_ad_group_id(where == kFirst ? first_.local_id() : second_.local_id());
    }
    keyword.set_text("k" + std::to_string(++made_));
    keyword.set_state(state);
    EXPECT_GT(keyword.Insert(statements_), 0);
    return keyword;
  }

  // Both counts of the campaign and the two ad groups, as
  // "change/update change/update change/update".
  std::string Counts() {
    auto of = [&](const std::string& table, int32_t id) {
      return Text("select changeCount || '/' || containsUpdate from " + table +
                  " where localid = " + std::to_string(id));
    };
    return of("campaigns", campaign_.local_id()) + " " + of("adgroups", first_.local_id()) + " " +
           of("adgroups", second_.local_id());
  }

  // |keyword|, stored NEW, written NORMAL over its stored row, as an add's
  // answer writes it.
  int Added(RyxKeywordItem* keyword) {
    keyword->set_state(NEW);
    const RyxKeywordItem stored = *keyword;
    keyword->set_state(NORMAL);
    return keyword->UpdateOver(statements_, stored);
  }

  void SetCounts(int campaign_change, int ad_group_change, int update) {
    item_test::Exec(account_,
                    "update campaigns set changeCount = " + std::to_string(campaign_change) +
                        ", containsUpdate = " + std::to_string(update));
    item_test::Exec(account_,
                    "update adgroups set changeCount = " + std::to_string(ad_group_change) +
                        ", containsUpdate = " + std::to_string(update));
  }

  static constexpr int kFirst = 0;
  static constexpr int kSecond = 1;
  static constexpr int kNegative = 2;

  RyxCampaignItem campaign_;
  RyxAdGroupItem first_;
  RyxAdGroupItem second_;
  int made_ = 0;
};

// One criterion's count write: its parent, the deltas.
struct Delta {
  int where;
  int change;
  int update;
};

TEST_F(HeldChangeCountsTest, HeldSumsLeaveWhatTheWritesOneByOneLeave) {
  struct Case {
    const char* name;
    int campaign_change;
    int ad_group_change;
    int update;
    std::vector<Delta> deltas;
  };
  const std::vector<Case> cases = {
      {"lowering, some below the floor",
       2,
       1,
       1,
       {{kFirst, -1, 0}, {kFirst, -1, 0}, {kSecond, -1, -1}, {kNegative, -1, 0}, {kFirst, 0, -1}}},
      {"a raise after the floor is met",
       0,
       0,
       0,
       {{kFirst, -1, 0}, {kFirst, 1, 0}, {kSecond, 0, -1}, {kSecond, 0, 1}}},
      {"a raise between lowerings",
       3,
       1,
       0,
       {{kFirst, -1, 0}, {kFirst, -1, 0}, {kNegative, 1, 1}, {kFirst, -1, 0}, {kNegative, -1, 0}}},
      {"nothing", 1, 1, 1, {{kFirst, 0, 0}}},
  };
  std::vector<RyxKeywordItem> keywords = {Keyword(kFirst, NORMAL), Keyword(kSecond, NORMAL),
                                          Keyword(kNegative, NORMAL)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](bool held) {
      SetCounts(c.campaign_change, c.ad_group_change, c.update);
      statements_->BeginTransaction();
      {
        HeldChangeCounts counts(held ? statements_ : nullptr);
        for (const Delta& delta : c.deltas) {
          statements_->UpdateChangeCountCriterion(&keywords[delta.where], delta.change,
                                                  delta.update);
        }
        EXPECT_EQ(SQLITE_OK, counts.Write());
      }
      EXPECT_EQ(0, statements_->EndTransaction());
      return Counts();
    };
    const std::string one_by_one = run(false);
    EXPECT_EQ(one_by_one, run(true));
  }
}

TEST_F(HeldChangeCountsTest, CountsLagOnlyInsideTheHoldAndGoWithTheirRows) {
  RyxKeywordItem a = Keyword(kFirst, NEW);
  RyxKeywordItem b = Keyword(kFirst, NEW);
  RyxKeywordItem negative = Keyword(kNegative, NEW);
  const std::string before = Counts();
  ASSERT_EQ("3/0 2/0 0/0", before);

  // Rolled back inside the hold: neither the rows nor their counts move.
  statements_->BeginTransaction();
  {
    HeldChangeCounts counts(statements_);
    for (RyxKeywordItem* keyword : {&a, &b, &negative}) EXPECT_EQ(0, Added(keyword));
    EXPECT_EQ(before, Counts());
    EXPECT_EQ(0, statements_->RollbackTransaction());
  }
  EXPECT_EQ(before, Counts());
  EXPECT_EQ(3, Int("select count(*) from keywords where state = " + std::to_string(NEW)));

  // Committed inside the hold: the commit writes them with the rows.
  statements_->BeginTransaction();
  {
    HeldChangeCounts counts(statements_);
    for (RyxKeywordItem* keyword : {&a, &negative}) EXPECT_EQ(0, Added(keyword));
    EXPECT_EQ(before, Counts());
    EXPECT_EQ(0, statements_->EndTransaction());
  }
  EXPECT_EQ("1/0 1/0 0/0", Counts());

  // Another count write inside the hold writes the held ones first.
  statements_->BeginTransaction();
  {
    HeldChangeCounts counts(statements_);
    EXPECT_EQ(0, Added(&b));
    EXPECT_EQ("1/0 1/0 0/0", Counts());
    statements_->UpdateChangeCountUnderAdGroup(second_.local_id(), 1, 0);
    EXPECT_EQ("1/0 0/0 1/0", Counts());
    EXPECT_EQ(SQLITE_OK, counts.Write());
  }
  EXPECT_EQ(0, statements_->EndTransaction());
  EXPECT_EQ("1/0 0/0 1/0", Counts());
}

}  // namespace
