// The grid request's statistics threads against the loopback test service:
// when one starts, what it fetches into the account file, and how a newer
// request and the user-interface timer treat the older ones.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <prinrval.h>
#include <prthread.h>
#include "download/stats_controller.h"

#include "service/tests/service_test_support.h"
#include "testing/wait_until.h"
#include "views/multi_column_view.h"
#include "views/tests/grid_test_support.h"

namespace {

using grid_test::Names;
using service_test::kLogin;
using service_test::kPassword;

constexpr int32_t kIntervalId = 9;

class PreparedGridStatisticsTest : public grid_test::GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    ASSERT_EQ(PreferencesService::Install(), NS_OK);
    ASSERT_EQ(DirectoryService::Install(), NS_OK);
    login_ticket_holder.ResetForTesting();
    Settings()->SetCharPref("developerToken", nsCString(service_test::kDeveloperToken));
    Settings()->SetCharPref("applicationToken", nsCString(service_test::kApplicationToken));
    ASSERT_TRUE(service_.Start());
    RyxSettings::endpoint_ = service_.base_url();
    // The service makes figures of its own for every id it is asked about.
    nlohmann::json ids = service_.SeedShape({{"customer_id", service_test::kCustomerId},
                                             {"login", kLogin},
                                             {"password", kPassword},
                                             {"campaigns", 2},
                                             {"ad_groups", 1},
                                             {"keywords", 1},
                                             {"text_ads", 0}});
    ASSERT_TRUE(ids.contains("campaigns")) << ids.dump();
    ASSERT_TRUE(service_.ClearRequests());

    Campaign(1, "Shoes", 0, 1);
    Campaign(2, "Boots", 0, 2);
    AccountItem* account = db_->mutable_account();
    account->set_local_id(4);
    account->set_account_email(kLogin);
    account->set_current_interval(new StatsIntervalItem(4, 20240320, 20240402, 0, false));
    account->current_interval()->set_interval_id(kIntervalId);
    db_->AddPassword(kLogin, "", kPassword);
    Set(Names::kContextType, 0);
    Set(Names::kTabType, TAB_CAMPAIGNS);
  }

  void TearDown() override {
    // The store waits for its statistics threads before the service goes.
    GridFixture::TearDown();
    RyxSettings::endpoint_.clear();
    login_ticket_holder.ResetForTesting();
    DirectoryService::Uninstall();
    PreferencesService::Uninstall();
  }

  nsCOMPtr<nsIPrefBranch> Settings() {
    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    nsCOMPtr<nsIPrefBranch> branch;
    prefs->GetBranch("application.settings.", getter_AddRefs(branch));
    return branch;
  }

  // A grid request of the fixture's bag; true when it started a controller.
  bool Request() {
    const size_t before = db_->stats_controllers().size();
    nsCOMPtr<nsIWritablePropertyBag2> request = bag_;
    nsCOMPtr<MultiColumnView> view = db_->PrepareMultiColumnView(request);
    EXPECT_NE(view, nullptr);
    return db_->stats_controllers().size() > before;
  }

  // The newest controller; the grid requests make only statistics
  // controllers.
  StatsController* Newest() const {
    return static_cast<StatsController*>(db_->stats_controllers().front());
  }

  static void WaitForFeedingEnd(StatsController* controller) {
    ASSERT_TRUE(WaitUntil([controller] { return controller->queue()->HasFeedingBeenFinished(); },
                          "the feeding's end"));
  }

  int CampaignStatsCalls() {
    int calls = 0;
    for (const auto& request : service_.Requests())
      if (request.value("operation", "") == "getCampaignStats") ++calls;
    return calls;
  }

  FakeService service_;
};

