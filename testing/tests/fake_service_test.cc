// The fake service as a C++ test sees it: started and reaped as a child,
// driven through its control port, spoken to with raw HTTP and XML.
#include "testing/fake_service.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/http_test_client.h"
#include "testing/test_certificates.h"
#include "testing/wait_until.h"

namespace {

// The agency lists 1001 as its client, so it can log in and name that client in clientEmail. The
// differing currencies show which account answered.
const char kSeed[] = R"({
  "accounts": [
    {"customer_id": 1000, "login": "agency@example.com", "password": "pw",
     "clients": [1001], "info": {"currencyCode": "EUR", "descriptiveName": "Agency"}},
    {"customer_id": 1001, "login": "client@example.com", "password": "cpw",
     "info": {"currencyCode": "USD"}}
  ]})";

// Both arguments go in verbatim, without escaping, so a test controls the exact order and bytes of
// the elements. They must use the ns1 prefix, which is bound here to the service's namespace.
std::string Envelope(const std::string& header_fields, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:ns1=\"" +
         FakeService::ApiNamespace() + "\"><SOAP-ENV:Header>" + header_fields +
         "</SOAP-ENV:Header><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Without a client_email the element is still sent, only empty.
std::string Header(const std::string& email, const std::string& password,
                   const std::string& client_email = "") {
  return "<ns1:applicationToken>app</ns1:applicationToken><ns1:clientCustomerId/>"
         "<ns1:clientEmail>" +
         client_email +
         "</ns1:clientEmail>"
         "<ns1:developerToken>dev</ns1:developerToken><ns1:email>" +
         email + "</ns1:email><ns1:operations>0</ns1:operations><ns1:password>" + password +
         "</ns1:password><ns1:requestId/><ns1:responseTime>0</ns1:responseTime><ns1:token/>"
         "<ns1:units>0</ns1:units><ns1:useragent>test</ns1:useragent>";
}

// A failed exchange is recorded as a test failure but does not stop the test; the caller still
// gets the response as far as it was filled. An HTTP error such as 500 is a completed exchange and
// passes the check.
HttpTestResponse Post(const FakeService& service, const std::string& xml) {
  HttpTestResponse response;
  EXPECT_TRUE(HttpTestClient::Send(
      service.port(), "POST", "/api/brovant/v7/AccountService",
      {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}}, xml, &response));
  return response;
}

class FakeServiceTest : public ::testing::Test {
 protected:
  // Runs before each test, so each starts with a newly started service and the same seed. A fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(service_.Start());
    ASSERT_TRUE(service_.Seed(nlohmann::json::parse(kSeed)));
  }
  FakeService service_;
};

TEST_F(FakeServiceTest, AnswersFromTheModelAndRecordsTheRawBytes) {
  EXPECT_EQ(service_.base_url(), "http://127.0.0.1:" + std::to_string(service_.port()));
  // UTF-8 in a header text must arrive as the same bytes.
  std::string xml =
      Envelope(Header("agency@example.com", "pw", "client@example.com"), "<ns1:getAccountInfo/>") +
      "<!-- caf\xc3\xa9 -->";
  HttpTestResponse response = Post(service_, xml);
  EXPECT_EQ(response.status, 200);
  // 1001 and USD belong to the client account. An answer for the agency that logged in would carry
  // 1000 and EUR.
  EXPECT_NE(response.body.find("<ns1:customerId>1001</ns1:customerId>"), std::string::npos);
  EXPECT_NE(response.body.find("<ns1:currencyCode>USD</ns1:currencyCode>"), std::string::npos);
  EXPECT_TRUE(response.HasHeader("Date"));

  nlohmann::json requests = service_.Requests();
  // Fatal, because requests[0] is read next and needs an entry to exist.
  ASSERT_EQ(requests.size(), 1u);
  const nlohmann::json& r = requests[0];
  EXPECT_EQ(r["operation"], "getAccountInfo");
  EXPECT_EQ(r["service"], "AccountService");
  EXPECT_TRUE(r["validated"].get<bool>());
  EXPECT_EQ(r["soap_action"], "\"\"");
  EXPECT_EQ(r["header"]["clientEmail"], "client@example.com");
  // Compares the whole text, including the comment placed after the envelope. A record rebuilt
  // from the parsed message could not be relied on to keep that comment or its bytes.
  EXPECT_EQ(r["xml"], xml);
}

