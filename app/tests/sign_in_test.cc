// Sign-in, remembered passwords and the connectivity check against the
// loopback test service, over plain HTTP and over HTTPS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/work_hooks.h"
#include "app/wryx_application.h"
#include "items/wryx_account_info.h"
#include "platform/app_info.h"
#include "platform/nsMemory.h"
#include "platform/nspr.h"
#include "service/tests/service_test_support.h"
#include "store/database.h"
#include "store/items/statements.h"
#include "testing/test_certificates.h"
#include "testing/wait_until.h"
#include "update/http_request.h"

namespace {

using service_test::kLogin;
using service_test::kPassword;

// Both managers have the shop as a client in the seed data, but only the first has the numbered
// account. That overlap lets a test move one client from one manager to the other.
const char kManager1[] = "m1@example.com";
const char kManager2[] = "m2@example.com";
const char kShop[] = "shop@example.com";
const char kNumbered[] = "1234567890";

// What one sign-in gave back. A manager signing in without naming a client gets NS_OK, a filled
// client list and a null account, so tests check the account before using it.
struct SignInResult {
  nsresult rv = NS_OK;
  std::vector<std::string> clients;
  nsCOMPtr<WIRyxAccountInfo> account;
};

// The bool parameter picks the transport: true runs the service over TLS, false over plain HTTP.
// Everything else in the fixture is the same for both.
class SignInTest : public service_test::ServiceEnvironment,
                   public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ServiceEnvironment::SetUp();
    std::string pattern = ::testing::TempDir() + "signin-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and dir_ can take
    // the path only afterwards.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    for (const char* sub : {"/profile", "/res", "/certs"}) {
      ASSERT_EQ(std::system(("mkdir -p '" + dir_ + sub + "'").c_str()), 0);
    }
    nsCOMPtr<nsIDirectoryService> dirs =
        do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
    // Puts the profile under the temporary directory, so ProfileHolds can search what the
    // application writes and TearDown can delete it.
    dirs->SetPath(NS_APP_USER_PROFILES_LOCAL_ROOT_DIR, nsCString(dir_ + "/profile"));
    SetResourceDir(dir_ + "/res");
    ASSERT_TRUE(TestCertificates::Create(dir_ + "/certs", &certs_));
    TrustCa(certs_.ca_cert);
    ASSERT_TRUE(tls() ? service_.StartTls(certs_.server_cert, certs_.server_key)
                      : service_.Start());
    ASSERT_TRUE(service_.Seed(Seed()));

    // The endpoint and the connectivity address are static members that outlive app_. They are set
    // after this reset and once the service has started, and TearDown resets again so that the
    // next test does not inherit them.
    WRyxApplication::ResetForTesting();
    // Name and version reappear in the request header: "RYX" and "2.5.0" give the user agent "RYX
    // datastore v 2.5.0" that the direct login test expects.
    ASSERT_EQ(AppInfo::Install("RYX", "2.5.0"), NS_OK);
    WorkHooks::Install();
    app_ = new WRyxApplication();
    WRyxApplication::endpoint_ = service_.base_url();
    WRyxApplication::check_connectivity_url_ =
        service_.base_url() + "/api/brovant/v7/CriterionService";
  }
  void TearDown() override {
    // Drops the fixture's reference first, while the hooks are installed and the service is still
    // up. googletest runs TearDown even after a fatal failure in SetUp or in the test body.
    app_ = nullptr;
    WorkHooks::Remove();
    HttpRequest::SimulateMissingHandleForTesting(false);
    AppInfo::Uninstall();
    WRyxApplication::ResetForTesting();
    service_.Stop();
    std::system(("rm -rf '" + dir_ + "'").c_str());
    ServiceEnvironment::TearDown();
  }

  bool tls() const { return GetParam(); }

  // Opening the output stream truncates the file, so a second call replaces the trusted CA instead
  // of adding to it. The connectivity test relies on that to withdraw trust from the server's
  // certificate.
  void TrustCa(const std::string& pem) {
    std::ifstream in(pem, std::ios::binary);
    std::ofstream(dir_ + "/res/cacerts.pem", std::ios::binary) << in.rdbuf();
  }

  // Builds the service's starting data. Customers 1000, 2001 and 2002 are plain accounts; 3000 and
  // 3001 become managers only through the "clients" list added to them.
  static nlohmann::json Seed() {
    auto account = [](int id, const char* login, const char* password, const char* name) {
      return nlohmann::json{{"customer_id", id},
                            {"login", login},
                            {"password", password},
                            {"info", {{"descriptiveName", name}, {"currencyCode", "EUR"}}}};
    };
    nlohmann::json m1 = account(3000, kManager1, "m1-pw", "Agency one");
    m1["clients"] = {kShop, kNumbered};
    nlohmann::json m2 = account(3001, kManager2, "m2-pw", "Agency two");
    m2["clients"] = {kShop};
    // nlohmann::json reads a list made up solely of pairs that start with a string as an object,
    // and other lists as arrays. So "tickets" becomes an object mapping TICKET-1 to kLogin, while
    // "accounts" is an array of five objects.
    return {
        {"developer_token", service_test::kDeveloperToken},
        {"application_token", service_test::kApplicationToken},
        {"tickets", {{"TICKET-1", kLogin}}},
        {"accounts",
         {account(1000, kLogin, kPassword, "Shoes and more"), m1, m2,
          account(2001, kShop, "shop-pw", "Shop"), account(2002, kNumbered, "n-pw", "Numbered")}}};
  }

  // Runs one AuthenticateAccount call and copies its results into owned C++ types. An empty
  // password asks for the remembered one; an empty client means none was named.
  SignInResult SignIn(const std::string& login, const std::string& password,
                      const std::string& client = "") {
    SignInResult result;
    char** names = nullptr;
    uint32_t count = 0;
    result.rv = app_->AuthenticateAccount(
        NS_ConvertUTF8toUTF16(login), NS_ConvertUTF8toUTF16(password),
        NS_ConvertUTF8toUTF16(client), &names, &count, getter_AddRefs(result.account));
    // The caller owns the array and each string in it, so every name is copied and freed before
    // the array itself. With count at 0 the loop does nothing and the list stays empty.
    for (uint32_t i = 0; i < count; ++i) {
      result.clients.push_back(names[i]);
      nsMemory::Free(names[i]);
    }
    nsMemory::Free(names);
    return result;
  }

  // Stores an account as a first download would, under this login.
  int32_t Store(int64_t customer_id, const std::string& email, const std::string& lun) {
    // The insert's return value only tells success from failure. The id handed back is the one the
    // record holds after the insert, or -1, which callers rule out by asserting that it is at
    // least 0.
    AccountItem record;
    record.Init(email.c_str());
    record.set_customer_id(customer_id);
    record.set_lun_email(lun);
    return app_->database()->statements()->InsertAccount(&record) >= 0 ? record.login_id() : -1;
  }

  // Reads the row afresh by id, so a test sees what the database holds now and not an earlier
  // copy. A missing row fails the test, but the record is still returned and the test goes on.
  AccountItem StoredLogin(int32_t login_id) {
    AccountItem record;
    record.set_login_id(login_id);
    EXPECT_TRUE(app_->database()->statements()->FillAccountFromLoginId(&record));
    return record;
  }

  std::vector<std::string> Operations() {
    std::vector<std::string> ops;
    for (const auto& r : service_.Requests()) ops.push_back(r["operation"].get<std::string>());
    return ops;
  }

  bool Reachable() {
    // Starts as true so that a check which never writes its result cannot pass for "unreachable".
    // The call itself must return NS_OK either way, as the answer travels only in the out
    // parameter.
    bool reachable = true;
    EXPECT_EQ(app_->CheckConnectivity(&reachable), NS_OK);
    return reachable;
  }

  // Whether any file of the profile holds |text|.
  bool ProfileHolds(const std::string& text) {
    // The list lies beside the profile directory, not inside it, so the search does not pick up
    // its own output.
    std::string list = dir_ + "/files.txt";
    std::system(("find '" + dir_ + "/profile' -type f > '" + list + "'").c_str());
    std::ifstream files(list);
    std::string path;
    while (std::getline(files, path)) {
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string dir_;
  TestCertificates certs_;
  FakeService service_;
  nsCOMPtr<WRyxApplication> app_;
};

TEST_P(SignInTest, DirectLoginGivesTheServiceRecordAndRemembersThePassword) {
  SignInResult first = SignIn(kLogin, kPassword);
  ASSERT_EQ(first.rv, NS_OK);
  ASSERT_TRUE(first.account);
  EXPECT_TRUE(first.clients.empty());
  int32_t id = 0;
  int64_t customer = 0;
  first.account->GetLocalId(&id);
  first.account->GetCustomerId(&customer);
  // No row exists for customer 1000, so the account has no local id and its details cost a second
  // call, getAccountInfo. With a stored row that call is not made, as the next test shows.
  EXPECT_EQ(id, -1);
  EXPECT_EQ(customer, 1000);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"getClientAccounts", "getAccountInfo"}));
  nlohmann::json requests = service_.Requests();
  EXPECT_EQ(requests[0]["header"]["useragent"], "RYX datastore v 2.5.0");

  // An empty password takes the remembered one; none of it reaches a file.
  EXPECT_EQ(SignIn(kLogin, "").rv, NS_OK);
  EXPECT_FALSE(ProfileHolds(kPassword));
}

