// Ad group posting: new ad groups go per campaign with its id, a refused
// one is taken out and the rest sent again; a move whose old copy the
// service will not delete is undone locally and the new copy withdrawn,
// deleted, so that the service does not keep a live second copy; a resumed
// move takes the copy the cut-off run added instead of adding it again.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include "upload/ad_group_post_manager.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

class AdGroupPostingTest : public PostingFixture {
 protected:
  // Runs one pass with a fresh manager that leaves set_adopt_applied alone; the resumed-move test
  // builds its own to turn that on.
  void Post() {
    AdGroupPostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectAdGroupsToPost);
  }
};

TEST_F(AdGroupPostingTest, ARefusedNewAdGroupIsTakenOutAndTheOthersAdded) {
  // An adGroupId of -1 means no service id yet. The refusal seeded below matches 'bad', so it hits
  // row 5 and not row 6, whose keyword shows whether the new id reaches the children.
  Exec(
      "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, maxCpc, "
      "status, state) values (5, -1, 1, 100, 'bad one', 100000, 0, 5),"
      "(6, -1, 1, 100, 'third', 100000, 0, 5);"
      "insert into Keywords (localAdGroupId, adGroupId, text, state) values (6, -1, 'kw', 5);");
  SeedService(
      {{"campaigns", {{{"id", 100}, {"name", "c"}}}},
       {"upload_refusals",
        {{{"operation", "addAdGroupList"}, {"match", "bad"}, {"code", 6}, {"field", "name"}}}}});
  Post();

  std::vector<size_t> sizes;
  for (const json& r : Requests()) {
    EXPECT_EQ(r["params"]["campaignID"], 100);
    sizes.push_back(r["params"]["newData"].size());
  }
  // Rows 5 and 6 and one ad group the fixture supplies make the first call of 3; with row 5
  // refused, the other 2 are sent again.
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 2}));
  EXPECT_EQ(Int("select state from AdGroups where localId = 5"), NEW);
  EXPECT_EQ(Int("select count(*) from AdGroupErrWarn where localAdGroupId = 5 and code = 2010"), 1);
  EXPECT_EQ(Int("select state from AdGroups where localId = 6"), NORMAL);
  // The new id went to the children too.
  EXPECT_GT(Int("select adGroupId from AdGroups where localId = 6"), 0);
  EXPECT_EQ(Int("select adGroupId from Keywords where localAdGroupId = 6"),
            Int("select adGroupId from AdGroups where localId = 6"));
  // The key is campaign local id and line type, the value successes and failures. Two calls were
  // made, yet each ad group counts once: 2 added, 1 refused.
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 200}, {2, 1}}}));
}

TEST_F(AdGroupPostingTest, AMoveWhoseOldCopyStaysIsUndoneAndItsCopyWithdrawnDeleted) {
  // The fixture's ad group 2 is removed so that the move is the only work and the exact call list
  // below holds. Rows 3 and 4 are its old and new halves, tied by the delta row (3, 4).
  Exec(
      "delete from Creatives where localAdGroupId = 2; delete from AdGroups where localId = 2;"
      "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
      "endDate) values (2, 110, 'd', 0, 1, 0, 0, 20991231);"
      "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, maxCpc, "
      "status, state) values (3, 300, 1, 100, 'moving', 100000, 0, 6),"
      "(4, -1, 2, 110, 'moving', 100000, 0, 7);"
      "insert into AdGroupDeltas (baseId, annexId, advisoryId) values (3, 4, -1);");
  SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}}, {{"id", 110}, {"name", "d"}}}},
               {"ad_groups", {{{"id", 300}, {"campaignId", 100}, {"name", "moving"}}}}});
  // The fault has to meet the first updateAdGroupList, the delete of old copy 300. The second one,
  // which withdraws the new copy, must get through, or the last check on the model fails.
  ASSERT_TRUE(service_.Script({{"service", "AdGroupService"},
                               {"operation", "updateAdGroupList"},
                               {"action", "fault"},
                               {"code", 5},
                               {"message", "cannot delete"}}));
  Post();

  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"addAdGroupList", "updateAdGroupList", "updateAdGroupList"}));
  json last = Requests().back()["params"]["changedData"];
  if (last.is_array()) last = last[0];
  EXPECT_EQ(last["status"], "Deleted");
  // Campaign 110 tells the new copy from the old, which is under 100, so this last call is the
  // withdrawal and not a second try at the old copy.
  EXPECT_EQ(last["campaignId"], 110);
  // Both halves and their delta are as they were before the post, so the move is still pending.
  EXPECT_EQ(Int("select state from AdGroups where localId = 3"), MOVED_FROM);
  EXPECT_EQ(Int("select state from AdGroups where localId = 4"), MOVED_TO);
  // The Deleted status went to the service only; the local new copy keeps status 0.
  EXPECT_EQ(Int("select status from AdGroups where localId = 4"), 0);
  EXPECT_EQ(Int("select count(*) from AdGroupDeltas where baseId = 3 and annexId = 4"), 1);
  // Three calls but one count: the move fails once, under its new campaign 2.
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{2, 200}, {0, 1}}}));
  // The service holds the old copy live and the withdrawn one deleted.
  json groups = service_.Model()["accounts"][0]["ad_groups"];
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1]["status"], "Deleted");
}