// Sends the same two fields twice, first swapped and then in order, and looks at the stored
// password after each request. Since only the order differs, the order must be what the service
// refused.
TEST_F(FakeServiceTest, RejectsElementsOutOfOrderAndSaysWhich) {
  std::string header = Header("agency@example.com", "pw");
  std::string xml = Envelope(header,
                             "<ns1:setLoginInfo><ns1:newPassword>n</ns1:newPassword>"
                             "<ns1:login>agency@example.com</ns1:login></ns1:setLoginInfo>");
  HttpTestResponse response = Post(service_, xml);
  EXPECT_EQ(response.status, 500);
  EXPECT_NE(response.body.find("ns1:login is out of order: it must come before ns1:newPassword"),
            std::string::npos)
      << response.body;
  // A refused request is recorded too, with its operation name and the reason, so a test can find
  // out what a client sent wrongly.
  nlohmann::json r = service_.Requests()[0];
  EXPECT_FALSE(r["validated"].get<bool>());
  EXPECT_EQ(r["operation"], "setLoginInfo");
  EXPECT_NE(r["error"].get<std::string>().find("out of order"), std::string::npos);
  // Nothing changed in the model.
  EXPECT_EQ(service_.Model()["accounts"][0]["password"], "pw");

  xml = Envelope(header,
                 "<ns1:setLoginInfo><ns1:login>agency@example.com</ns1:login>"
                 "<ns1:newPassword>n</ns1:newPassword></ns1:setLoginInfo>");
  EXPECT_EQ(Post(service_, xml).status, 200);
  EXPECT_EQ(service_.Model()["accounts"][0]["password"], "n");
}

TEST_F(FakeServiceTest, ScriptedFaultsStatusesAndHolds) {
  // Both entries match getAccountInfo and each is used up by one request, in order. The three
  // posts below therefore get the fault (as HTTP 500), then 503, then the normal 200 once the
  // script is empty.
  ASSERT_TRUE(service_.Script(nlohmann::json::array(
      {{{"service", "AccountService"},
        {"operation", "getAccountInfo"},
        {"action", "fault"},
        {"code", 87},
        {"detail", "plain"}},
       {{"operation", "getAccountInfo"}, {"action", "http_status"}, {"status", 503}}})));
  std::string xml = Envelope(Header("agency@example.com", "pw"), "<ns1:getAccountInfo/>");
  HttpTestResponse first = Post(service_, xml);
  EXPECT_EQ(first.status, 500);
  EXPECT_NE(first.body.find("<detail><fault><code>87</code>"), std::string::npos) << first.body;
  EXPECT_EQ(Post(service_, xml).status, 503);
  EXPECT_EQ(Post(service_, xml).status, 200);

  ASSERT_TRUE(service_.Script({{"action", "hold"}}));
  HttpTestResponse held;
  // Post blocks while its request is held, so it needs a thread of its own. `held` is written
  // there and may be read here only after the join.
  std::thread caller([&] { held = Post(service_, xml); });
  // Must come before Release: until the request has reached the service there is nothing to let
  // go, and Release could return 0.
  EXPECT_TRUE(service_.WaitHeld(1));
  EXPECT_EQ(service_.HeldCount(), 1);
  // Must come before the join, which would otherwise wait on a request that nobody releases until
  // the client's receive timeout ends it.
  EXPECT_EQ(service_.Release(), 1);
  caller.join();
  EXPECT_EQ(held.status, 200);
  EXPECT_EQ(service_.HeldCount(), 0);
}

TEST_F(FakeServiceTest, DateHeaderCanBeFixedOrLeftOut) {
  std::string xml = Envelope(Header("agency@example.com", "pw"), "<ns1:getAccountInfo/>");
  ASSERT_TRUE(service_.SetDate("Tue, 15 May 2007 08:12:31 GMT"));
  EXPECT_EQ(Post(service_, xml).Header("Date"), "Tue, 15 May 2007 08:12:31 GMT");
  // Clearing removes the header altogether; it does not bring back a current date.
  ASSERT_TRUE(service_.ClearDate());
  EXPECT_FALSE(Post(service_, xml).HasHeader("Date"));
  // A line break in the value would end the header line early and start another one, so the
  // service must refuse it.
  EXPECT_FALSE(service_.SetDate("two\r\nlines"));
}

TEST_F(FakeServiceTest, ShapeClockAndAnotherUsersChanges) {
  nlohmann::json ids = service_.SeedShape(
      {{"customer_id", 3000}, {"campaigns", 2}, {"ad_groups", 2}, {"keywords", 3}});
  ASSERT_TRUE(ids.is_object());
  EXPECT_EQ(ids["campaigns"], nlohmann::json::array({1, 2}));
  // The keyword ids lie above 2^31 = 2147483648, so they do not fit a signed 32-bit integer. Code
  // that narrows an id to int shows up with this data.
  EXPECT_GT(ids["keywords"][0].get<int64_t>(), int64_t{1} << 31);
  nlohmann::json model = service_.Model();
  ASSERT_EQ(model["accounts"].size(), 3u);  // beside the two seeded ones
  const nlohmann::json& shaped = model["accounts"][2];
  // The counts apply per parent: 2 campaigns with 2 ad groups each and 3 keywords in each group
  // make 2 * 2 * 3 = 12 criteria.
  EXPECT_EQ(shaped["criteria"].size(), 12u);
  EXPECT_TRUE(service_.SeedShape({{"campaigns", -1}}).is_null());

  std::string xml = Envelope(Header("agency@example.com", "pw"), "<ns1:getAccountInfo/>");
  ASSERT_TRUE(service_.SetClock(1700000000, 0));
  EXPECT_EQ(Post(service_, xml).Header("Date"), "Tue, 14 Nov 2023 22:13:20 GMT");
  // Moves the set time on by one hour, from 1700000000 to 1700003600. The Date header follows it,
  // and so does the time in the change log checked at the end.
  ASSERT_TRUE(service_.AdvanceClock(3600));
  EXPECT_EQ(Post(service_, xml).Header("Date"), "Tue, 14 Nov 2023 23:13:20 GMT");

  // The ids come from the service's model, so the removal below names a criterion that exists.
  const nlohmann::json keyword = shaped["criteria"][0];
  ASSERT_TRUE(service_.Mutate({{"customer_id", 3000},
                               {"changes",
                                {{{"kind", "criterion"},
                                  {"op", "remove"},
                                  {"adGroupId", keyword["adGroupId"]},
                                  {"id", keyword["id"]}}}}}));
  // The shape has only campaigns 1 and 2, so this update finds no target and must fail. The single
  // log entry below shows that it left no trace.
  EXPECT_FALSE(
      service_.Mutate({{"customer_id", 3000},
                       {"changes", {{{"kind", "campaign"}, {"op", "update"}, {"id", 999999}}}}}));
  nlohmann::json log = service_.ChangeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["by"], "another user");
  EXPECT_EQ(log[0]["at"], 1700003600);
  EXPECT_EQ(log[0]["touched"][0],
            nlohmann::json::array({"deleted_criterion", keyword["adGroupId"], keyword["id"]}));
}

