// Keywords moved to another ad group: added under the new one, then removed
// from the old one; each move counted once.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include "upload/keyword_post_manager.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

// Holds one keyword halfway through a move, as the local file stores it: an old row in MOVED_FROM
// with service id 501 and a new row in MOVED_TO without one, joined by a delta. Each test seeds
// the service before posting, then compares the local rows, the calls made and the report.
class KeywordMoveTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    // The target ad group already has a service id, 300, so the keyword can go under it without an
    // ad group call first. The 300 in the expected report lines is a different number: the line
    // type, next to local campaign 1.
    Exec(
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
        "state) values (3, 300, 1, 100, 'to', 0, 1);"
        "insert into Creatives (localAdGroupId, adGroupId, creativeId, deleted, disapproved, "
        "state, headline, description1, description2, displayUrl, destinationUrl) values "
        "(3, 300, 6, 0, 0, 1, 'h', 'd', 'd', 'a.example', 'http://a.example/');");
    from_ = AddKeyword("shoes", MOVED_FROM, 501);
    // The new row begins as a copy of the old one, so whatever is not set below stays the same,
    // the text included.
    RyxKeywordItem moved;
    moved.set_local_id(from_);
    EXPECT_TRUE(moved.FillFromLocalId(statements_));
    moved.set_local_ad_group_id(3);
    moved.set_ad_group_id(300);
    // The copy brought 501 along, which still names the old keyword; the new row has no service id
    // until its add is answered.
    moved.SetNonLocalId(-1);
    moved.set_state(MOVED_TO);
    to_ = moved.Insert(statements_);
    // The ids are the delta's base, annex and advisory in that order; -1 means no proposal is
    // attached.
    moved.AddOrUpdateDelta(statements_, from_, to_, -1);
  }

  void Post() {
    KeywordPostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectKeywordsToPost);
  }

  int32_t from_ = -1;
  int32_t to_ = -1;
};

TEST_F(KeywordMoveTest, AMoveAddsUnderTheNewGroupThenRemovesTheOld) {
  SeedService({{"criteria",
                {{{"xsi:type", "Keyword"},
                  {"adGroupId", 200},
                  {"id", 501},
                  {"text", "shoes"},
                  {"type", "Broad"}}}}});
  Post();
  // The order matters: if the removal went first and the add then failed, the service would hold
  // the keyword nowhere.
  EXPECT_EQ(Operations(), (std::vector<std::string>{"addCriteria", "removeCriteria"}));
  EXPECT_EQ(Int("select count(*) from Keywords where localId = " + std::to_string(from_)), 0);
  EXPECT_EQ(State(to_), "1");
  EXPECT_EQ(ServiceId(to_), 5000);
  json criteria = service_.Model()["accounts"][0]["criteria"];
  // The service started with one keyword and ends with one, now under ad group 300, so the old
  // copy was really removed.
  ASSERT_EQ(criteria.size(), 1u);
  EXPECT_EQ(criteria[0]["adGroupId"], 300);
  // Two calls were made, but the line reads one success and no failure, because both belong to the
  // same move.
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {1, 0}}}));
}

TEST_F(KeywordMoveTest, ARefusedInsertKeepsBothRowsMovingAndFailsOnce) {
  SeedService({{"criteria",
                {{{"xsi:type", "Keyword"},
                  {"adGroupId", 200},
                  {"id", 501},
                  {"text", "shoes"},
                  {"type", "Broad"}}}},
               {"upload_refusals",
                {{{"operation", "addCriteria"}, {"index", 0}, {"code", 6}, {"field", "text"}}}}});
  Post();
  // No removal follows a refused add, so keyword 501 stays on the service.
  EXPECT_EQ(Operations(), std::vector<std::string>{"addCriteria"});
  EXPECT_EQ(State(from_), std::to_string(MOVED_FROM));
  EXPECT_EQ(State(to_), std::to_string(MOVED_TO));
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {0, 1}}}));
}

// A proposal waiting on the move stays the keyword's: once the move is
// done, linked to the moved row and made over its ad group and new service
// id (accepted, it edits the keyword there); a move the service refused
// keeps it as it was.
class KeywordMoveWithProposalTest : public KeywordMoveTest {
 protected:
  // Attaches a proposal to the pending move, posts it with or without a refused add, and checks
  // what holds in both outcomes. The callers then check where the proposal ended up.
  void PostWithProposal(bool refused) {
    RyxKeywordItem proposal;
    proposal.set_local_id(from_);
    // Loading the old row gives the proposal local ad group 1 and service id 501, the values the
    // tests later expect to be replaced or kept.
    ASSERT_TRUE(proposal.FillFromLocalId(statements_));
    proposal.set_state(PROPOSED_IS_EDIT);
    proposal.set_destination_url("http://other.example/");
    proposal_id_ = proposal.Insert(statements_);
    // Names the same base and annex as the delta made in SetUp, this time with the proposal as
    // advisory.
    proposal.AddOrUpdateDelta(statements_, from_, to_, proposal_id_);
    json seed = {{"criteria",
                  {{{"xsi:type", "Keyword"},
                    {"adGroupId", 200},
                    {"id", 501},
                    {"text", "shoes"},
                    {"type", "Broad"}}}}};
    if (refused) {
      seed["upload_refusals"] = {
          {{"operation", "addCriteria"}, {"index", 0}, {"code", 6}, {"field", "text"}}};
    }
    SeedService(seed);
    Post();
    // Whatever the outcome, one delta must name the proposal: zero would lose it and two would
    // link it twice.
    EXPECT_EQ(Int("select count(*) from KeywordDeltas where advisoryId = " +
                  std::to_string(proposal_id_)),
              1);
  }

