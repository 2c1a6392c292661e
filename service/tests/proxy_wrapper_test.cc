// The retry loop and the request on the wire, against the loopback test
// service over plain HTTP.
// The proxy header goes first: the wrapper names the services whose proxies
// it sees.
#include "asAccountProxy.h"

#include "service/proxy_wrapper.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "service/tests/service_test_support.h"

namespace {

using service_test::ChildElements;
using service_test::HttpHeader;
using service_test::kLogin;
using service_test::kPassword;
using service_test::LiveServiceTest;
using service_test::TestLoginHandler;

using AccountProxy = ProxyWrapper<as::Account>;

class ProxyWrapperTest : public LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    RyxSoapHeader::SetUserAgentVersion("2.0.1");
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
  }

  int GetAccountInfo(AccountProxy& proxy) {
    as::_ns1__getAccountInfo request;
    as::_ns1__getAccountInfoResponse response;
    int code = proxy.Call(header_, &as::Account::__ns1__getAccountInfo, &request, &response);
    if (code == ErrorCodes::kSuccess) {
      EXPECT_NE(response.getAccountInfoReturn, nullptr);
      if (response.getAccountInfoReturn && response.getAccountInfoReturn->descriptiveName) {
        last_name_ = *response.getAccountInfoReturn->descriptiveName;
      }
    }
    return code;
  }

  bool ScriptFaults(int code, int times) {
    return service_.Script({{"service", "AccountService"},
                            {"operation", "getAccountInfo"},
                            {"times", times},
                            {"action", "fault"},
                            {"code", code},
                            {"message", "scripted"}});
  }

  RyxSoapHeader header_;
  std::string last_name_;
};

const std::vector<std::string> kHeaderWithoutTicket = {"ns1:applicationToken",
                                                       "ns1:clientCustomerId",
                                                       "ns1:clientEmail",
                                                       "ns1:developerToken",
                                                       "ns1:email",
                                                       "ns1:operations",
                                                       "ns1:password",
                                                       "ns1:requestId",
                                                       "ns1:responseTime",
                                                       "ns1:token",
                                                       "ns1:units",
                                                       "ns1:useragent"};

TEST_F(ProxyWrapperTest, RequestCarriesTheHeaderInOrder) {
  AccountProxy proxy;
  EXPECT_EQ(proxy.endpoint_url(), service_.base_url() + "/api/brovant/v7/AccountService");
  EXPECT_STREQ(proxy.soap_endpoint_url, proxy.endpoint_url().get());
  ASSERT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_EQ(last_name_, "Shoes and more");

  nlohmann::json requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  const nlohmann::json& request = requests[0];
  EXPECT_TRUE(request["validated"].get<bool>()) << request["error"];
  EXPECT_EQ(request["path"], "/api/brovant/v7/AccountService");
  EXPECT_EQ(HttpHeader(request, "User-Agent"), "gSOAP/2.7 gzip");
  EXPECT_NE(HttpHeader(request, "Accept-Encoding").find("gzip"), std::string::npos);
  const std::string xml = request["xml"];
  EXPECT_EQ(ChildElements(xml, ":Header"), kHeaderWithoutTicket);
  const nlohmann::json& sent = request["header"];
  EXPECT_EQ(sent["email"], kLogin);
  EXPECT_EQ(sent["password"], kPassword);
  EXPECT_EQ(sent["developerToken"], service_test::kDeveloperToken);
  EXPECT_EQ(sent["applicationToken"], service_test::kApplicationToken);
  EXPECT_EQ(sent["useragent"], "RYX datastore v 2.0.1");
  EXPECT_EQ(proxy.backoff_ms(), ProxyConstants::kMinSleepMs);
  EXPECT_EQ(proxy.soap->header, nullptr);
}

