// Keyword posting over a real account file against the loopback test
// service: new keywords get their ids, refused ones are taken out and the
// rest sent again, stop codes end the run, deletions the service no longer
// knows are done, in-place edits go in batches with a re-read, and a short
// add answer leaves the unpaired keyword new.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include "upload/keyword_post_manager.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

// Posts keywords through a fresh manager on each call, but with the fixture's one report. Counts
// and an error code therefore carry over from one Post to the next within a test, which the stop
// code test relies on.
class KeywordPostingTest : public PostingFixture {
 protected:
  void Post() {
    KeywordPostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectKeywordsToPost);
  }
};

TEST_F(KeywordPostingTest, NewKeywordsGetTheirIdsAndAnOrphanFailsWithoutACall) {
  SeedService({{"criteria", json::array()}});
  int32_t a = AddKeyword("red shoes", NEW);
  int32_t b = AddKeyword("blue shoes", NEW);
  // Local ad group 2 has no service id yet, so there is no parent to send this keyword under.
  int32_t orphan = AddKeyword("green shoes", NEW, -1, 2);
  Post();

  EXPECT_EQ(Operations(), std::vector<std::string>{"addCriteria"});
  // One call with two keywords shows that the orphan was left out before sending, not refused by
  // the service.
  EXPECT_EQ(ListSizes("addCriteria", "newCriteria"), std::vector<size_t>{2});
  EXPECT_EQ(State(a), "1");
  EXPECT_EQ(State(b), "1");
  // Ids are handed out from 5000 in the order sent, so these two lines also check that answers are
  // paired with the right rows.
  EXPECT_EQ(ServiceId(a), 5000);
  EXPECT_EQ(ServiceId(b), 5001);
  // State 5 is NEW: a failed keyword keeps its state and can be sent in a later run.
  EXPECT_EQ(State(orphan), "5");
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {2, 1}}}));
  // The orphan's failure counts against its line but is no error of the run, so the code stays -1.
  EXPECT_EQ(report_.error_code(), -1);
  EXPECT_EQ(service_.Model()["accounts"][0]["criteria"].size(), 2u);
}

TEST_F(KeywordPostingTest, RefusedItemsAreTakenOutAndTheRestSentOnce) {
  // Each refusal applies once, because an index is a position in the list sent. In the second
  // call, without keywords 2, 5 and 7, position 2 holds "kw 3" and position 5 holds "kw 8", which
  // would otherwise be refused too.
  SeedService(
      {{"criteria", json::array()},
       {"upload_refusals",
        {{{"operation", "addCriteria"}, {"index", 2}, {"code", 6}, {"field", "text"}, {"times", 1}},
         {{"operation", "addCriteria"}, {"index", 5}, {"code", 6}, {"field", "text"}, {"times", 1}},
         {{"operation", "addCriteria"},
          {"index", 7},
          {"code", 44},
          {"field", "maxCpc"},
          {"times", 1}}}}});
  std::vector<int32_t> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(AddKeyword("kw " + std::to_string(i), NEW));
  Post();

  EXPECT_EQ(ListSizes("addCriteria", "newCriteria"), (std::vector<size_t>{10, 7}));
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {7, 3}}}));
  for (int i = 0; i < 10; ++i) {
    bool refused = i == 2 || i == 5 || i == 7;
    EXPECT_EQ(State(ids[i]), refused ? "5" : "1") << i;
  }
  // The service's codes are stored under local ones: code 6 on the text becomes 3006, for keywords
  // 2 and 5, and code 44 on maxCpc becomes 3010, for keyword 7.
  EXPECT_EQ(Int("select count(*) from KeywordErrWarn where code = 3006"), 2);
  EXPECT_EQ(Int("select count(*) from KeywordErrWarn where code = 3010 and localKeywordId = " +
                std::to_string(ids[7])),
            1);
  EXPECT_EQ(service_.Model()["accounts"][0]["criteria"].size(), 7u);
}

