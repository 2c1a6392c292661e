// Campaign negative posting over a real account file against the loopback
// test service: each campaign's list is read, the local changes applied to
// it and the whole list sent; refused items keep their findings and the
// rest is sent again; a list that would be refused again ends the campaign;
// failures roll the campaign's rows back.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include <type_traits>

#include "upload/campaign_negative_post_manager.h"
#include "upload/post_helper.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

class CampaignNegativePostingTest : public PostingFixture {
 protected:
  void Post(UploadReport* report = nullptr) {
    CampaignNegativePostManager manager(statements_, &header_, report ? report : &report_);
    manager.PostChanges();
  }

  int32_t AddNegative(const std::string& text, ::State state, int64_t id = -1,
                      int32_t campaign = 1) {
    RyxKeywordItem keyword;
    keyword.set_campaign_negative(true);
    keyword.set_negative(true);
    keyword.set_local_ad_group_id(-1);
    keyword.set_ad_group_id(-1);
    keyword.set_local_campaign_id(campaign);
    keyword.set_campaign_id(campaign == 1 ? 100 : -1);
    keyword.set_text(text);
    keyword.set_state(state);
    keyword.SetNonLocalId(id);
    int32_t local_id = keyword.Insert(statements_);
    EXPECT_GT(local_id, 0);
    return local_id;
  }

  int32_t AddNegativeSite(const std::string& url, ::State state) {
    RyxWebsiteItem website;
    website.set_campaign_negative(true);
    website.set_negative(true);
    website.set_local_ad_group_id(-1);
    website.set_ad_group_id(-1);
    website.set_local_campaign_id(1);
    website.set_campaign_id(100);
    website.set_url(url);
    website.set_state(state);
    int32_t local_id = website.Insert(statements_);
    EXPECT_GT(local_id, 0);
    return local_id;
  }

  static json ServiceNegative(int64_t id, const std::string& text) {
    return {{"xsi:type", "Keyword"}, {"criterionType", "Keyword"},
            {"adGroupId", -1},       {"id", id},
            {"text", text},          {"type", "Broad"},
            {"negative", true}};
  }

  void SeedNegatives(const json& criteria, const json& refusals = json::array()) {
    SeedService({{"campaign_negatives", {{{"campaignId", 100}, {"criteria", criteria}}}},
                 {"upload_refusals", refusals}});
  }

  // The keys of each list sent, in order: texts, or urls for websites.
  std::vector<std::vector<std::string>> SentLists() {
    std::vector<std::vector<std::string>> lists;
    for (const json& r : Requests()) {
      if (r.value("operation", "") != "setCampaignNegativeCriteria") continue;
      EXPECT_EQ(r["params"]["campaignId"], 100);
      std::vector<std::string> keys;
      for (const json& c : r["params"]["criteria"])
        keys.push_back(c.contains("text") ? c["text"] : c["url"]);
      lists.push_back(keys);
    }
    return lists;
  }

  int64_t KeywordState(int32_t local_id) {
    return Int("select coalesce((select state from Keywords where localId = " +
               std::to_string(local_id) + "), 0)");
  }
};

using Lists = std::vector<std::vector<std::string>>;

