// The connection a thread keeps between its service calls, against the
// loopback test service over plain HTTP, counted by the service: shared by
// every context of the thread, never across threads, replaced when the
// service closed it while idle or when it has been idle too long, never
// kept when the service says it closes, and no second chance for a call
// whose request went out.
#include "asAccountProxy.h"
#include "csCampaignProxy.h"
#include "service/proxy_wrapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "service/tests/service_test_support.h"
#include "testing/wait_until.h"

namespace {

using service_test::kLogin;
using service_test::kPassword;
using service_test::LiveServiceTest;

using AccountProxy = ProxyWrapper<as::Account>;
using CampaignProxy = ProxyWrapper<cs::Campaign>;

class KeptConnectionTest : public LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
    // Nothing left over from an earlier test of this thread.
    SoapTransport::CloseIdleConnection();
    ASSERT_TRUE(service_.ResetConnections());
  }

  void TearDown() override {
    SoapTransport::CloseIdleConnection();
    LiveServiceTest::TearDown();
  }

  int GetAccountInfo(int max_attempts = 1) {
    AccountProxy proxy;
    proxy.set_max_attempts(max_attempts);
    as::_ns1__getAccountInfo request;
    as::_ns1__getAccountInfoResponse response;
    return proxy.Call(header_, &as::Account::__ns1__getAccountInfo, &request, &response);
  }

  int GetCampaigns() {
    CampaignProxy proxy;
    cs::_ns1__getAllBrovantCampaigns request;
    cs::_ns1__getAllBrovantCampaignsResponse response;
    return proxy.Call(header_, &cs::Campaign::__ns1__getAllBrovantCampaigns, &request, &response);
  }

  int Connections() {
    const nlohmann::json counts = service_.Connections();
    return counts.is_object() ? counts["connections"].get<int>() : -1;
  }

  RyxSoapHeader header_;
};

TEST_F(KeptConnectionTest, EveryContextOfAThreadCallsOverOneConnection) {
  // Fresh wrappers of two services, one after another, as a download
  // thread makes them.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(GetAccountInfo(), ErrorCodes::kSuccess);
    ASSERT_EQ(GetCampaigns(), ErrorCodes::kSuccess);
  }
  EXPECT_EQ(Connections(), 1);
  const nlohmann::json requests = Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const nlohmann::json& request : requests) {
    EXPECT_EQ(request["connection"], requests[0]["connection"]);
    EXPECT_EQ(service_test::HttpHeader(request, "Connection"), "keep-alive");
  }
}

TEST_F(KeptConnectionTest, EachThreadKeepsItsOwn) {
  ServiceClock::SetForTesting(nullptr);  // two threads read it at once: the system's
  auto calls = [&] {
    return GetAccountInfo() == ErrorCodes::kSuccess && GetAccountInfo() == ErrorCodes::kSuccess;
  };
  std::future<bool> first = std::async(std::launch::async, calls);
  std::future<bool> second = std::async(std::launch::async, calls);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(Connections(), 2);
}

TEST_F(KeptConnectionTest, ConnectionTheServiceClosedWhileIdleIsReplacedBeforeTheRequest) {
  ASSERT_TRUE(service_.SetOptions({{"idle_timeout_ms", 100}}));
  ASSERT_EQ(GetAccountInfo(), ErrorCodes::kSuccess);
  // Well past the service's time-out: it has closed the kept connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // One attempt allowed: the stale connection must not cost it.
  EXPECT_EQ(GetAccountInfo(), ErrorCodes::kSuccess);
  EXPECT_EQ(Connections(), 2);
  const nlohmann::json requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["outcome"], "answered");
}

TEST_F(KeptConnectionTest, ConnectionIdleBeyondTheLimitIsNotReused) {
  ASSERT_EQ(GetAccountInfo(), ErrorCodes::kSuccess);
  std::this_thread::sleep_for(std::chrono::milliseconds(ProxyConstants::kKeepIdleMs + 300));
  ASSERT_EQ(GetAccountInfo(), ErrorCodes::kSuccess);
  EXPECT_EQ(Connections(), 2);  // the service itself would have kept it open
}

TEST_F(KeptConnectionTest, ServiceThatClosesEveryConnectionGetsANewOneForEachCall) {
  ASSERT_TRUE(service_.SetOptions({{"close_connections", true}}));
  for (int call = 0; call < 3; ++call) {
    ASSERT_EQ(GetAccountInfo(), ErrorCodes::kSuccess) << "call " << call;
  }
  EXPECT_EQ(Connections(), 3);
}

TEST_F(KeptConnectionTest, AnswerLostOnAKeptConnectionIsTheCallsFailure) {
  ASSERT_EQ(GetAccountInfo(), ErrorCodes::kSuccess);
  // The service applies the call, then the connection breaks: the request
  // went out, so nothing here may send it again.
  ASSERT_TRUE(
      service_.Script({{"service", "*"}, {"operation", "*"}, {"action", "apply_then_close"}}));
  EXPECT_EQ(GetAccountInfo(), ErrorCodes::kConnectionFailure);
  const nlohmann::json requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["connection"], requests[0]["connection"]);
  // The broken connection is not kept: the next call connects anew.
  EXPECT_EQ(GetAccountInfo(), ErrorCodes::kSuccess);
  EXPECT_EQ(Connections(), 2);
}

TEST_F(KeptConnectionTest, CancelBreaksACallOnAKeptConnection) {
  ASSERT_TRUE(
      service_.Script({{"service", "*"}, {"operation", "*"}, {"skip", 1}, {"action", "hold"}}));
  std::promise<int> result;
  std::future<int> code = result.get_future();
  std::thread caller([&] {
    if (GetAccountInfo() != ErrorCodes::kSuccess) {
      result.set_value(-2);
      return;
    }
    result.set_value(GetAccountInfo());  // held, on the kept connection
  });
  const bool held = service_.WaitHeld(1);
  header_.Cancel();
  const bool ended = code.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) service_.Release();  // lets the caller end, so the join cannot hang
  caller.join();
  ASSERT_TRUE(held);
  ASSERT_TRUE(ended);
  EXPECT_EQ(code.get(), ErrorCodes::kConnectionFailure);
  EXPECT_EQ(Connections(), 1);
}

// A connection opened ahead of the thread's first call carries it, from
// whichever context of the thread; with one held, or once the header is
// cancelled, nothing more is opened.
TEST_F(KeptConnectionTest, ConnectionOpenedAheadCarriesTheThreadsNextCall) {
  {
    AccountProxy proxy;
    ASSERT_TRUE(proxy.Preconnect(header_));
    EXPECT_TRUE(proxy.Preconnect(header_));
  }
  EXPECT_TRUE(WaitUntil([&] { return Connections() == 1; }, "the connection opened ahead"));
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(GetCampaigns(), ErrorCodes::kSuccess);
  EXPECT_EQ(Connections(), 1);
  SoapTransport::CloseIdleConnection();
  header_.Cancel();
  CampaignProxy cancelled;
  EXPECT_FALSE(cancelled.Preconnect(header_));
  header_.Reset();
  EXPECT_EQ(GetAccountInfo(), ErrorCodes::kSuccess);
  EXPECT_EQ(Connections(), 2) << "the cancelled one opened none";
  EXPECT_EQ(Requests().size(), 2u);
}

}  // namespace
