// Service calls over HTTPS against the loopback test service, with
// certificates made at test time: the server must be verified against
// "cacerts.pem" of the resource directory, by chain, validity and host name.
#include "asAccountProxy.h"
#include "service/proxy_wrapper.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "service/certificates.h"
#include "service/tests/service_test_support.h"
#include "service/tests/stalled_listener.h"
#include "testing/test_certificates.h"
#include "testing/wait_until.h"

namespace {

using service_test::kLogin;
using service_test::kPassword;
using service_test::ServiceEnvironment;
using service_test::StalledListener;

using AccountProxy = ProxyWrapper<as::Account>;

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

class TlsTest : public ServiceEnvironment {
 protected:
  void SetUp() override {
    ServiceEnvironment::SetUp();
    ErrorCodes::Init();
    std::string base = ::testing::TempDir() + "tls_XXXXXX";
    ASSERT_NE(mkdtemp(&base[0]), nullptr);
    dir_ = base;
    ASSERT_TRUE(TestCertificates::Create(dir_, &certs_));
    resources_ = dir_ + "/resources";
    ASSERT_EQ(mkdir(resources_.c_str(), 0700), 0);
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
  }

  void TearDown() override {
    service_.Stop();
    if (!dir_.empty()) {
      std::string command = "rm -rf '" + dir_ + "'";
      EXPECT_EQ(system(command.c_str()), 0);
    }
    ServiceEnvironment::TearDown();
  }

  // Serves |cert| and trusts |ca| (none when empty) as cacerts.pem.
  void Serve(const std::string& cert, const std::string& key, const std::string& ca) {
    ASSERT_TRUE(service_.StartTls(cert, key));
    ASSERT_TRUE(service_.Seed(
        {{"accounts", {{{"customer_id", 1000}, {"login", kLogin}, {"password", kPassword}}}}}));
    if (!ca.empty()) CopyFile(ca, resources_ + "/cacerts.pem");
    SetResourceDir(resources_);
    RyxSettings::endpoint_ = service_.base_url();
  }

  int Call() {
    AccountProxy proxy;
    as::_ns1__getAccountInfo request;
    as::_ns1__getAccountInfoResponse response;
    return proxy.Call(header_, &as::Account::__ns1__getAccountInfo, &request, &response);
  }

  size_t AnsweredRequests() {
    size_t answered = 0;
    for (const auto& record : service_.Requests()) answered += record["validated"].get<bool>();
    return answered;
  }

  std::string dir_, resources_;
  TestCertificates certs_;
  FakeService service_;
  RyxSoapHeader header_;
};

TEST_F(TlsTest, RightAuthoritySucceeds) {
  Serve(certs_.server_cert, certs_.server_key, certs_.ca_cert);
  EXPECT_EQ(GetCacerts(), resources_ + "/cacerts.pem");
  EXPECT_EQ(Call(), ErrorCodes::kSuccess);
  EXPECT_EQ(AnsweredRequests(), 1u);
}

// The authorities are read once for all contexts, yet a trust store
// rewritten in place is what the next context trusts, either way.
TEST_F(TlsTest, ATrustStoreRewrittenInPlaceIsTrustedAsItNowReads) {
  Serve(certs_.server_cert, certs_.server_key, certs_.other_ca_cert);
  const struct {
    const std::string* ca;
    int code;
  } steps[] = {
      {&certs_.other_ca_cert, ErrorCodes::kSoapFailure},
      {&certs_.ca_cert, ErrorCodes::kSuccess},
      {&certs_.ca_cert, ErrorCodes::kSuccess},
      {&certs_.other_ca_cert, ErrorCodes::kSoapFailure},
  };
  for (const auto& step : steps) {
    CopyFile(*step.ca, resources_ + "/cacerts.pem");
    // A connection verified before would carry the call whatever the
    // file says now.
    SoapTransport::CloseIdleConnection();
    EXPECT_EQ(Call(), step.code) << *step.ca;
  }
  EXPECT_EQ(AnsweredRequests(), 2u);
}

// A thread's calls share the connection it keeps, TLS session and all: one
// verified handshake for fresh wrappers one after another. Another thread,
// or a context that trusts another authorities file, verifies a connection
// of its own.
TEST_F(TlsTest, CallsOfAThreadShareOneVerifiedConnection) {
  Serve(certs_.server_cert, certs_.server_key, certs_.ca_cert);
  SoapTransport::CloseIdleConnection();
  ASSERT_TRUE(service_.ResetConnections());
  auto handshakes = [&] { return service_.Connections()["handshakes"].get<int>(); };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Call(), ErrorCodes::kSuccess);
  EXPECT_EQ(handshakes(), 1);

  std::thread other([&] { EXPECT_EQ(Call(), ErrorCodes::kSuccess); });
  other.join();
  EXPECT_EQ(handshakes(), 2);

  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  CopyFile(certs_.ca_cert, elsewhere + "/cacerts.pem");
  SetResourceDir(elsewhere);
  EXPECT_EQ(Call(), ErrorCodes::kSuccess);
  EXPECT_EQ(handshakes(), 3);
  EXPECT_EQ(AnsweredRequests(), 5u);
  EXPECT_EQ(service_.Connections()["connections"], 3);
  SoapTransport::CloseIdleConnection();
}

