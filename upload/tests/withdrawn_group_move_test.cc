// An ad group moved to another campaign whose move does not reach the
// service in a run: its old copy's removal fails and the copy just added
// under the new campaign is withdrawn, or that add fails. What lies under
// the moved ad group (the keywords and text ad it took along, one of them
// re-bid, and a keyword added since) waits with the move: nothing goes into
// the old copy or the withdrawn one, the rows stay as the user left them,
// and the next run makes the one move with everything under the new copy,
// nothing sent twice. A withdrawn keyword copy leaves no id behind either.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "store/items/ryx_ad_group_item.h"
#include "store/test_support/raw_connections.h"
#include "upload/post_helper.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

struct UnfinishedMoveCase {
  const char* name;
  const char* failing_operation;  // of the ad group service, faulted once
};

void PrintTo(const UnfinishedMoveCase& c, std::ostream* out) { *out << c.name; }

// Campaigns 1 (service id 100) and 2 (110); ad group 3 "moving" (300) under
// campaign 1 with the text ad 6 and the keywords 31 "kept" and 32 "rebid";
// the service holds the same.
class WithdrawnGroupMoveTest : public PostingFixture,
                               public testing::WithParamInterface<UnfinishedMoveCase> {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    Exec(
        "delete from Creatives where localAdGroupId = 2; delete from AdGroups where localId = 2;"
        "insert into Campaigns (localId, campaignId, name, status, state, targeting, "
        "startDate, endDate) values (2, 110, 'd', 0, 1, 0, 0, 20991231);"
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, maxCpc, "
        "status, state) values (3, 300, 1, 100, 'moving', 100000, 0, 1);"
        "insert into Creatives (localAdGroupId, adGroupId, creativeId, deleted, disapproved, "
        "state, headline, description1, description2, displayUrl, destinationUrl) values "
        "(3, 300, 6, 0, 0, 1, 'm', 'd', 'd', 'a.example', 'http://a.example/');");
    AddKeyword("kept", NORMAL, 31, 3);
    AddKeyword("rebid", NORMAL, 32, 3);
    Exec("update Keywords set adGroupId = 300 where localAdGroupId = 3");
    json kept = ServiceKeyword(31, "kept");
    kept["adGroupId"] = 300;
    json rebid = ServiceKeyword(32, "rebid");
    rebid["adGroupId"] = 300;
    json moving_ad = ServiceCreative(6, "m");
    moving_ad["adGroupId"] = 300;
    json creatives = {ServiceCreative(5, "h"), moving_ad};
    for (json& ad : creatives) ad["disapproved"] = false;
    SeedService({{"campaigns",
                  {{{"id", 100}, {"name", "c"}, {"status", "Active"}},
                   {{"id", 110}, {"name", "d"}, {"status", "Active"}}}},
                 {"ad_groups",
                  {{{"id", 200}, {"campaignId", 100}, {"name", "g"}, {"status", "Enabled"}},
                   {{"id", 300},
                    {"campaignId", 100},
                    {"name", "moving"},
                    {"status", "Enabled"},
                    {"maxCpc", 100000}}}},
                 {"creatives", creatives},
                 {"criteria", {kept, rebid}}});
    ASSERT_TRUE(service_.ClearRequests());
  }

  // The user's work: ad group 3 moved to campaign 2, the copy of "rebid"
  // under it re-bid, a keyword "fresh" added under it. The moved row's
  // local id.
  int32_t MoveAndEdit() {
    RyxAdGroupItem group;
    group.set_local_id(3);
    EXPECT_TRUE(group.FillFromLocalId(statements_));
    group.set_local_campaign_id(2);
    group.set_campaign_id(110);
    const int32_t moved = db_->ScheduleEdit(&group).made_id;
    EXPECT_GT(moved, 0);
    RyxAdGroupItem moved_group;
    moved_group.set_local_id(moved);
    EXPECT_TRUE(moved_group.FillFromLocalId(statements_));
    RyxKeywordItem fresh;
    fresh.set_local_ad_group_id(moved);
    fresh.set_ad_group_id(static_cast<int32_t>(moved_group.NonLocalId()));
    fresh.set_text("fresh");
    fresh.set_max_cpc(100000);
    EXPECT_GT(db_->ScheduleNew(&fresh), 0);
    RyxKeywordItem rebid;
    rebid.set_local_id(static_cast<int32_t>(
        Int("select localId from Keywords where text = 'rebid' and localAdGroupId = " +
            std::to_string(moved))));
    EXPECT_TRUE(rebid.FillFromLocalId(statements_));
    rebid.set_max_cpc(250000);
    db_->ScheduleEdit(&rebid);
    return moved;
  }

  // One whole upload on a fresh report, run_.
  void Upload() {
    run_ = std::make_unique<UploadReport>(nullptr);
    PostHelper helper(&header_, run_.get(), upload_test::kCustomerId);
    helper.Execute(statements_);
  }

  std::string Text(const std::string& sql) {
    return item_test::QueryText(RawConnections::Account(*db_), sql);
  }
  // Every row of the ad groups, keywords and text ads with its state, ids
  // and parents.
  std::string Rows() {
    return Text(
               "select group_concat(localId || ':' || state || ':' || adGroupId || ':' || "
               "localCampaignId || ':' || campaignId, ' ') from (select * from AdGroups "
               "order by localId)") +
           " | " +
           Text(
               "select group_concat(localId || ':' || state || ':' || keywordId || ':' || "
               "localAdGroupId || ':' || adGroupId || ':' || maxCpc, ' ') from (select * "
               "from Keywords order by localId)") +
           " | " +
           Text(
               "select group_concat(localId || ':' || state || ':' || creativeId || ':' || "
               "localAdGroupId || ':' || adGroupId, ' ') from (select * from Creatives "
               "order by localId)");
  }
  int64_t Pending() {
    int64_t count = 0;
    for (const char* table : {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"})
      count += Int(std::string("select count(*) from ") + table + " where state between 3 and 9");
    return count;
  }
  json Collection(const char* name) { return service_.Model()["accounts"][0][name]; }
  int Count(const std::string& operation) {
    const std::vector<std::string> ops = Operations();
    return static_cast<int>(std::count(ops.begin(), ops.end(), operation));
  }

  std::unique_ptr<UploadReport> run_;
};

TEST_P(WithdrawnGroupMoveTest, WhatLiesUnderTheMovedAdGroupWaitsForTheMove) {
  const UnfinishedMoveCase& c = GetParam();
  const int32_t moved = MoveAndEdit();
  const std::string rows = Rows();
  const int64_t pending = Pending();
  const json criteria = Collection("criteria");
  const json creatives = Collection("creatives");
  ASSERT_TRUE(service_.Script({{"service", "AdGroupService"},
                               {"operation", c.failing_operation},
                               {"action", "fault"},
                               {"code", 5},
                               {"message", "cannot do it"}}));

  // The move fails; nothing under the ad group is sent anywhere, and every
  // change, the move's and those under it, is counted as failed.
  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->positive_total(), 0);
  EXPECT_EQ(run_->negative_total(), 5);
  EXPECT_EQ(Count("addCriteria"), 0);
  EXPECT_EQ(Count("addCreativeList"), 0);
  EXPECT_EQ(Collection("criteria"), criteria);
  EXPECT_EQ(Collection("creatives"), creatives);
  // The old copy stays live; a copy added under campaign 110 is withdrawn.
  for (const json& group : Collection("ad_groups")) {
    if (group["id"] == 300) {
      EXPECT_EQ(group["status"], "Enabled");
    } else if (group["campaignId"] == 110) {
      EXPECT_EQ(group["status"], "Deleted");
    }
  }
  // The rows wait as the user left them: no id of a withdrawn copy.
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(Pending(), pending);

  // The next run makes the move and sends what lies under it once, into
  // the new copy.
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->negative_total(), 0);
  EXPECT_EQ(run_->positive_total(), 5);
  EXPECT_EQ(Count("addAdGroupList"), 1);
  EXPECT_EQ(Count("addCreativeList"), 1);
  EXPECT_EQ(Count("addCriteria"), 1);
  EXPECT_EQ(Pending(), 0);
  const int64_t new_copy =
      Int("select adGroupId from AdGroups where localId = " + std::to_string(moved));
  int live = 0;
  for (const json& group : Collection("ad_groups")) {
    if (group["name"] != "moving") continue;
    if (group["id"] == new_copy) {
      EXPECT_EQ(group["campaignId"], 110);
      EXPECT_EQ(group["status"], "Enabled");
    } else {
      EXPECT_EQ(group["status"], "Deleted") << group.dump();
    }
    live += group["status"] == "Enabled";
  }
  EXPECT_EQ(live, 1);
  // Under the new copy: each keyword once, with this copy's bids, and the
  // text ad; nothing lies under any other new ad group.
  std::map<std::string, int64_t> bids;
  for (const json& criterion : Collection("criteria")) {
    const int64_t parent = criterion["adGroupId"].get<int64_t>();
    if (parent == 300) continue;
    EXPECT_EQ(parent, new_copy) << criterion.dump();
    const std::string text = criterion["text"].get<std::string>();
    EXPECT_EQ(bids.count(text), 0u) << text;
    bids[text] = criterion["maxCpc"].get<int64_t>();
    EXPECT_EQ(Int("select count(*) from Keywords where state = 1 and localAdGroupId = " +
                  std::to_string(moved) +
                  " and keywordId = " + std::to_string(criterion["id"].get<int64_t>()) +
                  " and adGroupId = " + std::to_string(new_copy)),
              1)
        << text;
  }
  EXPECT_EQ(bids, (std::map<std::string, int64_t>{
                      {"fresh", 100000}, {"kept", 100000}, {"rebid", 250000}}));
  int ads = 0;
  for (const json& ad : Collection("creatives")) {
    const int64_t parent = ad["adGroupId"].get<int64_t>();
    if (parent == 200 || parent == 300) continue;
    EXPECT_EQ(parent, new_copy) << ad.dump();
    ++ads;
  }
  EXPECT_EQ(ads, 1);
  json duplicates;
  ASSERT_TRUE(service_.Control("GET", "/duplicates", json::object(), &duplicates));
  EXPECT_TRUE(duplicates.empty()) << duplicates.dump();

  // Nothing is left to send.
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(Operations(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Moves, WithdrawnGroupMoveTest,
                         testing::Values(UnfinishedMoveCase{"OldCopyStays", "updateAdGroupList"},
                                         UnfinishedMoveCase{"AddFails", "addAdGroupList"}),
                         [](const testing::TestParamInfo<UnfinishedMoveCase>& info) {
                           return info.param.name;
                         });

// The same for a keyword moved to another ad group: the withdrawn copy's
// id does not stay with the moved row, and the next run moves it once.
TEST_F(WithdrawnGroupMoveTest, AWithdrawnKeywordCopyLeavesNoIdBehind) {
  const int32_t from =
      static_cast<int32_t>(Int("select localId from Keywords where text = 'kept'"));
  RyxKeywordItem keyword;
  keyword.set_local_id(from);
  ASSERT_TRUE(keyword.FillFromLocalId(statements_));
  keyword.set_local_ad_group_id(1);
  keyword.set_ad_group_id(200);
  const int32_t moved = db_->ScheduleEdit(&keyword).made_id;
  ASSERT_GT(moved, 0);
  const std::string rows = Rows();
  const json criteria = Collection("criteria");
  ASSERT_TRUE(service_.Script({{"service", "CriterionService"},
                               {"operation", "removeCriteria"},
                               {"action", "fault"},
                               {"code", 16}}));

  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->negative_total(), 1);
  EXPECT_EQ(Count("removeCriteria"), 2);
  EXPECT_EQ(Collection("criteria"), criteria);
  EXPECT_EQ(Rows(), rows);

  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->positive_total(), 1);
  EXPECT_EQ(run_->negative_total(), 0);
  EXPECT_EQ(Pending(), 0);
  int copies = 0;
  for (const json& criterion : Collection("criteria")) {
    if (criterion["text"] != "kept") continue;
    ++copies;
    EXPECT_EQ(criterion["adGroupId"], 200);
    EXPECT_EQ(criterion["id"].get<int64_t>(),
              Int("select keywordId from Keywords where localId = " + std::to_string(moved)));
  }
  EXPECT_EQ(copies, 1);
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(Operations(), std::vector<std::string>{});
}

}  // namespace