// An ad group the upload deletes, plainly or as the old half of a move,
// takes along the rows under it that a download would no longer store
// (nothing is downloaded under a deleted ad group), in the call's own
// transaction: unsent work stays, a refused delete keeps everything, and
// with deleted items downloaded everything stays.
TEST_F(AdGroupPostingTest, ADeletedAdGroupTakesAlongWhatNoDownloadWouldStore) {
  // The last column is the expected result: rows the service knows stay when the delete is refused
  // or when deleted items are downloaded, and go in the two other cases.
  const struct {
    const char* name;
    bool move;
    bool refused;
    bool downloads_deleted;
    bool service_children_stay;
  } cases[] = {
      {"plain delete", false, false, false, false},
      {"old half of a move", true, false, false, false},
      {"refused delete", false, true, false, true},
      {"deleted items downloaded", false, false, true, true},
  };
  Exec(
      "delete from Creatives where localAdGroupId = 2; delete from AdGroups where localId = 2;"
      "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
      "endDate) values (2, 110, 'd', 0, 1, 0, 0, 20991231);");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(
        "delete from AdGroups where localId in (3, 4); delete from AdGroupDeltas;"
        "delete from Keywords; delete from KeywordDeltas; delete from Websites;"
        "delete from Creatives where localAdGroupId = 3;"
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, maxCpc, "
        "status, state) values (3, 300, 1, 100, 'going', 100000, 0, 4);");
    // Turns the plain delete into a move: row 3 becomes the old half, and row 4, in the campaign 2
    // created before the loop, the new one.
    if (c.move) {
      Exec(
          "update AdGroups set state = 6 where localId = 3;"
          "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, maxCpc, "
          "status, state) values (4, -1, 2, 110, 'going', 100000, 0, 7);"
          "insert into AdGroupDeltas (baseId, annexId, advisoryId) values (3, 4, -1);");
    }
    const int32_t plain = AddKeyword("plain", NORMAL, 31, 3);
    const int32_t recorded = AddKeyword("recorded", NORMAL, 32, 3);
    // Gives 'recorded' a history row: a copy inserted in state OLD under its own local id, with a
    // delta based on 'recorded'. Copy and delta must go or stay with the keyword.
    RyxKeywordItem history;
    history.set_local_id(recorded);
    ASSERT_TRUE(history.FillFromLocalId(statements_));
    history.set_state(OLD);
    const int32_t record = history.Insert(statements_);
    history.AddOrUpdateDelta(statements_, recorded, -1, record);
    // The unsent work is a pair: a base row in state EDITED and its edit with another maxCpc.
    // AddEditOf returns the edit's id, so this is not the base row.
    const int32_t edited = AddEditOf<RyxKeywordItem>(
        AddKeyword("edited", EDITED, 33, 3), [](RyxKeywordItem* k) { k->set_max_cpc(200000); });
    const int32_t site = AddWebsite("site.example", NORMAL, 34, 3);
    const int32_t ad = AddCreative("ad", NORMAL, 35, 3);
    Exec(
        "update Keywords set adGroupId = 300 where localAdGroupId = 3;"
        "update Websites set adGroupId = 300 where localAdGroupId = 3;"
        "update Creatives set adGroupId = 300 where localAdGroupId = 3;");
    SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}}, {{"id", 110}, {"name", "d"}}}},
                 {"ad_groups", {{{"id", 300}, {"campaignId", 100}, {"name", "going"}}}}});
    if (c.refused) {
      ASSERT_TRUE(service_.Script({{"service", "AdGroupService"},
                                   {"operation", "updateAdGroupList"},
                                   {"action", "fault"},
                                   {"code", 5},
                                   {"message", "cannot delete"}}));
    }
    Settings()->SetBoolPref("downloadDeletedCampaigns", c.downloads_deleted);
    Post();

    // A deleted ad group keeps its own row, the old half of a move too; the status shows whether
    // the delete went through.
    EXPECT_EQ(Int("select status from AdGroups where localId = 3"),
              c.refused ? 0 : RyxAdGroupItem::kStatusDeleted);
    const int stay = c.service_children_stay ? 1 : 0;
    for (int32_t id : {plain, recorded, record}) {
      EXPECT_EQ(Int("select count(*) from Keywords where localId = " + std::to_string(id)), stay)
          << id;
    }
    EXPECT_EQ(Int("select count(*) from Websites where localId = " + std::to_string(site)), stay);
    EXPECT_EQ(Int("select count(*) from Creatives where localId = " + std::to_string(ad)), stay);
    EXPECT_EQ(Int("select count(*) from KeywordDeltas where baseId = " + std::to_string(recorded)),
              stay);
    // The unsent edit stays whatever happens, with its server version.
    EXPECT_EQ(Int("select count(*) from Keywords where localAdGroupId = 3 and state in (2, 3)"), 2);
    EXPECT_EQ(Int("select state from Keywords where localId = " + std::to_string(edited)), IS_EDIT);
  }
}

