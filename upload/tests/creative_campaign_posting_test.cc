// Text ad and campaign posting on their own, over a real account file
// against the loopback test service: deletions go as updates carrying the
// deleted status, status edits in place, text edits as replacements after
// the pre-check, new items get their ids (a new campaign also the service's
// start date, passed on to its ad groups).
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include "store/items/ryx_campaign_item.h"
#include "upload/campaign_post_manager.h"
#include "upload/creative_post_manager.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

// Each test sets up local rows and matching service items, lets one post manager run over a single
// select, then checks three things: the requests in the order sent, the local rows afterwards and
// the report's counts. The managers work from the rows' state column, so a row has to be in its
// change state before PostChanges runs.
class CreativeCampaignPostingTest : public PostingFixture {
 protected:
  // Looks the row up by its local id, which a replacement keeps, and not by the service id, which
  // it changes. The column name goes into the SQL as it stands.
  int64_t Creative(const std::string& column, int32_t local_id) {
    return Int("select " + column + " from Creatives where localId = " + std::to_string(local_id));
  }
};

TEST_F(CreativeCampaignPostingTest, TextAdsGoByKindOfChangeAndARefusedReplacementWaits) {
  // The finding matches "bad", so of the headlines below only "bad one" is refused.
  SeedService({{"creatives",
                {ServiceCreative(5, "h"), ServiceCreative(6, "paused"), ServiceCreative(7, "old"),
                 ServiceCreative(8, "plain")}},
               {"policy_findings",
                {{{"match", "bad"}, {"code", 121}, {"field", "headline"}, {"detail", "no"}}}}});
  Exec("update Creatives set state = 4 where localId = 1");  // deleted
  // AddCreative makes the base row with service id 6. AddEditOf lays the edit over it and returns
  // the edit's own local id, the one checked below.
  int32_t paused = AddEditOf<RyxCreativeItem>(
      AddCreative("paused", EDITED, 6),
      [](RyxCreativeItem* c) { c->set_status(RyxCreativeItem::STATUS_PAUSED); });
  int32_t renamed = AddEditOf<RyxCreativeItem>(AddCreative("old", EDITED, 7),
                                               [](RyxCreativeItem* c) { c->set_headline("new"); });
  int32_t refused = AddEditOf<RyxCreativeItem>(
      AddCreative("plain", EDITED, 8), [](RyxCreativeItem* c) { c->set_headline("bad one"); });
  int32_t fresh = AddCreative("fresh", NEW);
  {
    // The inner block destroys the manager before the checks begin.
    CreativePostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectCreativesToPost);
  }

  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"updateCreatives", "updateCreatives", "checkCreativeList",
                                      "updateCreatives", "addCreativeList", "addCreativeList"}));
  std::vector<json> requests = Requests();
  EXPECT_EQ(requests[0]["params"]["creative"][0]["status"], "Disabled");
  EXPECT_EQ(requests[1]["params"]["creative"][0]["status"], "Paused");
  // Both changed headlines, "new" and "bad one", are checked in one call. The refused one then
  // appears in no later request.
  EXPECT_EQ(requests[2]["params"]["creatives"].size(), 2u);
  // The old version of the replaced ad goes deleted, the new one is added.
  EXPECT_EQ(requests[3]["params"]["creative"][0]["id"], 7);
  EXPECT_EQ(requests[3]["params"]["creative"][0]["status"], "Disabled");
  EXPECT_EQ(requests[4]["params"]["creatives"][0]["headline"], "new");
  EXPECT_EQ(requests[5]["params"]["creatives"][0]["headline"], "fresh");

  EXPECT_EQ(Creative("state", 1), NORMAL);
  EXPECT_EQ(Creative("deleted", 1), RyxCreativeItem::STATUS_DISABLED);
  EXPECT_EQ(Creative("state", paused), NORMAL);
  EXPECT_EQ(Creative("state", renamed), NORMAL);
  // The row held service id 7 before. All seeded ids are below 5000, so this value can only have
  // come from the add.
  EXPECT_GE(Creative("creativeId", renamed), 5000);
  // The refused edit keeps its change state, so it is still pending, and the finding is stored
  // against its local id.
  EXPECT_EQ(Creative("state", refused), IS_EDIT);
  EXPECT_EQ(Int("select count(*) from CreativeErrWarn where code = 4002 and localCreativeId = " +
                std::to_string(refused)),
            1);
  EXPECT_EQ(Creative("state", fresh), NORMAL);
  EXPECT_GE(Creative("creativeId", fresh), 5000);
  // The text ad of the ad group that is not on the service fails uncalled.
  EXPECT_EQ(Creative("state", 2), NEW);
  // The deletion counts on its own line.
  EXPECT_EQ(report_.lines(),
            (UploadReport::Lines{
                {{1, 400}, {1, 1}}, {{1, 401}, {1, 1}}, {{1, 402}, {1, 0}}, {{1, 404}, {1, 0}}}));
}

