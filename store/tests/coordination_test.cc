// The commit-time checks on real files: the codes that depend on an item's
// siblings are recomputed for the parents written in a transaction, only
// while the switch is on, and not at all for a transaction rolled back.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"

namespace {

// Runs a one-value query and returns the first column of the first row. A statement that fails to
// prepare is reported with its SQL but doesn't end the test. In that case, or when there is no
// row, the result stays -999, which no count can equal, so the caller's own expectation fails too.
int64_t QueryInt(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = -999;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr)) << sql;
  if (stmt && sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

constexpr int kDuplicateCampaignName = 1006;
constexpr int kExistingLacksCreatives = 2012;
constexpr int kDuplicateAdGroupName = 2005;
constexpr int kDuplicateKeyword = 3053;  // same text and match type, both positive
constexpr int kDuplicateNegativeOtherMatchType = 3052;
constexpr int kDuplicateNegative = 3055;
constexpr int kDuplicateWebsite = 5050;
constexpr int kDuplicateNegativeWebsite = 5053;

// Campaigns 1 and 2, ad group 1 in campaign 1 and ad group 2 in campaign 2,
// keyword 1 "red shoes" in ad group 1; all as downloaded, no creatives.
class CoordinationTest : public testing::Test {
 protected:
  // Builds the shared starting state under a fresh directory. A failed assertion in here makes
  // gtest skip the test body, but TearDown still runs, which is why db_ starts out null.
  void SetUp() override {
    std::string pattern = testing::TempDir() + "coordination_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer, and dir_ can
    // only be taken from the pattern afterwards.
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    AccountItem account;
    account.Init("me@example.com");
    account.set_customer_id(778);
    ASSERT_GE(db_->statements()->InsertAccount(&account), 0);
    db_->SetCurrentAccount(account.login_id());
    // Every query through file() uses this connection, so setup stops here if the account has
    // none.
    ASSERT_NE(nullptr, RawConnections::Account(*db_));

    // As a first download writes: without the checks.
    statements()->SetCoordination(false);
    db_->Begin();
    // The loop fixes the numbering the tests and helpers rely on: local ids equal c, campaign ids
    // are 10 + c and ad group ids 20 + c. For c = 2 that gives campaign 12 and ad group 22.
    // Asserting the id returned by Insert guards the literal 1 and 2 used further down.
    for (int c = 1; c <= 2; ++c) {
      RyxCampaignItem campaign;
      campaign.set_campaign_id(10 + c);
      campaign.set_name("Campaign " + std::to_string(c));
      ASSERT_EQ(c, campaign.Insert(statements()));
      RyxAdGroupItem ad_group;
      ad_group.set_ad_group_id(20 + c);
      ad_group.set_local_campaign_id(c);
      ad_group.set_campaign_id(10 + c);
      ad_group.set_name("Ad group " + std::to_string(c));
      ASSERT_EQ(c, ad_group.Insert(statements()));
    }
    // The one keyword present before each test. Its match type is left unset, as in AddKeyword, so
    // a later "red shoes" in ad group 1 differs from it in nothing the duplicate check looks at.
    RyxKeywordItem keyword;
    keyword.set_criterion_id(31);
    keyword.set_local_ad_group_id(1);
    keyword.set_ad_group_id(21);
    keyword.set_text("red shoes");
    ASSERT_EQ(1, keyword.Insert(statements()));
    ASSERT_TRUE(db_->TryEnd(true));
    // Tests begin with the switch on; those that need unchecked writes turn it off themselves.
    statements()->SetCoordination(true);
  }

  void TearDown() override {
    // The database object goes first, so that it isn't left working on files that have already
    // been removed.
    delete db_;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
  }

  Statements* statements() { return db_->statements(); }
  sqlite3* file() { return RawConnections::Account(*db_); }

  // Schedules a new keyword and returns its local id. It opens no transaction, so a test that
  // wants several writes checked by a single commit has to call Begin first. The ad group's other
  // id follows from SetUp's numbering: local ad group 2 gives 22.
  int32_t AddKeyword(int32_t ad_group, const std::string& text) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(ad_group);
    keyword.set_ad_group_id(20 + ad_group);
    keyword.set_text(text);
    return db_->ScheduleNew(&keyword);
  }

  // A new website of the ad group, or a campaign negative website of the
  // campaign when |ad_group| is -1.
  int32_t AddWebsite(int32_t ad_group, int32_t campaign, const std::string& url) {
    // An item is tied either to a campaign or to an ad group, never to both here. With an ad group
    // given, the campaign argument is ignored, and callers pass -1 for it.
    RyxWebsiteItem website;
    if (ad_group < 0) {
      website.set_campaign_negative(true);
      website.set_local_campaign_id(campaign);
      website.set_campaign_id(10 + campaign);
    } else {
      website.set_local_ad_group_id(ad_group);
      website.set_ad_group_id(20 + ad_group);
    }
    website.set_url(url);
    return db_->ScheduleNew(&website);
  }

  // Unlike AddKeyword, this ties the keyword to a campaign and takes the match type, because two
  // negatives with the same text get different codes depending on whether their match types agree.
  int32_t AddCampaignNegative(int32_t campaign, const std::string& text, int32_t match_type) {
    RyxKeywordItem keyword;
    keyword.set_campaign_negative(true);
    keyword.set_local_campaign_id(campaign);
    keyword.set_campaign_id(10 + campaign);
    keyword.set_negative(true);
    keyword.set_text(text);
    keyword.set_match_type(match_type);
    return db_->ScheduleNew(&keyword);
  }

  int32_t RenameCampaign(int32_t id, const std::string& name) {
    RyxCampaignItem campaign;
    campaign.set_local_id(id);
    // The stored row is loaded first so that the edit changes the name alone. The check is EXPECT
    // rather than ASSERT because gtest's fatal assertions can't be used in a function that returns
    // a value.
    EXPECT_TRUE(campaign.FillFromLocalId(statements()));
    campaign.set_name(name);
    return db_->ScheduleEdit(&campaign).made_id;
  }

  // Counts rows, so an expected 1 also shows that the code wasn't stored twice for the same
  // keyword.
  int64_t KeywordCodes(int32_t keyword, int code) {
    return QueryInt(file(), "select count(*) from keyworderrwarn where localkeywordid = " +
                                std::to_string(keyword) + " and code = " + std::to_string(code) +
                                ";");
  }
  // Adds up the count column instead of counting rows, which gives the number of items below the
  // ad group that carry the code. A sum over no rows is NULL in SQL, and coalesce turns that into
  // 0.
  int64_t AdGroupCodeCount(int32_t ad_group, int code) {
    return QueryInt(file(),
                    "select coalesce(sum(count), 0) from adgrouperrwarn where "
                    "localadgroupid = " +
                        std::to_string(ad_group) + " and code = " + std::to_string(code) + ";");
  }
  int64_t WebsiteCodes(int32_t website, int code) {
    return QueryInt(file(), "select count(*) from websiteerrwarn where localwebsiteid = " +
                                std::to_string(website) + " and code = " + std::to_string(code) +
                                ";");
  }
  // Counts rows and ignores the count column; used for a code that belongs to the ad group itself,
  // such as a duplicate name.
  int64_t AdGroupCodes(int32_t ad_group, int code) {
    return QueryInt(file(), "select count(*) from adgrouperrwarn where localadgroupid = " +
                                std::to_string(ad_group) + " and code = " + std::to_string(code) +
                                ";");
  }
  // The same sum one level up. It takes in codes from an ad group's items as well as from the
  // campaign's own negatives: one duplicate website in ad group 1 makes this 1 for campaign 1.
  int64_t CampaignCodeCount(int32_t campaign, int code) {
    return QueryInt(file(),
                    "select coalesce(sum(count), 0) from campaignerrwarn where "
                    "localcampaignid = " +
                        std::to_string(campaign) + " and code = " + std::to_string(code) + ";");
  }
  int64_t CampaignCodes(int32_t campaign, int code) {
    return QueryInt(file(), "select count(*) from campaignerrwarn where localcampaignid = " +
                                std::to_string(campaign) + " and code = " + std::to_string(code) +
                                ";");
  }

  std::string dir_;
  Database* db_ = nullptr;
};

