// A whole upload's passes over a real account file against the loopback
// test service, where its changes meet a parent that is deleted or items
// the service holds already: adds and edits under a deleted campaign or ad
// group are held back, counted and left unsent; an add equal to an item
// another copy of the account added is taken as that item, not sent again,
// and what this copy changed in it since is kept as its edit.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/test_support/raw_connections.h"
#include "upload/post_helper.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

// Campaign 1 (service id 100) with ad groups 1 "g" (200) and 3 "h" (300),
// each with a text ad; the service holds the same.
class HeldBackAndAdoptedTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    Exec(
        "delete from Creatives where localAdGroupId = 2; delete from AdGroups where localId = 2;"
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
        "state) values (3, 300, 1, 100, 'h', 0, 1);"
        "insert into Creatives (localAdGroupId, adGroupId, creativeId, deleted, disapproved, "
        "state, headline, description1, description2, displayUrl, destinationUrl) values "
        "(3, 300, 6, 0, 0, 1, 'h', 'd', 'd', 'a.example', 'http://a.example/');");
  }

  void Seed(const json& criteria, const json& more_ad_groups = json::array(),
            const json& more_ads = json::array(), const json& more_campaigns = json::array()) {
    json campaigns = {{{"id", 100}, {"name", "c"}, {"status", "Active"}}};
    for (const json& campaign : more_campaigns) campaigns.push_back(campaign);
    json ad_groups = {{{"id", 200}, {"campaignId", 100}, {"name", "g"}, {"status", "Enabled"}},
                      {{"id", 300}, {"campaignId", 100}, {"name", "h"}, {"status", "Enabled"}}};
    for (const json& group : more_ad_groups) ad_groups.push_back(group);
    json second_ad = ServiceCreative(6, "h");
    second_ad["adGroupId"] = 300;
    json creatives = {ServiceCreative(5, "h"), second_ad};
    for (const json& ad : more_ads) creatives.push_back(ad);
    // Listed, a text ad must say whether it is disapproved.
    for (json& ad : creatives) {
      if (!ad.contains("disapproved")) ad["disapproved"] = false;
    }
    SeedService({{"campaigns", campaigns},
                 {"ad_groups", ad_groups},
                 {"creatives", creatives},
                 {"criteria", criteria}});
    ASSERT_TRUE(service_.ClearRequests());
  }

  // One whole upload on a fresh report, run_.
  void Upload() {
    run_ = std::make_unique<UploadReport>(nullptr);
    PostHelper helper(&header_, run_.get(), upload_test::kCustomerId);
    helper.Execute(statements_);
  }

  template <class Item>
  std::unique_ptr<Item> Load(int32_t id) {
    auto item = std::make_unique<Item>();
    item->set_local_id(id);
    EXPECT_TRUE(item->FillFromLocalId(statements_));
    return item;
  }

  // A keyword under ad group 3 (service id 501) moved by this copy to ad
  // group 1: the moved row's local id.
  int32_t MoveKeyword(const std::string& text) {
    const int32_t from = AddKeyword(text, NORMAL, 501, 3);
    Exec("update Keywords set adGroupId = 300 where localId = " + std::to_string(from));
    auto moved = Load<RyxKeywordItem>(from);
    moved->set_local_ad_group_id(1);
    moved->set_ad_group_id(200);
    return db_->ScheduleEdit(moved.get()).made_id;
  }

  // A new text ad under the ad group |ad_group|, made as the user makes
  // one, so that the ad group's own checks follow.
  int32_t NewAd(const std::string& headline, int32_t ad_group) {
    RyxCreativeItem ad;
    ad.set_local_ad_group_id(ad_group);
    ad.set_headline(headline);
    ad.set_description1("d");
    ad.set_description2("d");
    ad.set_display_url("a.example");
    ad.set_destination_url("http://a.example/");
    return db_->ScheduleNew(&ad);
  }

  // A new ad group "shared group" under campaign 1 bidding |max_cpc|: its
  // local id.
  int32_t NewSharedGroup(int64_t max_cpc) {
    RyxAdGroupItem group;
    group.set_local_campaign_id(1);
    group.set_campaign_id(100);
    group.set_name("shared group");
    group.set_max_cpc(max_cpc);
    return db_->ScheduleNew(&group);
  }

  // The local rows in the change states, by table.
  int64_t Pending() {
    int64_t count = 0;
    for (const char* table : {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"})
      count += Int(std::string("select count(*) from ") + table + " where state between 3 and 9");
    return count;
  }

  // The texts of the service's keywords under the ad group |ad_group|.
  std::multiset<std::string> ServiceKeywords(int64_t ad_group) {
    std::multiset<std::string> texts;
    const json model = service_.Model();
    for (const json& criterion : model["accounts"][0]["criteria"]) {
      if (criterion.value("adGroupId", int64_t{0}) == ad_group && criterion.contains("text"))
        texts.insert(criterion["text"].get<std::string>());
    }
    return texts;
  }

  std::unique_ptr<UploadReport> run_;
};

// The work a case makes under a parent that it then deletes.
enum class Work { kNewKeyword, kRebidKeyword, kKeywordMovedIn, kAdGroupKeywordAndNegative };

struct HeldBackCase {
  const char* name;
  Work work;
  bool campaign;  // campaign 1 deleted, else ad group 1
  const char* delete_call;
};

void PrintTo(const HeldBackCase& c, std::ostream* out) { *out << c.name; }

class HeldBackTest : public HeldBackAndAdoptedTest,
                     public testing::WithParamInterface<HeldBackCase> {
 protected:
  // Makes the work; how many changes it made.
  int MakeWork(Work work) {
    switch (work) {
      case Work::kNewKeyword: return AddKeyword("fresh", NEW) > 0 ? 1 : 0;
      case Work::kRebidKeyword: return AddBidEdit(77, "dear", 990000) > 0 ? 1 : 0;
      case Work::kKeywordMovedIn: return MoveKeyword("wanderer") > 0 ? 1 : 0;
      case Work::kAdGroupKeywordAndNegative: {
        RyxAdGroupItem group;
        group.set_local_campaign_id(1);
        group.set_campaign_id(100);
        group.set_name("fresh group");
        group.set_max_cpc(100000);
        const int32_t id = db_->ScheduleNew(&group);
        // With a text ad, so that its keyword passes the local checks.
        NewAd("fresh ad", id);
        RyxKeywordItem negative;
        negative.set_campaign_negative(true);
        negative.set_negative(true);
        negative.set_local_ad_group_id(-1);
        negative.set_ad_group_id(-1);
        negative.set_local_campaign_id(1);
        negative.set_campaign_id(100);
        negative.set_text("cheap");
        return (id > 0) + 1 + (AddKeyword("under fresh", NEW, -1, id) > 0) +
               (db_->ScheduleNew(&negative) > 0);
      }
    }
    return 0;
  }

  std::string KeywordRows() {
    return item_test::QueryText(RawConnections::Account(*db_),
                                "select group_concat(localId || ':' || state || ':' || "
                                "localAdGroupId || ':' || keywordId || ':' || maxCpc) from "
                                "(select * from Keywords order by localId)");
  }
};

// A new keyword, a re-bid keyword and a keyword moved in under a deleted ad
// group, and an ad group with its keyword and a campaign negative under a
// deleted campaign: the parent's delete goes, nothing goes into it, the
// work stays as it was and is counted as held back, in every run.
TEST_P(HeldBackTest, NothingIsPostedUnderADeletedParentAndTheWorkStaysPending) {
  const HeldBackCase& c = GetParam();
  Seed({ServiceKeyword(77, "dear"),
        {{"xsi:type", "Keyword"},
         {"criterionType", "Keyword"},
         {"adGroupId", 300},
         {"id", 501},
         {"text", "wanderer"},
         {"type", "Broad"}}});
  const int made = MakeWork(c.work);
  ASSERT_GT(made, 0);
  const int64_t pending = Pending();
  const std::string rows = KeywordRows();
  const json criteria = service_.Model()["accounts"][0]["criteria"];
  if (c.campaign) {
    ASSERT_EQ(1, db_->ScheduleDelete(Load<RyxCampaignItem>(1).get()));
  } else {
    ASSERT_EQ(1, db_->ScheduleDelete(Load<RyxAdGroupItem>(1).get()));
  }

  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(Operations(), std::vector<std::string>{c.delete_call});
  EXPECT_EQ(run_->held_back(), made);
  EXPECT_EQ(run_->negative_total(), 0);
  // The delete went; the work did not, and is as it was.
  EXPECT_EQ(Pending(), pending);
  EXPECT_EQ(KeywordRows(), rows);
  EXPECT_EQ(service_.Model()["accounts"][0]["criteria"], criteria);

  // Every later run holds it back again and sends nothing.
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(Operations(), std::vector<std::string>{});
  EXPECT_EQ(run_->held_back(), made);
  EXPECT_EQ(Pending(), pending);
  EXPECT_EQ(KeywordRows(), rows);
}

INSTANTIATE_TEST_SUITE_P(
    Parents, HeldBackTest,
    testing::Values(HeldBackCase{"NewKeyword", Work::kNewKeyword, false, "updateAdGroupList"},
                    HeldBackCase{"RebidKeyword", Work::kRebidKeyword, false, "updateAdGroupList"},
                    HeldBackCase{"KeywordMovedIn", Work::kKeywordMovedIn, false,
                                 "updateAdGroupList"},
                    HeldBackCase{"AdGroupKeywordAndNegative", Work::kAdGroupKeywordAndNegative,
                                 true, "updateCampaignList"}),
    [](const testing::TestParamInfo<HeldBackCase>& info) { return info.param.name; });

// A delete reverted before the upload holds nothing back: the work goes.
TEST_F(HeldBackAndAdoptedTest, AfterTheDeleteIsRevertedTheWorkIsSent) {
  Seed(json::array());
  const int32_t keyword = AddKeyword("fresh", NEW);
  ASSERT_EQ(1, db_->ScheduleDelete(Load<RyxAdGroupItem>(1).get()));
  db_->Revert(Load<RyxAdGroupItem>(1).get());
  Upload();
  EXPECT_EQ(run_->held_back(), 0);
  EXPECT_EQ(State(keyword), std::to_string(NORMAL));
  EXPECT_EQ(ServiceKeywords(200), std::multiset<std::string>{"fresh"});
  EXPECT_EQ(Pending(), 0);
}

// What another copy of the account added and uploaded, and this copy then
// took from its sharing file: a keyword, a keyword moved, an ad group. The
// upload finds each on the service and takes it as done instead of adding
// it again; what the service does not hold yet is added as before.
TEST_F(HeldBackAndAdoptedTest, AnAddTheServiceHoldsAlreadyIsTakenNotSentAgain) {
  Seed({ServiceKeyword(7001, "shared"),
        // The other copy's move: the new copy under ad group 200, the old
        // one (501 under 300) gone.
        ServiceKeyword(7003, "wanderer")},
       {{{"id", 400},
         {"campaignId", 100},
         {"name", "shared group"},
         {"status", "Enabled"},
         {"maxCpc", 100000}}},
       {{{"adGroupId", 400},
         {"id", 4001},
         {"headline", "shared ad"},
         {"description1", "d"},
         {"description2", "d"},
         {"displayUrl", "a.example"},
         {"destinationUrl", "http://a.example/"},
         {"status", "Enabled"},
         {"disapproved", false}}});
  const int32_t shared = AddKeyword("shared", NEW);
  const int32_t own = AddKeyword("own", NEW);
  const int32_t moved = MoveKeyword("wanderer");
  ASSERT_GT(moved, 0);
  const int32_t shared_group = NewSharedGroup(100000);
  ASSERT_GT(shared_group, 0);
  const int32_t shared_ad = NewAd("shared ad", shared_group);

  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(Int("select adGroupId from AdGroups where localId = " + std::to_string(shared_group)),
            400);
  EXPECT_EQ(Int("select creativeId from Creatives where localId = " + std::to_string(shared_ad)),
            4001);
  EXPECT_EQ(ServiceId(shared), 7001);
  EXPECT_EQ(ServiceId(moved), 7003);
  EXPECT_GT(ServiceId(own), 0);
  EXPECT_EQ(ServiceKeywords(200), (std::multiset<std::string>{"own", "shared", "wanderer"}));
  EXPECT_EQ(ServiceKeywords(300), std::multiset<std::string>{});
  const json model = service_.Model();
  EXPECT_EQ(model["accounts"][0]["ad_groups"].size(), 3u);
  EXPECT_EQ(model["accounts"][0]["creatives"].size(), 3u);
  EXPECT_EQ(Pending(), 0);
  // Counted as done: the ad group and its text ad, two keywords added or
  // taken, the move.
  EXPECT_EQ(run_->negative_total(), 0);
  EXPECT_EQ(run_->positive_total(), 5);
  const std::vector<std::string> ops = Operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "addAdGroupList"), 0);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "addCreativeList"), 0);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "addCriteria"), 1);

  // Nothing is left to send.
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(Operations(), std::vector<std::string>{});
}