  int64_t Proposal(const std::string& column) {
    return Int("select " + column +
               " from Keywords where localId = " + std::to_string(proposal_id_));
  }
  // Returns a count, not a yes or no, so a duplicated link shows up as 2.
  int64_t LinkedAs(int32_t base, int32_t annex) {
    return Int(
        "select count(*) from KeywordDeltas where advisoryId = " + std::to_string(proposal_id_) +
        " and baseId = " + std::to_string(base) + " and annexId = " + std::to_string(annex));
  }

  int32_t proposal_id_ = -1;
};

TEST_F(KeywordMoveWithProposalTest, ADoneMoveTakesTheProposalToTheMovedRow) {
  PostWithProposal(false);
  EXPECT_EQ(State(to_), "1");
  // With the old row deleted, the moved row becomes the base and the annex is empty.
  EXPECT_EQ(LinkedAs(to_, -1), 1);
  EXPECT_EQ(Proposal("localAdGroupId"), 3);
  EXPECT_EQ(Proposal("keywordId"), ServiceId(to_));
}

TEST_F(KeywordMoveWithProposalTest, ARefusedMoveKeepsTheProposalWhereItWas) {
  PostWithProposal(true);
  EXPECT_EQ(LinkedAs(from_, to_), 1);
  EXPECT_EQ(Proposal("localAdGroupId"), 1);
  EXPECT_EQ(Proposal("keywordId"), 501);
}

TEST_F(KeywordMoveTest, AnOldCopyAlreadyGoneStillCountsTheMove) {
  // The service does not hold 501 at all, so the removal has nothing to remove, and the move must
  // still finish.
  SeedService({{"criteria", json::array()}});
  Post();
  EXPECT_EQ(Operations(), (std::vector<std::string>{"addCriteria", "removeCriteria"}));
  EXPECT_EQ(State(to_), "1");
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {1, 0}}}));
}

TEST_F(KeywordMoveTest, AMoveAddedWithoutAnAnswerIsTakenAsAddedOnResumeThenTheOldCopyGoes) {
  SeedService({{"criteria",
                {{{"xsi:type", "Keyword"},
                  {"adGroupId", 200},
                  {"id", 501},
                  {"text", "shoes"},
                  {"type", "Broad"}}}}});
  // The service applies the add under the new ad group, and the answer is lost.
  ASSERT_TRUE(service_.Script({{"service", "CriterionService"},
                               {"operation", "addCriteria"},
                               {"action", "apply_then_close"}}));
  Post();
  EXPECT_EQ(report_.error_code(), ErrorCodes::kConnectionFailure);
  EXPECT_EQ(State(from_), std::to_string(MOVED_FROM));
  EXPECT_EQ(State(to_), std::to_string(MOVED_TO));
  // Both copies now exist on the service, 501 and the one just added, while the local file still
  // shows the move as open.
  ASSERT_EQ(service_.Model()["accounts"][0]["criteria"].size(), 2u);

  service_.ClearRequests();
  // The resumed run needs its own report, since the first one carries the connection error, and a
  // report with an error stops further posting.
  UploadReport resumed(nullptr);
  KeywordPostManager manager(statements_, &header_, &resumed);
  // Makes the manager look on the service for an add that was already applied before sending it
  // again.
  manager.set_adopt_applied(true);
  manager.PostChanges(Statements::kSelectKeywordsToPost);
  EXPECT_EQ(resumed.error_code(), ErrorCodes::kSuccess);
  // The listing takes the place of a second addCriteria; the requests were cleared above, so these
  // are the resumed run's calls alone.
  EXPECT_EQ(Operations(), (std::vector<std::string>{"getAllCriteria", "removeCriteria"}));
  EXPECT_EQ(Int("select count(*) from Keywords where localId = " + std::to_string(from_)), 0);
  EXPECT_EQ(State(to_), std::to_string(NORMAL));
  json criteria = service_.Model()["accounts"][0]["criteria"];
  ASSERT_EQ(criteria.size(), 1u);
  EXPECT_EQ(criteria[0]["adGroupId"], 300);
  // The id was never received in an add answer, so it has to come from the listing.
  EXPECT_EQ(ServiceId(to_), criteria[0]["id"].get<int64_t>());
  json duplicates;
  ASSERT_TRUE(service_.Control("GET", "/duplicates", json::object(), &duplicates));
  EXPECT_TRUE(duplicates.empty()) << duplicates.dump();
  // Counted once, as one move.
  EXPECT_EQ(resumed.lines(), (UploadReport::Lines{{{1, 300}, {1, 0}}}));
}

}  // namespace
