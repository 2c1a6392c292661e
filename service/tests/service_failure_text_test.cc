// What a failed call said, kept beside its result code: a service fault's
// message and fault code, on one line, and nothing for a failure that said
// nothing (which forgets what the code had).
#include "asAccountProxy.h"
#include "service/proxy_wrapper.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error_service.h"
#include "service/service_failure_text.h"
#include "service/tests/service_test_support.h"

namespace {

using service_test::kLogin;
using service_test::kPassword;
using service_test::LiveServiceTest;

class ServiceFailureTextTest : public LiveServiceTest {
 protected:
  // The base set-up must come first: it starts the service and points the endpoint at it. The
  // header then carries the login and password of the seeded account, with its second parameter
  // left empty.
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
  }

  // Makes one call on a fresh proxy and returns only the code Call gives; the response is dropped,
  // since the tests look at the code and the text kept for it.
  int GetAccountInfo() {
    ProxyWrapper<as::Account> proxy;
    as::_ns1__getAccountInfo request;
    as::_ns1__getAccountInfoResponse response;
    return proxy.Call(header_, &as::Account::__ns1__getAccountInfo, &request, &response);
  }

  RyxSoapHeader header_;
};

// Takes each character's length from its lead byte, then requires that many bytes, all but the
// first of the form 10xxxxxx. A lone 0xC3 announces two bytes (0xC3 >> 5 is 6) with one present,
// so it fails, which is how a cut inside a character shows. Overlong forms are not rejected, and
// empty text passes.
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST_F(ServiceFailureTextTest, FailuresKeepWhatTheServiceSaid) {
  std::string long_message;
  for (int i = 0; i < 300; ++i) long_message += "\xC3\xA9";  // "é", two bytes each
  // The order matters: the third case leaves words under code 202, and the fourth ends with 202 as
  // well, so finding nothing there shows that the older words were dropped.
  const struct {
    const char* what;
    nlohmann::json action;
    // What Call returns, which can differ from the fault's own number: the first case sends 48 and
    // gets 46, while fault_code still expects 48.
    int code;
    const char* text;  // null: nothing kept for the code
    int fault_code;
  } cases[] = {
      {"the error record's message, on one line",
       {{"action", "fault"}, {"code", 48}, {"message", " Bad\tkeyword\r\n  text. "}},
       46,
       "Bad keyword text.",
       48},
      {"a record without the service's prefix",
       {{"action", "fault"}, {"code", 21}, {"detail", "plain"}, {"message", "Try later."}},
       0,
       "Try later.",
       21},
      {"a fault without a record gives its fault string",
       {{"action", "fault"}, {"detail", "none"}, {"faultstring", "Server busy"}},
       202,
       "Server busy",
       -1},
      {"an answer that is no envelope forgets the code's words",
       {{"action", "raw"}, {"body", "<html><body>Service unavailable</body></html>"}},
       202,
       nullptr,
       -1},
      {"a lost connection says nothing", {{"action", "close"}}, 200, nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json entry = c.action;
    entry["service"] = "AccountService";
    entry["operation"] = "*";
    ASSERT_TRUE(service_.Script(entry));
    ASSERT_EQ(GetAccountInfo(), c.code);
    ErrorService::Detail said;
    const bool kept = ErrorService::DetailFor(NS_ERROR_GENERATE_RYX(c.code), &said);
    ASSERT_EQ(kept, c.text != nullptr);
    // Without kept text there is nothing more to compare, so fault_code goes unchecked in those
    // cases.
    if (!kept) continue;
    EXPECT_EQ(said.text, c.text);
    EXPECT_EQ(said.remote_code, c.fault_code);
    EXPECT_FALSE(said.names_cause);
  }

  ASSERT_TRUE(service_.Script({{"service", "AccountService"},
                               {"operation", "*"},
                               {"action", "fault"},
                               {"code", 42},
                               {"message", long_message}}));
  ASSERT_EQ(GetAccountInfo(), 42);
  ErrorService::Detail said;
  ASSERT_TRUE(ErrorService::DetailFor(NS_ERROR_GENERATE_RYX(42), &said));
  EXPECT_LE(said.text.size(), ServiceFailureText::kMaxText);
  // The message is 600 bytes of two-byte characters. A cut between characters loses at most one
  // byte of the limit, so the size must be kMaxText or kMaxText - 1; anything shorter would mean
  // that too much was dropped.
  EXPECT_GT(said.text.size(), ServiceFailureText::kMaxText - 2);
  EXPECT_TRUE(IsUtf8(said.text));
}

}  // namespace
