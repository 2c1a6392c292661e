// Keyword posting over a real account file against the loopback test
// service: new keywords get their ids, refused ones are taken out and the
// rest sent again, stop codes end the run, deletions the service no longer
// knows are done, in-place edits go in batches with a re-read, and a short
// add answer leaves the unpaired keyword new.
#include "envH.h"  // first: the request header type

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/wryx_application.h"
#include "service/tests/service_test_support.h"
#include "store/database.h"
#include "store/ryx_keyword_item.h"
#include "store/statements.h"
#include "store/tests/item_test_support.h"
#include "upload/keyword_post_manager.h"
#include "upload/upload_report.h"

namespace {

using nlohmann::json;

constexpr int64_t kCustomerId = 1000;

class KeywordPostingTest : public service_test::LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    header_.SetParameters(nsCString(service_test::kLogin), nsCString(),
                          nsCString(service_test::kPassword));
    std::string pattern = testing::TempDir() + "keyword_posting_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    db_ = std::make_unique<Database>((dir_ + "/ryx.db").c_str());
    ASSERT_TRUE(db_->Attach(kCustomerId));
    statements_ = db_->statements();
    Exec("insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
         "endDate) values (1, 100, 'c', 0, 1, 0, 0, 20991231);"
         "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
         "state) values (1, 200, 1, 100, 'g', 0, 1), (2, -1, 1, 100, 'new', 0, 5);"
         "insert into Creatives (localAdGroupId, adGroupId, creativeId, deleted, disapproved, "
         "state, headline, description1, description2, displayUrl, destinationUrl) values "
         "(1, 200, 5, 0, 0, 1, 'h', 'd', 'd', 'a.example', 'http://a.example/'),"
         "(2, -1, -1, 0, 0, 5, 'h', 'd', 'd', 'a.example', 'http://a.example/');");
    saved_batch_size_ = WRyxApplication::update_batch_size_;
  }

  void TearDown() override {
    WRyxApplication::update_batch_size_ = saved_batch_size_;
    db_.reset();
    std::filesystem::remove_all(dir_);
    LiveServiceTest::TearDown();
  }

  void Exec(const std::string& sql) { item_test::Exec(db_->account_db(), sql); }
  int64_t Int(const std::string& sql) { return item_test::QueryInt(db_->account_db(), sql); }

  // The service's account with these collections beside the login.
  void SeedService(const json& collections) {
    json seed = Seed();
    for (auto& item : collections.items()) seed["accounts"][0][item.key()] = item.value();
    seed["next_id"] = 5000;
    ASSERT_TRUE(service_.Seed(seed));
  }

  static json ServiceKeyword(int64_t id, const std::string& text, int64_t cpc = 100000) {
    return {{"xsi:type", "Keyword"}, {"criterionType", "Keyword"}, {"adGroupId", 200},
            {"id", id},              {"text", text},               {"type", "Broad"},
            {"maxCpc", cpc},         {"status", "Normal"}};
  }

  int32_t AddKeyword(const std::string& text, State state, int64_t id = -1,
                     int32_t ad_group = 1) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(ad_group);
    keyword.set_ad_group_id(ad_group == 1 ? 200 : -1);
    keyword.set_text(text);
    keyword.set_max_cpc(100000);
    keyword.set_state(state);
    keyword.SetNonLocalId(id);
    int32_t local_id = keyword.Insert(statements_);
    EXPECT_GT(local_id, 0);
    return local_id;
  }

  // A server keyword with a local bid edit waiting.
  int32_t AddBidEdit(int64_t id, const std::string& text, int64_t new_cpc) {
    int32_t base_id = AddKeyword(text, EDITED, id);
    RyxKeywordItem annex;
    annex.set_local_id(base_id);
    EXPECT_TRUE(annex.FillFromLocalId(statements_));
    annex.set_state(IS_EDIT);
    annex.set_max_cpc(new_cpc);
    int32_t annex_id = annex.Insert(statements_);
    annex.AddOrUpdateDelta(statements_, base_id, annex_id, -1);
    return annex_id;
  }

  void Post() {
    KeywordPostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectKeywordsToPost);
  }

  // The operations of the recorded service calls, in order.
  std::vector<std::string> Operations() {
    std::vector<std::string> ops;
    for (const json& r : Requests()) ops.push_back(r.value("operation", ""));
    return ops;
  }

  std::vector<size_t> ListSizes(const std::string& operation, const std::string& field) {
    std::vector<size_t> sizes;
    for (const json& r : Requests()) {
      if (r.value("operation", "") != operation) continue;
      const json& list = r["params"][field];
      sizes.push_back(list.is_array() ? list.size() : 1);
    }
    return sizes;
  }

  std::string State(int32_t local_id) {
    return std::to_string(
        Int("select state from Keywords where localId = " + std::to_string(local_id)));
  }
  int64_t ServiceId(int32_t local_id) {
    return Int("select keywordId from Keywords where localId = " + std::to_string(local_id));
  }

  RyxSoapHeader header_;
  std::string dir_;
  std::unique_ptr<Database> db_;
  Statements* statements_ = nullptr;
  UploadReport report_{nullptr};
  int32_t saved_batch_size_ = 2500;
};

