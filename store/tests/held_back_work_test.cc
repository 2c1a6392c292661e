// The work under a deleted parent on a real account file: what a delete of
// a campaign or ad group leaves unsent below it, counted before and after
// the delete, and kept through the delete and its revert.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "store/base/sql_result.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/tests/item_test_support.h"

namespace {

constexpr int64_t kCustomerId = 778;

// Campaign 1 holds ad groups 1 and 2, campaign 2 holds ad group 3; ad group
// 1 holds keyword 1 and campaign 1 a negative, keyword 2. All as
// downloaded.
class HeldBackWorkTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "held_back_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = std::make_unique<Database>((dir_ + "/ryx.db").c_str());
    AccountItem account;
    account.Init("held@example.com");
    account.set_customer_id(kCustomerId);
    ASSERT_GE(db_->statements()->InsertAccount(&account), 0);
    db_->SetCurrentAccount(account.login_id());
    ASSERT_NE(nullptr, RawConnections::Account(*db_));
    db_->Begin();
    for (int c = 1; c <= 2; ++c) {
      RyxCampaignItem campaign;
      campaign.set_campaign_id(10 + c);
      campaign.set_name("Campaign " + std::to_string(c));
      ASSERT_EQ(c, campaign.Insert(statements()));
    }
    for (int a = 1; a <= 3; ++a) {
      RyxAdGroupItem ad_group;
      ad_group.set_ad_group_id(20 + a);
      ad_group.set_local_campaign_id(a == 3 ? 2 : 1);
      ad_group.set_campaign_id(a == 3 ? 12 : 11);
      ad_group.set_name("Ad group " + std::to_string(a));
      ASSERT_EQ(a, ad_group.Insert(statements()));
    }
    RyxKeywordItem keyword;
    keyword.set_criterion_id(31);
    keyword.set_local_ad_group_id(1);
    keyword.set_ad_group_id(21);
    keyword.set_text("red shoes");
    keyword.set_max_cpc(100000);
    ASSERT_EQ(1, keyword.Insert(statements()));
    RyxKeywordItem negative;
    negative.set_criterion_id(32);
    negative.set_campaign_negative(true);
    negative.set_negative(true);
    negative.set_local_campaign_id(1);
    negative.set_campaign_id(11);
    negative.set_text("cheap");
    ASSERT_EQ(2, negative.Insert(statements()));
    ASSERT_TRUE(db_->TryEnd(true));
  }

  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  Statements* statements() { return db_->statements(); }
  int64_t Int(const std::string& sql) {
    return item_test::QueryInt(RawConnections::Account(*db_), sql);
  }

  // The row |id| as an item; the cases' steps use it too.
 public:
  template <class Item>
  std::unique_ptr<Item> Load(int32_t id) {
    auto item = std::make_unique<Item>();
    item->set_local_id(id);
    EXPECT_TRUE(item->FillFromLocalId(statements()));
    return item;
  }

 protected:
  // The unsent work below the parent, and below every deleted parent.
  int32_t Under(int32_t campaign, int32_t ad_group) {
    int32_t count = -1;
    EXPECT_EQ(sql_result::kOk, statements()->CountUnsentUnder(campaign, ad_group, &count));
    return count;
  }
  int32_t HeldBack() {
    int32_t count = -1;
    EXPECT_EQ(sql_result::kOk, statements()->CountHeldBackWork(&count));
    return count;
  }
  bool Deleted(int32_t campaign, int32_t ad_group) {
    bool deleted = false;
    EXPECT_EQ(sql_result::kOk, statements()->IsDeletedParent(campaign, ad_group, &deleted));
    return deleted;
  }

  // Every keyword row and every ad group row but ad group 1 (a parent
  // deleted here) as "id=state:parent", to compare before and after.
  std::string Rows() {
    return item_test::QueryText(
               RawConnections::Account(*db_),
               "select group_concat(localId || '=' || state || ':' || localAdGroupId || '/' || "
               "localCampaignId || ':' || maxCpc, ' ') from (select * from Keywords order by "
               "localId)") +
           " | " +
           item_test::QueryText(RawConnections::Account(*db_),
                                "select group_concat(localId || '=' || state || ':' || "
                                "localCampaignId, ' ') from (select * from AdGroups where "
                                "localId != 1 order by localId)");
  }

  std::string dir_;
  std::unique_ptr<Database> db_;
};