TEST_F(CampaignNegativePostingTest, LocalChangesComeFirstAndTheServicesListIsKept) {
  SeedNegatives({ServiceNegative(901, "x"), ServiceNegative(902, "y"), ServiceNegative(903, "a"),
                 ServiceNegative(904, "dup")});
  int32_t fresh = AddNegative("new", NEW);
  int32_t deleted = AddNegative("y", DELETED, 902);
  int32_t base = AddNegative("a", EDITED, 903);
  int32_t edited = AddEditOf<RyxKeywordItem>(base, [](RyxKeywordItem* k) { k->set_text("b"); });
  int32_t twin = AddNegative("dup", NEW);
  AddNegative("x", NORMAL, 901);
  Post();

  EXPECT_EQ(Operations(), (std::vector<std::string>{"getCampaignNegativeCriteria",
                                                    "setCampaignNegativeCriteria"}));
  EXPECT_EQ(SentLists(), (Lists{{"new", "b", "dup", "x"}}));
  EXPECT_EQ(KeywordState(fresh), NORMAL);
  EXPECT_EQ(KeywordState(deleted), 0);
  EXPECT_EQ(KeywordState(base), 0);
  EXPECT_EQ(KeywordState(edited), NORMAL);
  EXPECT_EQ(KeywordState(twin), NORMAL);
  EXPECT_EQ(report_.lines(),
            (UploadReport::Lines{{{1, 300}, {2, 0}}, {{1, 304}, {1, 0}}, {{1, 305}, {1, 0}}}));
  json model = service_.Model();
  std::vector<std::string> kept;
  for (const json& c : model["accounts"][0]["campaign_negatives"][0]["criteria"])
    kept.push_back(c["text"]);
  EXPECT_EQ(kept, (std::vector<std::string>{"new", "b", "dup", "x"}));
}

// An edit that keeps the key is sent with its new fields; it is not taken
// for the removal of its old version.
TEST_F(CampaignNegativePostingTest, AnEditThatKeepsItsKeyIsSent) {
  SeedNegatives(json::array({ServiceNegative(903, "a")}));
  int32_t base = AddNegative("a", EDITED, 903);
  int32_t edited = AddEditOf<RyxKeywordItem>(base, [](RyxKeywordItem* k) { k->set_paused(true); });
  Post();

  EXPECT_EQ(SentLists(), (Lists{{"a"}}));
  EXPECT_EQ(Requests()[1]["params"]["criteria"][0]["paused"], true);
  EXPECT_EQ(KeywordState(edited), NORMAL);
  EXPECT_EQ(KeywordState(base), 0);
}

// Keywords and websites go in one list, keywords first: an error at the
// position after the last keyword names the first website.
TEST_F(CampaignNegativePostingTest, ARefusedItemIsTakenOutAndTheRestSentAgain) {
  SeedNegatives(json::array(), {{{"operation", "setCampaignNegativeCriteria"},
                                 {"index", 2},
                                 {"code", 6},
                                 {"field", "url"},
                                 {"times", 1}}});
  AddNegative("k1", NEW);
  AddNegative("k2", NEW);
  int32_t refused = AddNegativeSite("s1.example", NEW);
  int32_t site = AddNegativeSite("s2.example", NEW);
  Post();

  EXPECT_EQ(SentLists(),
            (Lists{{"k1", "k2", "s1.example", "s2.example"}, {"k1", "k2", "s2.example"}}));
  EXPECT_EQ(Int("select count(*) from WebsiteErrWarn where code = 5005 and localWebsiteId = " +
                std::to_string(refused)),
            1);
  EXPECT_EQ(Int("select state from Websites where localId = " + std::to_string(refused)), NEW);
  EXPECT_EQ(Int("select state from Websites where localId = " + std::to_string(site)), NORMAL);
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {2, 0}}, {{1, 500}, {1, 1}}}));
  EXPECT_EQ(report_.error_code(), -1);
}

// A finding that leaves its item valid would have the same list sent and
// refused again: the campaign ends instead, each item failed once.
TEST_F(CampaignNegativePostingTest, AListThatWouldBeRefusedAgainEndsTheCampaign) {
  SeedNegatives(json::array(), {{{"operation", "setCampaignNegativeCriteria"},
                                 {"index", 0},
                                 {"code", 6},
                                 {"field", "nothing we know"}}});
  int32_t a = AddNegative("a", NEW);
  int32_t b = AddNegative("b", NEW);
  Post();

  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"getCampaignNegativeCriteria", "setCampaignNegativeCriteria",
                                      "getCampaignNegativeCriteria"}));
  EXPECT_EQ(KeywordState(a), NEW);
  EXPECT_EQ(KeywordState(b), NEW);
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {0, 2}}}));
  EXPECT_EQ(report_.error_code(), -1);
}