TEST_F(ProxyWrapperTest, ManagerLoginActsForItsClient) {
  nlohmann::json seed = {{"developer_token", service_test::kDeveloperToken},
                         {"application_token", service_test::kApplicationToken},
                         {"accounts",
                          {{{"customer_id", 1000},
                            {"login", "agency@example.com"},
                            {"password", "agency-pw"},
                            {"clients", {1001}},
                            {"info", {{"descriptiveName", "Agency"}}}},
                           {{"customer_id", 1001},
                            {"login", "client@example.com"},
                            {"password", "client-pw"},
                            {"info", {{"descriptiveName", "Client shop"}}}}}}};
  ASSERT_TRUE(service_.Seed(seed));
  header_.SetParameters(nsCString("client@example.com"), nsCString("agency@example.com"),
                        nsCString("agency-pw"));
  AccountProxy proxy;
  ASSERT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_EQ(last_name_, "Client shop");
  const nlohmann::json requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  const nlohmann::json& sent = requests[0]["header"];
  EXPECT_EQ(sent["email"], "agency@example.com");
  EXPECT_EQ(sent["clientEmail"], "client@example.com");
  EXPECT_EQ(sent["clientCustomerId"], "");
  EXPECT_EQ(sent["password"], "agency-pw");
  EXPECT_EQ(ChildElements(requests[0]["xml"], ":Header"), kHeaderWithoutTicket);

  // Tokens come from the settings; the service refuses others.
  SetCharPref("developerToken", "Wrong0123456789abcdefg");
  EXPECT_EQ(GetAccountInfo(proxy), 4);
}

TEST_F(ProxyWrapperTest, TextIsUtf8OnTheWire) {
  nlohmann::json seed = Seed();
  seed["accounts"][0]["info"]["descriptiveName"] = "Schuhe f\xc3\xbcr alle \xe2\x82\xac";
  ASSERT_TRUE(service_.Seed(seed));
  AccountProxy proxy;
  ASSERT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_EQ(last_name_, "Schuhe f\xc3\xbcr alle \xe2\x82\xac");
}

TEST_F(ProxyWrapperTest, CompressedRepliesAreReadWhole) {
  // A reply that inflates to many times its Content-Length, twice over one
  // kept-alive connection.
  const std::string name = "Shoes " + std::string(20000, 'x') + " end";
  nlohmann::json seed = Seed();
  seed["accounts"][0]["info"]["descriptiveName"] = name;
  ASSERT_TRUE(service_.Seed(seed));
  ASSERT_TRUE(service_.SetOptions({{"gzip_responses", true}}));
  AccountProxy proxy;
  for (int call = 0; call < 2; ++call) {
    last_name_.clear();
    ASSERT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess) << "call " << call;
    EXPECT_EQ(last_name_, name) << "call " << call;
  }
}

TEST_F(ProxyWrapperTest, InternalModeSendsThirteenElementsAndRenewsAnExpiredTicket) {
  nsCOMPtr<TestLoginHandler> handler = new TestLoginHandler({"TICKET-OLD", "TICKET-NEW"});
  InstallLoginHandler(handler);
  nsString message;
  ASSERT_EQ(RyxSoapHeader::AuthenticateUser(u"staff", u"staff-pw", message), NS_OK);
  // The service knows only the renewed ticket: the first is refused with 65.
  ASSERT_TRUE(service_.Seed(Seed({{"TICKET-NEW", kLogin}})));
  header_.SetParameters(nsCString("1000"), nsCString(), nsCString());

  AccountProxy proxy;
  ASSERT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_EQ(handler->logins, 2);

  nlohmann::json requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["outcome"], "fault 65");
  EXPECT_EQ(requests[0]["header"]["loginTicket"], "TICKET-OLD");
  EXPECT_EQ(requests[1]["header"]["loginTicket"], "TICKET-NEW");
  const nlohmann::json& sent = requests[1]["header"];
  EXPECT_EQ(sent["clientCustomerId"], "1000");
  EXPECT_EQ(sent["clientEmail"], "");
  EXPECT_EQ(sent["email"], "");
  EXPECT_EQ(sent["password"], "");
  EXPECT_EQ(sent["developerToken"], service_test::kDeveloperToken);
  EXPECT_EQ(sent["applicationToken"], service_test::kApplicationToken);
  EXPECT_EQ(sent["useragent"], "RYX datastore v 2.0.1");
  std::vector<std::string> with_ticket = kHeaderWithoutTicket;
  with_ticket.insert(with_ticket.begin() + 5, "ns1:loginTicket");
  EXPECT_EQ(ChildElements(requests[1]["xml"], ":Header"), with_ticket);
}

TEST_F(ProxyWrapperTest, ServiceThatKeepsRefusingTicketsEndsTheCall) {
  nsCOMPtr<TestLoginHandler> handler = new TestLoginHandler({"T-1", "T-2", "T-3", "T-4", "T-5"});
  InstallLoginHandler(handler);
  nsString message;
  ASSERT_EQ(RyxSoapHeader::AuthenticateUser(u"staff", u"staff-pw", message), NS_OK);
  AccountProxy proxy;
  proxy.set_max_attempts(3);
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kTicketExpired);
  EXPECT_EQ(Requests().size(), 1u + ProxyConstants::kMaxTicketRefreshes);
}