TEST_P(SignInTest, StoredLoginTakesOneCallAndAnotherLoginOfAStoredAccountGetsItsRow) {
  int32_t stored = Store(1000, kLogin, "");
  ASSERT_GE(stored, 0);
  SignInResult direct = SignIn(kLogin, kPassword);
  ASSERT_EQ(direct.rv, NS_OK);
  int32_t id = -1;
  direct.account->GetLocalId(&id);
  EXPECT_EQ(id, stored);
  EXPECT_EQ(Operations(), std::vector<std::string>{"getClientAccounts"});

  // The numbered login reaches customer 2002, stored under an old login.
  ASSERT_GE(Store(2002, "old-login@example.com", ""), 0);
  SignInResult numbered = SignIn(kManager1, "m1-pw", kNumbered);
  ASSERT_EQ(numbered.rv, NS_OK);
  numbered.account->GetLocalId(&id);
  ASSERT_GE(id, 0);
  AccountItem row = StoredLogin(id);
  EXPECT_EQ(row.customer_id(), 2002);
  EXPECT_EQ(row.account_email(), kNumbered);
  EXPECT_EQ(row.lun_email(), kManager1);
  nsString shown;
  numbered.account->GetDisplayName(shown);
  // A login of ten digits is shown grouped: 1234567890 becomes 123-456-7890.
  EXPECT_EQ(shown, u"123-456-7890");
}