TEST_F(CampaignNegativePostingTest, ACampaignNotOnTheServiceFailsItsNegativesWithoutACall) {
  Exec(
      "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
      "endDate) values (2, -1, 'new', 0, 5, 0, 0, 20991231);");
  SeedNegatives(json::array());
  int32_t orphan = AddNegative("n", NEW, -1, 2);
  Post();

  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(KeywordState(orphan), NEW);
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{2, 300}, {0, 1}}}));
  // Counted failed, it carries the warning that names its campaign, which
  // stays whatever the rest of the run rolls back.
  const std::string code =
      "select count(*) from KeywordErrWarn where localKeywordId = " + std::to_string(orphan) +
      " and code = " + std::to_string(RyxKeywordItem::CAMPAIGN_NEGATIVE_PARENT_NOT_ADDED);
  EXPECT_EQ(Int(code + " and pcfDetail = 'campaign 2'"), 1);
}

// A failed read or set leaves the campaign's rows as they were; a stop code
// ends the pass, any other failure counts the campaign's items failed.
TEST_F(CampaignNegativePostingTest, FailedCallsRollTheCampaignBack) {
  struct Case {
    std::string operation;
    int code;
    json errors;
    int error_code;
    UploadReport::Lines lines;
  };
  const Case cases[] = {
      {"getCampaignNegativeCriteria", 9, nullptr, 9, {}},
      {"getCampaignNegativeCriteria", 46, nullptr, -1, {{{1, 300}, {0, 1}}}},
      {"setCampaignNegativeCriteria", 46, nullptr, -1, {{{1, 300}, {0, 1}}}},
      // A stop inside the errors stops the run with it.
      {"setCampaignNegativeCriteria",
       122,
       json::array({{{"index", 0}, {"code", 17}, {"isExemptable", false}, {"detail", ""}}}),
       17,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation + " " + std::to_string(c.code));
    Exec("delete from Keywords");
    SeedNegatives(json::array({ServiceNegative(901, "x")}));
    ASSERT_TRUE(service_.ClearRequests());
    json action = {{"service", "CriterionService"},
                   {"operation", c.operation},
                   {"action", "fault"},
                   {"code", c.code},
                   {"message", "no"},
                   {"times", 1}};
    if (!c.errors.is_null()) action["errors"] = c.errors;
    ASSERT_TRUE(service_.Script(action));
    int32_t fresh = AddNegative("new", NEW);
    UploadReport report(nullptr);
    Post(&report);

    EXPECT_EQ(report.error_code(), c.error_code);
    EXPECT_EQ(report.lines(), c.lines);
    EXPECT_EQ(KeywordState(fresh), NEW);
    json model = service_.Model();
    EXPECT_EQ(model["accounts"][0]["campaign_negatives"][0]["criteria"].size(), 1u);
    ASSERT_TRUE(service_.Reset());
  }
}

// A negative moved to another campaign is added to the new campaign's list
// first, then taken off the old one's, in one run, and counted once, as a
// move, under its new campaign: whichever campaign comes first.
class CampaignNegativeMoveTest : public CampaignNegativePostingTest {
 protected:
  void SetUp() override {
    CampaignNegativePostingTest::SetUp();
    Exec(
        "insert into Campaigns (localId, campaignId, name, status, state, targeting, "
        "startDate, endDate) values (2, 101, 'd', 0, 1, 0, 0, 20991231);");
  }

  static int32_t ServiceCampaign(int32_t local_campaign) { return local_campaign == 1 ? 100 : 101; }