// A controller needs every condition at once; missing any one, nothing is
// started and the service is never asked.
TEST_F(PreparedGridStatisticsTest, StartsOnlyWhenSignedInWithAnIntervalMissingRowsAndATab) {
  enum Lack { kNoPassword, kNoInterval, kNoMissingRows, kNoTabType };
  const struct {
    Lack lack;
    const char* why;
  } cases[] = {
      {kNoPassword, "no password held"},
      {kNoInterval, "no current interval"},
      {kNoMissingRows, "every row has its statistics"},
      {kNoTabType, "the request names no tab type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AccountItem* account = db_->mutable_account();
    db_->AddPassword(kLogin, "", c.lack == kNoPassword ? "" : kPassword);
    if (c.lack == kNoInterval) {
      account->set_current_interval(nullptr);
    } else if (!account->current_interval()) {
      account->set_current_interval(new StatsIntervalItem(4, 20240320, 20240402, 0, false));
      account->current_interval()->set_interval_id(kIntervalId);
    }
    Exec("delete from campaignstats;");
    if (c.lack == kNoMissingRows) {
      Exec(
          "insert into campaignstats (intervalid, localcampaignid, clicks) values (9, 1, 3), "
          "(9, 2, 4);");
    }
    ASSERT_EQ(NS_NewHashPropertyBag(getter_AddRefs(bag_)), NS_OK);
    Set(Names::kContextType, 0);
    if (c.lack != kNoTabType) Set(Names::kTabType, TAB_CAMPAIGNS);
    EXPECT_FALSE(Request());
    EXPECT_TRUE(db_->stats_controllers().empty());
  }
  EXPECT_EQ(CampaignStatsCalls(), 0);

  // With all of them the thread really fetches, and the timer's push stores
  // the figures under the current interval.
  Exec("delete from campaignstats;");
  db_->AddPassword(kLogin, "", kPassword);
  Set(Names::kTabType, TAB_CAMPAIGNS);
  ASSERT_TRUE(Request());
  StatsController* controller = Newest();
  EXPECT_EQ(controller->interval_id(), kIntervalId);
  WaitForFeedingEnd(controller);
  bool more = true;
  EXPECT_TRUE(db_->PushNewStats(&more));
  EXPECT_FALSE(more);
  EXPECT_TRUE(db_->stats_controllers().empty());
  EXPECT_EQ(CampaignStatsCalls(), 1);
  // The service's figures for ids 1 and 2: clicks = id % 101.
  EXPECT_EQ(Int("select clicks from campaignstats where intervalid = 9 and localcampaignid = 1;"),
            1);
  EXPECT_EQ(Int("select clicks from campaignstats where intervalid = 9 and localcampaignid = 2;"),
            2);
  // Now that every row has statistics, a new request starts nothing.
  EXPECT_FALSE(Request());
}

// A new request flags every older controller cancelled, keeps the newest
// first, and the timer keeps a controller whose thread is still feeding.
TEST_F(PreparedGridStatisticsTest, NewRequestCancelsOlderOnesAndAFeedingOneStays) {
  ASSERT_TRUE(service_.Script(
      {{"service", "*"}, {"operation", "getCampaignStats"}, {"times", 1}, {"action", "hold"}}));
  ASSERT_TRUE(Request());
  StatsController* older = Newest();
  ASSERT_TRUE(service_.WaitHeld(1));
  EXPECT_FALSE(older->cancelled());

  // Its thread waits on the held call: the queue is empty but still fed.
  bool more = false;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(db_->PushNewStats(&more));
    EXPECT_TRUE(more);
    ASSERT_EQ(db_->stats_controllers().size(), 1u);
    EXPECT_EQ(db_->stats_controllers().front(), older);
  }

  ASSERT_TRUE(Request());
  ASSERT_EQ(db_->stats_controllers().size(), 2u);
  StatsController* newer = Newest();
  EXPECT_EQ(db_->stats_controllers().back(), older);
  EXPECT_TRUE(older->cancelled());
  EXPECT_FALSE(newer->cancelled());

  // The newer one is fetched and pushed first; the older one goes once its
  // held call returns and its thread finishes.
  WaitForFeedingEnd(newer);
  EXPECT_TRUE(db_->PushNewStats(&more));
  EXPECT_TRUE(more);
  ASSERT_EQ(db_->stats_controllers().size(), 1u);
  EXPECT_EQ(db_->stats_controllers().front(), older);
  EXPECT_EQ(Int("select clicks from campaignstats where intervalid = 9 and localcampaignid = 1;"),
            1);
  service_.Release();
  WaitForFeedingEnd(older);
  db_->PushNewStats(&more);
  EXPECT_FALSE(more);
  EXPECT_TRUE(db_->stats_controllers().empty());
}

// Closing the store cancels its statistics threads, aborting a call in
// flight, and frees their controllers only once the threads have ended: a
// thread held in a call fetches no further group after the cancel.
TEST_F(PreparedGridStatisticsTest, ClosingTheStoreCancelsAndWaitsForStatisticsThreads) {
  // A cost-per-thousand campaign: two groups, so two calls.
  Exec("update campaigns set targeting = 1 where localid = 2;");
  ASSERT_TRUE(service_.Script(
      {{"service", "*"}, {"operation", "getCampaignStats"}, {"times", 1}, {"action", "hold"}}));
  ASSERT_TRUE(Request());
  ASSERT_NE(Newest(), nullptr);
  ASSERT_TRUE(service_.WaitHeld(1));

  Database* closing = db_;
  db_ = nullptr;
  std::atomic<bool> closed{false};
  std::thread closer([closing, &closed] {
    delete closing;
    closed = true;
  });
  // Closing aborts the call in flight, so the close ends without the
  // service's answer. Should it not, the call is released at the wait's
  // deadline so that the test fails instead of hanging.
  EXPECT_TRUE(WaitUntil([&closed] { return closed.load(); }, "the close"));
  service_.Release();
  closer.join();
  EXPECT_EQ(CampaignStatsCalls(), 1) << "the second group is not fetched after the cancel";
  // The fixture's clean-up deletes a store of its own.
  db_ = new Database((dir_ + "/ryx.db").c_str());
}

}  // namespace