// The answer writes the parents' change counts once for all its rows: they
// count what stays changed below them, refused rows and an orphan's
// included.
TEST_F(KeywordPostingTest, TheParentsCountsFollowTheAnsweredRows) {
  // One round of six keywords in ad group 1 and an orphan in ad group 2, with the refusals the
  // service is to give.
  struct Case {
    const char* name;
    json refusals;
    // The refused keywords plus the orphan: 0 + 1 in the first case, 2 + 1 in the second.
    int64_t left_new;
  };
  const std::vector<Case> cases = {
      {"all added", json::array(), 1},
      {"some refused",
       {{{"operation", "addCriteria"}, {"index", 1}, {"code", 6}, {"field", "text"}, {"times", 1}},
        {{"operation", "addCriteria"}, {"index", 4}, {"code", 6}, {"field", "text"}, {"times", 1}}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one account file, so rows, findings and counts from the previous round are
    // cleared; the count of 7 below needs a start from zero.
    Exec(
        "delete from Keywords; delete from KeywordErrWarn; delete from AdGroupErrWarn; "
        "delete from CampaignErrWarn; update Campaigns set changeCount = 0; "
        "update AdGroups set changeCount = 0;");
    SeedService({{"criteria", json::array()}, {"upload_refusals", c.refusals}});
    for (int i = 0; i < 6; ++i) AddKeyword("kw " + std::to_string(i), NEW);
    AddKeyword("orphan", NEW, -1, 2);
    // Six keywords and the orphan are counted before the run, so the later checks see the count go
    // down and not just a value that was never raised.
    ASSERT_EQ(Int("select changeCount from Campaigns where localId = 1"), 7);
    UploadReport report(nullptr);
    KeywordPostManager manager(statements_, &header_, &report);
    manager.PostChanges(Statements::kSelectKeywordsToPost);
    EXPECT_EQ(report.error_code(), -1);

    // Starts with "and" because it is appended to a where clause, which is why the query without
    // another condition says "where 1". The state range covers every kind of unsent change, not
    // just NEW.
    const std::string changed = " and state between " + std::to_string(IS_EDIT) + " and " +
                                std::to_string(MOVED_TO_IS_EDIT);
    EXPECT_EQ(Int("select count(*) from Keywords where 1" + changed), c.left_new);
    EXPECT_EQ(Int("select changeCount from Campaigns where localId = 1"), c.left_new);
    // The campaign's count covers both ad groups, so each group is also compared with its own
    // rows. With two refusals, group 1 keeps 2 and group 2 keeps 1.
    for (int32_t ad_group : {1, 2}) {
      EXPECT_EQ(Int("select changeCount from AdGroups where localId = " + std::to_string(ad_group)),
                Int("select count(*) from Keywords where localAdGroupId = " +
                    std::to_string(ad_group) + changed))
          << ad_group;
    }
  }
}

TEST_F(KeywordPostingTest, AStopCodeInsideTheErrorsEndsTheRunAfterTheFindings) {
  SeedService({{"criteria", json::array()},
               {"upload_refusals",
                {{{"operation", "addCriteria"}, {"index", 0}, {"code", 6}, {"field", "text"}},
                 {{"operation", "addCriteria"}, {"index", 1}, {"code", 17}}}}});
  int32_t a = AddKeyword("red", NEW);
  int32_t b = AddKeyword("blue", NEW);
  AddKeyword("green", NEW);
  Post();

  // Code 6 alone leaves the run going, as the refusal test above shows; code 17 beside it becomes
  // the report's error code, and the remaining keywords are not sent again.
  EXPECT_EQ(report_.error_code(), 17);
  EXPECT_EQ(Operations(), std::vector<std::string>{"addCriteria"});
  // The finding for the first keyword is stored even though the same answer ends the run, so the
  // user's reason for the refusal is not lost.
  EXPECT_EQ(Int("select count(*) from KeywordErrWarn where code = 3006 and localKeywordId = " +
                std::to_string(a)),
            1);
  EXPECT_EQ(State(a), "5");
  EXPECT_EQ(State(b), "5");
  // Only the refused keyword is counted; the others were never sent.
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {0, 1}}}));

  // A later run of the same report does nothing.
  Post();
  EXPECT_EQ(Operations().size(), 1u);
}

