#include "service/ryx_soap_header.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "envH.h"
#include "service/login_ticket_holder.h"
#include "service/tests/service_test_support.h"
#include "testing/wait_until.h"

namespace {

using service_test::kApplicationToken;
using service_test::kDeveloperToken;
using service_test::ServiceEnvironment;
using service_test::TestLoginHandler;

class RyxSoapHeaderTest : public ServiceEnvironment {};

TEST_F(RyxSoapHeaderTest, NormalModeFillsCredentials) {
  RyxSoapHeader::SetUserAgentVersion("3.1.4");
  const struct {
    const char* client;
    const char* manager;
    const char* email;
    const char* client_email;
  } cases[] = {
      {"ann@example.com", "", "ann@example.com", ""},
      {"ann@example.com", "agency@example.com", "agency@example.com", "ann@example.com"},
      {"123456", "agency@example.com", "agency@example.com", "123456"},
  };
  for (const auto& c : cases) {
    RyxSoapHeader header(nsCString(c.client), nsCString(c.manager), nsCString("pw"));
    SOAP_ENV__Header raw;
    raw.ns1__requestId = "kept";
    nsCString ticket("stale");
    header.GetRawHeader(&raw, &ticket);
    EXPECT_EQ(raw.ns1__email, c.email);
    EXPECT_EQ(raw.ns1__clientEmail, c.client_email);
    EXPECT_EQ(raw.ns1__clientCustomerId, "");
    EXPECT_EQ(raw.ns1__password, "pw");
    EXPECT_EQ(raw.ns1__loginTicket, nullptr);
    EXPECT_EQ(ticket, "");
    EXPECT_EQ(raw.ns1__developerToken, kDeveloperToken);
    EXPECT_EQ(raw.ns1__applicationToken, kApplicationToken);
    EXPECT_EQ(raw.ns1__useragent, "RYX datastore v 3.1.4");
    EXPECT_EQ(raw.ns1__operations, 0);
    EXPECT_EQ(raw.ns1__responseTime, 0);
    EXPECT_EQ(raw.ns1__units, 0);
    EXPECT_EQ(raw.ns1__requestId, "kept");
  }
  EXPECT_FALSE(RyxSoapHeader::IsInternal());
}

TEST_F(RyxSoapHeaderTest, MissingTokensAreSentEmpty) {
  Settings()->ClearUserPref("developerToken");
  RyxSoapHeader header(nsCString("ann@example.com"), nsCString(), nsCString("pw"));
  SOAP_ENV__Header raw;
  header.GetRawHeader(&raw, nullptr);
  EXPECT_EQ(raw.ns1__developerToken, "");
  EXPECT_EQ(raw.ns1__applicationToken, kApplicationToken);
}

TEST_F(RyxSoapHeaderTest, InternalModeSendsTheCachedTicket) {
  nsCOMPtr<TestLoginHandler> handler = new TestLoginHandler({"TICKET-1"});
  InstallLoginHandler(handler);
  nsString message;
  ASSERT_EQ(RyxSoapHeader::AuthenticateUser(u"staff", u"staff-pw", message), NS_OK);
  EXPECT_TRUE(RyxSoapHeader::IsInternal());
  EXPECT_TRUE(RyxSoapHeader::IsAuthenticated());

  const struct {
    const char* client;
    const char* customer_id;
    const char* client_email;
  } cases[] = {
      {"987654", "987654", ""},
      {"ann@example.com", "", "ann@example.com"},
  };
  for (const auto& c : cases) {
    RyxSoapHeader header(nsCString(c.client), nsCString("agency@example.com"), nsCString("pw"));
    SOAP_ENV__Header raw;
    nsCString ticket;
    header.GetRawHeader(&raw, &ticket);
    EXPECT_EQ(raw.ns1__clientCustomerId, c.customer_id);
    EXPECT_EQ(raw.ns1__clientEmail, c.client_email);
    EXPECT_EQ(raw.ns1__email, "");
    EXPECT_EQ(raw.ns1__password, "");
    ASSERT_EQ(raw.ns1__loginTicket, &ticket);
    EXPECT_EQ(ticket, "TICKET-1");
  }
}

TEST_F(RyxSoapHeaderTest, WithoutLoginHandlerInternalLoginFails) {
  nsString message;
  EXPECT_EQ(RyxSoapHeader::AuthenticateUser(u"staff", u"pw", message), NS_ERROR_UNEXPECTED);
  EXPECT_FALSE(RyxSoapHeader::IsInternal());
  EXPECT_FALSE(RyxSoapHeader::IsAuthenticated());
  nsCString ticket;
  EXPECT_EQ(RyxSoapHeader::RefreshTicket(&ticket), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(RyxSoapHeader::RefreshTicket(nullptr), NS_ERROR_NULL_POINTER);
}

TEST_F(RyxSoapHeaderTest, NovoskFlagTurnsInternalModeOff) {
  nsCOMPtr<TestLoginHandler> handler = new TestLoginHandler({"TICKET-1"});
  InstallLoginHandler(handler);
  RyxSoapHeader::SetInternal(false);
  EXPECT_FALSE(RyxSoapHeader::IsInternal());
  nsString message;
  EXPECT_EQ(RyxSoapHeader::AuthenticateUser(u"staff", u"pw", message), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(handler->logins, 0);
}

TEST_F(RyxSoapHeaderTest, ThreadsWithTheSameStaleTicketCauseOneLogin) {
  nsCOMPtr<TestLoginHandler> handler = new TestLoginHandler({"OLD", "NEW", "NEWER"});
  InstallLoginHandler(handler);
  nsString message;
  ASSERT_EQ(RyxSoapHeader::AuthenticateUser(u"staff", u"staff-pw", message), NS_OK);

  std::vector<nsCString> tickets(4, nsCString("OLD"));
  std::vector<nsresult> results(tickets.size(), NS_ERROR_FAILURE);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < tickets.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = RyxSoapHeader::RefreshTicket(&tickets[i]); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(handler->logins, 2);  // the first authentication and one renewal
  EXPECT_EQ(handler->last_user, u"staff");
  EXPECT_EQ(handler->last_password, u"staff-pw");
  for (size_t i = 0; i < tickets.size(); ++i) {
    EXPECT_EQ(results[i], NS_OK);
    EXPECT_EQ(tickets[i], "NEW");
  }

  // A thread that finds the same stale ticket while a renewal is under way
  // waits for it and takes its ticket instead of logging in again.
  nsCString late("NEW");
  nsresult late_result = NS_ERROR_FAILURE;
  bool finished_during_login = true;
  std::thread late_thread;
  bool armed = true;
  // Outlives the late thread, which sets it after the login has returned.
  std::promise<void> late_done;
  handler->during_login = [&] {
    if (!armed) return;
    armed = false;
    std::future<void> finished = late_done.get_future();
    late_thread = std::thread([&late, &late_result, &late_done] {
      late_result = RyxSoapHeader::RefreshTicket(&late);
      late_done.set_value();
    });
    finished_during_login =
        finished.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
  };
  nsCString first("NEW");
  EXPECT_EQ(RyxSoapHeader::RefreshTicket(&first), NS_OK);
  late_thread.join();
  handler->during_login = nullptr;
  EXPECT_FALSE(finished_during_login);
  EXPECT_EQ(handler->logins, 3);
  EXPECT_EQ(late_result, NS_OK);
  EXPECT_EQ(first, "NEWER");
  EXPECT_EQ(late, "NEWER");

  // A ticket that another thread already replaced: no login.
  nsCString other("SOMETHING-ELSE");
  EXPECT_EQ(RyxSoapHeader::RefreshTicket(&other), NS_OK);
  EXPECT_EQ(other, "NEWER");
  EXPECT_EQ(handler->logins, 3);

  // A failed renewal keeps the cached ticket and hands it back.
  handler->fail = true;
  nsCString stale("NEWER");
  EXPECT_EQ(RyxSoapHeader::RefreshTicket(&stale), NS_ERROR_FAILURE);
  EXPECT_EQ(stale, "NEWER");
  EXPECT_EQ(login_ticket_holder.login_ticket(), "NEWER");
}

TEST_F(RyxSoapHeaderTest, CancelRefusesCallsUntilReset) {
  RyxSoapHeader header;
  struct soap* soap = soap_new();
  EXPECT_TRUE(header.RegisterSoap(soap));
  header.UnregisterSoap(soap);
  header.Cancel();
  EXPECT_TRUE(header.cancelled());
  EXPECT_FALSE(header.RegisterSoap(soap));

  // A copy starts uncancelled; assignment clears the flag too.
  RyxSoapHeader copy(header);
  EXPECT_TRUE(copy.RegisterSoap(soap));
  copy.UnregisterSoap(soap);
  RyxSoapHeader assigned;
  assigned.Cancel();
  assigned = header;
  EXPECT_FALSE(assigned.cancelled());

  header.Reset();
  EXPECT_TRUE(header.RegisterSoap(soap));
  header.UnregisterSoap(soap);
  soap_free(soap);
}

TEST_F(RyxSoapHeaderTest, CancelEndsAWait) {
  RyxSoapHeader header;
  EXPECT_FALSE(header.WaitForCancel(20));
  EXPECT_FALSE(header.WaitForCancel(0));

  // A wait far longer than the test ends when another thread cancels.
  std::promise<bool> result;
  std::future<bool> cancelled = result.get_future();
  std::atomic<pid_t> waiting{0};
  std::thread waiter([&] {
    waiting = CurrentThreadId();
    result.set_value(header.WaitForCancel(600000));
  });
  // Cancelled only once the waiter sleeps on the header's condition.
  EXPECT_TRUE(WaitUntil([&] { return waiting && BlockedSyscall(waiting) == SYS_futex; },
                        "the waiter's wait"));
  header.Cancel();
  const bool ended = cancelled.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  waiter.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(cancelled.get());

  // Once cancelled, at once; after Reset it waits again.
  EXPECT_TRUE(header.WaitForCancel(600000));
  header.Reset();
  EXPECT_FALSE(header.WaitForCancel(1));
}

}  // namespace
