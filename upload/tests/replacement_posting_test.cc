// Replacements (edits the service cannot take in place) over a real account
// file against the loopback test service: the new versions go through the
// policy pre-check first, a refused one is left out with its finding and
// the others are removed and added again; what passed the check once is
// not asked about again.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include "upload/keyword_post_manager.h"
#include "upload/website_post_manager.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

class ReplacementPostingTest : public PostingFixture {};

TEST_F(ReplacementPostingTest, ARefusedNewVersionIsLeftOutAndTheOthersReplaced) {
  SeedService({{"criteria", {ServiceKeyword(700, "boots"), ServiceKeyword(701, "hats")}},
               {"policy_findings",
                {{{"match", "bad"}, {"code", 121}, {"field", "text"}, {"detail", "no"}}}}});
  int32_t ok = AddTextEdit(700, "boots", "red boots");
  int32_t refused = AddTextEdit(701, "hats", "bad hats");
  {
    KeywordPostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectKeywordsToPost);
  }

  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"checkCriteria", "removeCriteria", "addCriteria"}));
  json check = Requests()[0]["params"];
  ASSERT_EQ(check["criteria"].size(), 2u);
  EXPECT_EQ(check["criteria"][1]["text"], "bad hats");
  EXPECT_FALSE(check.contains("languageTarget"));
  EXPECT_EQ(Requests()[1]["params"]["criterionIds"], json({700}));
  ASSERT_EQ(Requests()[2]["params"]["newCriteria"].size(), 1u);
  EXPECT_EQ(Requests()[2]["params"]["newCriteria"][0]["text"], "red boots");

  EXPECT_EQ(State(ok), "1");
  EXPECT_EQ(ServiceId(ok), 5000);
  // The refused edit waits with its finding, its server version untouched.
  EXPECT_EQ(State(refused), "3");
  EXPECT_EQ(Int("select state from Keywords where keywordId = 701"), EDITED);
  EXPECT_EQ(Int("select count(*) from KeywordErrWarn where code = 3005 and localKeywordId = " +
                std::to_string(refused)),
            1);
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 304}, {1, 1}}}));
  std::vector<std::string> texts;
  json model = service_.Model();
  for (const json& c : model["accounts"][0]["criteria"]) texts.push_back(c["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"hats", "red boots"}));
}

// A proposal waiting on a replaced keyword is the new version's once that
// is added: made over its new text and service id, what it changed itself
// kept, and linked to it; the old version, gone from the service, keeps no
// link that accepting could bring back.
TEST_F(ReplacementPostingTest, AProposalOnAReplacedKeywordGoesToTheNewVersion) {
  SeedService({{"criteria", {ServiceKeyword(700, "boots")}}});
  const int32_t edit = AddTextEdit(700, "boots", "red boots");
  const int64_t base =
      Int("select baseId from KeywordDeltas where annexId = " + std::to_string(edit));
  RyxKeywordItem proposal;
  proposal.set_local_id(static_cast<int32_t>(base));
  ASSERT_TRUE(proposal.FillFromLocalId(statements_));
  proposal.set_state(PROPOSED_IS_EDIT);
  proposal.set_destination_url("http://other.example/");
  const int32_t proposal_id = proposal.Insert(statements_);
  proposal.AddOrUpdateDelta(statements_, static_cast<int32_t>(base), edit, proposal_id);
  {
    KeywordPostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectKeywordsToPost);
  }

  ASSERT_EQ(State(edit), "1");
  const std::string row = " from Keywords where localId = " + std::to_string(proposal_id);
  EXPECT_EQ(Int("select keywordId" + row), ServiceId(edit));
  EXPECT_EQ(Int("select text = 'red boots' and destinationUrl = 'http://other.example/'" + row), 1);
  EXPECT_EQ(
      Int("select count(*) from KeywordDeltas where advisoryId = " + std::to_string(proposal_id)),
      1);
  EXPECT_EQ(Int("select count(*) from KeywordDeltas where baseId = " + std::to_string(edit) +
                " and annexId = -1 and advisoryId = " + std::to_string(proposal_id)),
            1);
}

// A whole-call failure of the pre-check counts the group failed and sends
// nothing else of it; a stop code ends the run.
TEST_F(ReplacementPostingTest, AFailedPreCheckSendsNothingOfTheGroup) {
  struct Case {
    int code;
    int error_code;
    UploadReport::Lines lines;
  };
  const Case cases[] = {{46, -1, {{{1, 304}, {0, 1}}}}, {9, 9, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Exec("delete from Keywords; delete from KeywordDeltas; delete from KeywordErrWarn;");
    SeedService({{"criteria", {ServiceKeyword(700, "boots")}}});
    ASSERT_TRUE(service_.ClearRequests());
    ASSERT_TRUE(service_.Script({{"service", "CriterionService"},
                                 {"operation", "checkCriteria"},
                                 {"action", "fault"},
                                 {"code", c.code},
                                 {"message", "no"}}));
    int32_t edit = AddTextEdit(700, "boots", "red boots");
    UploadReport report(nullptr);
    {
      KeywordPostManager manager(statements_, &header_, &report);
      manager.PostChanges(Statements::kSelectKeywordsToPost);
    }
    EXPECT_EQ(Operations(), std::vector<std::string>{"checkCriteria"});
    EXPECT_EQ(report.error_code(), c.error_code);
    EXPECT_EQ(report.lines(), c.lines);
    EXPECT_EQ(State(edit), "3");
    ASSERT_TRUE(service_.Reset());
  }
}

// Keywords, text ads and websites that carry their passed code skip the
// pre-check alike.
TEST_F(ReplacementPostingTest, WhatPassedTheCheckIsNotCheckedAgain) {
  SeedService({{"criteria", {ServiceKeyword(700, "boots"), ServiceWebsite(800, "a.example")}}});
  int32_t keyword = AddTextEdit(700, "boots", "red boots");
  int32_t website = AddEditOf<RyxWebsiteItem>(AddWebsite("a.example", EDITED, 800),
                                              [](RyxWebsiteItem* w) { w->set_url("b.example"); });
  Exec("insert into KeywordErrWarn (localKeywordId, code) values (" + std::to_string(keyword) +
       ", 3015);"
       "insert into WebsiteErrWarn (localWebsiteId, code) values (" +
       std::to_string(website) + ", 5000);");
  {
    KeywordPostManager keywords(statements_, &header_, &report_);
    keywords.PostChanges(Statements::kSelectKeywordsToPost);
    WebsitePostManager websites(statements_, &header_, &report_);
    websites.PostChanges(Statements::kSelectWebsitesToPost);
  }

  EXPECT_EQ(Operations(), (std::vector<std::string>{"removeCriteria", "addCriteria",
                                                    "removeCriteria", "addCriteria"}));
  EXPECT_EQ(State(keyword), "1");
  EXPECT_EQ(Int("select state from Websites where localId = " + std::to_string(website)), NORMAL);
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 304}, {1, 0}}, {{1, 507}, {1, 0}}}));
}

}  // namespace