TEST_F(KeywordPostingTest, ADeletionTheServiceNoLongerKnowsIsDone) {
  // The service holds 501 but not 777, so one deletion can be carried out and the other has
  // nothing to delete.
  SeedService({{"criteria", {ServiceKeyword(501, "shoes")}}});
  int32_t known = AddKeyword("shoes", DELETED, 501);
  int32_t gone = AddKeyword("boots", DELETED, 777);
  Post();

  // The first call with both ids is refused because of 777; the second sends the remaining id,
  // 501.
  EXPECT_EQ(ListSizes("removeCriteria", "criterionIds"), (std::vector<size_t>{2, 1}));
  EXPECT_EQ(Int("select count(*) from Keywords where localId in (" + std::to_string(known) + ", " +
                std::to_string(gone) + ")"),
            0);
  // An id the service no longer knows means the local file is out of step with it, hence the
  // suggestion to download.
  EXPECT_TRUE(report_.update_suggested());
  // Deletions have a line type of their own, 305, and the keyword that was already gone counts as
  // a success.
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 305}, {2, 0}}}));
  EXPECT_TRUE(service_.Model()["accounts"][0]["criteria"].empty());
}

TEST_F(KeywordPostingTest, InPlaceEditsGoInBatchesEachReadBack) {
  // Five edits with a batch size of 2 give two full batches and a last one of 1, so the uneven end
  // is covered as well.
  RyxSettings::update_batch_size_ = 2;
  json on_service = json::array();
  std::vector<int32_t> edits;
  for (int i = 0; i < 5; ++i) {
    on_service.push_back(ServiceKeyword(600 + i, "kw " + std::to_string(i)));
    // Each call adds two rows, a base and its edit, and returns the id of the edit.
    edits.push_back(AddBidEdit(600 + i, "kw " + std::to_string(i), 250000));
  }
  // The last keyword differs on the service in fields the edit does not touch. These values can
  // reach the local row only through the read after the update, which is what the checks on
  // edits[4] prove.
  on_service[4]["status"] = "OnHold";
  on_service[4]["minCpc"] = 70000;
  SeedService({{"criteria", on_service}});
  Post();

  // Every batch is read back before the next one is sent, so updates and reads alternate.
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"updateCriteria", "getCriteria", "updateCriteria",
                                      "getCriteria", "updateCriteria", "getCriteria"}));
  EXPECT_EQ(ListSizes("updateCriteria", "Criteria"), (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(Int("select count(*) from Keywords"), 5);  // the base rows are gone
  for (int32_t id : edits) EXPECT_EQ(State(id), "1");
  // Status 2 is the local form of "OnHold".
  EXPECT_EQ(Int("select status from Keywords where localId = " + std::to_string(edits[4])), 2);
  EXPECT_EQ(Int("select minCpc from Keywords where localId = " + std::to_string(edits[4])), 70000);
  EXPECT_EQ(service_.Model()["accounts"][0]["criteria"][0]["maxCpc"], 250000);
  // Edits are counted under line type 301, apart from the additions under 300.
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 301}, {5, 0}}}));
}

// A proposal waiting on the sent edit is still the keyword's once the edit
// is the service's: linked to the row that holds it, which accepting every
// proposal then reaches.
TEST_F(KeywordPostingTest, AProposalOnASentEditStaysLinkedToTheKeyword) {
  SeedService({{"criteria", {ServiceKeyword(601, "shoes")}}});
  const int32_t edit = AddBidEdit(601, "shoes", 250000);
  RyxKeywordItem proposal;
  // The proposal is built on the edit row, not the base, so it includes the new bid and changes
  // just the URL on top.
  proposal.set_local_id(edit);
  ASSERT_TRUE(proposal.FillFromLocalId(statements_));
  proposal.set_state(PROPOSED_IS_EDIT);
  proposal.set_destination_url("http://other.example/");
  const int32_t proposal_id = proposal.Insert(statements_);
  // AddBidEdit returns the edit's id alone, so the base is looked up through the delta that joins
  // the two.
  const int64_t base_id =
      Int("select baseId from KeywordDeltas where annexId = " + std::to_string(edit));
  proposal.AddOrUpdateDelta(statements_, static_cast<int32_t>(base_id), edit, proposal_id);
  Post();

  EXPECT_EQ(State(edit), "1");
  // The base row goes away once the edit is posted, so the edit row takes its place as base, with
  // no annex and the proposal still attached.
  EXPECT_EQ(Int("select count(*) from KeywordDeltas where baseId = " + std::to_string(edit) +
                " and annexId = -1 and advisoryId = " + std::to_string(proposal_id)),
            1);
  // Counts the proposal's links whatever they point to, so an old delta left beside the new one
  // would fail here.
  EXPECT_EQ(
      Int("select count(*) from KeywordDeltas where advisoryId = " + std::to_string(proposal_id)),
      1);
  // The service gets the edit's bid; the waiting proposal must not hold it back.
  EXPECT_EQ(service_.Model()["accounts"][0]["criteria"][0]["maxCpc"], 250000);
}

