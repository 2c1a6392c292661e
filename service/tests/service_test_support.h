// Shared by the service call layer's tests: a clock that records the retry
// loop's sleeps instead of sleeping, a login handler to turn the internal
// mode on, the runtime services the proxies read, and a loopback test
// service with one account.
#ifndef SERVICE_TESTS_SERVICE_TEST_SUPPORT_H_
#define SERVICE_TESTS_SERVICE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "interfaces/WIRyxLoginHandler.h"
#include "platform/directory_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceByCID.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "service/login_ticket_holder.h"
#include "service/ryx_soap_header.h"
#include "service/service_clock.h"
#include "settings/ryx_settings.h"
#include "testing/fake_service.h"

namespace service_test {

constexpr const char* kLogin = "advertiser@example.com";
constexpr const char* kPassword = "secret";
constexpr int kCustomerId = 1000;
constexpr const char* kDeveloperToken = "Dev0123456789abcdefghi";
constexpr const char* kApplicationToken = "App-0123456789_abcdefg";

// Time moves only when the loop sleeps, or by |advance_per_read| on every
// reading of the clock (a call that seems to take that long).
class FakeClock : public ServiceClock {
 public:
  PRIntervalTime Now() override {
    now_ms_ += advance_per_read;
    return PR_MillisecondsToInterval(now_ms_);
  }
  void SleepMs(int32_t ms, RyxSoapHeader* header) override {
    sleeps.push_back(ms);
    now_ms_ += static_cast<uint32_t>(ms);
    if (during_sleep) during_sleep(header);
  }

  uint32_t advance_per_read = 0;
  std::vector<int> sleeps;
  // Runs inside every sleep, with the header the sleep was given.
  std::function<void(RyxSoapHeader*)> during_sleep;

 private:
  uint32_t now_ms_ = 1000;
};

// Hands out the tickets of |tickets| in turn (the last one again when they
// run out) and counts its logins.
class TestLoginHandler : public WIRyxLoginHandler {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  explicit TestLoginHandler(std::vector<std::string> tickets) : tickets_(std::move(tickets)) {}

  NS_IMETHOD Login(const nsAString& user, const nsAString& password, nsAString& message,
                   nsACString& ticket) override {
    int n = logins++;
    last_user = user;
    last_password = password;
    message.AssignASCII("logged in");
    if (during_login) during_login();
    if (fail) return NS_ERROR_FAILURE;
    ticket.Assign(tickets_[std::min<size_t>(n, tickets_.size() - 1)]);
    return NS_OK;
  }

  std::atomic<int> logins{0};
  bool fail = false;
  // Runs inside every login, on the logging-in thread.
  std::function<void()> during_login;
  nsString last_user;
  nsString last_password;

 private:
  ~TestLoginHandler() override = default;
  std::vector<std::string> tickets_;
};

inline NS_IMPL_QUERY_INTERFACE(TestLoginHandler, WIRyxLoginHandler)

    // Installs the preferences and directory services with the client tokens,
    // the fake clock, and resets the process-wide login state; undoes it all.
    class ServiceEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PreferencesService::Install(), NS_OK);
    ASSERT_EQ(DirectoryService::Install(), NS_OK);
    login_ticket_holder.ResetForTesting();
    old_clock_ = ServiceClock::SetForTesting(&clock_);
    RyxSettings::endpoint_.clear();
    SetCharPref("developerToken", kDeveloperToken);
    SetCharPref("applicationToken", kApplicationToken);
  }

  void TearDown() override {
    ServiceClock::SetForTesting(old_clock_ == &clock_ ? nullptr : old_clock_);
    UnregisterServiceByCID(kVoskLoginCid);
    login_ticket_holder.ResetForTesting();
    RyxSettings::endpoint_.clear();
    DirectoryService::Uninstall();
    PreferencesService::Uninstall();
  }

  nsCOMPtr<nsIPrefBranch> Settings() {
    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    nsCOMPtr<nsIPrefBranch> branch;
    prefs->GetBranch("application.settings.", getter_AddRefs(branch));
    return branch;
  }
  void SetCharPref(const char* name, const std::string& value) {
    Settings()->SetCharPref(name, nsCString(value));
  }

  void SetResourceDir(const std::string& dir) {
    nsCOMPtr<nsIDirectoryService> dirs =
        do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
    dirs->SetPath(NS_APP_RESOURCE_DIR, nsCString(dir));
  }

  // Registers |handler| as the login handler: internal mode from now on.
  void InstallLoginHandler(TestLoginHandler* handler) {
    ASSERT_EQ(RegisterServiceByCID(kVoskLoginCid, handler), NS_OK);
  }

  FakeClock clock_;

 private:
  ServiceClock* old_clock_ = nullptr;
};