TEST_F(CoordinationTest, CommitMarksDuplicateKeywordsOfTheTouchedAdGroup) {
  db_->Begin();
  int32_t first = AddKeyword(1, "red shoes");
  int32_t second = AddKeyword(1, "blue shoes");
  int32_t third = AddKeyword(1, "blue shoes");
  // Three writes in one ad group: one parent to recheck.
  EXPECT_EQ(1u, statements()->coordination()->keyword_ad_groups().size());
  // The write alone stores no code; the recheck happens in TryEnd.
  EXPECT_EQ(0, KeywordCodes(first, kDuplicateKeyword));
  ASSERT_TRUE(db_->TryEnd(true));
  EXPECT_EQ(1, KeywordCodes(first, kDuplicateKeyword));
  EXPECT_EQ(1, KeywordCodes(second, kDuplicateKeyword));
  EXPECT_EQ(1, KeywordCodes(third, kDuplicateKeyword));
  // The three are first, second and third. Keyword 1 has the same text as first but adds nothing
  // to the sum, being unchanged since SetUp.
  EXPECT_EQ(3, AdGroupCodeCount(1, kDuplicateKeyword));

  // Reverting one of the pair clears the other's code at the next commit.
  RyxKeywordItem keyword;
  keyword.set_local_id(third);
  ASSERT_TRUE(keyword.FillFromLocalId(statements()));
  // No transaction is open here and the codes are read straight afterwards, so Revert has to
  // commit and recheck by itself. The 1 left in the sum is first, which still matches keyword 1.
  EXPECT_EQ(-1, db_->Revert(&keyword));
  EXPECT_EQ(0, KeywordCodes(second, kDuplicateKeyword));
  EXPECT_EQ(1, AdGroupCodeCount(1, kDuplicateKeyword));
}