// Keywords moved by this copy from ad groups 300 and 400 into 200 and 400,
// one of them a move another copy made already: the moves into one ad
// group read its listing once, however many there are and wherever they
// come from, and the one the service holds already is still taken.
TEST_F(HeldBackAndAdoptedTest, TheMovesIntoAnAdGroupListItOnce) {
  Exec(
      "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
      "state) values (4, 400, 1, 100, 'i', 0, 1);"
      "insert into Creatives (localAdGroupId, adGroupId, creativeId, deleted, disapproved, "
      "state, headline, description1, description2, displayUrl, destinationUrl) values "
      "(4, 400, 7, 0, 0, 1, 'i', 'd', 'd', 'a.example', 'http://a.example/');");
  struct Move {
    const char* text;
    int64_t old_id;
    int32_t from;  // local ad group; its service id is 100 times it
    int32_t to;
  };
  // Sorted by the ad group they leave, the moves into 200 are not
  // together: the last one leaves 400.
  const std::vector<Move> moves = {
      {"first", 601, 3, 1}, {"shared", 602, 3, 1}, {"onward", 603, 3, 4}, {"last", 604, 4, 1}};
  auto service_group = [](int32_t local) { return local == 1 ? 200 : 100 * local; };
  json criteria = json::array();
  for (const Move& move : moves) {
    json old_copy = ServiceKeyword(move.old_id, move.text);
    old_copy["adGroupId"] = service_group(move.from);
    criteria.push_back(old_copy);
  }
  // The other copy's move of "shared".
  criteria.push_back(ServiceKeyword(7002, "shared"));
  json ad_400 = ServiceCreative(7, "i");
  ad_400["adGroupId"] = 400;
  Seed(criteria, {{{"id", 400}, {"campaignId", 100}, {"name", "i"}, {"status", "Enabled"}}},
       json::array({ad_400}));
  std::vector<int32_t> moved;
  for (const Move& move : moves) {
    const int32_t from = AddKeyword(move.text, NORMAL, move.old_id, move.from);
    Exec("update Keywords set adGroupId = " + std::to_string(service_group(move.from)) +
         " where localId = " + std::to_string(from));
    auto keyword = Load<RyxKeywordItem>(from);
    keyword->set_local_ad_group_id(move.to);
    keyword->set_ad_group_id(service_group(move.to));
    moved.push_back(db_->ScheduleEdit(keyword.get()).made_id);
    ASSERT_GT(moved.back(), 0);
  }

  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->positive_total(), 4);
  EXPECT_EQ(run_->negative_total(), 0);
  std::map<int64_t, int> listings;
  for (const json& request : Requests()) {
    if (request.value("operation", "") == "getAllCriteria")
      ++listings[request["params"]["adGroupId"].get<int64_t>()];
  }
  EXPECT_EQ(listings, (std::map<int64_t, int>{{200, 1}, {400, 1}}));
  const std::vector<std::string> ops = Operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "addCriteria"), 3);
  EXPECT_EQ(ServiceId(moved[1]), 7002);
  std::set<int64_t> ids;
  for (int32_t id : moved) ids.insert(ServiceId(id));
  EXPECT_EQ(ids.size(), moves.size());
  for (int64_t old_id : {601, 602, 603, 604}) EXPECT_EQ(ids.count(old_id), 0u) << old_id;
  EXPECT_EQ(ServiceKeywords(200), (std::multiset<std::string>{"first", "last", "shared"}));
  EXPECT_EQ(ServiceKeywords(300), std::multiset<std::string>{});
  EXPECT_EQ(ServiceKeywords(400), std::multiset<std::string>{"onward"});
  EXPECT_EQ(Pending(), 0);
}

