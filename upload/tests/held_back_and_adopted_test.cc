// A whole upload's passes over a real account file against the loopback
// test service, where its changes meet a parent that is deleted or items
// the service holds already: adds and edits under a deleted campaign or ad
// group are held back, counted and left unsent; an add equal to an item
// another copy of the account added is taken as that item, not sent again.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <set>

#include "store/ryx_ad_group_item.h"
#include "store/ryx_campaign_item.h"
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
            const json& more_ads = json::array()) {
    json ad_groups = {{{"id", 200}, {"campaignId", 100}, {"name", "g"}, {"status", "Enabled"}},
                      {{"id", 300}, {"campaignId", 100}, {"name", "h"}, {"status", "Enabled"}}};
    for (const json& group : more_ad_groups) ad_groups.push_back(group);
    json second_ad = ServiceCreative(6, "h");
    second_ad["adGroupId"] = 300;
    json creatives = {ServiceCreative(5, "h"), second_ad};
    for (const json& ad : more_ads) creatives.push_back(ad);
    SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}, {"status", "Active"}}}},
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
    return db_->ScheduleEdit(moved.get());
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
    return item_test::QueryText(db_->account_db(),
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
       {{{"id", 400}, {"campaignId", 100}, {"name", "shared group"}, {"status", "Enabled"}}},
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
  RyxAdGroupItem group;
  group.set_local_campaign_id(1);
  group.set_campaign_id(100);
  group.set_name("shared group");
  group.set_max_cpc(100000);
  const int32_t shared_group = db_->ScheduleNew(&group);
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

}  // namespace