  // A stored negative of |from| (keyword text or website url |key|, service
  // id 901) moved to |to| through the store; the moved row's local id.
  template <class Item>
  int32_t MoveNegative(const std::string& key, int32_t from, int32_t to) {
    Item item;
    item.set_campaign_negative(true);
    item.set_negative(true);
    item.set_local_ad_group_id(-1);
    item.set_ad_group_id(-1);
    item.set_local_campaign_id(from);
    item.set_campaign_id(ServiceCampaign(from));
    SetKey(&item, key);
    item.set_state(NORMAL);
    item.SetNonLocalId(901);
    from_ = item.Insert(statements_);
    EXPECT_GT(from_, 0);
    item.set_local_campaign_id(to);
    item.set_campaign_id(ServiceCampaign(to));
    const int32_t moved = db_->ScheduleEdit(&item).made_id;
    EXPECT_GT(moved, 0);
    EXPECT_EQ(
        Int("select state from " + Table<Item>() + " where localId = " + std::to_string(from_)),
        MOVED_FROM);
    return moved;
  }
  static void SetKey(RyxKeywordItem* item, const std::string& key) { item->set_text(key); }
  static void SetKey(RyxWebsiteItem* item, const std::string& key) { item->set_url(key); }
  template <class Item>
  static std::string Table() {
    return std::is_same<Item, RyxKeywordItem>::value ? "Keywords" : "Websites";
  }

  // The keys of the service's list of |campaign|.
  std::vector<std::string> ServiceList(int32_t campaign) {
    std::vector<std::string> keys;
    const json model = service_.Model();
    for (const json& entry : model["accounts"][0]["campaign_negatives"]) {
      if (entry["campaignId"] != campaign) continue;
      for (const json& c : entry["criteria"])
        keys.push_back(c.contains("text") ? c["text"] : c["url"]);
    }
    return keys;
  }

  // The campaigns of the set calls, in order.
  std::vector<int64_t> SetCampaigns() {
    std::vector<int64_t> campaigns;
    for (const json& r : Requests()) {
      if (r.value("operation", "") == "setCampaignNegativeCriteria")
        campaigns.push_back(r["params"]["campaignId"]);
    }
    return campaigns;
  }

  void SeedWith(const std::string& key, int32_t from, bool website, const json& refusals) {
    json negative = website ? json{{"xsi:type", "Website"},
                                   {"criterionType", "Website"},
                                   {"adGroupId", -1},
                                   {"id", 901},
                                   {"url", key},
                                   {"negative", true}}
                            : ServiceNegative(901, key);
    SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}}, {{"id", 101}, {"name", "d"}}}},
                 {"campaign_negatives",
                  {{{"campaignId", ServiceCampaign(from)}, {"criteria", {negative}}}}},
                 {"upload_refusals", refusals}});
  }

  int32_t from_ = -1;
};

TEST_F(CampaignNegativeMoveTest, AMoveAddsToTheNewCampaignThenRemovesFromTheOld) {
  struct Case {
    bool website;
    int32_t from;
    int32_t to;
  };
  for (const Case& c : {Case{false, 2, 1}, Case{false, 1, 2}, Case{true, 2, 1}, Case{true, 1, 2}}) {
    SCOPED_TRACE(std::string(c.website ? "website" : "keyword") + " from " +
                 std::to_string(c.from));
    Exec(
        "delete from Keywords; delete from Websites; delete from KeywordDeltas;"
        "delete from WebsiteDeltas;");
    const std::string key = c.website ? "moved.example" : "moved";
    SeedWith(key, c.from, c.website, json::array());
    ASSERT_TRUE(service_.ClearRequests());
    const int32_t moved = c.website ? MoveNegative<RyxWebsiteItem>(key, c.from, c.to)
                                    : MoveNegative<RyxKeywordItem>(key, c.from, c.to);
    const std::string table = c.website ? "Websites" : "Keywords";
    UploadReport report(nullptr);
    Post(&report);

    EXPECT_EQ(report.error_code(), -1);
    EXPECT_EQ(SetCampaigns(),
              (std::vector<int64_t>{ServiceCampaign(c.to), ServiceCampaign(c.from)}));
    EXPECT_EQ(ServiceList(ServiceCampaign(c.to)), std::vector<std::string>{key});
    EXPECT_EQ(ServiceList(ServiceCampaign(c.from)), std::vector<std::string>{});
    EXPECT_EQ(Int("select count(*) from " + table + " where localId = " + std::to_string(from_)),
              0);
    EXPECT_EQ(Int("select state from " + table + " where localId = " + std::to_string(moved)),
              NORMAL);
    EXPECT_EQ(Int("select count(*) from " + table + " where state != " + std::to_string(NORMAL)),
              0);
    EXPECT_EQ(report.lines(), (UploadReport::Lines{{{c.to, c.website ? 500 : 300}, {1, 0}}}));
    ASSERT_TRUE(service_.Reset());
  }
}

