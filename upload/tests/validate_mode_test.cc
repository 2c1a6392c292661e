// Validate mode over a real account file against the loopback test service:
// the changed text ads, keywords and websites that have not passed yet are
// checked ad group by ad group, findings are written onto their items and
// the others marked as passed, both counted; targets go only with new ad
// groups or changed campaign targeting; stop codes end every later pass;
// the preview counts without a call.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include "store/test_support/raw_connections.h"
#include "upload/master_post_manager.h"
#include "upload/validate_helper.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

class ValidateModeTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    // Only the criteria are changed unless a test says otherwise.
    Exec(
        "update Creatives set state = 1 where localId = 2;"
        "update Campaigns set languages = 'en,fr', countries = 'CA,US', complexGeoTarget = 1 "
        "where localId = 1;");
  }

  void Validate() {
    ValidateHelper helper(&header_, &report_, upload_test::kCustomerId);
    helper.Execute(statements_);
  }

  std::vector<json> Checks(const std::string& operation) {
    std::vector<json> checks;
    for (const json& r : Requests())
      if (r.value("operation", "") == operation) checks.push_back(r["params"]);
    return checks;
  }

  std::vector<int64_t> KeywordCodes(int32_t local_id) {
    std::vector<int64_t> codes;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(RawConnections::Account(*db_),
                       "select code from KeywordErrWarn where localKeywordId = ? order by code", -1,
                       &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, local_id);
    while (sqlite3_step(stmt) == SQLITE_ROW) codes.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return codes;
  }

  static json Finding(const std::string& match, int code, const std::string& field = "text") {
    return {{"match", match}, {"code", code}, {"field", field}, {"detail", "no " + match}};
  }
};

using Codes = std::vector<int64_t>;

TEST_F(ValidateModeTest, FindingsAreWrittenAndTheOthersPassOnTheirLines) {
  SeedService({{"criteria", json::array()}, {"policy_findings", {Finding("bad", 121)}}});
  int32_t good = AddKeyword("good shoes", NEW);
  int32_t bad = AddKeyword("bad shoes", NEW);
  int32_t renamed = AddTextEdit(700, "boots", "red boots");
  int32_t bid_only = AddBidEdit(701, "sandals", 300000);
  int32_t passed = AddKeyword("passed shoes", NEW);
  Exec("insert into KeywordErrWarn (localKeywordId, code) values (" + std::to_string(passed) +
       ", 3015)");
  int32_t exempted = AddKeyword("exempted shoes", NEW);
  Exec("update Keywords set exemptionRequest = 'please' where localId = " +
       std::to_string(exempted));
  Validate();

  // One call for the ad group: the bid edit, the passed and the exempted
  // keyword are not asked about.
  std::vector<json> checks = Checks("checkCriteria");
  ASSERT_EQ(checks.size(), 1u);
  ASSERT_EQ(checks[0]["criteria"].size(), 3u);
  EXPECT_EQ(checks[0]["criteria"][0]["text"], "good shoes");
  EXPECT_EQ(checks[0]["criteria"][1]["text"], "bad shoes");
  EXPECT_EQ(checks[0]["criteria"][2]["text"], "red boots");
  EXPECT_FALSE(checks[0].contains("languageTarget"));
  EXPECT_FALSE(checks[0].contains("geoTarget"));

  EXPECT_EQ(KeywordCodes(good), Codes{3015});
  EXPECT_EQ(KeywordCodes(bad), Codes{3005});
  EXPECT_EQ(Int("select count(*) from KeywordErrWarn where localKeywordId = " +
                std::to_string(bad) + " and pcfDetail = 'no bad'"),
            1);
  EXPECT_EQ(KeywordCodes(renamed), Codes{3015});
  EXPECT_EQ(KeywordCodes(bid_only), Codes{});
  EXPECT_EQ(KeywordCodes(exempted), Codes{});
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {1, 1}}, {{1, 304}, {1, 0}}}));
  EXPECT_EQ(report_.error_code(), -1);
  // Nothing but checks reached the service, and no row changed state.
  for (const std::string& op : Operations()) EXPECT_EQ(op.rfind("check", 0), 0u) << op;
  EXPECT_EQ(State(good), "5");
  EXPECT_EQ(State(renamed), "3");
}