TEST_P(SignInTest, ManagerLoginListsItsClientsAndSignsInToThem) {
  SignInResult manager = SignIn(kManager1, "m1-pw");
  ASSERT_EQ(manager.rv, NS_OK);
  EXPECT_FALSE(manager.account);
  EXPECT_EQ(manager.clients, (std::vector<std::string>{kShop, kNumbered}));
  // The manager's remembered password serves its clients.
  SignInResult client = SignIn(kManager1, "", kShop);
  ASSERT_EQ(client.rv, NS_OK);
  nsString lun;
  client.account->GetLunEmail(lun);
  EXPECT_EQ(lun, u"m1@example.com");
  nlohmann::json requests = service_.Requests();
  // A client sign-in carries both identities: the client's login says whose account is meant, the
  // manager's login says who is authenticating.
  EXPECT_EQ(requests.back()["header"]["clientEmail"], kShop);
  EXPECT_EQ(requests.back()["header"]["email"], kManager1);
}

TEST_P(SignInTest, ClientListOutOfMemoryLeavesNothingBehind) {
  // The array, then the first name's copy.
  for (uint32_t nth : {1u, 2u, 3u}) {
    // This manager has two clients, so a third allocation is left to fail once the array and the
    // first name exist. Passing 0 afterwards switches the failure off before the results are
    // checked.
    nsMemory::FailNthAllocationForTesting(nth);
    SignInResult manager = SignIn(kManager1, "m1-pw");
    nsMemory::FailNthAllocationForTesting(0);
    EXPECT_EQ(manager.rv, NS_ERROR_OUT_OF_MEMORY) << nth;
    EXPECT_TRUE(manager.clients.empty());
    EXPECT_FALSE(manager.account);
  }
}

TEST_P(SignInTest, FailuresAreModuleResultsAndRememberNothing) {
  EXPECT_EQ(SignIn(kLogin, "wrong").rv, 0x810D0009u);
  EXPECT_EQ(app_->database()->GetPassword(kLogin, ""), "");
  // The rejected password was not kept, so an empty one finds nothing to use and fails with the
  // same result.
  EXPECT_EQ(SignIn(kLogin, "").rv, 0x810D0009u);
  // With the service down even the right password fails, and with a different result than a
  // rejected one. TearDown stops the service again, so Stop has to bear a second call.
  service_.Stop();
  EXPECT_EQ(SignIn(kLogin, kPassword).rv, 0x810D00C8u);
  EXPECT_EQ(app_->database()->GetPassword(kLogin, ""), "");
}