TEST_F(KeywordPostingTest, ADefaultBatchHoldsTwentyFiveHundredEdits) {
  // The batch size is a static setting that another test changes, so the default is checked before
  // the numbers below rely on it.
  ASSERT_EQ(RyxSettings::update_batch_size_, 2500);
  json on_service = json::array();
  // One transaction for the setup rows instead of a commit each.
  Exec("begin;");
  // 5001 is two batches of 2500 plus one, the smallest number that needs a third batch after two
  // full ones.
  for (int i = 0; i < 5001; ++i) {
    on_service.push_back(ServiceKeyword(600 + i, "kw " + std::to_string(i)));
    AddBidEdit(600 + i, "kw " + std::to_string(i), 250000);
  }
  Exec("commit;");
  SeedService({{"criteria", on_service}});
  Post();

  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"updateCriteria", "getCriteria", "updateCriteria",
                                      "getCriteria", "updateCriteria", "getCriteria"}));
  EXPECT_EQ(ListSizes("updateCriteria", "Criteria"), (std::vector<size_t>{2500, 2500, 1}));
  EXPECT_EQ(Int("select count(*) from Keywords where state = 1"), 5001);
  // The total equals the number of rows in state 1, so no base row is left over from the 10002
  // rows set up.
  EXPECT_EQ(Int("select count(*) from Keywords"), 5001);
}

// An add answer with fewer records than were sent, of an add the service
// did not apply: the listing that looks for the unpaired keyword finds
// nothing, so it stays new, fails and suggests a download, in the same
// commit as the other's id.
TEST_F(KeywordPostingTest, AShortAddAnswerLeavesTheUnpairedKeywordNew) {
  SeedService({{"criteria", json::array()}});
  int32_t a = AddKeyword("red", NEW);
  int32_t b = AddKeyword("blue", NEW);
  // One record for two keywords. It carries no text, so nothing in it says which keyword it
  // answers; the checks below expect the first one sent to get id 9100.
  std::string body =
      "<ns1:addCriteriaResponse><ns1:addCriteriaReturn xsi:type=\"ns1:Keyword\">"
      "<ns1:adGroupId>200</ns1:adGroupId><ns1:criterionType>Keyword</ns1:criterionType>"
      "<ns1:id>9100</ns1:id><ns1:status>Normal</ns1:status></ns1:addCriteriaReturn>"
      "</ns1:addCriteriaResponse>";
  // The raw action returns this body in place of the service's own answer, so the seeded list
  // stays empty and the later listing has nothing to match.
  ASSERT_TRUE(
      service_.Script({{"service", "CriterionService"},
                       {"operation", "addCriteria"},
                       {"action", "raw"},
                       {"body",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
                        "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns1=\"" +
                            FakeService::ApiNamespace() + "\"><soapenv:Body>" + body +
                            "</soapenv:Body></soapenv:Envelope>"}}));
  Post();

  EXPECT_EQ(State(a), "1");
  EXPECT_EQ(ServiceId(a), 9100);
  EXPECT_EQ(State(b), "5");
  // The unpaired keyword must not be given an id by guesswork, since later edits or deletions
  // would then go to the wrong keyword.
  EXPECT_EQ(ServiceId(b), -1);
  EXPECT_TRUE(report_.update_suggested());
  // The same answer counts one success and one failure, so neither of the two keywords sent drops
  // out of the report.
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {1, 1}}}));
  EXPECT_EQ(Operations(), (std::vector<std::string>{"addCriteria", "getAllCriteria"}));
}

}  // namespace