TEST_F(ProxyWrapperTest, ExpiredTicketInNormalModeEndsTheCall) {
  ASSERT_TRUE(ScriptFaults(65, -1));
  AccountProxy proxy;
  proxy.set_max_attempts(3);
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kTicketExpired);
  EXPECT_EQ(Requests().size(), 1u);
}

constexpr const char* kEnvelopeStart =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soapenv:Body>";

TEST_F(ProxyWrapperTest, FailuresTranslateToCodes) {
  const struct {
    nlohmann::json action;
    int code;
  } cases[] = {
      {{{"action", "fault"}, {"code", 48}}, 46},
      {{{"action", "fault"}, {"code", 21}, {"detail", "plain"}}, 0},
      {{{"action", "fault"}, {"code", 140}}, 199},
      {{{"action", "fault"}, {"code", 122}}, 122},
      {{{"action", "fault"}, {"code", 48}, {"detail", "none"}}, 202},
      // Complete, but no envelope in it.
      {{{"action", "raw"}, {"body", "<html><body>Service unavailable</body></html>"}}, 202},
      // Cut short of its Content-Length: the stream ended.
      {{{"action", "raw"}, {"body", kEnvelopeStart}}, 200},
      {{{"action", "malformed"}}, 200},
      {{{"action", "close"}}, 200},
      {{{"action", "http_status"}, {"status", 407}, {"body", "auth"}}, 200},
      {{{"action", "http_status"}, {"status", 503}, {"body", "down"}}, 202},
  };
  for (const auto& c : cases) {
    nlohmann::json entry = c.action;
    entry["service"] = "AccountService";
    entry["operation"] = "*";
    ASSERT_TRUE(service_.Script(entry));
    AccountProxy proxy;
    EXPECT_EQ(GetAccountInfo(proxy), c.code) << c.action.dump();
  }
}

TEST_F(ProxyWrapperTest, RefusedConnectionIsAConnectionFailure) {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);  // nothing listens on that port now
  RyxSettings::endpoint_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  AccountProxy proxy;
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kConnectionFailure);
}

