// Opening a service connection: plain HTTP only to the loopback host, and
// the connect and receive phases bounded by their time-outs and ended by a
// cancel from another thread.
#include "asAccountProxy.h"
#include "service/proxy_wrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "service/service_connector.h"
#include "service/tests/service_test_support.h"
#include "service/tests/stalled_listener.h"
#include "testing/wait_until.h"

namespace {

using service_test::kLogin;
using service_test::kPassword;
using service_test::LiveServiceTest;
using service_test::StalledListener;

using AccountProxy = ProxyWrapper<as::Account>;

TEST(ServiceConnectorTest, LoopbackHosts) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true},
      {"LocalHost", true},
      {"127.0.0.1", true},
      {"127.254.3.9", true},
      {"::1", true},
      {"[::1]", true},
      {"0:0:0:0:0:0:0:1", true},
      {"128.0.0.1", false},
      {"10.0.0.1", false},
      {"0.0.0.0", false},
      {"::", false},
      {"localhost.example.com", false},
      {"127.0.0.1.example.com", false},
      {"service.example.com", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServiceConnector::IsLoopbackHost(c.host), c.loopback) << (c.host ? c.host : "null");
  }
}

TEST(ServiceConnectorTest, RuntimeTimeoutsInMilliseconds) {
  EXPECT_EQ(ServiceConnector::TimeoutMs(0), 0);
  EXPECT_EQ(ServiceConnector::TimeoutMs(30), 30000);
  EXPECT_EQ(ServiceConnector::TimeoutMs(-250000), 250);  // microseconds
  EXPECT_EQ(ServiceConnector::TimeoutMs(-10), 1);        // never "no limit"
}

class ConnectPhaseTest : public LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
  }

  int GetAccountInfo(AccountProxy& proxy) {
    as::_ns1__getAccountInfo request;
    as::_ns1__getAccountInfoResponse response;
    return proxy.Call(header_, &as::Account::__ns1__getAccountInfo, &request, &response);
  }

  int CancelStalledCall(const std::function<bool()>& stalled) {
    bool stuck = false;
    const int code = service_test::CancelStalledCall(
        header_,
        [this] {
          AccountProxy proxy;
          return GetAccountInfo(proxy);
        },
        stalled, &stuck);
    EXPECT_TRUE(stuck);
    return code;
  }

  RyxSoapHeader header_;
};

TEST_F(ConnectPhaseTest, PlainHttpGoesOnlyToTheLoopbackHost) {
  const struct {
    const char* what;
    const char* endpoint;
    const char* proxy_host;
  } cases[] = {
      {"an address elsewhere", "http://192.0.2.7:8080", nullptr},
      {"a name elsewhere", "http://service.example.com", nullptr},
      {"elsewhere through a loopback proxy", "http://service.example.com:8080", "127.0.0.1"},
      {"loopback through a proxy elsewhere", "http://127.0.0.1:8080", "192.0.2.7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nsCOMPtr<nsIPrefBranch> settings = Settings();
    settings->SetBoolPref("useProxy", c.proxy_host != nullptr);
    settings->SetCharPref("proxyHost", nsCString(c.proxy_host ? c.proxy_host : ""));
    settings->SetIntPref("proxyPort", service_.port());
    RyxSettings::endpoint_ = c.endpoint;
    AccountProxy proxy;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kSoapFailure);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Refusing plain http://"), std::string::npos) << printed;
    EXPECT_EQ(printed.find(kPassword), std::string::npos) << printed;
  }
  // Nothing reached the loopback service standing in for the proxy.
  EXPECT_TRUE(Requests().empty());

  Settings()->SetBoolPref("useProxy", false);
  RyxSettings::endpoint_ = "http://localhost:" + std::to_string(service_.port());
  AccountProxy proxy;
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
}

TEST_F(ConnectPhaseTest, ConnectToAFullBacklogTimesOut) {
  StalledListener listener;
  ASSERT_TRUE(listener.FillBacklog());
  RyxSettings::endpoint_ = listener.url("http");
  AccountProxy proxy;
  proxy.soap->connect_timeout = 1;
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kConnectionFailure);
}

TEST_F(ConnectPhaseTest, CancelEndsAStalledConnect) {
  StalledListener listener;
  ASSERT_TRUE(listener.FillBacklog());
  RyxSettings::endpoint_ = listener.url("http");
  // The call's own connection is the second one waiting.
  EXPECT_EQ(CancelStalledCall([&] { return listener.WaitSynSent(2, 5000); }),
            ErrorCodes::kConnectionFailure);
}

// A request far larger than what the unread connection can take in.
class SendPhaseTest : public ConnectPhaseTest {
 protected:
  void SetUp() override {
    ConnectPhaseTest::SetUp();
    RyxSettings::endpoint_ = listener_.url("http");
  }
  int SendLargeRequest(int send_timeout) {
    AccountProxy proxy;
    proxy.soap->send_timeout = send_timeout;
    std::string name(16 << 20, 'n');
    as::ns1__AccountInfo info;
    info.descriptiveName = &name;
    as::_ns1__updateAccountInfo request;
    request.accountInfo = &info;
    as::_ns1__updateAccountInfoResponse response;
    return proxy.Call(header_, &as::Account::__ns1__updateAccountInfo, &request, &response);
  }
  StalledListener listener_;
};

TEST_F(SendPhaseTest, UnreadRequestTimesOutTheSend) {
  EXPECT_EQ(SendLargeRequest(1), ErrorCodes::kConnectionFailure);
}

TEST_F(SendPhaseTest, CancelEndsAStalledSend) {
  bool accepted = false;
  std::atomic<pid_t> caller{0};
  const int code = service_test::CancelStalledCall(
      header_,
      [this, &caller] {
        caller = CurrentThreadId();
        return SendLargeRequest(120);
      },
      [this, &caller] {
        // Cancelled once the request's start has arrived and the caller
        // sleeps with the buffers full; a cancel before that ends the call
        // as well, and the test would not see the stalled send.
        if (!listener_.AcceptOne(5000)) return false;
        const testing::AssertionResult stalled = WaitUntil(
            [&] {
              const long call = BlockedSyscall(caller);
              return listener_.Unread() > 0 &&
                     (call == SYS_poll || call == SYS_ppoll || call == SYS_select ||
                      call == SYS_pselect6 || call == SYS_sendto || call == SYS_write);
            },
            "the caller's stalled send");
        EXPECT_TRUE(stalled);
        return static_cast<bool>(stalled);
      },
      &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(code, ErrorCodes::kConnectionFailure);
}

TEST_F(ConnectPhaseTest, SilentServiceTimesOutTheReceive) {
  ASSERT_TRUE(service_.Script({{"service", "*"}, {"operation", "*"}, {"action", "hold"}}));
  AccountProxy proxy;
  proxy.soap->recv_timeout = 1;
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kConnectionFailure);
  service_.Release();
  EXPECT_EQ(Requests().size(), 1u);
}

}  // namespace