TEST_F(AdGroupPostingTest, AResumedMoveTakesTheCopyTheServiceHoldsAndRemovesTheOld) {
  Exec(
      "delete from Creatives where localAdGroupId = 2; delete from AdGroups where localId = 2;"
      "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
      "endDate) values (2, 110, 'd', 0, 1, 0, 0, 20991231);"
      "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, maxCpc, "
      "status, state) values (3, 300, 1, 100, 'moving', 100000, 0, 6),"
      "(4, -1, 2, 110, 'moving', 100000, 0, 7);"
      "insert into AdGroupDeltas (baseId, annexId, advisoryId) values (3, 4, -1);");
  // The cut-off run's add under the new campaign was applied.
  SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}}, {{"id", 110}, {"name", "d"}}}},
               {"ad_groups",
                {{{"id", 300}, {"campaignId", 100}, {"name", "moving"}},
                 {{"id", 301}, {"campaignId", 110}, {"name", "moving"}, {"maxCpc", 100000}}}}});
  // Adoption makes the manager look on the service for an earlier copy before it adds one.
  AdGroupPostManager manager(statements_, &header_, &report_);
  manager.set_adopt_applied(true);
  manager.PostChanges(Statements::kSelectAdGroupsToPost);

  // The read takes the place of addAdGroupList, and the one update deletes old copy 300.
  EXPECT_EQ(Operations(), (std::vector<std::string>{"getAllAdGroups", "updateAdGroupList"}));
  EXPECT_EQ(Int("select state from AdGroups where localId = 4"), NORMAL);
  // 301 is the id seeded for the copy under campaign 110, so the local row has taken that copy
  // over.
  EXPECT_EQ(Int("select adGroupId from AdGroups where localId = 4"), 301);
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{2, 200}, {1, 0}}}));
  json groups = service_.Model()["accounts"][0]["ad_groups"];
  // Still two groups: a repeated add would have made a third.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["status"], "Deleted");
  // Read with a default because the group was seeded without a status and may come back without
  // one.
  EXPECT_NE(groups[1].value("status", ""), "Deleted");
}

}  // namespace
