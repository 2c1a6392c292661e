// A whole upload run on its worker thread over a real account file against
// the loopback test service: the kinds go in their order and a new parent's
// children follow it in the same run; a stop code or a pause ends the run
// paused, and only a fresh run forgets the saved progress.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include <algorithm>
#include <mutex>

#include "platform/thread_start.h"
#include "store/items/ryx_campaign_item.h"

#include "upload/master_post_manager.h"
#include "upload/post_helper.h"

namespace {

using nlohmann::json;
using upload_test::PostingFixture;

class StatusObserver : public nsIObserver {
  NS_DECL_THREADSAFE_ISUPPORTS
 public:
  NS_IMETHOD Observe(nsISupports*, const char* topic, const PRUnichar*) override {
    std::lock_guard<std::mutex> hold(lock);
    topics.push_back(topic);
    return NS_OK;
  }
  int Count(const std::string& topic) {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(std::count(topics.begin(), topics.end(), topic));
  }
  std::mutex lock;
  std::vector<std::string> topics;

 private:
  ~StatusObserver() override = default;
};

NS_IMPL_QUERY_INTERFACE(StatusObserver, nsIObserver)

class MasterPostManagerTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    observer_ = new StatusObserver();
    live_ = std::make_unique<UploadReport>(observer_.get());
    SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}, {"status", "Active"}}}},
                 {"ad_groups", {{{"id", 200}, {"campaignId", 100}, {"name", "g"}}}},
                 {"criteria", json::array()}});
  }

  void Run(bool resume = false) {
    MasterPostManager manager(dir_ + "/ryx.db",
                              new PostHelper(&header_, live_.get(), upload_test::kCustomerId));
    ASSERT_NE(manager.Execute(resume), nullptr);
    manager.Join();
  }

  int64_t ChangedRows() {
    int64_t count = 0;
    for (const char* table : {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"})
      count += Int(std::string("select count(*) from ") + table + " where state between 3 and 9");
    return count;
  }

  nsCOMPtr<StatusObserver> observer_;
  std::unique_ptr<UploadReport> live_;
};

TEST_F(MasterPostManagerTest, ANewAdGroupGoesBeforeItsAdsAndKeywords) {
  AddKeyword("old group", NEW);
  AddKeyword("new group", NEW, -1, 2);
  Run();

  EXPECT_EQ(live_->indicator(), UPLOAD_COMPLETED);
  EXPECT_EQ(live_->error_code(), -1);
  EXPECT_EQ(observer_->Count("status"), 1);
  // What goes under a parent the service held before the run is looked for
  // there first; under the ad group the run added, nothing is.
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"getAllAdGroups", "addAdGroupList", "addCreativeList",
                                      "getAllCriteria", "addCriteria", "addCriteria"}));
  EXPECT_EQ(ChangedRows(), 0);
  // The keyword of the new ad group went under the id the service gave it.
  int64_t ad_group_id = Int("select adGroupId from AdGroups where localId = 2");
  EXPECT_GT(ad_group_id, 0);
  EXPECT_EQ(Int("select adGroupId from Keywords where text = 'new group'"), ad_group_id);
  EXPECT_EQ(live_->negative_total(), 0);
  EXPECT_EQ(live_->positive_total(), 4);
}

// The run's post managers each make their own proxies on the one worker
// thread, which keeps its connection from call to call.
TEST_F(MasterPostManagerTest, ARunCallsOverOneConnection) {
  AddKeyword("old group", NEW);
  AddKeyword("new group", NEW, -1, 2);
  AddWebsite("site.example", NEW);
  ASSERT_TRUE(service_.ResetConnections());
  Run();
  EXPECT_EQ(live_->error_code(), -1);
  EXPECT_GE(Operations().size(), 4u);
  EXPECT_EQ(service_.Connections()["connections"], 1);
}