// The environment plus a running test service (plain HTTP) with one
// account, which the endpoint override points the proxies at.
class LiveServiceTest : public ServiceEnvironment {
 protected:
  void SetUp() override {
    ServiceEnvironment::SetUp();
    ASSERT_TRUE(StartService());
    RyxSettings::endpoint_ = service_.base_url();
    ASSERT_TRUE(service_.Seed(Seed()));
  }

  virtual bool StartService() { return service_.Start(); }

  static nlohmann::json Seed(const nlohmann::json& tickets = nlohmann::json::object()) {
    return {{"tickets", tickets},
            {"accounts",
             {{{"customer_id", kCustomerId},
               {"login", kLogin},
               {"password", kPassword},
               {"info", {{"descriptiveName", "Shoes and more"}, {"currencyCode", "EUR"}}}}}}};
  }

  // The recorded requests whose operation is not a control call.
  nlohmann::json Requests() { return service_.Requests(); }

  FakeService service_;
};

// Runs |call| on a thread of its own, cancels |header| once |stalled| has
// returned (its answer in *stuck: whether the call was seen stuck), and
// returns the call's result, or -2 when the call did not end within a few
// seconds of the cancel (its own time-out then ends it, far later).
inline int CancelStalledCall(RyxSoapHeader& header, const std::function<int()>& call,
                             const std::function<bool()>& stalled, bool* stuck) {
  std::promise<int> result;
  std::future<int> code = result.get_future();
  std::thread caller([&] { result.set_value(call()); });
  *stuck = stalled();
  header.Cancel();
  const bool ended = code.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  caller.join();
  return ended ? code.get() : -2;
}

// The qualified names of the direct children of the first element whose
// qualified name ends in |local| (":Header"), in document order.
inline std::vector<std::string> ChildElements(const std::string& xml, const std::string& local) {
  std::vector<std::string> names;
  size_t at = 0;
  int depth = -1;
  while ((at = xml.find('<', at)) != std::string::npos) {
    size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = xml.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    const bool closing = tag[0] == '/';
    const bool self_closing = tag.back() == '/';
    std::string name = tag.substr(closing ? 1 : 0);
    name = name.substr(0, name.find_first_of(" /\t\r\n"));
    if (depth < 0) {
      if (!closing && name.size() >= local.size() &&
          name.compare(name.size() - local.size(), local.size(), local) == 0) {
        if (self_closing) return names;
        depth = 0;
      }
      continue;
    }
    if (closing) {
      if (depth == 0) return names;
      --depth;
    } else {
      if (depth == 0) names.push_back(name);
      if (!self_closing) ++depth;
    }
  }
  return names;
}

// The value of HTTP header |name| in a recorded request, "" when absent.
inline std::string HttpHeader(const nlohmann::json& request, const std::string& name) {
  for (const auto& pair : request["headers"]) {
    std::string key = pair[0];
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return pair[1];
  }
  return "";
}

}  // namespace service_test

#endif  // SERVICE_TESTS_SERVICE_TEST_SUPPORT_H_