int32_t NewKeyword(Database* db, int32_t ad_group, const std::string& text) {
  RyxKeywordItem keyword;
  keyword.set_local_ad_group_id(ad_group);
  keyword.set_ad_group_id(20 + ad_group);
  keyword.set_text(text);
  keyword.set_max_cpc(150000);
  return db->ScheduleNew(&keyword);
}

TEST_F(HeldBackWorkTest, ADeletedParentHoldsBackTheWorkBelowItUntilItsDeleteIsReverted) {
  struct Case {
    const char* name;
    bool campaign;  // the parent deleted: campaign 1, else ad group 1
    // Makes the unsent work; the number of changes it made.
    std::function<int(HeldBackWorkTest*, Database*)> work;
  };
  const Case cases[] = {
      {"new keyword in the ad group", false,
       [](HeldBackWorkTest*, Database* db) { return NewKeyword(db, 1, "new shoes") > 0 ? 1 : 0; }},
      {"re-bid keyword of the ad group", false,
       [](HeldBackWorkTest* t, Database* db) {
         auto keyword = t->Load<RyxKeywordItem>(1);
         keyword->set_max_cpc(990000);
         return db->ScheduleEdit(keyword.get()).made_id > 0 ? 1 : 0;
       }},
      {"keyword moved into the ad group", false,
       [](HeldBackWorkTest* t, Database* db) {
         RyxKeywordItem keyword;
         keyword.set_criterion_id(40);
         keyword.set_local_ad_group_id(3);
         keyword.set_ad_group_id(23);
         keyword.set_text("moved shoes");
         const int32_t id = keyword.Insert(db->statements());
         auto moved = t->Load<RyxKeywordItem>(id);
         moved->set_local_ad_group_id(1);
         moved->set_ad_group_id(21);
         return db->ScheduleEdit(moved.get()).made_id > 0 ? 1 : 0;
       }},
      {"new ad group with a keyword in the campaign", true,
       [](HeldBackWorkTest*, Database* db) {
         RyxAdGroupItem ad_group;
         ad_group.set_local_campaign_id(1);
         ad_group.set_campaign_id(11);
         ad_group.set_name("Fresh group");
         const int32_t id = db->ScheduleNew(&ad_group);
         RyxKeywordItem keyword;
         keyword.set_local_ad_group_id(id);
         keyword.set_text("fresh shoes");
         return id > 0 && db->ScheduleNew(&keyword) > 0 ? 2 : 0;
       }},
      {"keyword of an ad group and a negative of the campaign", true,
       [](HeldBackWorkTest* t, Database* db) {
         auto negative = t->Load<RyxKeywordItem>(2);
         negative->set_text("cheaper");
         return (NewKeyword(db, 2, "green shoes") > 0) +
                (db->ScheduleEdit(negative.get()).made_id > 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a file of its own.
    TearDown();
    SetUp();
    const int32_t campaign = c.campaign ? 1 : -1;
    const int32_t ad_group = c.campaign ? -1 : 1;
    const int made = c.work(this, db_.get());
    ASSERT_GT(made, 0);
    // Before the delete the work is under the parent but nothing is held.
    EXPECT_EQ(Under(campaign, ad_group), made);
    EXPECT_FALSE(Deleted(campaign, ad_group));
    EXPECT_EQ(HeldBack(), 0);
    // The other campaign's work is never counted under this one.
    EXPECT_GT(NewKeyword(db_.get(), 3, "elsewhere"), 0);
    EXPECT_EQ(Under(campaign, ad_group), made);
    const std::string before = Rows();

    if (c.campaign) {
      EXPECT_EQ(1, db_->ScheduleDelete(Load<RyxCampaignItem>(1).get()));
    } else {
      EXPECT_EQ(1, db_->ScheduleDelete(Load<RyxAdGroupItem>(1).get()));
    }
    EXPECT_TRUE(Deleted(campaign, ad_group));
    // Ad group 1 is below a deleted campaign too.
    EXPECT_TRUE(Deleted(-1, 1));
    EXPECT_FALSE(Deleted(-1, 3));
    EXPECT_FALSE(Deleted(2, -1));
    EXPECT_EQ(Under(campaign, ad_group), made);
    EXPECT_EQ(HeldBack(), made);
    // The delete took nothing of the work: only the parent's row changed.
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(Int(c.campaign ? "select state from Campaigns where localId = 1"
                             : "select state from AdGroups where localId = 1"),
              DELETED);

    // Reverting the delete makes the work sendable again, all of it kept.
    if (c.campaign) {
      db_->Revert(Load<RyxCampaignItem>(1).get());
    } else {
      db_->Revert(Load<RyxAdGroupItem>(1).get());
    }
    EXPECT_FALSE(Deleted(campaign, ad_group));
    EXPECT_EQ(HeldBack(), 0);
    EXPECT_EQ(Under(campaign, ad_group), made);
    EXPECT_EQ(Rows(), before);
  }
}

// A parent the service holds deleted (an upload sent its delete) keeps
// holding back what was added below it later; the old place of a moved ad
// group is a parent being deleted, its new place is not.
TEST_F(HeldBackWorkTest, ADeletedStatusAndAMovesOldPlaceAreDeletedParents) {
  item_test::Exec(RawConnections::Account(*db_),
                  "update Campaigns set status = 4 where localId = 2");
  EXPECT_TRUE(Deleted(2, -1));
  EXPECT_TRUE(Deleted(-1, 3));
  EXPECT_GT(NewKeyword(db_.get(), 3, "late"), 0);
  EXPECT_EQ(HeldBack(), 1);
  item_test::Exec(RawConnections::Account(*db_),
                  "update Campaigns set status = 0 where localId = 2;"
                  "update AdGroups set status = 2 where localId = 3");
  EXPECT_FALSE(Deleted(2, -1));
  EXPECT_TRUE(Deleted(-1, 3));
  EXPECT_EQ(HeldBack(), 1);
  item_test::Exec(RawConnections::Account(*db_),
                  "update AdGroups set status = 0 where localId = 3");
  EXPECT_EQ(HeldBack(), 0);

  auto moved = Load<RyxAdGroupItem>(2);
  moved->set_local_campaign_id(2);
  moved->set_campaign_id(12);
  const int32_t new_place = db_->ScheduleEdit(moved.get()).made_id;
  ASSERT_GT(new_place, 0);
  EXPECT_TRUE(Deleted(-1, 2));
  EXPECT_FALSE(Deleted(-1, new_place));
  EXPECT_GT(NewKeyword(db_.get(), new_place, "goes along"), 0);
  EXPECT_EQ(HeldBack(), 0);
}

// A row whose service parent is an ad group the service holds deleted is
// held back whatever its local parent, and counts among the work whose
// delete the service has already; an unsent delete's work does not.
TEST_F(HeldBackWorkTest, AServiceParentTheServiceHoldsDeletedHoldsBackAndNoRevertFreesIt) {
  const int32_t stale = NewKeyword(db_.get(), 1, "named elsewhere");
  ASSERT_GT(stale, 0);
  item_test::Exec(RawConnections::Account(*db_),
                  "update Keywords set adGroupId = 23 where localId = " + std::to_string(stale));
  auto keyword = Load<RyxKeywordItem>(stale);
  Statements::DeletedParents known;
  bool held = true;
  ASSERT_EQ(sql_result::kOk,
            statements()->HeldBackUnderDeletedParent(keyword.get(), &known, &held));
  EXPECT_FALSE(held);
  EXPECT_EQ(HeldBack(), 0);

  item_test::Exec(RawConnections::Account(*db_),
                  "update AdGroups set status = 2 where localId = 3");
  known.clear();
  ASSERT_EQ(sql_result::kOk,
            statements()->HeldBackUnderDeletedParent(keyword.get(), &known, &held));
  EXPECT_TRUE(held);
  EXPECT_FALSE(Deleted(-1, 1));
  int32_t on_service = -1;
  EXPECT_EQ(HeldBack(), 1);
  ASSERT_EQ(sql_result::kOk, statements()->CountHeldBackOnService(&on_service));
  EXPECT_EQ(on_service, 1);

  // An unsent delete of ad group 2 holds back its new keyword, which its
  // revert frees.
  ASSERT_GT(NewKeyword(db_.get(), 2, "under an unsent delete"), 0);
  auto group = Load<RyxAdGroupItem>(2);
  db_->ScheduleDelete(group.get());
  EXPECT_EQ(HeldBack(), 2);
  ASSERT_EQ(sql_result::kOk, statements()->CountHeldBackOnService(&on_service));
  EXPECT_EQ(on_service, 1);
}

}  // namespace