// A connection opened ahead of the thread's first call, verified and with
// what a TLS 1.3 server sends after its handshake (session tickets) waiting
// on it, carries that call.
TEST_F(TlsTest, ConnectionOpenedAheadCarriesTheFirstCall) {
  Serve(certs_.server_cert, certs_.server_key, certs_.ca_cert);
  SoapTransport::CloseIdleConnection();
  ASSERT_TRUE(service_.ResetConnections());
  {
    AccountProxy proxy;
    ASSERT_TRUE(proxy.Preconnect(header_));
  }
  EXPECT_TRUE(WaitUntil([&] { return service_.Connections()["handshakes"] == 1; },
                        "the handshake of the connection opened ahead"));
  EXPECT_EQ(AnsweredRequests(), 0u);
  EXPECT_EQ(Call(), ErrorCodes::kSuccess);
  EXPECT_EQ(Call(), ErrorCodes::kSuccess);
  EXPECT_EQ(AnsweredRequests(), 2u);
  EXPECT_EQ(service_.Connections()["connections"], 1);
  EXPECT_EQ(service_.Connections()["handshakes"], 1);
  SoapTransport::CloseIdleConnection();
}

TEST_F(TlsTest, UnverifiedServersAreRefused) {
  const struct {
    const char* what;
    std::string TestCertificates::*cert;
    std::string TestCertificates::*key;
    std::string TestCertificates::*ca;
  } cases[] = {
      {"another authority", &TestCertificates::server_cert, &TestCertificates::server_key,
       &TestCertificates::other_ca_cert},
      {"expired certificate", &TestCertificates::expired_cert, &TestCertificates::expired_key,
       &TestCertificates::ca_cert},
      {"wrong host name", &TestCertificates::wrong_host_cert, &TestCertificates::wrong_host_key,
       &TestCertificates::ca_cert},
  };
  for (const auto& c : cases) {
    service_.Stop();
    Serve(certs_.*c.cert, certs_.*c.key, certs_.*c.ca);
    EXPECT_EQ(Call(), ErrorCodes::kSoapFailure) << c.what;
    EXPECT_EQ(AnsweredRequests(), 0u) << c.what;
  }
}

TEST_F(TlsTest, CancelBreaksAHeldCall) {
  Serve(certs_.server_cert, certs_.server_key, certs_.ca_cert);
  ASSERT_TRUE(service_.Script({{"service", "*"}, {"operation", "*"}, {"action", "hold"}}));
  std::promise<int> result;
  std::future<int> code = result.get_future();
  std::thread caller([&] { result.set_value(Call()); });
  ASSERT_TRUE(service_.WaitHeld(1));
  header_.Cancel();
  // Promptly: far below any socket time-out.
  const bool ready = code.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ready) service_.Release();  // let the call end before the thread is joined
  caller.join();
  ASSERT_TRUE(ready);
  EXPECT_EQ(code.get(), ErrorCodes::kConnectionFailure);
}

// A service that accepts the connection and never speaks TLS.
class StalledHandshakeTest : public TlsTest {
 protected:
  void SetUp() override {
    TlsTest::SetUp();
    CopyFile(certs_.ca_cert, resources_ + "/cacerts.pem");
    SetResourceDir(resources_);
    RyxSettings::endpoint_ = listener_.url("https");
  }
  StalledListener listener_;
};

TEST_F(StalledHandshakeTest, HandshakeTimesOut) {
  AccountProxy proxy;
  SoapTransport::SetHandshakeTimeout(proxy.soap, 300);
  as::_ns1__getAccountInfo request;
  as::_ns1__getAccountInfoResponse response;
  EXPECT_EQ(proxy.Call(header_, &as::Account::__ns1__getAccountInfo, &request, &response),
            ErrorCodes::kSoapFailure);
  EXPECT_TRUE(listener_.AcceptOne(0));
}

TEST_F(StalledHandshakeTest, CancelEndsAStalledHandshake) {
  bool accepted = false;
  // Ends far below the handshake's own time-out.
  const int code = service_test::CancelStalledCall(
      header_, [this] { return Call(); }, [this] { return listener_.AcceptOne(5000); }, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(code, ErrorCodes::kConnectionFailure);
}

TEST_F(TlsTest, MissingAuthorityFileRefusesTls) {
  Serve(certs_.server_cert, certs_.server_key, "");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Call(), ErrorCodes::kSoapFailure);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(AnsweredRequests(), 0u);

  // Without a resource directory there is no path at all.
  DirectoryService::Uninstall();
  EXPECT_EQ(GetCacerts(), "");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Call(), ErrorCodes::kSoapFailure);
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(printed.empty());
  EXPECT_EQ(AnsweredRequests(), 0u);
}

TEST_F(TlsTest, ProxyPasswordStaysOffStandardError) {
  Serve(certs_.server_cert, certs_.server_key, "");
  nsCOMPtr<nsIPrefBranch> settings = Settings();
  settings->SetBoolPref("useProxy", true);
  settings->SetCharPref("proxyHost", nsCString("127.0.0.1"));
  settings->SetIntPref("proxyPort", service_.port());
  settings->SetCharPref("proxyUsername", nsCString("pat"));
  settings->SetCharPref("proxyPassword", nsCString("proxy-secret-42"));
  ::testing::internal::CaptureStderr();
  EXPECT_NE(Call(), ErrorCodes::kSuccess);
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find("proxy-secret-42"), std::string::npos) << printed;
}

}  // namespace
