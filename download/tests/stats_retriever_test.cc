// The statistics retrievers against the loopback test service: what each
// request carries on the wire and what comes back into the queue.
#include "download/stats_retriever.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "download/stats_controller.h"
#include "service/error_codes.h"
#include "service/tests/service_test_support.h"
#include "store/items/account_item.h"

namespace {

using service_test::kCustomerId;
using service_test::kLogin;
using service_test::kPassword;

// Criterion ids of a shape account start above 2^31.
constexpr int64_t kCriterionBase = (int64_t{1} << 31) + 1000;

// The figures the test service makes from an id.
StatsRecord Expected(int64_t id) {
  StatsRecord r;
  r.clicks = id % 101;
  r.conversions = r.clicks ? id % 7 : 0;
  r.cost = r.clicks * 10000;
  r.impressions = 1000 + id % 997;
  r.id = id;
  return r;
}

std::vector<StatsRecord> Drain(ThreadSafeQueue<StatsRecord>* queue) {
  std::vector<StatsRecord> out;
  while (StatsRecord* record = queue->NonBlockingRemove()) {
    out.push_back(*record);
    delete record;
  }
  return out;
}

class StatsRetrieverServiceTest : public service_test::LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    // Two campaigns of three ad groups, each with two keywords and two ads.
    nlohmann::json answer = service_.SeedShape({{"customer_id", kCustomerId},
                                                {"login", kLogin},
                                                {"password", kPassword},
                                                {"campaigns", 2},
                                                {"ad_groups", 3},
                                                {"keywords", 2},
                                                {"text_ads", 2}});
    ASSERT_TRUE(answer.contains("campaigns")) << answer.dump();
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
    ASSERT_TRUE(service_.ClearRequests());
  }

  // The recorded calls of |operation|, in order.
  std::vector<nlohmann::json> Calls(const std::string& operation) {
    std::vector<nlohmann::json> calls;
    for (const auto& request : Requests()) {
      if (request.value("operation", "") == operation) calls.push_back(request);
    }
    return calls;
  }

  // Runs a controller of |tab_type| over |ids| for 20 March to 2 April 2024
  // and returns the records its thread queued.
  void RunController(int16_t tab_type, StatsRequestMap* ids, std::vector<StatsRecord>* out) {
    auto* queue = new ThreadSafeQueue<StatsRecord>;
    StatsIntervalItem interval;
    interval.set_interval_id(1);
    interval.set_start_date(20240320);
    interval.set_end_date(20240402);
    StatsController controller(nullptr, ids, tab_type, &interval, queue);
    // The controller makes the retriever of its type itself.
    ASSERT_NE(controller.retriever(), nullptr);
    controller.mutable_header()->SetParameters(nsCString(kLogin), nsCString(),
                                               nsCString(kPassword));
    StatsController::StatsControlMain(&controller);
    EXPECT_TRUE(queue->HasFeedingBeenFinished());
    *out = Drain(queue);
  }

  RyxSoapHeader header_;
};

// Ids as the wire carries them (numbers, or texts for 64-bit values).
std::vector<int64_t> Ids(const nlohmann::json& value) {
  std::vector<int64_t> ids;
  auto one = [&](const nlohmann::json& v) {
    ids.push_back(v.is_string() ? std::stoll(v.get<std::string>()) : v.get<int64_t>());
  };
  if (value.is_array()) {
    for (const auto& v : value) one(v);
  } else if (!value.is_null()) {
    one(value);
  }
  return ids;
}

int64_t Number(const nlohmann::json& v) {
  return v.is_string() ? std::stoll(v.get<std::string>()) : v.get<int64_t>();
}

TEST_F(StatsRetrieverServiceTest, KeywordsOfThreeAdGroupsTakeOneRequestEach) {
  // Ad groups 3, 4 and 5 (the first campaign's are 3-5 after campaigns 1-2
  // in a shape account; the exact ids do not matter to the service here).
  auto* ids = new StatsRequestMap;
  const int32_t ad_groups[] = {5, 3, 4};
  int64_t next = kCriterionBase;
  std::map<int32_t, std::vector<int64_t>> asked;
  for (int32_t ad_group : ad_groups) {
    for (int k = 0; k < 2; ++k) {
      ids->insert({{ad_group, false}, next});
      asked[ad_group].push_back(next++);
    }
  }
  std::vector<StatsRecord> records;
  RunController(0, ids, &records);

  std::vector<nlohmann::json> calls = Calls("getCriterionStats");
  ASSERT_EQ(calls.size(), 3u);
  int32_t expected_ad_group = 3;  // in key order
  for (const auto& call : calls) {
    const nlohmann::json& params = call["params"];
    EXPECT_EQ(Number(params["adGroupId"]), expected_ad_group);
    EXPECT_EQ(Ids(params["criterionIds"]), asked[expected_ad_group]);
    EXPECT_EQ(params["startDay"], "2024-03-20");
    EXPECT_EQ(params["endDay"], "2024-04-02");
    EXPECT_EQ(params["inPST"], false);
    ++expected_ad_group;
  }
  ASSERT_EQ(records.size(), 6u);
  size_t at = 0;
  for (int32_t ad_group = 3; ad_group <= 5; ++ad_group) {
    for (int64_t id : asked[ad_group]) {
      const StatsRecord expected = Expected(id);
      EXPECT_EQ(records[at].id, id);  // all 64 bits kept
      EXPECT_EQ(records[at].parent_id, ad_group);
      EXPECT_FALSE(records[at].cost_per_thousand);
      EXPECT_EQ(records[at].clicks, expected.clicks);
      EXPECT_EQ(records[at].impressions, expected.impressions);
      EXPECT_EQ(records[at].cost, expected.cost);
      EXPECT_EQ(records[at].conversions, expected.conversions);
      ++at;
    }
  }
}