TEST_F(KeywordPostingTest, NewKeywordsGetTheirIdsAndAnOrphanFailsWithoutACall) {
  SeedService({{"criteria", json::array()}});
  int32_t a = AddKeyword("red shoes", NEW);
  int32_t b = AddKeyword("blue shoes", NEW);
  int32_t orphan = AddKeyword("green shoes", NEW, -1, 2);
  Post();

  EXPECT_EQ(Operations(), std::vector<std::string>{"addCriteria"});
  EXPECT_EQ(ListSizes("addCriteria", "newCriteria"), std::vector<size_t>{2});
  EXPECT_EQ(State(a), "1");
  EXPECT_EQ(State(b), "1");
  EXPECT_EQ(ServiceId(a), 5000);
  EXPECT_EQ(ServiceId(b), 5001);
  EXPECT_EQ(State(orphan), "5");
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {2, 1}}}));
  EXPECT_EQ(report_.error_code(), -1);
  EXPECT_EQ(service_.Model()["accounts"][0]["criteria"].size(), 2u);
}

TEST_F(KeywordPostingTest, RefusedItemsAreTakenOutAndTheRestSentOnce) {
  SeedService({{"criteria", json::array()},
               {"upload_refusals",
                {{{"operation", "addCriteria"}, {"index", 2}, {"code", 6}, {"field", "text"},
                  {"times", 1}},
                 {{"operation", "addCriteria"}, {"index", 5}, {"code", 6}, {"field", "text"},
                  {"times", 1}},
                 {{"operation", "addCriteria"}, {"index", 7}, {"code", 44}, {"field", "maxCpc"},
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
  EXPECT_EQ(Int("select count(*) from KeywordErrWarn where code = 3006"), 2);
  EXPECT_EQ(Int("select count(*) from KeywordErrWarn where code = 3010 and localKeywordId = " +
                std::to_string(ids[7])),
            1);
  EXPECT_EQ(service_.Model()["accounts"][0]["criteria"].size(), 7u);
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

  EXPECT_EQ(report_.error_code(), 17);
  EXPECT_EQ(Operations(), std::vector<std::string>{"addCriteria"});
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
  SeedService({{"criteria", {ServiceKeyword(501, "shoes")}}});
  int32_t known = AddKeyword("shoes", DELETED, 501);
  int32_t gone = AddKeyword("boots", DELETED, 777);
  Post();

  EXPECT_EQ(ListSizes("removeCriteria", "criterionIds"), (std::vector<size_t>{2, 1}));
  EXPECT_EQ(Int("select count(*) from Keywords where localId in (" + std::to_string(known) +
                ", " + std::to_string(gone) + ")"),
            0);
  EXPECT_TRUE(report_.update_suggested());
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 305}, {2, 0}}}));
  EXPECT_TRUE(service_.Model()["accounts"][0]["criteria"].empty());
}

TEST_F(KeywordPostingTest, InPlaceEditsGoInBatchesEachReadBack) {
  WRyxApplication::update_batch_size_ = 2;
  json on_service = json::array();
  std::vector<int32_t> edits;
  for (int i = 0; i < 5; ++i) {
    on_service.push_back(ServiceKeyword(600 + i, "kw " + std::to_string(i)));
    edits.push_back(AddBidEdit(600 + i, "kw " + std::to_string(i), 250000));
  }
  on_service[4]["status"] = "OnHold";
  on_service[4]["minCpc"] = 70000;
  SeedService({{"criteria", on_service}});
  Post();

  EXPECT_EQ(Operations(), (std::vector<std::string>{"updateCriteria", "getCriteria",
                                                    "updateCriteria", "getCriteria",
                                                    "updateCriteria", "getCriteria"}));
  EXPECT_EQ(ListSizes("updateCriteria", "Criteria"), (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(Int("select count(*) from Keywords"), 5);  // the base rows are gone
  for (int32_t id : edits) EXPECT_EQ(State(id), "1");
  EXPECT_EQ(Int("select status from Keywords where localId = " + std::to_string(edits[4])), 2);
  EXPECT_EQ(Int("select minCpc from Keywords where localId = " + std::to_string(edits[4])),
            70000);
  EXPECT_EQ(service_.Model()["accounts"][0]["criteria"][0]["maxCpc"], 250000);
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 301}, {5, 0}}}));
}

// An add answer with fewer records than were sent: the keyword left without
// an id stays new, fails and suggests a download, in the same commit as the
// other's id.
TEST_F(KeywordPostingTest, AShortAddAnswerLeavesTheUnpairedKeywordNew) {
  SeedService({{"criteria", json::array()}});
  int32_t a = AddKeyword("red", NEW);
  int32_t b = AddKeyword("blue", NEW);
  std::string body =
      "<ns1:addCriteriaResponse><ns1:addCriteriaReturn xsi:type=\"ns1:Keyword\">"
      "<ns1:adGroupId>200</ns1:adGroupId><ns1:criterionType>Keyword</ns1:criterionType>"
      "<ns1:id>9100</ns1:id><ns1:status>Normal</ns1:status></ns1:addCriteriaReturn>"
      "</ns1:addCriteriaResponse>";
  ASSERT_TRUE(service_.Script(
      {{"service", "CriterionService"},
       {"operation", "addCriteria"},
       {"action", "raw"},
       {"body", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
                "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns1=\"" +
                    FakeService::ApiNamespace() + "\"><soapenv:Body>" + body +
                    "</soapenv:Body></soapenv:Envelope>"}}));
  Post();

  EXPECT_EQ(State(a), "1");
  EXPECT_EQ(ServiceId(a), 9100);
  EXPECT_EQ(State(b), "5");
  EXPECT_EQ(ServiceId(b), -1);
  EXPECT_TRUE(report_.update_suggested());
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 300}, {1, 1}}}));
  EXPECT_EQ(Operations(), std::vector<std::string>{"addCriteria"});
}

}  // namespace