TEST_F(ValidateModeTest, OnlyNewAdGroupsOrChangedTargetingSendTheTargets) {
  SeedService({{"criteria", json::array()}});
  AddKeyword("old group", NEW);
  AddKeyword("new group", NEW, -1, 2);
  Exec("update Creatives set state = 5 where localId = 2");
  Validate();

  // The new ad group's text ad goes under ad group 0, with the targets.
  std::vector<json> ads = Checks("checkCreativeList");
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(ads[0]["creatives"][0]["adGroupId"], 0);
  EXPECT_EQ(ads[0]["languageTarget"]["languages"], json({"en", "fr"}));
  // A complex geographic target goes as its country list alone.
  EXPECT_EQ(ads[0]["geoTarget"], json({{"countries", {"CA", "US"}}}));

  std::vector<json> checks = Checks("checkCriteria");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0]["criteria"][0]["text"], "old group");
  EXPECT_FALSE(checks[0].contains("languageTarget"));
  EXPECT_EQ(checks[1]["criteria"][0]["text"], "new group");
  EXPECT_EQ(checks[1]["criteria"][0]["adGroupId"], 0);
  EXPECT_EQ(checks[1]["geoTarget"], json({{"countries", {"CA", "US"}}}));
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {2, 0}}, {{1, 400}, {1, 0}}}));
}

// The targeting flag follows each campaign's own state: a campaign that
// holds no change of its own does not inherit the flag of the campaign
// checked before it.
TEST_F(ValidateModeTest, TheTargetingFlagIsEachCampaignsOwn) {
  SeedService({{"criteria", json::array()}});
  Exec(
      "update Campaigns set state = 5 where localId = 1;"
      "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
      "endDate, languages, countries) values (2, 101, 'gone', 4, 4, 0, 0, 20991231, 'de', 'DE');"
      "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
      "state) values (3, 300, 2, 101, 'g2', 0, 1);");
  AddKeyword("first", NEW);
  int32_t second = AddKeyword("second", NEW);
  Exec("update Keywords set localAdGroupId = 3, adGroupId = 300 where localId = " +
       std::to_string(second));
  Validate();

  std::vector<json> checks = Checks("checkCriteria");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0]["criteria"][0]["text"], "first");
  EXPECT_EQ(checks[0]["languageTarget"]["languages"], json({"en", "fr"}));
  EXPECT_EQ(checks[1]["criteria"][0]["text"], "second");
  EXPECT_FALSE(checks[1].contains("languageTarget"));
  EXPECT_FALSE(checks[1].contains("geoTarget"));
}

// A finding with the stop code names an item the check did not get to: it
// is neither marked as passed nor counted, the others' outcomes are kept,
// and the later passes do nothing.
TEST_F(ValidateModeTest, AStopCodeInsideACheckEndsTheRunAfterTheOthersOutcomes) {
  SeedService({{"criteria", json::array()},
               {"policy_findings", {Finding("bad", 121), Finding("stop", 17)}}});
  int32_t ok = AddKeyword("ok", NEW);
  int32_t stop = AddKeyword("stop", NEW);
  int32_t bad = AddKeyword("bad", NEW);
  AddWebsite("http://site.example/", NEW);
  Validate();

  EXPECT_EQ(report_.error_code(), 17);
  EXPECT_EQ(KeywordCodes(ok), Codes{3015});
  EXPECT_EQ(KeywordCodes(stop), Codes{});
  EXPECT_EQ(KeywordCodes(bad), Codes{3005});
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {1, 1}}}));
  EXPECT_EQ(Checks("checkCriteria").size(), 1u);  // no website check
}