// Of the items the service holds under the ad group, an add takes only one
// equal to it in text, match type and negative that no row holds: not a
// deleted one, nor this copy's own downloaded one, nor one of another match
// type or a negative, whichever comes first in the listing; the first of
// the equal ones left is taken, and an add that meets none is sent.
TEST_F(HeldBackAndAdoptedTest, AnAddTakesOnlyAnEqualItemThatNoRowHolds) {
  json deleted = ServiceKeyword(7001, "twin");
  deleted["status"] = "Deleted";
  json phrase = ServiceKeyword(7003, "twin");
  phrase["type"] = "Phrase";
  json negative = ServiceKeyword(7004, "twin");
  negative["negative"] = true;
  Seed({deleted, ServiceKeyword(7002, "twin"), phrase, negative, ServiceKeyword(7005, "twin"),
        ServiceKeyword(7006, "twin"), ServiceKeyword(7007, "other")});
  const int32_t own = AddKeyword("twin", NORMAL, 7002);
  const int32_t first = AddKeyword("twin", NEW);
  const int32_t second = AddKeyword("twin", NEW);
  const int32_t third = AddKeyword("twin", NEW);

  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(ServiceId(own), 7002);
  EXPECT_EQ(ServiceId(first), 7005);
  EXPECT_EQ(ServiceId(second), 7006);
  // Sent: the service's own new id.
  EXPECT_GT(ServiceId(third), 0);
  EXPECT_EQ(std::set<int64_t>({7001, 7002, 7003, 7004, 7005, 7006, 7007}).count(ServiceId(third)),
            0u);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"getAllCriteria", "addCriteria"}));
  EXPECT_EQ(ServiceKeywords(200).count("twin"), 7u);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(run_->positive_total(), 3);
}

