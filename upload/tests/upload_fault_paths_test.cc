// What an upload does when the service applied a call whose answer was
// lost, answered an add without some of its records, or a reconciling
// listing failed: no change is lost, none is sent twice, and each is
// counted once on the line of the user's change, also across a resume.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "store/test_support/raw_connections.h"
#include "upload/creative_post_manager.h"
#include "upload/keyword_post_manager.h"
#include "upload/website_post_manager.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

class UploadFaultPathsTest : public PostingFixture {
 protected:
  // One run of |Manager| over |entry| into |report|, resumed or fresh.
  template <class Manager>
  void Run(Statements::Entry entry, UploadReport* report, bool resume) {
    Manager manager(statements_, &header_, report);
    manager.set_adopt_applied(resume);
    manager.PostChanges(entry);
  }
  void PostKeywords(UploadReport* report, bool resume = false) {
    Run<KeywordPostManager>(Statements::kSelectKeywordsToPost, report, resume);
  }

  json Criteria() { return service_.Model()["accounts"][0]["criteria"]; }
  std::vector<std::string> CriterionTexts() {
    std::vector<std::string> texts;
    for (const json& c : Criteria()) texts.push_back(c.value("text", c.value("url", "")));
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  void ExpectNoDuplicates() {
    json duplicates;
    ASSERT_TRUE(service_.Control("GET", "/duplicates", json::object(), &duplicates));
    EXPECT_TRUE(duplicates.empty()) << duplicates.dump();
  }
  // Scripts |action| for the next |times| calls of |operation| of the
  // criterion service (3: every attempt of a call the proxy retries).
  void ScriptCalls(const std::string& operation, const json& action, int times = 3) {
    json entry = {{"service", "CriterionService"}, {"operation", operation}, {"times", times}};
    entry.update(action);
    ASSERT_TRUE(service_.Script(entry));
  }
  void ExpectScriptsUsedUp() {
    json scripts;
    ASSERT_TRUE(service_.Control("GET", "/scripts", json::object(), &scripts));
    EXPECT_TRUE(scripts.empty()) << scripts.dump();
  }
};

// A replacement's old version removed on the service, its answer lost: the
// retry hears "not found". The old version is taken as removed and the new
// one added, counted as the edit, with no "probably not on the service".
class LostRemovalTest : public UploadFaultPathsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LostRemovalTest, ALostAnswerOnAReplacementsRemovalStillAddsTheNewVersion) {
  struct {
    bool website;
  } c{GetParam()};
  {
    int32_t edited;
    if (c.website) {
      SeedService({{"criteria", {ServiceWebsite(700, "old.example")}}});
      edited = AddEditOf<RyxWebsiteItem>(AddWebsite("old.example", EDITED, 700),
                                         [](RyxWebsiteItem* w) { w->set_url("new.example"); });
    } else {
      SeedService({{"criteria", {ServiceKeyword(700, "boots")}}});
      edited = AddTextEdit(700, "boots", "red boots");
    }
    ASSERT_TRUE(service_.Script({{"service", "CriterionService"},
                                 {"operation", "removeCriteria"},
                                 {"action", "apply_then_close"}}));
    UploadReport report(nullptr);
    if (c.website) {
      Run<WebsitePostManager>(Statements::kSelectWebsitesToPost, &report, false);
    } else {
      PostKeywords(&report);
    }

    EXPECT_EQ(report.error_code(), ErrorCodes::kSuccess);
    EXPECT_EQ(Operations(), (std::vector<std::string>{"checkCriteria", "removeCriteria",
                                                      "removeCriteria", "addCriteria"}));
    EXPECT_EQ(CriterionTexts(), std::vector<std::string>{c.website ? "new.example" : "red boots"});
    const std::string table = c.website ? "Websites" : "Keywords";
    const std::string id_column = c.website ? "websiteId" : "keywordId";
    EXPECT_EQ(Int("select count(*) from " + table), 1);
    EXPECT_EQ(Int("select state from " + table + " where localId = " + std::to_string(edited)),
              NORMAL);
    EXPECT_EQ(Int("select " + id_column + " from " + table +
                  " where localId = " + std::to_string(edited)),
              Criteria()[0]["id"].get<int64_t>());
    const std::string codes =
        c.website ? "WebsiteErrWarn where code = 5001" : "KeywordErrWarn where code = 3019";
    EXPECT_EQ(Int("select count(*) from " + codes), 0);
    const int line = c.website ? LINE_WEBSITE_URL_CHANGED : LINE_KEYWORD_TEXT_CHANGED;
    EXPECT_EQ(report.lines(), (UploadReport::Lines{{{1, line}, {1, 0}}}));
    EXPECT_TRUE(report.update_suggested());
  }
}