TEST(FakeServiceProcessTest, StartsOverHttpsWithMadeCertificates) {
  // mkdtemp replaces the six X characters in place, so afterwards `tmpl` is the path of the new
  // directory.
  std::string tmpl = ::testing::TempDir() + "fake_service_certs_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  TestCertificates certs;
  ASSERT_TRUE(TestCertificates::Create(tmpl, &certs));
  for (const std::string* file :
       {&certs.ca_cert, &certs.server_cert, &certs.server_key, &certs.expired_cert,
        &certs.wrong_host_cert, &certs.other_ca_cert}) {
    EXPECT_TRUE(std::filesystem::exists(*file)) << *file;
  }
  {
    // The inner scope destroys the service before the directory holding its certificate and key is
    // removed.
    FakeService service;
    ASSERT_TRUE(service.StartTls(certs.server_cert, certs.server_key));
    EXPECT_EQ(service.base_url(), "https://127.0.0.1:" + std::to_string(service.port()));
    EXPECT_EQ(service.ServiceUrl("CreativeService"),
              service.base_url() + "/api/brovant/v7/CreativeService");
    EXPECT_TRUE(service.Reset());
    // Plain HTTP on the TLS port is no request the service takes.
    HttpTestResponse response;
    // The result is ignored on purpose, since the exchange may fail at any step. With no readable
    // answer the status stays 0, which passes the check below.
    HttpTestClient::Send(service.port(), "GET", "/", {}, "", &response);
    EXPECT_NE(response.status, 405);
    // The server records the failed handshake on its own thread, possibly after
    // our request has returned, so wait a little for it.
    nlohmann::json errors;
    EXPECT_TRUE(WaitUntil(
        [&] { return !service.Control("GET", "/tls_errors", nullptr, &errors) || !errors.empty(); },
        "the service's record of the failed handshake"));
    EXPECT_EQ(errors.size(), 1u);
  }
  std::filesystem::remove_all(tmpl);
}

TEST(FakeServiceProcessTest, DestructorReapsItsChild) {
  pid_t pid;
  {
    FakeService service;
    ASSERT_TRUE(service.Start());
    // Read while the service is alive, because the check comes after its destructor.
    pid = service.pid();
    ASSERT_GT(pid, 0);
  }
  errno = 0;
  // With WNOHANG, 0 would mean the child still runs, and its pid would mean it had ended but was
  // left unreaped. Only -1 with ECHILD shows that the destructor has already collected it.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(FakeServiceProcessTest, ServerExitsWhenItsParentDies) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // An intermediate parent that dies without stopping its server.
    close(fds[0]);
    // Allocated and never deleted, so no destructor stops the server; _exit below does not run one
    // either.
    auto* service = new FakeService();
    // Port 0 reports a failed start, which the parent's check for a positive port catches.
    int port = service->Start() ? service->control_port() : 0;
    (void)!write(fds[1], &port, sizeof(port));
    _exit(0);
  }
  // The parent must not hold the write end itself, or its read could never see the end of the pipe
  // if the child died without writing.
  close(fds[1]);
  int control_port = 0;
  ASSERT_EQ(read(fds[0], &control_port, sizeof(control_port)),
            static_cast<ssize_t>(sizeof(control_port)));
  close(fds[0]);
  // Once this returns, the intermediate process has exited and the server has lost its parent.
  waitpid(parent, nullptr, 0);
  ASSERT_GT(control_port, 0);
  // The orphan notices within a fraction of a second; bounded wait.
  bool gone = false;
  // A request that fails counts as the server being gone. The pauses add up to at most 100 * 50 ms
  // = 5 s, besides the time of the requests.
  for (int i = 0; i < 100 && !gone; ++i) {
    HttpTestResponse response;
    gone = !HttpTestClient::Send(control_port, "GET", "/health", {}, "", &response);
    if (!gone) usleep(50 * 1000);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