TEST_F(ProxyWrapperTest, FailuresAreRetriedUpToTheAttemptLimit) {
  const nlohmann::json malformed = {{"action", "malformed"}};
  // Canonical code 0 and a fault without the service's detail (202) are
  // retried like a broken reply (200).
  const nlohmann::json folded_to_zero = {{"action", "fault"}, {"code", 21}};
  const nlohmann::json bare_fault = {{"action", "fault"}, {"code", 48}, {"detail", "none"}};
  const struct {
    const nlohmann::json* failure;
    int max_attempts;
    int failures;
    int code;
    size_t requests;
  } cases[] = {
      {&malformed, 1, 5, 200, 1},    {&malformed, 3, 5, 200, 3},    {&malformed, 3, 2, -1, 3},
      {&folded_to_zero, 3, 5, 0, 3}, {&folded_to_zero, 1, 5, 0, 1}, {&bare_fault, 3, 5, 202, 3},
      {&bare_fault, 3, 1, -1, 2},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(service_.Reset());
    ASSERT_TRUE(service_.Seed(Seed()));
    nlohmann::json entry = *c.failure;
    entry["service"] = "*";
    entry["operation"] = "*";
    entry["times"] = c.failures;
    ASSERT_TRUE(service_.Script(entry));
    AccountProxy proxy;
    proxy.set_max_attempts(c.max_attempts);
    EXPECT_EQ(GetAccountInfo(proxy), c.code) << c.failure->dump();
    EXPECT_EQ(Requests().size(), c.requests) << c.failure->dump() << ", limit " << c.max_attempts;
  }
  // A final fault is not repeated.
  ASSERT_TRUE(service_.ClearRequests());
  ASSERT_TRUE(ScriptFaults(42, 1));
  AccountProxy proxy;
  proxy.set_max_attempts(3);
  EXPECT_EQ(GetAccountInfo(proxy), 42);
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(ProxyWrapperTest, FailuresAfterTheTimeLimitAreNotRetried) {
  const nlohmann::json close = {{"action", "close"}};
  const nlohmann::json throttle = {{"action", "fault"}, {"code", 87}};
  const struct {
    const char* what;
    uint32_t ms_per_clock_read;  // how long each call seems to take
    std::vector<const nlohmann::json*> answers;
    size_t requests;
    std::vector<int> sleeps;
  } cases[] = {
      {"past the limit", ProxyConstants::kMaxCallTime + 1, {&close, &close, &close}, 1, {}},
      {"at the limit", ProxyConstants::kMaxCallTime, {&close, &close, &close}, 2, {}},
      // 40 s, 40 s + the sleep (which restarts the limit), 40 s, 40 s.
      {"restarted by a back-off sleep",
       40000,
       {&close, &throttle, &close, &close, &close},
       4,
       {500}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(service_.Reset());
    ASSERT_TRUE(service_.Seed(Seed()));
    for (const nlohmann::json* answer : c.answers) {
      nlohmann::json entry = *answer;
      entry["service"] = "*";
      entry["operation"] = "*";
      entry["times"] = 1;
      ASSERT_TRUE(service_.Script(entry));
    }
    clock_.sleeps.clear();
    clock_.advance_per_read = c.ms_per_clock_read;
    AccountProxy proxy;
    proxy.set_max_attempts(3);
    EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kConnectionFailure) << c.what;
    EXPECT_EQ(Requests().size(), c.requests) << c.what;
    EXPECT_EQ(clock_.sleeps, c.sleeps) << c.what;
  }
}

TEST_F(ProxyWrapperTest, ThrottledCallsBackOffAndTheBackOffDecays) {
  ASSERT_TRUE(ScriptFaults(87, 5));
  AccountProxy proxy;
  proxy.set_max_attempts(3);
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_EQ(clock_.sleeps, (std::vector<int>{500, 1000, 2000, 4000, 8000}));
  EXPECT_EQ(Requests().size(), 6u);
  EXPECT_EQ(proxy.backoff_ms(), 8000);  // the ceiling stopped the decay

  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_EQ(proxy.backoff_ms(), 4000);
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_EQ(proxy.backoff_ms(), 2000);

  // Throttled again at 2000 ms: the sleeps start from there.
  clock_.sleeps.clear();
  ASSERT_TRUE(ScriptFaults(87, 1));
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_EQ(clock_.sleeps, (std::vector<int>{2000}));
  EXPECT_EQ(proxy.backoff_ms(), 2000);  // doubled to 4000, halved after
}

TEST_F(ProxyWrapperTest, ThrottledCallWithOneAttemptGivesUpAtTheCeiling) {
  ASSERT_TRUE(ScriptFaults(87, -1));
  AccountProxy proxy;
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kThrottled);
  EXPECT_EQ(clock_.sleeps, (std::vector<int>{500, 1000, 2000, 4000, 8000}));
  EXPECT_EQ(Requests().size(), 5u);
  EXPECT_EQ(proxy.backoff_ms(), 8000);
}

TEST_F(ProxyWrapperTest, CancelDuringTheBackOffEndsTheCall) {
  ASSERT_TRUE(ScriptFaults(87, -1));
  RyxSoapHeader* slept_on = nullptr;
  clock_.during_sleep = [&](RyxSoapHeader* header) {
    slept_on = header;
    if (header) header->Cancel();  // the user stops while the call waits
  };
  AccountProxy proxy;
  proxy.set_max_attempts(3);
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kConnectionFailure);
  EXPECT_EQ(slept_on, &header_);
  EXPECT_EQ(clock_.sleeps, (std::vector<int>{500}));
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(ProxyWrapperTest, CancelledHeaderSendsNothing) {
  header_.Cancel();
  for (int limit : {1, 3}) {
    AccountProxy proxy;
    proxy.set_max_attempts(limit);
    EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kConnectionFailure);
  }
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(ProxyWrapperTest, CancelBreaksAHeldCall) {
  ASSERT_TRUE(service_.Script({{"service", "*"}, {"operation", "*"}, {"action", "hold"}}));
  std::promise<int> result;
  std::thread caller([&] {
    AccountProxy proxy;
    proxy.set_max_attempts(3);
    result.set_value(GetAccountInfo(proxy));
  });
  ASSERT_TRUE(service_.WaitHeld(1));
  header_.Cancel();
  std::future<int> code = result.get_future();
  // Promptly: far below any socket time-out.
  ASSERT_EQ(code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  caller.join();
  EXPECT_EQ(code.get(), ErrorCodes::kConnectionFailure);
  EXPECT_EQ(Requests().size(), 1u);

  // After Reset the same header calls again.
  header_.Reset();
  AccountProxy proxy;
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
}

TEST_F(ProxyWrapperTest, KeepAliveConnectionDroppedByTheServiceIsAnError) {
  AccountProxy proxy;
  ASSERT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  // The service goes away under the kept-alive connection; the next call
  // must fail (or reconnect), not kill the process with SIGPIPE.
  service_.Stop();
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kConnectionFailure);
}

