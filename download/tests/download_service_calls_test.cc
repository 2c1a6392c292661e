// The account-information and campaign-negatives calls of every download,
// against the loopback test service, and the reading of the service's Date.
#include "download/download_service_calls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service/error_codes.h"
#include "service/tests/service_test_support.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/account_item.h"
#include "store/rows/item_state.h"

namespace {

using service_test::kCustomerId;
using service_test::kLogin;
using service_test::kPassword;

// Table-driven: each row gives a Date string, whether ParseServerTime accepts it, and the seconds
// expected when it does.
TEST(ServerTimeTest, UsableDatesOnly) {
  struct Case {
    const char* date;
    bool usable;
    uint32_t seconds;
  };
  // The accepted range runs from after the epoch to 2147483647, the largest signed 32-bit value.
  // One second later is refused rather than wrapped, and the epoch itself is refused too, so an
  // accepted date never yields 0.
  const Case cases[] = {
      {"Tue, 14 Nov 2023 22:13:20 GMT", true, 1700000000},
      {"Tue, 14 Nov 2023 22:13:20", true, 1700000000},  // no zone: GMT
      {"Tue, 19 Jan 2038 03:14:07 GMT", true, 2147483647},
      {"Tue, 19 Jan 2038 03:14:08 GMT", false, 0},  // past 32-bit seconds
      {"Thu, 01 Jan 1970 00:00:00 GMT", false, 0},
      {"Wed, 31 Dec 1969 23:59:59 GMT", false, 0},
      {"", false, 0},
      {nullptr, false, 0},
      {"not a date", false, 0},
  };
  for (const Case& c : cases) {
    // The null row needs its own label, since a null char pointer must not be read as a string.
    SCOPED_TRACE(c.date ? c.date : "(null)");
    // No row expects 7, so finding it afterwards proves that a refused date leaves the output
    // untouched.
    uint32_t seconds = 7;
    EXPECT_EQ(DownloadServiceCalls::ParseServerTime(c.date, &seconds), c.usable);
    EXPECT_EQ(seconds, c.usable ? c.seconds : 7u);
  }
}

class DownloadServiceCallsTest : public service_test::LiveServiceTest {
 protected:
  // The 42 marks a download time from before the call. Tests that expect no update look for it
  // unchanged, while a taken Date replaces it with 1700000000.
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
    account_.set_last_download(42);
  }

  // Returns whether the test service accepted the script. Callers assert on it, because without
  // the fault the call would be answered normally and the test would check the wrong path.
  bool ScriptFault(const char* service, const char* operation, int code) {
    return service_.Script({{"service", service},
                            {"operation", operation},
                            {"times", -1},
                            {"action", "fault"},
                            {"code", code},
                            {"message", "scripted"}});
  }

  RyxSoapHeader header_;
  AccountItem account_;
};

TEST_F(DownloadServiceCallsTest, AccountInfoTakesTheRecordAndTheServicesTime) {
  ASSERT_TRUE(service_.SetDate("Tue, 14 Nov 2023 22:13:20 GMT"));
  EXPECT_EQ(DownloadServiceCalls::GetAccountInfo(&header_, &account_), ErrorCodes::kSuccess);
  EXPECT_EQ(account_.description(), "Shoes and more");
  EXPECT_EQ(account_.last_download(), 1700000000u);
}

// Without a usable Date nothing is taken, not even after a successful call.
TEST_F(DownloadServiceCallsTest, AccountInfoWithoutDateIsNoServerTime) {
  // The cast gives the list one element type: a bare nullptr beside string literals would not
  // deduce. Null stands for a response with no Date at all.
  for (const char* date :
       {static_cast<const char*>(nullptr), "garbage", "Thu, 01 Jan 1970 00:00:00 GMT"}) {
    SCOPED_TRACE(date ? date : "no Date");
    ASSERT_TRUE(date ? service_.SetDate(date) : service_.ClearDate());
    EXPECT_EQ(DownloadServiceCalls::GetAccountInfo(&header_, &account_), ErrorCodes::kNoServerTime);
    // The same account_ serves all three rounds, so a value wrongly taken in one round would also
    // show in the later ones.
    EXPECT_EQ(account_.description(), "");
    EXPECT_EQ(account_.last_download(), 42u);
  }
}

// Code 55 is the one fault tested here that still counts as success: the description stays empty,
// yet the Date of the faulted answer is stored.
TEST_F(DownloadServiceCallsTest, AccountInfoCode55KeepsTheRecordButTakesTheTime) {
  ASSERT_TRUE(service_.SetDate("Tue, 14 Nov 2023 22:13:20 GMT"));
  ASSERT_TRUE(ScriptFault("AccountService", "getAccountInfo", 55));
  EXPECT_EQ(DownloadServiceCalls::GetAccountInfo(&header_, &account_), ErrorCodes::kSuccess);
  EXPECT_EQ(account_.description(), "");
  EXPECT_EQ(account_.last_download(), 1700000000u);
}

// Any usable Date is ignored here: code 7 comes back unchanged and last_download stays 42.
TEST_F(DownloadServiceCallsTest, AccountInfoOtherFaultsAreReturned) {
  ASSERT_TRUE(service_.SetDate("Tue, 14 Nov 2023 22:13:20 GMT"));
  ASSERT_TRUE(ScriptFault("AccountService", "getAccountInfo", 7));
  EXPECT_EQ(DownloadServiceCalls::GetAccountInfo(&header_, &account_), 7);
  EXPECT_EQ(account_.last_download(), 42u);
}

TEST_F(DownloadServiceCallsTest, CampaignNegativesBecomeNormalItemsOfTheCampaign) {
  nlohmann::json ids = service_.SeedShape({{"customer_id", kCustomerId},
                                           {"login", kLogin},
                                           {"password", kPassword},
                                           {"campaigns", 1},
                                           {"ad_groups", 1},
                                           {"negatives", 2}});
  ASSERT_TRUE(ids.contains("campaigns")) << ids.dump();
  const int32_t campaign_id = ids["campaigns"][0];
  std::vector<AbstractCriterionItem*> out;
  // The 9 is an arbitrary local id, distinct from the service's campaign_id. The checks below show
  // that each item carries both, each in its own field.
  EXPECT_EQ(DownloadServiceCalls::DownloadCampaignNegatives(&header_, 9, campaign_id, &out),
            ErrorCodes::kSuccess);
  ASSERT_EQ(out.size(), 2u);
  for (AbstractCriterionItem* item : out) {
    // The call hands over raw pointers that the caller must delete. Taking ownership first frees
    // the item on every way out of the loop body.
    std::unique_ptr<AbstractCriterionItem> owned(item);
    EXPECT_EQ(item->state(), NORMAL);
    EXPECT_TRUE(item->is_campaign_negative());
    EXPECT_EQ(item->local_campaign_id(), 9);
    EXPECT_EQ(item->campaign_id(), campaign_id);
    // Ids above 2^31 do not fit a signed 32-bit integer, so this fails if an id is narrowed on its
    // way into the item.
    EXPECT_GT(item->criterion_id(), int64_t{1} << 31);
  }

  ASSERT_TRUE(ScriptFault("CriterionService", "getCampaignNegativeCriteria", 7));
  // The loop has already deleted these items, so the stale pointers must go before the vector is
  // reused. Starting empty also lets the last check show that a failed call adds nothing.
  out.clear();
  EXPECT_EQ(DownloadServiceCalls::DownloadCampaignNegatives(&header_, 9, campaign_id, &out), 7);
  EXPECT_TRUE(out.empty());
}

}  // namespace