TEST_P(SignInTest, AStoredClientRowTakesTheManagerWhoSignedIn) {
  // The shop is stored under the first manager. Signing in to it through the second must update
  // this same row, which is why the row id is kept for the checks below.
  int32_t row = Store(2001, kShop, kManager1);
  ASSERT_GE(row, 0);
  SignInResult second = SignIn(kManager2, "m2-pw", kShop);
  ASSERT_EQ(second.rv, NS_OK);
  nsString lun;
  second.account->GetLunEmail(lun);
  EXPECT_EQ(lun, u"m2@example.com");
  EXPECT_EQ(StoredLogin(row).lun_email(), kManager2);
  // Calls for that account now authenticate as the second manager.
  AccountItem stored = StoredLogin(row);
  EXPECT_TRUE(app_->database()->IsAccountAuthenticated(&stored));
}

TEST_P(SignInTest, RemovedAccountsForgetTheirPasswords) {
  ASSERT_EQ(SignIn(kLogin, kPassword).rv, NS_OK);
  int32_t direct = Store(1000, kLogin, "");
  ASSERT_EQ(SignIn(kManager1, "m1-pw", kShop).rv, NS_OK);
  int32_t shop = Store(2001, kShop, kManager1);
  int32_t numbered = Store(2002, kNumbered, kManager1);

  // Another login still uses the manager's key.
  AccountItem shop_row = StoredLogin(shop);
  AccountItem numbered_row = StoredLogin(numbered);
  nsCOMPtr<WIRyxAccountInfo> info = new WRyxAccountInfo(app_->database(), &shop_row);
  ASSERT_EQ(app_->RemoveAccount(info), NS_OK);
  // A client's password is looked up through its manager: nobody signed in to the numbered
  // account, yet it yields "m1-pw". The key goes only when the last stored client of that manager
  // is removed.
  EXPECT_EQ(app_->database()->GetPassword(kNumbered, kManager1), "m1-pw");
  info = new WRyxAccountInfo(app_->database(), &numbered_row);
  ASSERT_EQ(app_->RemoveAccount(info), NS_OK);
  EXPECT_EQ(app_->database()->GetPassword(kShop, kManager1), "");
  EXPECT_EQ(SignIn(kManager1, "", kShop).rv, 0x810D0009u);

  // This manager has a remembered password but no stored account, so removing all accounts must
  // also clear passwords that no row refers to.
  ASSERT_EQ(SignIn(kManager2, "m2-pw").rv, NS_OK);
  ASSERT_GE(direct, 0);
  ASSERT_EQ(app_->RemoveAllAccounts(), NS_OK);
  EXPECT_EQ(app_->database()->GetPassword(kLogin, ""), "");
  EXPECT_EQ(app_->database()->GetPassword(kManager2, ""), "");
  // Starts at 1 so that the expected 0 has to come from GetAccounts.
  uint32_t count = 1;
  WIRyxAccountInfo** accounts = nullptr;
  ASSERT_EQ(app_->GetAccounts(&count, &accounts), NS_OK);
  EXPECT_EQ(count, 0u);
}

TEST_P(SignInTest, ConnectivityIsTrueOnlyWhenTheServiceAnswered) {
  EXPECT_TRUE(Reachable());
  ASSERT_TRUE(service_.Script({{"operation", "GET"}, {"action", "http_status"}, {"status", 503}}));
  EXPECT_FALSE(Reachable());
  ASSERT_TRUE(service_.Script({{"operation", "GET"}, {"action", "close"}}));
  EXPECT_FALSE(Reachable());
  HttpRequest::SimulateMissingHandleForTesting(true);
  EXPECT_FALSE(Reachable());
  HttpRequest::SimulateMissingHandleForTesting(false);

  // The held request is released only after the check has returned, so the timeout is what ends
  // it. Without one the two would wait for each other.
  WRyxApplication::SetConnectivityTimeoutForTesting(1);
  ASSERT_TRUE(service_.Script({{"operation", "GET"}, {"action", "hold"}}));
  EXPECT_FALSE(Reachable());
  service_.Release();
  // The service answers normally again, so none of the scripted replies is still pending.
  EXPECT_TRUE(Reachable());

  // Only TLS looks at the CA file. The server keeps its certificate while the trusted CA is
  // swapped, so a check that has just succeeded must now fail, which shows that earlier trust is
  // not reused.
  if (tls()) {
    TrustCa(certs_.other_ca_cert);
    EXPECT_FALSE(Reachable());
  }
}