TEST_F(ProxyWrapperTest, ResponseDateIsKept) {
  ASSERT_TRUE(service_.SetDate("Tue, 15 May 2007 08:12:31 GMT"));
  AccountProxy proxy;
  EXPECT_STREQ(proxy.response_date(), "");
  ASSERT_EQ(GetAccountInfo(proxy), ErrorCodes::kSuccess);
  EXPECT_STREQ(proxy.response_date(), "Tue, 15 May 2007 08:12:31 GMT");
}

TEST_F(ProxyWrapperTest, HttpProxyCarriesTheCallWithBasicCredentials) {
  // The loopback service stands in for the proxy: it records the request
  // line and headers that a proxy would get, then refuses the unknown path.
  nsCOMPtr<nsIPrefBranch> settings = Settings();
  settings->SetBoolPref("useProxy", true);
  settings->SetCharPref("proxyHost", nsCString("127.0.0.1"));
  settings->SetIntPref("proxyPort", service_.port());
  settings->SetCharPref("proxyUsername", nsCString("pat"));
  settings->SetCharPref("proxyPassword", nsCString("proxy-secret"));
  RyxSettings::endpoint_ = "http://localhost:8080";
  AccountProxy proxy;
  EXPECT_EQ(GetAccountInfo(proxy), ErrorCodes::kSoapFailure);  // the 404
  nlohmann::json requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "http://localhost:8080/api/brovant/v7/AccountService");
  EXPECT_EQ(HttpHeader(requests[0], "Proxy-Authorization"), "Basic cGF0OnByb3h5LXNlY3JldA==");
  EXPECT_EQ(HttpHeader(requests[0], "User-Agent"), "gSOAP/2.7 gzip");
}

class ProxySettingsTest : public service_test::ServiceEnvironment {};

TEST_F(ProxySettingsTest, HttpProxyNeedsHostAndPort) {
  const struct {
    bool use_proxy;
    const char* host;
    int port;
    bool used;
  } cases[] = {
      {true, "proxy.example", 3128, true},
      {true, "proxy.example", 0, false},
      {true, "", 3128, false},
      {false, "proxy.example", 3128, false},
  };
  for (const auto& c : cases) {
    nsCOMPtr<nsIPrefBranch> settings = Settings();
    settings->SetBoolPref("useProxy", c.use_proxy);
    settings->SetCharPref("proxyHost", nsCString(c.host));
    settings->SetIntPref("proxyPort", c.port);
    settings->SetCharPref("proxyUsername", nsCString("pat"));
    settings->SetCharPref("proxyPassword", nsCString("proxy-secret"));
    AccountProxy proxy;
    if (c.used) {
      ASSERT_NE(proxy.soap->proxy_host, nullptr);
      EXPECT_STREQ(proxy.soap->proxy_host, c.host);
      EXPECT_EQ(proxy.soap->proxy_port, c.port);
      EXPECT_STREQ(proxy.soap->proxy_userid, "pat");
      EXPECT_STREQ(proxy.soap->proxy_passwd, "proxy-secret");
    } else {
      EXPECT_EQ(proxy.soap->proxy_host, nullptr) << c.host << ":" << c.port;
    }
  }
}

TEST_F(ProxySettingsTest, EndpointOverride) {
  {
    AccountProxy proxy;
    EXPECT_TRUE(proxy.endpoint_url().IsEmpty());
    EXPECT_EQ(std::string(proxy.soap_endpoint_url),
              "https://" RYX_TEST_SERVICE_HOST "/api/brovant/v7/AccountService");
  }
  RyxSettings::endpoint_ = "http://127.0.0.1:8080";
  EXPECT_EQ(ProxySettings::EndpointFor("CampaignService"),
            "http://127.0.0.1:8080/api/brovant/v7/CampaignService");
  AccountProxy proxy;
  EXPECT_STREQ(proxy.soap_endpoint_url, "http://127.0.0.1:8080/api/brovant/v7/AccountService");
  EXPECT_EQ(proxy.max_attempts(), 1);
  EXPECT_EQ(proxy.backoff_ms(), ProxyConstants::kMinSleepMs);
}

}  // namespace