TEST_F(CoordinationTest, KeywordAndCreativeWritesRecheckTheAdGroupsCreatives) {
  // Ad group 1 has no creatives from the start, yet carries no code, because SetUp wrote it with
  // the checks off.
  EXPECT_EQ(0, AdGroupCodeCount(1, kExistingLacksCreatives));
  RyxKeywordItem keyword;
  keyword.set_local_id(1);
  ASSERT_TRUE(keyword.FillFromLocalId(statements()));
  keyword.set_text("red boots");
  EXPECT_EQ(1, db_->ScheduleEdit(&keyword).made_id);
  // The ad group now has a change below it and nothing that can serve.
  EXPECT_EQ(1, AdGroupCodeCount(1, kExistingLacksCreatives));
  // Ad group 2 lacks creatives as well, but nothing below it was written, so it isn't rechecked.
  EXPECT_EQ(0, AdGroupCodeCount(2, kExistingLacksCreatives));

  // A creative written below it gives it something to serve again.
  RyxCreativeItem creative;
  creative.set_local_ad_group_id(1);
  creative.set_ad_group_id(21);
  creative.set_headline("Red shoes");
  creative.set_description1("Soft leather");
  creative.set_description2("Free delivery");
  creative.set_display_url("shop.example");
  creative.set_destination_url("http://shop.example/red");
  // An explicit transaction keeps the noted ad groups readable between the write and the commit.
  db_->Begin();
  EXPECT_GE(db_->ScheduleNew(&creative), 0);
  EXPECT_EQ((std::set<int32_t>{1}), statements()->coordination()->creative_ad_groups());
  ASSERT_TRUE(db_->TryEnd(true));
  EXPECT_EQ(0, AdGroupCodeCount(1, kExistingLacksCreatives));
}

TEST_F(CoordinationTest, SwitchedOffNothingIsNotedAndOnAgainOnlyLaterWrites) {
  db_->Begin();
  statements()->SetCoordination(false);
  // This duplicates keyword 1 and would get the code if its ad group were noted.
  int32_t unchecked = AddKeyword(1, "red shoes");
  EXPECT_TRUE(statements()->coordination()->keyword_ad_groups().empty());
  statements()->SetCoordination(true);
  // The checked pair goes into ad group 2 on purpose. Rechecking works by parent, so a checked
  // write in ad group 1 could mark the unchecked keyword too. Two are needed because ad group 2
  // starts without keywords.
  AddKeyword(2, "green shoes");
  int32_t checked = AddKeyword(2, "green shoes");
  ASSERT_TRUE(db_->TryEnd(true));
  EXPECT_EQ(0, KeywordCodes(unchecked, kDuplicateKeyword));
  EXPECT_EQ(1, KeywordCodes(checked, kDuplicateKeyword));
}

