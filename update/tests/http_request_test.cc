// HttpRequest against the loopback test service's file face, over HTTP and
// HTTPS with certificates made at test time.
#include "update/http_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "update/tests/update_test_support.h"

namespace {

using update_test::FileRequests;
using update_test::HeaderOf;
using update_test::Publish;
using update_test::ScratchDir;

// SetUp starts a service for each test, and a failed start ends the test before its body runs. Url
// reads base_url() at the time of the call, after that start.
class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Start()); }

  std::string Url(const std::string& path) const { return service_.base_url() + path; }

  FakeService service_;
};

// A status of 200 is a success even with an empty body. For other statuses the error text comes
// from the body, and from the status number when the body is empty.
TEST_F(HttpRequestTest, StatusAndBodyDecideTheResult) {
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string error;
  };
  const std::string long_text(300, 'x');
  // The last two rows show how a body becomes an error text: carriage return, line feed and escape
  // each turn into one '?', and 300 characters are cut to 200.
  const Case cases[] = {
      {200, "update_url=\nsignature=abc\n", true, ""},
      {200, "", true, ""},
      {404, "not found", false, "not found"},
      {404, "", false, "HTTP status 404"},
      {503, "busy\r\nnow\x1b", false, "busy??now?"},
      {500, long_text, false, std::string(200, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The same path is published anew in each round, so a round depends on the latest reply
    // replacing the one before.
    ASSERT_TRUE(Publish(&service_, {{"path", "/f"}, {"status", c.status}, {"body", c.body}}));
    HttpRequest request(Url("/f"), "", "");
    // Filled beforehand so that the successful case with an empty body proves the old content is
    // replaced and not merely left alone.
    std::string out = "stale";
    EXPECT_EQ(request.RetrieveToString(&out), c.ok);
    EXPECT_EQ(request.error_text(), c.error);
    if (c.ok) {
      EXPECT_EQ(out, c.body);
    }
  }
}

TEST_F(HttpRequestTest, WithoutATransferHandleNothingIsSent) {
  // The switch is on only while the constructor runs, which is when the handle is obtained;
  // turning it off at once keeps it from reaching other requests.
  HttpRequest::SimulateMissingHandleForTesting(true);
  HttpRequest request(Url("/f"), "", "");
  HttpRequest::SimulateMissingHandleForTesting(false);
  EXPECT_FALSE(request.has_transfer_handle());
  EXPECT_EQ(request.error_text(), "Cannot open the 'libcurl' http library.");
  std::string out;
  // Without a handle the call still succeeds and yields the text of a reply that names no package,
  // so a check sees "no update" and not an error. The constructor's error text is cleared on the
  // way.
  EXPECT_TRUE(request.RetrieveToString(&out));
  EXPECT_EQ(out, "update_url=");
  EXPECT_EQ(request.error_text(), "");
  // No request at the service shows that the text was made locally.
  EXPECT_EQ(FileRequests(&service_).size(), 0u);
}

TEST_F(HttpRequestTest, RedirectsAreBoundedAndOnlyToHttp) {
  // /r1 -> /r2 -> ... -> /r6 -> /end: /r2 is five redirects from the end.
  for (int i = 1; i <= 6; ++i) {
    const std::string next = i == 6 ? "/end" : "/r" + std::to_string(i + 1);
    ASSERT_TRUE(Publish(
        &service_,
        {{"path", "/r" + std::to_string(i)}, {"action", "redirect"}, {"location", Url(next)}}));
  }
  ASSERT_TRUE(Publish(&service_, {{"path", "/end"}, {"body", "arrived"}}));
  ASSERT_TRUE(
      Publish(&service_, {{"path", "/loop"}, {"action", "redirect"}, {"location", "/loop"}}));
  // Changes the scheme within a redirect, whereas the last two rows of the table use a refused
  // scheme as the first address.
  ASSERT_TRUE(
      Publish(&service_,
              {{"path", "/file"}, {"action", "redirect"}, {"location", "file:///etc/hostname"}}));
  struct Case {
    std::string url;
    bool ok;
  };
  // "/r1" needs six redirects and fails where "/r2" arrives with five, which pins the limit at
  // exactly five. "/loop" never ends by itself and must run into the same limit.
  const Case cases[] = {
      {Url("/r2"), true},
      {Url("/r1"), false},
      {Url("/loop"), false},
      {Url("/file"), false},
      {"file:///etc/hostname", false},
      {"ftp://127.0.0.1:1/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpRequest request(c.url, "", "");
    std::string out;
    EXPECT_EQ(request.RetrieveToString(&out), c.ok) << request.error_text();
    if (c.ok) {
      EXPECT_EQ(out, "arrived");
    } else {
      EXPECT_NE(request.error_text(), "");
    }
  }
}

// The limit is inclusive: a body of exactly kMaxStringBytes is delivered whole, and one byte more
// fails.
TEST_F(HttpRequestTest, RepliesAreLimitedInSize) {
  const std::string full(HttpRequest::kMaxStringBytes, 'a');
  ASSERT_TRUE(Publish(&service_, {{"path", "/full"}, {"body", full}}));
  ASSERT_TRUE(Publish(&service_, {{"path", "/over"}, {"body", full + "a"}}));
  // Without a Content-Length to refuse up front: cut off while it arrives.
  ASSERT_TRUE(Publish(&service_, {{"path", "/trickle"},
                                  {"action", "trickle"},
                                  {"body", full + "aaaa"},
                                  {"chunk", 65536},
                                  {"interval_ms", 0}}));
  std::string out;
  HttpRequest fits(Url("/full"), "", "");
  EXPECT_TRUE(fits.RetrieveToString(&out));
  EXPECT_EQ(out.size(), full.size());
  for (const char* path : {"/over", "/trickle"}) {
    HttpRequest too_large(Url(path), "", "");
    EXPECT_FALSE(too_large.RetrieveToString(&out)) << path;
    // Both ways of exceeding the limit must report the size, which tells this failure apart from
    // an ordinary broken transfer.
    EXPECT_NE(too_large.error_text().find("larger than"), std::string::npos)
        << too_large.error_text();
  }
}

TEST_F(HttpRequestTest, RetrieveToFileKeepsOnlyAWhole200Reply) {
  ScratchDir dir;
  // 70005 bytes with a zero byte near the end: a writer that treated the body as a C string would
  // lose that byte and the tail.
  const std::string package = std::string(70000, 'k') + std::string(1, '\0') + "tail";
  ASSERT_TRUE(Publish(&service_, {{"path", "/pkg"}, {"body", package}}));
  ASSERT_TRUE(Publish(&service_, {{"path", "/error"}, {"status", 500}, {"body", "oops"}}));
  ASSERT_TRUE(Publish(&service_, {{"path", "/cut"}, {"action", "drop"}, {"body", package}}));
  const std::string target = dir.File("pkg.dmg");
  {
    HttpRequest request(Url("/pkg"), "", "");
    EXPECT_TRUE(request.RetrieveToFile(target)) << request.error_text();
    EXPECT_EQ(update_test::ReadFile(target), package);
  }
  // The target still holds the package of the request above. A failed retrieval must therefore
  // leave no file at all, neither a partial one nor the earlier one.
  for (const char* path : {"/error", "/cut"}) {
    SCOPED_TRACE(path);
    HttpRequest request(Url(path), "", "");
    EXPECT_FALSE(request.RetrieveToFile(target));
    EXPECT_NE(request.error_text(), "");
    EXPECT_NE(access(target.c_str(), F_OK), 0);
  }
  // Unlike RetrieveToString, the file variant reports the status number although the reply has a
  // body, "oops".
  HttpRequest status(Url("/error"), "", "");
  EXPECT_FALSE(status.RetrieveToFile(target));
  EXPECT_EQ(status.error_text(), "HTTP status 500");

  HttpRequest unwritable(Url("/pkg"), "", "");
  EXPECT_FALSE(unwritable.RetrieveToFile(dir.File("no/such/folder")));
  EXPECT_EQ(unwritable.error_text(),
            "Could not open " + dir.File("no/such/folder") + " for writing.");

  // Without a handle a file retrieval fails, while RetrieveToString succeeds with a substitute
  // text: there is no substitute for a package.
  HttpRequest::SimulateMissingHandleForTesting(true);
  HttpRequest missing(Url("/pkg"), "", "");
  HttpRequest::SimulateMissingHandleForTesting(false);
  EXPECT_FALSE(missing.RetrieveToFile(target));
  EXPECT_NE(access(target.c_str(), F_OK), 0);
}

// A space becomes %20 and not '+', '/' is escaped like '&' and '=', the two bytes of a UTF-8
// character are escaped one by one, and '~' stays. Nothing is sent, so no service is started.
TEST(HttpRequestEscapeTest, UrlEncode) {
  HttpRequest request("http://127.0.0.1:1/", "", "");
  EXPECT_EQ(request.UrlEncode("a b&c=d/\xc3\xa9~"), "a%20b%26c%3Dd%2F%C3%A9~");
}

TEST_F(HttpRequestTest, ABrokenReplyFails) {
  ASSERT_TRUE(Publish(
      &service_,
      {{"path", "/drop"}, {"action", "drop"}, {"body", std::string(1000, 'z')}, {"after", 10}}));
  HttpRequest request(Url("/drop"), "", "");
  std::string out;
  EXPECT_FALSE(request.RetrieveToString(&out));
  // rfind with position 0 tests for a prefix; what follows it is the library's own wording and is
  // left open.
  EXPECT_EQ(
      request.error_text().rfind("Error executing request using 'libcurl' http library... ", 0), 0u)
      << request.error_text();
}

// The service holds the reply in both blocks, so a request can end only through RequestStop in the
// first and through its own time limit in the second.
TEST_F(HttpRequestTest, AHeldReplyEndsOnStopOrOnTheRequestsTimeLimit) {
  ASSERT_TRUE(Publish(&service_, {{"path", "/held"}, {"action", "hold"}, {"body", "late"}}));
  {
    HttpRequest request(Url("/held"), "", "");
    std::string out;
    // RetrieveToString blocks, so it runs on a thread of its own. |done| is declared after
    // |request| and |out| and is destroyed first; its destructor waits for that thread, so the
    // lambda's references stay valid even when an assertion leaves the block early.
    auto done = std::async(std::launch::async, [&] { return request.RetrieveToString(&out); });
    // Waits until the request has reached the service, so the stop hits a transfer in progress and
    // not one that has yet to begin.
    ASSERT_TRUE(service_.WaitHeld(1));
    request.RequestStop();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(done.get());
    EXPECT_EQ(request.error_text(), "Transfer stopped.");
  }
  {
    HttpRequest request(Url("/held"), "", "");
    request.set_transfer_timeout_seconds(1);
    std::string out;
    auto done = std::async(std::launch::async, [&] { return request.RetrieveToString(&out); });
    // Ten seconds leave ample room for the one-second limit on a slow machine.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(done.get());
    // Leaves out the first letter so that "Timed out" and "timed out" both match.
    EXPECT_NE(request.error_text().find("imed out"), std::string::npos) << request.error_text();
  }
  // Comes after both waits, so neither request can have ended because the reply was let go.
  service_.Release();
}

// The proxy text splits at its last '@': a password holding '@' and ':'
// reaches the proxy whole and never shows in an error text.
TEST_F(HttpRequestTest, ProxyCredentialsReachTheProxyWhole) {
  ASSERT_TRUE(Publish(&service_, {{"path", "/x"}, {"body", "via proxy"}}));
  // The test service plays the proxy itself, so its records show exactly what a proxy would
  // receive.
  const std::string proxy = "127.0.0.1:" + std::to_string(service_.port());
  HttpRequest request("http://origin.example/x", "", "u:p@q:r@" + proxy);
  std::string out;
  ASSERT_TRUE(request.RetrieveToString(&out)) << request.error_text();
  EXPECT_EQ(out, "via proxy");
  auto records = FileRequests(&service_);
  ASSERT_EQ(records.size(), 1u);
  // A proxy is sent the complete address and not just the path; the origin host is never contacted
  // by the test.
  EXPECT_EQ(records[0]["target"], "http://origin.example/x");
  // base64 of "u:p@q:r"
  EXPECT_EQ(HeaderOf(records[0], "Proxy-Authorization"), "Basic dTpwQHE6cg==");

  // Port 1 is expected to refuse the connection, which provokes an error text. Both halves of the
  // password around its '@' are looked for, since a split at the first '@' would leak the second
  // half as part of the host.
  HttpRequest no_proxy_there("http://origin.example/x", "", "u:secret@w0rd@127.0.0.1:1");
  EXPECT_FALSE(no_proxy_there.RetrieveToString(&out));
  EXPECT_EQ(no_proxy_there.error_text().find("secret"), std::string::npos);
  EXPECT_EQ(no_proxy_there.error_text().find("w0rd"), std::string::npos);
}

TEST_F(HttpRequestTest, WithoutAProxyTheEnvironmentsProxyIsNotUsed) {
  ASSERT_TRUE(Publish(&service_, {{"path", "/x"}, {"body", "direct"}}));
  // Points at a port where no proxy is expected, so a request that honoured the variable would
  // fail. libcurl reads this variable in lower case only.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  HttpRequest request(Url("/x"), "", "");
  std::string out;
  const bool ok = request.RetrieveToString(&out);
  // Removed before the results are checked, so the setting does not reach later tests in the
  // process.
  unsetenv("http_proxy");
  EXPECT_TRUE(ok) << request.error_text();
  EXPECT_EQ(out, "direct");
}

// Only the certificates are made in SetUp; service_ is left unstarted because each test chooses
// the certificate or the kind of service it needs.
class HttpsRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(TestCertificates::Create(dir_.path(), &certs_));
  }

  FakeService service_;
  ScratchDir dir_;
  TestCertificates certs_;
};

