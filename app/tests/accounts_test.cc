// The account list, the current account and the account objects over a
// real main file and account files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/wryx_application.h"
#include "items/wryx_account_info.h"
#include "platform/nsMemory.h"
#include "store/base/date_utils.h"
#include "store/database.h"
#include "store/items/statements.h"
#include "store/test_support/raw_connections.h"

namespace {

class AccountsTest : public app_test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    app_ = new WRyxApplication();
  }
  void TearDown() override {
    app_ = nullptr;
    ProfileTest::TearDown();
  }

  int32_t Store(int64_t customer_id, const std::string& email, const std::string& description,
                const std::string& company = "", const std::string& lun = "") {
    AccountItem record;
    record.Init(email.c_str());
    record.set_customer_id(customer_id);
    record.set_description(description);
    record.set_company_name(company);
    record.set_lun_email(lun);
    EXPECT_GE(statements()->InsertAccount(&record), 0);
    return record.login_id();
  }
  Statements* statements() { return app_->database()->statements(); }
  Database* db() { return app_->database(); }

  AccountItem Login(int32_t id) {
    AccountItem record;
    record.set_login_id(id);
    EXPECT_TRUE(statements()->FillAccountFromLoginId(&record));
    return record;
  }
  nsCOMPtr<WIRyxAccountInfo> Copy(int32_t id) {
    AccountItem record = Login(id);
    return new WRyxAccountInfo(db(), &record);
  }
  nsCOMPtr<WIRyxAccountInfo> Current() {
    nsCOMPtr<WIRyxAccountInfo> live;
    EXPECT_EQ(app_->GetCurrentAccount(getter_AddRefs(live)), NS_OK);
    return live;
  }
  static int32_t Id(WIRyxAccountInfo* info) {
    int32_t id = -2;
    info->GetLocalId(&id);
    return id;
  }
  static std::u16string Name(WIRyxAccountInfo* info) {
    nsString name;
    EXPECT_EQ(info->GetDisplayName(name), NS_OK);
    return name;
  }

  nsCOMPtr<WRyxApplication> app_;
};

TEST_F(AccountsTest, ListIsOrderedByDisplayTextThenManager) {
  uint32_t count = 7;
  WIRyxAccountInfo** accounts = reinterpret_cast<WIRyxAccountInfo**>(1);
  ASSERT_EQ(app_->GetAccounts(&count, &accounts), NS_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(accounts, nullptr);

  Store(1, "zeta@example.com", "");
  nsMemory::FailNthAllocationForTesting(1);
  EXPECT_EQ(app_->GetAccounts(&count, &accounts), NS_ERROR_OUT_OF_MEMORY);
  nsMemory::FailNthAllocationForTesting(0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(accounts, nullptr);

  Store(2, "b@example.com", "", "alpha Company");
  Store(3, "c@example.com", "Beta shop");
  Store(4, "d@example.com", "beta shop", "", "m@example.com");
  ASSERT_EQ(app_->GetAccounts(&count, &accounts), NS_OK);
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < count; ++i) {
    names.push_back(Name(accounts[i]));
    accounts[i]->Release();
  }
  nsMemory::Free(accounts);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha Company", u"Beta shop", u"beta shop",
                                                u"zeta@example.com"}));
}

TEST_F(AccountsTest, DisplayNames) {
  struct Case {
    const char* description;
    const char* company;
    const char* login;
    std::u16string shown;
  } cases[] = {
      {"", "", "1234567890", u"123-456-7890"},
      {"", "", "12345", u"123-45"},
      {"", "", "123", u"123"},
      {"", "", "", u""},
      {"", "", "1234567", u"123-456-7"},
      {"Mine", "Company", "1234567890", u"Mine"},
      {"", "Company", "x", u"Company"},
      {"", "", "a1234567@example.com", u"a1234567@example.com"},
  };
  for (const Case& c : cases) {
    AccountItem record;
    record.Init(c.login);
    record.set_description(c.description);
    record.set_company_name(c.company);
    nsCOMPtr<WIRyxAccountInfo> info = new WRyxAccountInfo(nullptr, &record);
    EXPECT_EQ(Name(info), c.shown) << c.login;
  }
  // Neither a record nor a store: still a name.
  nsCOMPtr<WIRyxAccountInfo> bare = new WRyxAccountInfo(nullptr, nullptr);
  EXPECT_EQ(Name(bare), u"");
  bool authenticated = false;
  EXPECT_EQ(bare->GetIsAuthenticated(&authenticated), NS_ERROR_UNEXPECTED);
}