// A refused copy leaves the old one on the service and both rows moving;
// the move fails once.
TEST_F(CampaignNegativeMoveTest, ARefusedCopyKeepsTheOldOneAndTheMove) {
  for (int32_t from : {1, 2}) {
    SCOPED_TRACE(from);
    Exec("delete from Keywords; delete from KeywordDeltas; delete from KeywordErrWarn;");
    const int32_t to = 3 - from;
    SeedWith("moved", from, false,
             {{{"operation", "setCampaignNegativeCriteria"},
               {"index", 0},
               {"code", 6},
               {"field", "text"},
               {"times", 1}}});
    ASSERT_TRUE(service_.ClearRequests());
    const int32_t moved = MoveNegative<RyxKeywordItem>("moved", from, to);
    UploadReport report(nullptr);
    Post(&report);

    EXPECT_EQ(SetCampaigns(), std::vector<int64_t>{ServiceCampaign(to)});
    EXPECT_EQ(ServiceList(ServiceCampaign(from)), std::vector<std::string>{"moved"});
    EXPECT_EQ(ServiceList(ServiceCampaign(to)), std::vector<std::string>{});
    EXPECT_EQ(KeywordState(from_), MOVED_FROM);
    EXPECT_EQ(KeywordState(moved), MOVED_TO);
    EXPECT_EQ(report.lines(), (UploadReport::Lines{{{to, 300}, {0, 1}}}));
    ASSERT_TRUE(service_.Reset());
  }
}

// In the upload, a new campaign's negatives go after the campaign, under
// its new id, and before its ad groups.
TEST_F(CampaignNegativePostingTest, TheUploadPostsNegativesBetweenCampaignsAndAdGroups) {
  Exec(
      "delete from Creatives; delete from AdGroups where localId = 2;"
      "insert into Campaigns (localId, campaignId, name, dailyBudget, status, state, targeting, "
      "startDate, endDate, languages, countries) values "
      "(2, -1, 'fresh', 5000000, 0, 5, 0, 0, 20991231, 'en', 'US');"
      "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, maxCpc, "
      "status, state) values (3, -1, 2, -1, 'child', 100000, 0, 5);");
  SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}}}}});
  int32_t negative = AddNegative("free", NEW, -1, 2);
  PostHelper helper(&header_, &report_, upload_test::kCustomerId);
  helper.Execute(statements_);

  // The new campaign is looked for on the service first; its new ad group
  // is not, as the campaign was added by this run.
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"getAllBrovantCampaigns", "addCampaignList",
                                      "getCampaignNegativeCriteria", "setCampaignNegativeCriteria",
                                      "addAdGroupList"}));
  int64_t id = Int("select campaignId from Campaigns where localId = 2");
  EXPECT_EQ(Requests()[3]["params"]["campaignId"], id);
  EXPECT_EQ(KeywordState(negative), NORMAL);
  EXPECT_EQ(report_.error_code(), -1);
}

}  // namespace