TEST_F(HttpsRequestTest, TheServerIsCheckedAgainstTheBundleOnly) {
  struct Case {
    const char* name;
    std::string cert, key, ca;
    bool ok;
  };
  // Each failing row changes one thing against the first. The missing bundle must fail as well,
  // which shows that no other set of authorities steps in.
  const Case cases[] = {
      {"trusted", certs_.server_cert, certs_.server_key, certs_.ca_cert, true},
      {"other CA", certs_.server_cert, certs_.server_key, certs_.other_ca_cert, false},
      {"expired", certs_.expired_cert, certs_.expired_key, certs_.ca_cert, false},
      {"wrong host", certs_.wrong_host_cert, certs_.wrong_host_key, certs_.ca_cert, false},
      {"missing bundle", certs_.server_cert, certs_.server_key, dir_.File("none.pem"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A service of its own per row, since the certificate is fixed when the service starts.
    FakeService service;
    ASSERT_TRUE(service.StartTls(c.cert, c.key));
    ASSERT_TRUE(Publish(&service, {{"path", "/u.txt"}, {"body", "update_url="}}));
    HttpRequest request(service.base_url() + "/u.txt", c.ca, "");
    std::string out;
    EXPECT_EQ(request.RetrieveToString(&out), c.ok) << request.error_text();
    // A refused certificate must end the connection before the request is sent, so the service
    // records nothing.
    EXPECT_EQ(FileRequests(&service).size(), c.ok ? 1u : 0u);
  }
}

TEST_F(HttpsRequestTest, WithoutABundleNothingGoesOutOverHttps) {
  ASSERT_TRUE(service_.StartTls(certs_.server_cert, certs_.server_key));
  ASSERT_TRUE(Publish(&service_, {{"path", "/u.txt"}, {"body", "update_url="}}));
  HttpRequest request(service_.base_url() + "/u.txt", "", "");
  std::string out;
  EXPECT_FALSE(request.RetrieveToString(&out));
  EXPECT_NE(request.error_text(), "");
  EXPECT_EQ(FileRequests(&service_).size(), 0u);

  // Nor by a redirect from plain http.
  FakeService plain;
  ASSERT_TRUE(plain.Start());
  ASSERT_TRUE(Publish(
      &plain,
      {{"path", "/go"}, {"action", "redirect"}, {"location", service_.base_url() + "/u.txt"}}));
  // The plain request itself is allowed without a bundle; what must fail is the step to the https
  // address, and the TLS service again sees no request.
  HttpRequest redirected(plain.base_url() + "/go", "", "");
  EXPECT_FALSE(redirected.RetrieveToString(&out));
  EXPECT_EQ(FileRequests(&service_).size(), 0u);
}

TEST_F(HttpsRequestTest, ARedirectFromHttpsToHttpIsNotFollowed) {
  ASSERT_TRUE(service_.StartTls(certs_.server_cert, certs_.server_key));
  FakeService plain;
  ASSERT_TRUE(plain.Start());
  ASSERT_TRUE(Publish(&plain, {{"path", "/pkg"}, {"body", "plain"}}));
  ASSERT_TRUE(
      Publish(&service_,
              {{"path", "/go"}, {"action", "redirect"}, {"location", plain.base_url() + "/pkg"}}));
  // The right bundle is given, so the first connection succeeds and the failure can come only from
  // the redirect.
  HttpRequest request(service_.base_url() + "/go", certs_.ca_cert, "");
  std::string out;
  EXPECT_FALSE(request.RetrieveToString(&out));
  EXPECT_NE(request.error_text().find("https to http"), std::string::npos) << request.error_text();
  // One request at the TLS service and none at the plain one: the redirect was received and not
  // followed.
  EXPECT_EQ(FileRequests(&plain).size(), 0u);
  EXPECT_EQ(FileRequests(&service_).size(), 1u);
}

}  // namespace