// A check that fails as a whole writes nothing; in validate mode its items
// count as failed, and unless the code stops the run the next passes go on.
TEST_F(ValidateModeTest, AFailedCheckCountsItsItemsFailedOrStopsTheRun) {
  struct Case {
    int code;
    int error_code;
    UploadReport::Lines lines;
  };
  const Case cases[] = {
      {46, -1, {{{1, 300}, {0, 2}}, {{1, 500}, {1, 0}}}},
      {9, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SeedService({{"criteria", json::array()}});
    Exec(
        "delete from Keywords; delete from Websites; delete from KeywordErrWarn;"
        "delete from WebsiteErrWarn;");
    ASSERT_TRUE(service_.Script({{"service", "CriterionService"},
                                 {"operation", "checkCriteria"},
                                 {"times", 1},
                                 {"action", "fault"},
                                 {"code", c.code},
                                 {"message", "refused"}}));
    int32_t a = AddKeyword("a", NEW);
    AddKeyword("b", NEW);
    int32_t site = AddWebsite("http://site.example/", NEW);
    UploadReport report(nullptr);
    ValidateHelper helper(&header_, &report, upload_test::kCustomerId);
    helper.Execute(statements_);

    EXPECT_EQ(report.error_code(), c.error_code);
    EXPECT_EQ(report.lines(), c.lines);
    EXPECT_EQ(KeywordCodes(a), Codes{});
    EXPECT_EQ(Int("select count(*) from WebsiteErrWarn where code = 5000 and localWebsiteId = " +
                  std::to_string(site)),
              c.error_code == -1 ? 1 : 0);
  }
}

TEST_F(ValidateModeTest, ThePreviewCountsWithoutACall) {
  SeedService({{"criteria", json::array()}});
  AddKeyword("fine", NEW);
  int32_t refused = AddKeyword("refused", NEW);
  Exec("insert into KeywordErrWarn (localKeywordId, code) values (" + std::to_string(refused) +
       ", 3005)");
  int32_t passed = AddKeyword("passed", NEW);
  Exec("insert into KeywordErrWarn (localKeywordId, code) values (" + std::to_string(passed) +
       ", 3015)");
  AddBidEdit(701, "sandals", 300000);
  AddWebsite("http://site.example/", NEW);
  Exec("update Creatives set state = 5 where localId = 2");

  ValidateHelper helper(&header_, &report_, upload_test::kCustomerId);
  helper.GetCounts(statements_);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(report_.lines(),
            (UploadReport::Lines{{{1, 300}, {1, 1}}, {{1, 400}, {1, 0}}, {{1, 500}, {1, 0}}}));
}

TEST_F(ValidateModeTest, AStopCodeOnTheTextAdsLeavesTheCriteriaUnchecked) {
  SeedService({{"criteria", json::array()}});
  Exec("update Creatives set state = 5 where localId = 2");
  ASSERT_TRUE(service_.Script({{"service", "CreativeService"},
                               {"operation", "checkCreativeList"},
                               {"action", "fault"},
                               {"code", 9},
                               {"message", "login"}}));
  int32_t keyword = AddKeyword("a", NEW);
  Validate();

  EXPECT_EQ(report_.error_code(), 9);
  EXPECT_EQ(Operations(), std::vector<std::string>{"checkCreativeList"});
  EXPECT_EQ(KeywordCodes(keyword), Codes{});
}

// The run on its own worker thread and store: completed with the findings
// in the account file, or paused on a stop code with it as the error.
TEST_F(ValidateModeTest, AWorkerRunEndsCompletedOrPausedOnAStopCode) {
  struct Case {
    std::string text;
    UploadStatus status;
    int error_code;
  };
  const Case cases[] = {{"bad", UPLOAD_COMPLETED, -1}, {"stop", UPLOAD_PAUSED, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Exec("delete from Keywords; delete from KeywordErrWarn;");
    SeedService({{"criteria", json::array()},
                 {"policy_findings", {Finding("bad", 121), Finding("stop", 17)}}});
    int32_t good = AddKeyword("good", NEW);
    int32_t other = AddKeyword(c.text, NEW);
    UploadReport report(nullptr);
    {
      MasterPostManager manager(dir_ + "/ryx.db",
                                new ValidateHelper(&header_, &report, upload_test::kCustomerId));
      ASSERT_NE(manager.Execute(false), nullptr);
      manager.Join();
    }
    EXPECT_EQ(report.indicator(), c.status);
    EXPECT_EQ(report.error_code(), c.error_code);
    EXPECT_EQ(KeywordCodes(good), Codes{3015});
    EXPECT_EQ(KeywordCodes(other), c.error_code == -1 ? Codes{3005} : Codes{});
    EXPECT_EQ(State(good), "5");
  }
}

}  // namespace