TEST_F(CoordinationTest, RolledBackTransactionLeavesCodesAndNextStartsEmpty) {
  db_->Begin();
  AddKeyword(1, "red shoes");
  EXPECT_FALSE(statements()->coordination()->keyword_ad_groups().empty());
  ASSERT_TRUE(db_->Rollback());
  EXPECT_EQ(0, QueryInt(file(), "select count(*) from keyworderrwarn;"));
  // Only SetUp's keyword remains, so the write itself was undone along with its pending recheck.
  EXPECT_EQ(1, QueryInt(file(), "select count(*) from keywords;"));
  // An empty set right after Begin shows that ad group 1, noted before the rollback, isn't carried
  // into the next transaction.
  db_->Begin();
  EXPECT_TRUE(statements()->coordination()->keyword_ad_groups().empty());
  ASSERT_TRUE(db_->TryEnd(true));
}

TEST_F(CoordinationTest, CampaignNamesAreRecheckedEvenAfterAWriteWithTheSwitchOff) {
  db_->Begin();
  EXPECT_EQ(2, RenameCampaign(2, "Campaign 1"));
  // A campaign written with the switch off must not cancel the recheck that
  // the earlier write asked for.
  statements()->SetCoordination(false);
  RyxCampaignItem other;
  other.set_local_id(1);
  ASSERT_TRUE(other.FillFromLocalId(statements()));
  other.set_daily_budget(5000000);
  EXPECT_EQ(1, db_->ScheduleEdit(&other).made_id);
  // The switch is on again before the commit, so the only thing tried here is whether the
  // unchecked write in between loses the earlier request.
  statements()->SetCoordination(true);
  ASSERT_TRUE(db_->TryEnd(true));
  EXPECT_EQ(1, CampaignCodes(2, kDuplicateCampaignName));
}

TEST_F(CoordinationTest, CommitMarksDuplicateWebsitesOfTheTouchedAdGroup) {
  // As downloaded.
  statements()->SetCoordination(false);
  db_->Begin();
  RyxWebsiteItem on_service;
  on_service.set_criterion_id(41);
  on_service.set_local_ad_group_id(1);
  on_service.set_ad_group_id(21);
  on_service.set_url("shoes.example.com");
  // Insert, not ScheduleNew, stores the website as already downloaded. The state asserted below
  // matters: it is what makes the missing code on this row meaningful later.
  int32_t downloaded = on_service.Insert(statements());
  ASSERT_TRUE(db_->TryEnd(true));
  statements()->SetCoordination(true);
  ASSERT_EQ(NORMAL, on_service.state());

  db_->Begin();
  int32_t copy = AddWebsite(1, -1, "shoes.example.com");
  int32_t elsewhere = AddWebsite(2, -1, "shoes.example.com");
  // Both ad groups are noted because both were written to; whether they hold duplicates is decided
  // at commit.
  EXPECT_EQ((std::set<int32_t>{1, 2}), statements()->coordination()->website_ad_groups());
  ASSERT_TRUE(db_->TryEnd(true));
  // Only the local change carries the code; another ad group's url is no
  // duplicate.
  EXPECT_EQ(1, WebsiteCodes(copy, kDuplicateWebsite));
  EXPECT_EQ(0, WebsiteCodes(downloaded, kDuplicateWebsite));
  EXPECT_EQ(0, WebsiteCodes(elsewhere, kDuplicateWebsite));
  EXPECT_EQ(1, AdGroupCodeCount(1, kDuplicateWebsite));
  EXPECT_EQ(1, CampaignCodeCount(1, kDuplicateWebsite));
  EXPECT_EQ(0, CampaignCodeCount(2, kDuplicateWebsite));

  RyxWebsiteItem website;
  website.set_local_id(copy);
  ASSERT_TRUE(website.FillFromLocalId(statements()));
  EXPECT_EQ(-1, db_->Revert(&website));
  // With the copy gone no duplicate is left, and the sums for the ad group and the campaign must
  // fall back to 0 with it.
  EXPECT_EQ(0, QueryInt(file(), "select count(*) from websiteerrwarn;"));
  EXPECT_EQ(0, AdGroupCodeCount(1, kDuplicateWebsite));
  EXPECT_EQ(0, CampaignCodeCount(1, kDuplicateWebsite));
}