TEST_F(CreativeCampaignPostingTest, CampaignsAreAddedUpdatedAndDeleted) {
  // Campaign 2 and its ad group 3 start with service id -1, and the campaign with start date 0, so
  // the values checked at the end must have been written by the post.
  Exec(
      "insert into Campaigns (localId, campaignId, name, dailyBudget, status, state, targeting, "
      "startDate, endDate, languages, countries) values "
      "(2, -1, 'fresh', 5000000, 0, 5, 0, 0, 20991231, 'en', 'US'),"
      "(3, 110, 'gone', 5000000, 0, 4, 0, 20200101, 20991231, 'en', 'US');"
      "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
      "state) values (3, -1, 2, -1, 'child', 0, 5);");
  SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}}, {{"id", 110}, {"name", "gone"}}}}});
  int32_t renamed =
      AddEditOf<RyxCampaignItem>(1, [](RyxCampaignItem* c) { c->set_name("renamed"); });
  // The edit's base row came with the fixture, so its state is set by hand here, while AddCreative
  // takes the state as an argument.
  Exec("update Campaigns set state = 2 where localId = 1");
  {
    CampaignPostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectCampaignsToPost);
  }

  EXPECT_EQ(Operations(), (std::vector<std::string>{"updateCampaignList", "updateCampaignList",
                                                    "addCampaignList"}));
  std::vector<json> requests = Requests();
  // The deletion goes first, in a request of its own, although the edit uses the same operation.
  EXPECT_EQ(requests[0]["params"]["campaigns"][0]["status"], "Deleted");
  EXPECT_EQ(requests[1]["params"]["campaigns"][0]["name"], "renamed");
  // The deleted campaign's row stays, with the deleted status and no pending change. The edit's
  // base row is removed, and the edit's row takes its place.
  EXPECT_EQ(Int("select status from Campaigns where localId = 3"), RyxCampaignItem::kStatusDeleted);
  EXPECT_EQ(Int("select state from Campaigns where localId = 3"), NORMAL);
  EXPECT_EQ(Int("select state from Campaigns where localId = " + std::to_string(renamed)), NORMAL);
  EXPECT_EQ(Int("select count(*) from Campaigns where localId = 1"), 0);

  int64_t id = Int("select campaignId from Campaigns where localId = 2");
  EXPECT_GE(id, 5000);
  EXPECT_EQ(Int("select campaignId from AdGroups where localId = 3"), id);
  json model = service_.Model()["accounts"][0]["campaigns"];
  std::string start;
  // If no campaign has the id, start stays empty and the size check below ends the test before
  // erase could throw.
  for (const json& c : model)
    if (c["id"] == id) start = c["startDay"];
  ASSERT_EQ(start.size(), 10u);
  // The later dash goes first, so that the earlier one is still at index 4: "2024-01-31" becomes
  // "2024-0131", then "20240131", the number form the startDate column holds.
  start.erase(7, 1);
  start.erase(4, 1);
  EXPECT_EQ(Int("select startDate from Campaigns where localId = 2"), std::stoll(start));
  EXPECT_EQ(report_.lines(),
            (UploadReport::Lines{{{-1, 100}, {1, 0}}, {{-1, 101}, {1, 0}}, {{-1, 102}, {1, 0}}}));
}

}  // namespace