TEST_F(MasterPostManagerTest, ABudgetDecreaseGoesAfterTheAdGroupsAndBeforeTheAds) {
  // The decrease is on a second campaign: the first one's new ad group, its
  // text ad, a keyword and a website go in the same run.
  SeedService({{"campaigns",
                {{{"id", 100}, {"name", "c"}, {"status", "Active"}},
                 {{"id", 110}, {"name", "d"}, {"status", "Active"}, {"dailyBudget", 5000000}}}},
               {"ad_groups", {{{"id", 200}, {"campaignId", 100}, {"name", "g"}}}},
               {"criteria", json::array()}});
  Exec(
      "insert into Campaigns (localId, campaignId, name, dailyBudget, status, state, targeting, "
      "startDate, endDate) values (3, 110, 'd', 5000000, 0, 1, 0, 0, 20991231);");
  int32_t edit =
      AddEditOf<RyxCampaignItem>(3, [](RyxCampaignItem* c) { c->set_daily_budget(3000000); });
  Exec("update Campaigns set state = 2 where localId = 3");
  AddKeyword("old group", NEW);
  AddWebsite("a.example", NEW);
  Run();

  EXPECT_EQ(live_->indicator(), UPLOAD_COMPLETED);
  EXPECT_EQ(live_->error_code(), -1);
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"getAllAdGroups", "addAdGroupList", "updateCampaignList",
                                      "addCreativeList", "getAllCriteria", "addCriteria",
                                      "getAllCriteria", "addCriteria"}));
  std::vector<json> requests = Requests();
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(requests[2]["params"]["campaigns"][0]["id"], 110);
  EXPECT_EQ(requests[2]["params"]["campaigns"][0]["dailyBudget"], 3000000);
  EXPECT_EQ(requests[5]["params"]["newCriteria"][0]["text"], "old group");
  EXPECT_EQ(requests[7]["params"]["newCriteria"][0]["url"], "a.example");
  EXPECT_EQ(Int("select state from Campaigns where localId = " + std::to_string(edit)), NORMAL);
  EXPECT_EQ(ChangedRows(), 0);
}

TEST_F(MasterPostManagerTest, AStopCodeEndsTheRunPausedAndLaterKindsWait) {
  AddKeyword("old group", NEW);
  ASSERT_TRUE(service_.Script({{"service", "AdGroupService"},
                               {"operation", "addAdGroupList"},
                               {"action", "fault"},
                               {"code", 9},
                               {"message", "stop"}}));
  Run();

  EXPECT_EQ(live_->indicator(), UPLOAD_PAUSED);
  EXPECT_EQ(live_->error_code(), 9);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"getAllAdGroups", "addAdGroupList"}));
  EXPECT_EQ(Int("select state from Keywords where text = 'old group'"), NEW);
}

TEST_F(MasterPostManagerTest, APauseEndsWithoutErrorAndOnlyAFreshRunForgetsProgress) {
  AddKeyword("old group", NEW);
  Exec(
      "insert into UploadProgress (localCampaignId, lineType, positiveCount, negativeCount) "
      "values (1, 300, 4, 1);");
  live_->set_cancel(true);
  Run(true);
  EXPECT_EQ(live_->indicator(), UPLOAD_PAUSED);
  EXPECT_EQ(live_->error_code(), -1);
  EXPECT_TRUE(Operations().empty());
  EXPECT_EQ(Int("select count(*) from UploadProgress"), 1);

  live_ = std::make_unique<UploadReport>(observer_.get());
  Run(false);
  EXPECT_EQ(live_->indicator(), UPLOAD_COMPLETED);
  EXPECT_EQ(Int("select positiveCount from UploadProgress where lineType = 300"), 1);
}

TEST_F(MasterPostManagerTest, AWorkerThatCannotStartRunsNothing) {
  ThreadStart::FailAfterForTesting(0);
  MasterPostManager manager(dir_ + "/ryx.db",
                            new PostHelper(&header_, live_.get(), upload_test::kCustomerId));
  EXPECT_EQ(manager.Execute(false), nullptr);
  ThreadStart::ResetForTesting();
  manager.Join();
  EXPECT_EQ(live_->indicator(), UPLOAD_RUNNING);
  EXPECT_EQ(observer_->Count("status"), 0);
}

}  // namespace