TEST_F(CoordinationTest, CommitMarksDuplicateCampaignNegativeWebsites) {
  db_->Begin();
  int32_t first = AddWebsite(-1, 1, "cheap.example.com");
  int32_t second = AddWebsite(-1, 1, "cheap.example.com");
  int32_t other_campaign = AddWebsite(-1, 2, "cheap.example.com");
  // An ad group's website of the same url is no campaign negative.
  int32_t in_ad_group = AddWebsite(1, -1, "cheap.example.com");
  // The two kinds are noted apart: campaign negatives under their campaign, other websites under
  // their ad group. The one in ad group 1 therefore appears only in the second set.
  EXPECT_EQ((std::set<int32_t>{1, 2}), statements()->coordination()->negative_website_campaigns());
  EXPECT_EQ((std::set<int32_t>{1}), statements()->coordination()->website_ad_groups());
  ASSERT_TRUE(db_->TryEnd(true));
  EXPECT_EQ(1, WebsiteCodes(first, kDuplicateNegativeWebsite));
  EXPECT_EQ(1, WebsiteCodes(second, kDuplicateNegativeWebsite));
  EXPECT_EQ(0, WebsiteCodes(other_campaign, kDuplicateNegativeWebsite));
  EXPECT_EQ(0, WebsiteCodes(in_ad_group, kDuplicateNegativeWebsite));
  EXPECT_EQ(0, WebsiteCodes(in_ad_group, kDuplicateWebsite));
  // The two are first and second. Campaign 2 has the same url only once, so it stays at 0.
  EXPECT_EQ(2, CampaignCodeCount(1, kDuplicateNegativeWebsite));
  EXPECT_EQ(0, CampaignCodeCount(2, kDuplicateNegativeWebsite));

  RyxWebsiteItem website;
  website.set_local_id(second);
  ASSERT_TRUE(website.FillFromLocalId(statements()));
  // Deleting second leaves first without a partner, so the recheck this call sets off has to clear
  // a code on a row that wasn't itself written.
  EXPECT_EQ(-1, db_->ScheduleDelete(&website));
  EXPECT_EQ(0, WebsiteCodes(first, kDuplicateNegativeWebsite));
  EXPECT_EQ(0, CampaignCodeCount(1, kDuplicateNegativeWebsite));
}

TEST_F(CoordinationTest, CommitMarksDuplicateCampaignNegativesAndAdGroupNames) {
  db_->Begin();
  // Three negatives with one text: broad and same share match type 0, exact has 2. Each is
  // compared with the other two, so broad meets one of each kind.
  int32_t broad = AddCampaignNegative(1, "free", 0);
  int32_t same = AddCampaignNegative(1, "free", 0);
  int32_t exact = AddCampaignNegative(1, "free", 2);
  RyxAdGroupItem ad_group;
  ad_group.set_local_campaign_id(1);
  ad_group.set_campaign_id(11);
  ad_group.set_name("Ad group 1");
  int32_t named_alike = db_->ScheduleNew(&ad_group);
  ASSERT_TRUE(db_->TryEnd(true));
  // Same match type 3055, another one 3052; a keyword collects both.
  EXPECT_EQ(1, KeywordCodes(broad, kDuplicateNegative));
  EXPECT_EQ(1, KeywordCodes(broad, kDuplicateNegativeOtherMatchType));
  EXPECT_EQ(1, KeywordCodes(same, kDuplicateNegative));
  EXPECT_EQ(0, KeywordCodes(exact, kDuplicateNegative));
  EXPECT_EQ(1, KeywordCodes(exact, kDuplicateNegativeOtherMatchType));
  EXPECT_EQ(2, CampaignCodeCount(1, kDuplicateNegative));
  // All three have a partner with another match type: broad and same each differ from exact, and
  // exact from both. It still counts once, not twice, for having two such partners.
  EXPECT_EQ(3, CampaignCodeCount(1, kDuplicateNegativeOtherMatchType));
  EXPECT_EQ(1, AdGroupCodes(named_alike, kDuplicateAdGroupName));
  // Ad group 1 has the same name but is unchanged since SetUp, so only the new one is marked and
  // the campaign's sum is 1.
  EXPECT_EQ(0, AdGroupCodes(1, kDuplicateAdGroupName));
  EXPECT_EQ(1, CampaignCodeCount(1, kDuplicateAdGroupName));
}

}  // namespace