// The same, where this copy changed the items after it took them from the
// file: a campaign's budget, an ad group's bid, a text ad's status. Each is
// taken as the service's item, which keeps its values in this run; this
// copy's values become its edit, counted, and the next run sends them.
TEST_F(HeldBackAndAdoptedTest, AnAddTheServiceHoldsWithOtherValuesKeepsThisCopysAsItsEdit) {
  Seed(json::array(),
       {{{"id", 400},
         {"campaignId", 100},
         {"name", "shared group"},
         {"status", "Enabled"},
         {"maxCpc", 100000}}},
       {{{"adGroupId", 400},
         {"id", 4001},
         {"headline", "shared ad"},
         {"description1", "d"},
         {"description2", "d"},
         {"displayUrl", "a.example"},
         {"destinationUrl", "http://a.example/"},
         {"status", "Enabled"},
         {"disapproved", false}}},
       {{{"id", 110},
         {"name", "shared campaign"},
         {"status", "Active"},
         {"dailyBudget", 5000000},
         {"startDay", "2024-01-01"},
         {"endDay", "2037-12-31"},
         {"networkTargeting", {{"networkTypes", {"SearchNetwork"}}}},
         {"languageTargeting", {{"languages", {"en"}}}},
         {"geoTargeting", {{"countries", {"US"}}}}}});
  RyxCampaignItem campaign;
  campaign.set_name("shared campaign");
  campaign.set_daily_budget(7000000);
  campaign.set_start_date(0);
  campaign.set_end_date(RyxCampaignItem::kNoEndDate);
  campaign.set_opt_in_search(RyxCampaignItem::kNetworkSearch);
  campaign.set_opt_in_content(false);
  campaign.set_languages("en");
  campaign.set_countries("US");
  campaign.set_status(RyxCampaignItem::kStatusActive);
  const int32_t shared_campaign = db_->ScheduleNew(&campaign);
  ASSERT_GT(shared_campaign, 0);
  const int32_t shared_group = NewSharedGroup(250000);
  ASSERT_GT(shared_group, 0);
  const int32_t shared_ad = NewAd("shared ad", shared_group);
  std::unique_ptr<RyxCreativeItem> ad = Load<RyxCreativeItem>(shared_ad);
  ad->set_status(RyxCreativeItem::STATUS_PAUSED);
  ad->Update(statements_);

  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->kept_as_edits(), 3);
  EXPECT_EQ(
      Int("select campaignId from Campaigns where localId = " + std::to_string(shared_campaign)),
      110);
  EXPECT_EQ(Int("select adGroupId from AdGroups where localId = " + std::to_string(shared_group)),
            400);
  EXPECT_EQ(Int("select creativeId from Creatives where localId = " + std::to_string(shared_ad)),
            4001);
  // Each row is this copy's edit over a base row of the service's values.
  EXPECT_EQ(Int("select state from Campaigns where localId = " + std::to_string(shared_campaign)),
            IS_EDIT);
  EXPECT_EQ(Int("select dailyBudget from Campaigns where campaignId = 110 and state = " +
                std::to_string(EDITED)),
            5000000);
  EXPECT_EQ(Int("select state from AdGroups where localId = " + std::to_string(shared_group)),
            IS_EDIT);
  EXPECT_EQ(Int("select maxCpc from AdGroups where adGroupId = 400 and state = " +
                std::to_string(EDITED)),
            100000);
  EXPECT_EQ(Int("select state from Creatives where localId = " + std::to_string(shared_ad)),
            IS_EDIT);
  std::vector<std::string> ops = Operations();
  for (const char* call : {"addCampaignList", "addAdGroupList", "addCreativeList",
                           "updateCampaignList", "updateAdGroupList", "updateCreatives"})
    EXPECT_EQ(std::count(ops.begin(), ops.end(), call), 0) << call;
  json model = service_.Model();
  EXPECT_EQ(model["accounts"][0]["campaigns"].size(), 2u);
  EXPECT_EQ(model["accounts"][0]["ad_groups"].size(), 3u);
  EXPECT_EQ(model["accounts"][0]["creatives"].size(), 3u);

  // The next run sends this copy's values over the service's.
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->kept_as_edits(), 0);
  EXPECT_EQ(Pending(), 0);
  model = service_.Model();
  auto service_item = [&model](const char* collection, int64_t id) {
    for (const json& item : model["accounts"][0][collection]) {
      if (item["id"] == id) return item;
    }
    return json::object();
  };
  EXPECT_EQ(service_item("campaigns", 110)["dailyBudget"], 7000000);
  EXPECT_EQ(service_item("ad_groups", 400)["maxCpc"], 250000);
  EXPECT_EQ(service_item("creatives", 4001)["status"], "Paused");
  ops = Operations();
  for (const char* call : {"addCampaignList", "addAdGroupList", "addCreativeList"})
    EXPECT_EQ(std::count(ops.begin(), ops.end(), call), 0) << call;

  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(Operations(), std::vector<std::string>{});
}