TEST_F(AccountsTest, CurrentAccountByIdByEmailOrNone) {
  int32_t first = Store(10, "first@example.com", "First");
  int32_t second = Store(20, "second@example.com", "Second");
  nsCOMPtr<WIRyxAccountInfo> live = Current();
  EXPECT_EQ(Id(live), -1);

  ASSERT_EQ(app_->SetCurrentAccount(Copy(first)), NS_OK);
  EXPECT_EQ(Id(live), first);
  EXPECT_EQ(Name(live), u"First");

  // A record not stored yet whose login has a row selects that row.
  AccountItem unsaved;
  unsaved.Init("second@example.com");
  nsCOMPtr<WIRyxAccountInfo> by_email = new WRyxAccountInfo(db(), &unsaved);
  ASSERT_EQ(app_->SetCurrentAccount(by_email), NS_OK);
  EXPECT_EQ(Id(live), second);

  AccountItem unknown;
  unknown.Init("nobody@example.com");
  nsCOMPtr<WIRyxAccountInfo> nobody = new WRyxAccountInfo(db(), &unknown);
  EXPECT_EQ(app_->SetCurrentAccount(nobody), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(Id(live), second);

  ASSERT_EQ(app_->SetCurrentAccount(nullptr), NS_OK);
  EXPECT_EQ(Id(live), -1);
  EXPECT_EQ(app_->RemoveAccount(nobody), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(app_->RemoveAccount(nullptr), NS_ERROR_NULL_POINTER);
}

// An account whose file cannot be opened or created is no empty account.
TEST_F(AccountsTest, AnAccountFileThatCannotBeOpenedFailsTheChoice) {
  int32_t blocked = Store(40, "blocked@example.com", "Blocked");
  int32_t fresh = Store(-1, "fresh@example.com", "Not downloaded");
  ASSERT_EQ(mkdir(std::string(db()->MakeDbPath(40)).c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(app_->SetCurrentAccount(Copy(blocked)), NS_ERROR_NOT_AVAILABLE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(RawConnections::Account(*db()), nullptr);
  // An account not downloaded yet has no file to open.
  EXPECT_EQ(app_->SetCurrentAccount(Copy(fresh)), NS_OK);
  EXPECT_EQ(Id(Current()), fresh);
}

TEST_F(AccountsTest, IntervalsAndStaleness) {
  int32_t id = Store(30, "stats@example.com", "Stats");
  ASSERT_EQ(app_->SetCurrentAccount(Copy(id)), NS_OK);
  nsCOMPtr<WIRyxAccountInfo> live = Current();
  int32_t start = 0, end = 0, time = 0;
  bool stale = true;
  live->GetCurrentIntervalStartDate(&start);
  live->GetCurrentIntervalEndDate(&end);
  live->GetCurrentIntervalEndTime(&time);
  live->GetCurrentIntervalIsStale(&stale);
  EXPECT_EQ(std::vector<int32_t>({start, end, time}), std::vector<int32_t>({-1, -1, -1}));
  EXPECT_FALSE(stale);

  const int32_t yesterday = DateUtils::XDaysAgoAsInt(1);
  const int32_t before = DateUtils::XDaysAgoAsInt(2);
  const int32_t week = DateUtils::XDaysAgoAsInt(7);
  bool changed = false;
  ASSERT_EQ(live->MakeStatsInterval(week, yesterday, &changed), NS_OK);
  EXPECT_TRUE(changed);
  live->GetCurrentIntervalIsStale(&stale);
  EXPECT_FALSE(stale);
  ASSERT_EQ(live->MakeStatsInterval(week, yesterday, &changed), NS_OK);
  EXPECT_FALSE(changed);
  ASSERT_EQ(live->MakeStatsInterval(week, before, &changed), NS_OK);
  EXPECT_TRUE(changed);
  live->GetCurrentIntervalIsStale(&stale);
  EXPECT_TRUE(stale);

  // Stale intervals go; the current one stays without force while it
  // exists, and the record drops it once it is gone.
  ASSERT_EQ(live->DeleteStaleStatsIntervals(false), NS_OK);
  live->GetCurrentIntervalEndDate(&end);
  EXPECT_EQ(end, -1);
  EXPECT_EQ(Login(id).current_interval_id(), -1);
}

TEST_F(AccountsTest, CopiesWriteIntervalsOnlyForTheCurrentAccount) {
  int32_t current = Store(40, "current@example.com", "Current");
  int32_t other = Store(50, "other@example.com", "Other");
  ASSERT_EQ(app_->SetCurrentAccount(Copy(current)), NS_OK);
  const int32_t yesterday = DateUtils::XDaysAgoAsInt(1);
  const int32_t week = DateUtils::XDaysAgoAsInt(7);

  bool changed = false;
  EXPECT_EQ(Copy(other)->MakeStatsInterval(week, yesterday, &changed), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(Copy(other)->DeleteStaleStatsIntervals(true), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(db()->account().current_interval(), nullptr);

  // A copy of the current account keeps the store's record in step.
  nsCOMPtr<WIRyxAccountInfo> copy = Copy(current);
  ASSERT_EQ(copy->MakeStatsInterval(week, yesterday, &changed), NS_OK);
  EXPECT_TRUE(changed);
  ASSERT_NE(db()->account().current_interval(), nullptr);
  EXPECT_EQ(db()->account().current_interval()->end_date(), yesterday);
  EXPECT_EQ(db()->account().current_interval_id(), Login(current).current_interval_id());
  ASSERT_EQ(copy->DeleteStaleStatsIntervals(true), NS_OK);
  EXPECT_EQ(db()->account().current_interval(), nullptr);
  EXPECT_EQ(Login(current).current_interval_id(), -1);
}

}  // namespace