TEST_F(StatsRetrieverServiceTest, CampaignsOfBothTargetingsKeywordTargetedFirst) {
  auto* ids = new StatsRequestMap;
  ids->insert({{1, true}, 2});
  ids->insert({{1, false}, 1});
  std::vector<StatsRecord> records;
  RunController(5, ids, &records);
  std::vector<nlohmann::json> calls = Calls("getCampaignStats");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Ids(calls[0]["params"]["campaignIds"]), (std::vector<int64_t>{1}));
  EXPECT_EQ(Ids(calls[1]["params"]["campaignIds"]), (std::vector<int64_t>{2}));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, 1);
  EXPECT_FALSE(records[0].cost_per_thousand);
  EXPECT_EQ(records[1].id, 2);
  EXPECT_TRUE(records[1].cost_per_thousand);
  for (const StatsRecord& r : records) EXPECT_EQ(r.parent_id, 0);
}

// Every kind with statistics asks its own service, names the group's parent
// where the operation has one, and gets a record per id.
TEST_F(StatsRetrieverServiceTest, EachKindAsksItsServiceForItsIds) {
  struct Case {
    int16_t tab_type;
    const char* operation;
    const char* parent_field;  // null: the operation names no parent
    const char* ids_field;
    int32_t parent;
    std::vector<int64_t> ids;
    bool record_has_parent;
  };
  const Case cases[] = {
      {0,
       "getCriterionStats",
       "adGroupId",
       "criterionIds",
       3,
       {kCriterionBase, kCriterionBase + 1},
       true},
      {1, "getCriterionStats", "adGroupId", "criterionIds", 4, {kCriterionBase + 7}, true},
      {2, "getCreativeStats", "adGroupId", "creativeIds", 3, {20, 21}, false},
      {4, "getAdGroupStats", "campaignId", "adGroupIds", 1, {3, 4, 5}, false},
      {5, "getCampaignStats", nullptr, "campaignIds", 1, {1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation + std::string(" for tab ") + std::to_string(c.tab_type));
    ASSERT_TRUE(service_.ClearRequests());
    std::unique_ptr<StatsRetriever> retriever(
        StatsRetriever::ForTabType(c.tab_type, &header_, 20240101, 20240131));
    ASSERT_NE(retriever, nullptr);
    for (int64_t id : c.ids) retriever->QueueStatsRetrieval(id);
    ThreadSafeQueue<StatsRecord> queue;
    EXPECT_TRUE(retriever->DoStatsRetrieval(c.parent, true, &queue));
    std::vector<nlohmann::json> calls = Calls(c.operation);
    ASSERT_EQ(calls.size(), 1u);
    const nlohmann::json& params = calls[0]["params"];
    if (c.parent_field) {
      EXPECT_EQ(Number(params[c.parent_field]), c.parent);
    }
    EXPECT_EQ(Ids(params[c.ids_field]), c.ids);
    EXPECT_EQ(params["startDay"], "2024-01-01");
    EXPECT_EQ(params["endDay"], "2024-01-31");
    std::vector<StatsRecord> records = Drain(&queue);
    ASSERT_EQ(records.size(), c.ids.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].id, c.ids[i]);
      EXPECT_EQ(records[i].parent_id, c.record_has_parent ? c.parent : 0);
      EXPECT_TRUE(records[i].cost_per_thousand);
      EXPECT_EQ(records[i].clicks, Expected(c.ids[i]).clicks);
    }
    // Cleared, the next request asks for nothing and sends nothing.
    retriever->ClearStatsRetrieval();
    ASSERT_TRUE(service_.ClearRequests());
    EXPECT_TRUE(retriever->DoStatsRetrieval(c.parent, true, &queue));
    EXPECT_TRUE(Calls(c.operation).empty());
  }
  for (int16_t none : {3, 6, -1})
    EXPECT_EQ(StatsRetriever::ForTabType(none, &header_, 0, 0), nullptr);
}

// A group whose request fails loses its records only; the next group is
// still fetched and the queue is finished.
TEST_F(StatsRetrieverServiceTest, FailedGroupLosesOnlyItsRecords) {
  ASSERT_TRUE(service_.Script({{"service", "CreativeService"},
                               {"operation", "getCreativeStats"},
                               {"match", {{"adGroupId", 3}}},
                               {"times", -1},
                               {"action", "fault"},
                               {"code", 7},
                               {"message", "scripted"}}));
  auto* ids = new StatsRequestMap;
  ids->insert({{3, false}, 20});
  ids->insert({{4, false}, 22});
  std::vector<StatsRecord> records;
  RunController(2, ids, &records);
  EXPECT_EQ(Calls("getCreativeStats").size(), 2u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, 22);
}

}  // namespace