// A move whose new copy the service holds already (another copy of the
// account made the same move, or a cut-off run added it) and whose old
// copy's removal then fails with a service fault, for a keyword and a text
// ad, with the same values as the service's copy or with other ones. The
// copy the service held is left there: the move fails, is undone locally
// and the next run takes that copy again and removes the old one, so that
// the service ends as one move leaves it and nothing is added twice.
struct AdoptedMoveCase {
  const char* name;
  bool text_ad;
  bool other_values;  // this copy also re-bid the keyword or paused the ad
  bool cut_off;       // the new copy is this copy's own add, its answer lost
};

void PrintTo(const AdoptedMoveCase& c, std::ostream* out) { *out << c.name; }

class AdoptedMoveTest : public HeldBackAndAdoptedTest,
                        public testing::WithParamInterface<AdoptedMoveCase> {
 protected:
  // The service's items of |collection| named |name| (a keyword's text or
  // a text ad's headline): id -> the item.
  std::map<int64_t, json> ServiceItems(const char* collection, const char* field,
                                       const std::string& name) {
    std::map<int64_t, json> items;
    const json model = service_.Model();
    for (const json& item : model["accounts"][0][collection]) {
      if (item.value(field, "") == name) items[item["id"].get<int64_t>()] = item;
    }
    return items;
  }
  std::map<int64_t, json> Copies() {
    return GetParam().text_ad ? ServiceItems("creatives", "headline", "moving")
                              : ServiceItems("criteria", "text", "wanderer");
  }
  const char* Table() const { return GetParam().text_ad ? "Creatives" : "Keywords"; }
  const char* IdColumn() const { return GetParam().text_ad ? "creativeId" : "keywordId"; }
  int64_t Column(const char* column, int32_t local_id) {
    return Int(std::string("select ") + column + " from " + Table() +
               " where localId = " + std::to_string(local_id));
  }
};