// A client the manager's sign-in names but the store does not hold yet:
// its first download stores it.
TEST_P(SignInTest, AClientNotStoredYetIsStoredByItsFirstDownload) {
  SignInResult manager = SignIn(kManager1, "m1-pw");
  ASSERT_EQ(manager.rv, NS_OK);
  ASSERT_EQ(manager.clients, (std::vector<std::string>{kShop, kNumbered}));
  AccountItem found;
  found.Init(kShop);
  found.set_lun_email(kManager1);
  Statements* statements = app_->database()->statements();
  // Proves that the shop has no row before the download. The same record, with just the two logins
  // set, then describes the account to download.
  ASSERT_FALSE(statements->FillAccountFromLogin(&found));
  nsCOMPtr<WIRyxAccountInfo> client = new WRyxAccountInfo(app_->database(), &found);

  ASSERT_EQ(app_->Download(client, WIRyxApplication::DOWNLOAD_NEW_ACCOUNT), NS_OK);
  nsresult rv = NS_OK;
  ASSERT_TRUE(WaitUntil(
      [&] {
        bool done = false;
        uint32_t count = 0;
        int32_t* values = nullptr;
        // Polling stops on completion or on an error, and rv lives outside the lambda so the
        // assertion below can tell which it was. Each poll may hand over a new array, hence the
        // free on every round.
        rv = app_->CheckDownloadProgress(WIRyxApplication::DOWNLOAD_NEW_ACCOUNT, &done, &count,
                                         &values);
        nsMemory::Free(values);
        return done || NS_FAILED(rv);
      },
      "the download's end"));
  ASSERT_EQ(rv, NS_OK);
  // Progress can report done while download threads are still finishing, so the test waits for
  // them before completing the download.
  ASSERT_TRUE(WaitUntil([&] { return !app_->database()->DownloadRunning(false); },
                        "the download threads' end"));
  bool updates = false;
  EXPECT_EQ(app_->CompleteDownload(WIRyxApplication::DOWNLOAD_NEW_ACCOUNT, &updates), NS_OK);

  AccountItem stored;
  // Only the email is set for this lookup, so the customer id and the manager login checked below
  // must come from the stored row.
  stored.Init(kShop);
  ASSERT_TRUE(statements->FillAccountFromLogin(&stored));
  EXPECT_EQ(stored.customer_id(), 2001);
  EXPECT_EQ(stored.lun_email(), kManager1);
}

INSTANTIATE_TEST_SUITE_P(Transports, SignInTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The returned text becomes the test name's suffix, in which googletest
                           // accepts only letters, digits and underscores.
                           return info.param ? "Https" : "Http";
                         });

// Internal mode: a login handler issues tickets and no password is kept.
class InternalSignInTest : public SignInTest {};

TEST_P(InternalSignInTest, UserSignInNeedsInternalModeAndAccountsKeepNoPassword) {
  nsString message(u"untouched");
  // No login handler is installed yet, so the call is refused and must leave the caller's message
  // alone.
  EXPECT_EQ(app_->AuthenticateUser(u"staff", u"pw", message), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(message, u"untouched");

  login_ticket_holder.ResetForTesting();
  nsCOMPtr<service_test::TestLoginHandler> handler =
      new service_test::TestLoginHandler({"TICKET-1"});
  InstallLoginHandler(handler);
  bool internal = false;
  ASSERT_EQ(app_->GetIsInternal(&internal), NS_OK);
  ASSERT_TRUE(internal);

  ASSERT_EQ(app_->AuthenticateUser(u"staff", u"pw", message), NS_OK);
  EXPECT_EQ(message, u"logged in");
  ASSERT_EQ(SignIn(kLogin, kPassword).rv, NS_OK);
  // The sign-in succeeded, yet nothing was remembered: internal mode authenticates with the
  // ticket, which the request header below carries.
  EXPECT_EQ(app_->database()->GetPassword(kLogin, ""), "");
  EXPECT_EQ(service_.Requests()[0]["header"]["loginTicket"], "TICKET-1");

  message.Truncate();
  nsCOMPtr<WIRyxLoginHandler> silent = new app_test::FailingLoginHandler();
  // The first handler is unregistered so that the failing one can take its class id.
  UnregisterServiceByCID(kVoskLoginCid);
  ASSERT_EQ(RegisterServiceByCID(kVoskLoginCid, silent), NS_OK);
  // A refused login still returns NS_OK, so callers learn of the refusal from the message alone.
  ASSERT_EQ(app_->AuthenticateUser(u"staff", u"bad", message), NS_OK);
  EXPECT_EQ(message, u"Login failed");
}

// Runs over plain HTTP only. The tests written for SignInTest belong to that suite and do not run
// again for this derived fixture.
INSTANTIATE_TEST_SUITE_P(Transports, InternalSignInTest, ::testing::Values(false));

}  // namespace