INSTANTIATE_TEST_SUITE_P(KeywordTextAndWebsiteUrl, LostRemovalTest, ::testing::Bool());

// A resumed run whose listing fails adds nothing: it stops, with the
// listing's own code when that is a stop code and 202 otherwise, so that
// the next run is again a resume that lists first.
struct ListingCase {
  const char* name;
  const char* action;
  int times;
  int error;
};

class FailedListingTest : public UploadFaultPathsTest,
                          public ::testing::WithParamInterface<ListingCase> {};

TEST_P(FailedListingTest, AFailedListingStopsAResumedRunBeforeItAdds) {
  const ListingCase& c = GetParam();
  {
    // The cut-off run's add was applied: the service holds "boots".
    SeedService({{"criteria", {ServiceKeyword(800, "boots")}}});
    int32_t boots = AddKeyword("boots", NEW);
    int32_t hats = AddKeyword("hats", NEW);
    json action = {{"action", c.action}};
    if (action["action"] == "fault") action["code"] = 16;
    ScriptCalls("getAllCriteria", action, c.times);
    UploadReport stopped(nullptr);
    PostKeywords(&stopped, true);
    EXPECT_EQ(stopped.error_code(), c.error);
    for (const std::string& op : Operations()) EXPECT_EQ(op, "getAllCriteria");
    EXPECT_EQ(State(boots), std::to_string(NEW));
    EXPECT_EQ(State(hats), std::to_string(NEW));
    EXPECT_TRUE(stopped.lines().empty());

    ExpectScriptsUsedUp();
    service_.ClearRequests();
    UploadReport resumed(nullptr);
    PostKeywords(&resumed, true);
    EXPECT_EQ(resumed.error_code(), ErrorCodes::kSuccess);
    EXPECT_EQ(Operations(), (std::vector<std::string>{"getAllCriteria", "addCriteria"}));
    EXPECT_EQ(ServiceId(boots), 800);
    EXPECT_EQ(CriterionTexts(), (std::vector<std::string>{"boots", "hats"}));
    ExpectNoDuplicates();
    EXPECT_EQ(resumed.lines(), (UploadReport::Lines{{{1, LINE_KEYWORD_ADDED}, {2, 0}}}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    StopCodeAndPlainFault, FailedListingTest,
    ::testing::Values(ListingCase{"ConnectionLost", "close", 3, ErrorCodes::kConnectionFailure},
                      ListingCase{"PlainFault", "fault", 1, ErrorCodes::kSoapFailure}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

// An empty listing is no failure: the resumed run adds what is not there.
TEST_F(UploadFaultPathsTest, AnEmptyListingLetsAResumedRunAdd) {
  SeedService({{"criteria", json::array()}});
  int32_t hats = AddKeyword("hats", NEW);
  PostKeywords(&report_, true);
  EXPECT_EQ(report_.error_code(), ErrorCodes::kSuccess);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"getAllCriteria", "addCriteria"}));
  EXPECT_EQ(State(hats), std::to_string(NORMAL));
}

// An add answered with fewer records than items was applied whole: the
// items left without a record take the ids of their copies from a listing
// at once; when that listing fails the run stops, and the resume adopts.
class ShortAnswerTest : public UploadFaultPathsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShortAnswerTest, AShortAddAnswerIsCompletedFromAListing) {
  const bool listing_fails = GetParam();
  {
    SeedService({{"criteria", json::array()}});
    int32_t boots = AddKeyword("boots", NEW);
    int32_t hats = AddKeyword("hats", NEW);
    ASSERT_TRUE(service_.Script({{"service", "CriterionService"},
                                 {"operation", "addCriteria"},
                                 {"action", "apply_short_answer"},
                                 {"records", 1}}));
    if (listing_fails) ScriptCalls("getAllCriteria", {{"action", "close"}});
    UploadReport first(nullptr);
    PostKeywords(&first);
    if (listing_fails) {
      EXPECT_EQ(first.error_code(), ErrorCodes::kConnectionFailure);
      // Nothing of the add is kept: both wait for the resume's listing.
      EXPECT_EQ(State(boots), std::to_string(NEW));
      EXPECT_EQ(State(hats), std::to_string(NEW));
      ExpectScriptsUsedUp();
      service_.ClearRequests();
      UploadReport resumed(nullptr);
      PostKeywords(&resumed, true);
      EXPECT_EQ(Operations(), std::vector<std::string>{"getAllCriteria"});
      EXPECT_EQ(resumed.lines(), (UploadReport::Lines{{{1, LINE_KEYWORD_ADDED}, {2, 0}}}));
    } else {
      EXPECT_EQ(first.error_code(), ErrorCodes::kSuccess);
      EXPECT_EQ(Operations(), (std::vector<std::string>{"addCriteria", "getAllCriteria"}));
      EXPECT_EQ(first.lines(), (UploadReport::Lines{{{1, LINE_KEYWORD_ADDED}, {2, 0}}}));
      EXPECT_FALSE(first.update_suggested());
    }
    EXPECT_EQ(State(boots), std::to_string(NORMAL));
    EXPECT_EQ(State(hats), std::to_string(NORMAL));
    std::set<int64_t> ids;
    for (const json& c : Criteria()) ids.insert(c["id"].get<int64_t>());
    EXPECT_EQ(ids, (std::set<int64_t>{ServiceId(boots), ServiceId(hats)}));
    ExpectNoDuplicates();
  }
}

INSTANTIATE_TEST_SUITE_P(ListingAnswersOrFails, ShortAnswerTest, ::testing::Bool());

// A replacement cut off after its old version's removal committed, the
// add of the new one never sent: the resume counts the edit, not an add.
TEST_F(UploadFaultPathsTest, AReplacementFinishedByAResumeCountsAsTheEdit) {
  SeedService({{"criteria", {ServiceKeyword(700, "boots")}}});
  int32_t edited = AddTextEdit(700, "boots", "red boots");
  ScriptCalls("addCriteria", {{"action", "close"}}, 1);
  UploadReport cut(nullptr);
  PostKeywords(&cut);
  EXPECT_EQ(cut.error_code(), ErrorCodes::kConnectionFailure);
  EXPECT_EQ(State(edited), std::to_string(NEW));

  ExpectScriptsUsedUp();
  UploadReport resumed(nullptr);
  PostKeywords(&resumed, true);
  EXPECT_EQ(resumed.error_code(), ErrorCodes::kSuccess);
  EXPECT_EQ(State(edited), std::to_string(NORMAL));
  EXPECT_EQ(CriterionTexts(), std::vector<std::string>{"red boots"});
  EXPECT_EQ(resumed.lines(), (UploadReport::Lines{{{1, LINE_KEYWORD_TEXT_CHANGED}, {1, 0}}}));
}

// A replacement's new version that the add answer left without a record,
// and that the service turns out not to hold, waits as the edit it is: the
// next upload, a fresh one, counts it on the edit's line, not as an add.
TEST_F(UploadFaultPathsTest, AnUnpairedNewVersionTheServiceLacksStaysTheEdit) {
  enum Kind { kKeyword, kWebsite, kTextAd };
  struct Case {
    Kind kind;
    const char* table;
    const char* service;
    const char* operation;
    int line;
  };
  const Case cases[] = {
      {kKeyword, "Keywords", "CriterionService", "addCriteria", LINE_KEYWORD_TEXT_CHANGED},
      {kWebsite, "Websites", "CriterionService", "addCriteria", LINE_WEBSITE_URL_CHANGED},
      {kTextAd, "Creatives", "CreativeService", "addCreativeList", LINE_CREATIVE_EDITED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // The fixture's new text ad under an ad group without an id would fail.
    Exec(
        "delete from Keywords; delete from Websites; delete from KeywordDeltas;"
        "delete from WebsiteDeltas; delete from Creatives where localAdGroupId = 2;");
    int32_t edited = -1;
    switch (c.kind) {
      case kKeyword:
        SeedService({{"criteria", {ServiceKeyword(700, "boots")}}});
        edited = AddTextEdit(700, "boots", "red boots");
        break;
      case kWebsite:
        SeedService({{"criteria", {ServiceWebsite(700, "a.example")}}});
        edited = AddEditOf<RyxWebsiteItem>(AddWebsite("a.example", EDITED, 700),
                                           [](RyxWebsiteItem* w) { w->set_url("b.example"); });
        break;
      case kTextAd:
        SeedService({{"creatives", {ServiceCreative(700, "h")}}});
        edited = AddEditOf<RyxCreativeItem>(AddCreative("h", EDITED, 700),
                                            [](RyxCreativeItem* a) { a->set_headline("h2"); });
        break;
    }
    auto state = [&] {
      return Int(std::string("select state from ") + c.table +
                 " where localId = " + std::to_string(edited));
    };
    auto post = [&](UploadReport* report) {
      switch (c.kind) {
        case kKeyword: PostKeywords(report); break;
        case kWebsite:
          Run<WebsitePostManager>(Statements::kSelectWebsitesToPost, report, false);
          break;
        case kTextAd:
          Run<CreativePostManager>(Statements::kSelectCreativesToPost, report, false);
          break;
      }
    };
    // The add is answered without records and not applied.
    ASSERT_TRUE(service_.Script(
        {{"service", c.service},
         {"operation", c.operation},
         {"action", "raw"},
         {"body",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
          "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns1=\"" +
              FakeService::ApiNamespace() + "\"><soapenv:Body><ns1:" + c.operation +
              "Response/></soapenv:Body></soapenv:Envelope>"}}));
    UploadReport first(nullptr);
    post(&first);
    EXPECT_EQ(first.error_code(), ErrorCodes::kSuccess);
    EXPECT_EQ(state(), NEW);
    EXPECT_TRUE(first.update_suggested());
    EXPECT_EQ(first.lines(), (UploadReport::Lines{{{1, c.line}, {0, 1}}}));
    ExpectScriptsUsedUp();

    UploadReport second(nullptr);
    post(&second);
    EXPECT_EQ(second.error_code(), ErrorCodes::kSuccess);
    EXPECT_EQ(state(), NORMAL);
    EXPECT_EQ(second.lines(), (UploadReport::Lines{{{1, c.line}, {1, 0}}}));
    if (c.kind == kTextAd) {
      std::vector<std::string> enabled;
      const json model = service_.Model();
      for (const json& a : model["accounts"][0]["creatives"]) {
        if (a.value("status", "") == "Enabled") enabled.push_back(a["headline"]);
      }
      EXPECT_EQ(enabled, std::vector<std::string>{"h2"});
    } else {
      EXPECT_EQ(CriterionTexts(),
                std::vector<std::string>{c.kind == kWebsite ? "b.example" : "red boots"});
    }
    ASSERT_TRUE(service_.Reset());
  }
}

// An add the service holds already, with another bid, is adopted with
// this copy's bid kept as its edit; the commit of that adoption fails (a
// reader holds the account file). Nothing of it stays, so no edit is
// counted as waiting; the next run adopts it again and counts the edit,
// and the run after sends it.
TEST_F(UploadFaultPathsTest, AKeptEditWhoseCommitFailsIsNotCounted) {
  SeedService({{"criteria", {ServiceKeyword(7001, "shared")}}});
  int32_t shared = AddKeyword("shared", NEW);
  Exec("update Keywords set maxCpc = 250000 where localId = " + std::to_string(shared));
  {
    // A reader in the middle of a query keeps the commit from taking the
    // file.
    sqlite3_busy_timeout(RawConnections::Account(*db_), 0);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(sqlite3_db_filename(RawConnections::Account(*db_), "main"), &reader),
              SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select localId from Keywords;", -1, &read, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    UploadReport failed(nullptr);
    testing::internal::CaptureStderr();
    PostKeywords(&failed, true);
    testing::internal::GetCapturedStderr();
    sqlite3_finalize(read);
    sqlite3_close(reader);
    EXPECT_NE(failed.error_code(), ErrorCodes::kSuccess);
    EXPECT_TRUE(failed.local_failure());
    EXPECT_EQ(failed.kept_as_edits(), 0);
    EXPECT_EQ(State(shared), std::to_string(NEW));
    EXPECT_EQ(ServiceId(shared), -1);
    EXPECT_EQ(Int("select count(*) from Keywords"), 1);
  }
  EXPECT_EQ(Operations(), std::vector<std::string>{"getAllCriteria"});

  service_.ClearRequests();
  UploadReport resumed(nullptr);
  PostKeywords(&resumed, true);
  EXPECT_EQ(resumed.error_code(), ErrorCodes::kSuccess);
  EXPECT_EQ(resumed.kept_as_edits(), 1);
  EXPECT_EQ(State(shared), std::to_string(IS_EDIT));
  EXPECT_EQ(ServiceId(shared), 7001);
  EXPECT_EQ(Operations(), std::vector<std::string>{"getAllCriteria"});

  UploadReport next(nullptr);
  PostKeywords(&next);
  EXPECT_EQ(next.error_code(), ErrorCodes::kSuccess);
  EXPECT_EQ(next.kept_as_edits(), 0);
  EXPECT_EQ(State(shared), std::to_string(NORMAL));
  const json criteria = Criteria();
  ASSERT_EQ(criteria.size(), 1u);
  EXPECT_EQ(criteria[0]["id"], 7001);
  EXPECT_EQ(criteria[0]["maxCpc"], 250000);
}

// A move cut off between its halves (the copy added under the new ad
// group, the old one not yet removed) is finished by the resume and
// counted as the move, for a keyword and for a text ad.
class CutMoveTest : public UploadFaultPathsTest {
 protected:
  void SetUp() override {
    UploadFaultPathsTest::SetUp();
    // Only the moves: the fixture's new ad group and its text ad go.
    Exec(
        "delete from Creatives where localAdGroupId = 2; delete from AdGroups where localId = 2;"
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
        "state) values (3, 300, 1, 100, 'to', 0, 1);");
  }

  // Makes |from| (a server row just stored as MOVED_FROM) move to ad group
  // 3: the moved copy's local id.
  template <class Item>
  int32_t MoveToGroup3(int32_t from) {
    Item moved;
    moved.set_local_id(from);
    EXPECT_TRUE(moved.FillFromLocalId(statements_));
    moved.set_local_ad_group_id(3);
    moved.set_ad_group_id(300);
    moved.SetNonLocalId(-1);
    moved.set_state(MOVED_TO);
    int32_t to = moved.Insert(statements_);
    moved.AddOrUpdateDelta(statements_, from, to, -1);
    return to;
  }
};

TEST_F(CutMoveTest, AKeywordMoveCutBetweenItsHalvesIsFinishedAndCountedAsTheMove) {
  SeedService({{"criteria", {ServiceKeyword(501, "shoes")}}});
  int32_t from = AddKeyword("shoes", MOVED_FROM, 501);
  int32_t to = MoveToGroup3<RyxKeywordItem>(from);
  ScriptCalls("removeCriteria", {{"action", "close"}});
  UploadReport cut(nullptr);
  PostKeywords(&cut);
  EXPECT_EQ(cut.error_code(), ErrorCodes::kConnectionFailure);
  EXPECT_EQ(State(to), std::to_string(NORMAL));
  EXPECT_EQ(State(from), std::to_string(DELETED));

  ExpectScriptsUsedUp();
  service_.ClearRequests();
  UploadReport resumed(nullptr);
  PostKeywords(&resumed, true);
  EXPECT_EQ(resumed.error_code(), ErrorCodes::kSuccess);
  EXPECT_EQ(Operations(), std::vector<std::string>{"removeCriteria"});
  EXPECT_EQ(Int("select count(*) from Keywords"), 1);
  EXPECT_EQ(Int("select count(*) from KeywordDeltas where annexId = " + std::to_string(to)), 0);
  json criteria = Criteria();
  ASSERT_EQ(criteria.size(), 1u);
  EXPECT_EQ(criteria[0]["adGroupId"], 300);
  EXPECT_EQ(resumed.lines(), (UploadReport::Lines{{{1, LINE_KEYWORD_ADDED}, {1, 0}}}));
}

TEST_F(CutMoveTest, ATextAdMoveCutBetweenItsHalvesIsFinishedAndCountedAsTheMove) {
  SeedService({{"creatives", {ServiceCreative(5, "h"), ServiceCreative(6, "moving")}}});
  int32_t from = AddCreative("moving", MOVED_FROM, 6);
  int32_t to = MoveToGroup3<RyxCreativeItem>(from);
  ASSERT_TRUE(service_.Script({{"service", "CreativeService"},
                               {"operation", "updateCreatives"},
                               {"action", "close"},
                               {"times", 3}}));
  UploadReport cut(nullptr);
  Run<CreativePostManager>(Statements::kSelectCreativesToPost, &cut, false);
  EXPECT_EQ(cut.error_code(), ErrorCodes::kConnectionFailure);
  const std::string state_of = "select state from Creatives where localId = ";
  EXPECT_EQ(Int(state_of + std::to_string(to)), NORMAL);
  EXPECT_EQ(Int(state_of + std::to_string(from)), DELETED);

  ExpectScriptsUsedUp();
  service_.ClearRequests();
  UploadReport resumed(nullptr);
  Run<CreativePostManager>(Statements::kSelectCreativesToPost, &resumed, true);
  EXPECT_EQ(resumed.error_code(), ErrorCodes::kSuccess);
  EXPECT_EQ(Operations(), std::vector<std::string>{"updateCreatives"});
  EXPECT_EQ(Int("select deleted from Creatives where localId = " + std::to_string(from)), 1);
  EXPECT_EQ(Int("select count(*) from CreativeDeltas where annexId = " + std::to_string(to)), 0);
  int live = 0;
  const json model = service_.Model();
  for (const json& ad : model["accounts"][0]["creatives"]) {
    if (ad["headline"] == "moving" && ad.value("status", "") != "Disabled") {
      ++live;
      EXPECT_EQ(ad["adGroupId"], 300);
    }
  }
  EXPECT_EQ(live, 1);
  EXPECT_EQ(resumed.lines(), (UploadReport::Lines{{{1, LINE_CREATIVE_ADDED}, {1, 0}}}));
}

}  // namespace