TEST_P(AdoptedMoveTest, AFailedRemovalOfTheOldCopyLeavesTheAdoptedCopyOnTheService) {
  const AdoptedMoveCase& c = GetParam();
  // The old copy under ad group 300, the copy the move adds under 200
  // (unless a cut-off run of this copy adds it below).
  constexpr int64_t kOld = 601;
  int64_t new_id = 7003;
  if (c.text_ad) {
    json old_ad = ServiceCreative(kOld, "moving");
    old_ad["adGroupId"] = 300;
    json ads = {old_ad};
    if (!c.cut_off) ads.push_back(ServiceCreative(new_id, "moving"));
    Seed(json::array(), json::array(), ads);
  } else {
    json old_keyword = ServiceKeyword(kOld, "wanderer");
    old_keyword["adGroupId"] = 300;
    json criteria = {old_keyword};
    if (!c.cut_off) criteria.push_back(ServiceKeyword(new_id, "wanderer"));
    Seed(criteria);
  }
  int32_t from = -1;
  if (c.text_ad) {
    from = AddCreative("moving", NORMAL, kOld, 3);
    Exec("update Creatives set adGroupId = 300 where localId = " + std::to_string(from));
  } else {
    from = AddKeyword("wanderer", NORMAL, kOld, 3);
    Exec("update Keywords set adGroupId = 300 where localId = " + std::to_string(from));
  }
  int32_t moved = -1;
  if (c.text_ad) {
    auto ad = Load<RyxCreativeItem>(from);
    ad->set_local_ad_group_id(1);
    ad->set_ad_group_id(200);
    if (c.other_values) ad->set_status(RyxCreativeItem::STATUS_PAUSED);
    moved = db_->ScheduleEdit(ad.get()).made_id;
  } else {
    auto keyword = Load<RyxKeywordItem>(from);
    keyword->set_local_ad_group_id(1);
    keyword->set_ad_group_id(200);
    if (c.other_values) keyword->set_max_cpc(250000);
    moved = db_->ScheduleEdit(keyword.get()).made_id;
  }
  ASSERT_GT(moved, 0);
  const int64_t moved_state = Column("state", moved);
  const int64_t moved_id = Column(IdColumn(), moved);
  const int64_t pending = Pending();
  const char* service = c.text_ad ? "CreativeService" : "CriterionService";
  const char* removal = c.text_ad ? "updateCreatives" : "removeCriteria";
  const char* add = c.text_ad ? "addCreativeList" : "addCriteria";
  if (c.cut_off) {
    // The add is applied and its answer lost: the run stops there.
    ASSERT_TRUE(service_.Script(
        {{"service", service}, {"operation", add}, {"action", "apply_then_close"}}));
    Upload();
    EXPECT_EQ(run_->error_code(), ErrorCodes::kConnectionFailure);
    EXPECT_EQ(Column("state", moved), moved_state);
    EXPECT_EQ(Pending(), pending);
    new_id = -1;
    for (const auto& copy : Copies()) {
      if (copy.second["adGroupId"] == 200) new_id = copy.first;
    }
    ASSERT_GT(new_id, 0);
    ASSERT_TRUE(service_.ClearRequests());
  }
  const int64_t kNew = new_id;
  const std::map<int64_t, json> before = Copies();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(service_.Script(
      {{"service", service}, {"operation", removal}, {"action", "fault"}, {"code", 16}}));

  // The removal fails: the copy taken from the service stays as it was.
  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->positive_total(), 0);
  EXPECT_EQ(run_->negative_total(), 1);
  EXPECT_EQ(run_->kept_as_edits(), 0);
  std::vector<std::string> ops = Operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), removal), 1);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), add), 0);
  EXPECT_EQ(Copies(), before);
  // The move waits as it was made.
  EXPECT_EQ(Column("state", from), c.other_values ? MOVED_FROM_EDITED : MOVED_FROM);
  EXPECT_EQ(Column("state", moved), moved_state);
  EXPECT_EQ(Column(IdColumn(), moved), moved_id);
  EXPECT_EQ(Pending(), pending);

  // The next run takes the same copy and removes the old one.
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->positive_total(), 1);
  EXPECT_EQ(run_->negative_total(), 0);
  EXPECT_EQ(run_->kept_as_edits(), c.other_values ? 1 : 0);
  ops = Operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), add), 0);
  EXPECT_EQ(Column(IdColumn(), moved), kNew);
  EXPECT_EQ(Column("localAdGroupId", moved), 1);
  std::map<int64_t, json> copies = Copies();
  if (c.text_ad) {
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[kOld]["status"], "Disabled");
    EXPECT_EQ(copies[kNew]["status"], "Enabled");
  } else {
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.begin()->first, kNew);
  }
  EXPECT_EQ(copies[kNew]["adGroupId"], 200);

  // What this copy changed besides the move goes with the run after.
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(run_->error_code(), -1);
  EXPECT_EQ(run_->negative_total(), 0);
  EXPECT_EQ(run_->positive_total(), c.other_values ? 1 : 0);
  EXPECT_EQ(Pending(), 0);
  copies = Copies();
  if (c.text_ad) {
    EXPECT_EQ(copies[kNew]["status"], c.other_values ? "Paused" : "Enabled");
  } else {
    EXPECT_EQ(copies[kNew]["maxCpc"], c.other_values ? 250000 : 100000);
  }
  ops = Operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), add), 0);
  ASSERT_TRUE(service_.ClearRequests());
  Upload();
  EXPECT_EQ(Operations(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    KeywordsAndTextAds, AdoptedMoveTest,
    testing::Values(AdoptedMoveCase{"Keyword", false, false, false},
                    AdoptedMoveCase{"RebidKeyword", false, true, false},
                    AdoptedMoveCase{"KeywordAddedByACutOffRun", false, false, true},
                    AdoptedMoveCase{"TextAd", true, false, false},
                    AdoptedMoveCase{"PausedTextAd", true, true, false},
                    AdoptedMoveCase{"TextAdAddedByACutOffRun", true, false, true}),
    [](const testing::TestParamInfo<AdoptedMoveCase>& info) { return info.param.name; });

}  // namespace
