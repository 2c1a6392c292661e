// Accounts, logins, intervals and passwords of the store, on real files.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "service/ryx_soap_header.h"
#include "store/base/collation.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"
#include "store/schema/db_creator.h"

namespace {

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Runs |sql| on its own connection to |path| and gives the first column of
// the first row, or -1.
int64_t QueryFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  int64_t result = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
      result = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

int64_t Query(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t result = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    result = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return result;
}

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
}

// Like QueryFile for a text, or SQLite's message when the query fails. The
// connection has the collation, so that the integrity check can read every
// index.
std::string QueryFileText(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string result = "(no row)";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    RegisterInsensitiveCollation(db);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      result = sqlite3_errmsg(db);
    } else if (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      result = text ? reinterpret_cast<const char*>(text) : "";
    } else {
      result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

// Leaves a hot journal beside |path| the way a writer does that dies inside
// a transaction: a child process fills the file, then deletes it all again
// with a cache so small that the changed pages reach the file before the
// commit, and exits without committing. No connection of this process may
// be open on |path|.
void LeaveHotJournal(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  Exec(db,
       "create table Filler (b);"
       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
       "insert into Filler select randomblob(500) from n;");
  sqlite3_close(db);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sqlite3* child = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &child, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_exec(child, "pragma cache_size = 2; begin; delete from Filler;", nullptr,
                        nullptr, nullptr);
    }
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(FileExists(path + "-journal"));
}

// A store on a main file in a fresh temporary folder.
class DatabaseAccountsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "database_accounts_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    main_path_ = dir_ + "/ryx.db";
    db_ = new Database(main_path_.c_str());
    ASSERT_NE(RawConnections::Main(*db_), nullptr);
  }

  void TearDown() override {
    delete db_;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  Statements* statements() { return db_->statements(); }

  std::string AccountPath(int64_t customer_id) const {
    return dir_ + "/ryx_" + std::to_string(customer_id) + ".db";
  }

  // Stores an account with one login and returns the login id.
  int32_t AddAccount(int64_t customer_id, const std::string& email, const std::string& lun = "",
                     const std::string& description = "", const std::string& company = "") {
    AccountItem account;
    account.Init(email.c_str());
    account.set_customer_id(customer_id);
    account.set_lun_email(lun);
    account.set_description(description);
    account.set_company_name(company);
    EXPECT_GE(statements()->InsertAccount(&account), 0) << email;
    return account.login_id();
  }

  // A second login for the account of |login_id|.
  int32_t AddLogin(int32_t login_id, const std::string& email) {
    AccountItem account;
    account.set_login_id(login_id);
    EXPECT_TRUE(statements()->FillAccountFromLoginId(&account));
    account.set_account_email(email);
    return statements()->InsertAccountLogin(&account);
  }

  std::string dir_;
  std::string main_path_;
  Database* db_ = nullptr;
};

TEST_F(DatabaseAccountsTest, AccountRowRoundTripsEveryColumn) {
  AccountItem account;
  account.Init("me@example.com");
  account.set_customer_id(123456789012LL);
  account.set_lun_email("boss@example.com");
  account.set_language_preference("fr");
  account.set_currency_code("CHF");
  account.set_opt_in_content(false);
  account.set_opt_in_search(true);
  account.set_description("Desc");
  account.set_promotions_enabled(true);
  account.set_primary_business_category("Cat");
  account.set_company_name("Co");
  account.set_time_zone_id("Europe/Zurich");
  account.set_time_zone_effective_date(5000000000LL);
  account.set_has_updates(UPDATES_PROPOSALS);
  account.set_last_download(3000000000u);  // beyond 32-bit signed
  account.set_current_interval(new StatsIntervalItem(-1, 1, 2, 3, true));
  account.current_interval()->set_interval_id(41);
  int32_t local_id = statements()->InsertAccount(&account);
  ASSERT_GE(local_id, 0);
  EXPECT_EQ(account.local_id(), local_id);
  EXPECT_GE(account.login_id(), 0);

  AccountItem read;
  read.set_login_id(account.login_id());
  ASSERT_TRUE(statements()->FillAccountFromLoginId(&read));
  EXPECT_TRUE(read.in_db());
  EXPECT_EQ(read.local_id(), local_id);
  EXPECT_EQ(read.customer_id(), 123456789012LL);
  EXPECT_EQ(read.account_email(), "me@example.com");
  EXPECT_EQ(read.lun_email(), "boss@example.com");
  EXPECT_EQ(read.language_preference(), "fr");
  EXPECT_EQ(read.currency_code(), "CHF");
  EXPECT_FALSE(read.opt_in_content());
  EXPECT_TRUE(read.opt_in_search());
  EXPECT_EQ(read.description(), "Desc");
  EXPECT_TRUE(read.promotions_enabled());
  EXPECT_EQ(read.primary_business_category(), "Cat");
  EXPECT_EQ(read.company_name(), "Co");
  EXPECT_EQ(read.time_zone_id(), "Europe/Zurich");
  EXPECT_EQ(read.time_zone_effective_date(), 5000000000LL);
  EXPECT_EQ(read.has_updates(), UPDATES_PROPOSALS);
  EXPECT_EQ(read.last_download(), 3000000000u);
  ASSERT_NE(read.current_interval(), nullptr);
  EXPECT_EQ(read.current_interval()->interval_id(), 41);
  EXPECT_EQ(read.current_interval()->account_id(), local_id);

  // By e-mail the same row comes.
  AccountItem by_email;
  by_email.set_account_email("me@example.com");
  ASSERT_TRUE(statements()->FillAccountFromLogin(&by_email));
  EXPECT_EQ(by_email.login_id(), account.login_id());

  // An update saves the columns; -1 for the interval drops the one the
  // record had when read back.
  read.set_description("Changed");
  read.set_current_interval(nullptr);
  EXPECT_EQ(statements()->UpdateAccount(&read), SQLITE_OK);
  AccountItem again;
  again.set_login_id(account.login_id());
  again.set_current_interval(new StatsIntervalItem(1, 1, 1, 1, false));
  ASSERT_TRUE(statements()->FillAccountFromLoginId(&again));
  EXPECT_EQ(again.description(), "Changed");
  EXPECT_EQ(again.current_interval(), nullptr);
}

TEST_F(DatabaseAccountsTest, FillByCustomerIdKeepsEmailsAndFailedFillsChangeNothing) {
  int32_t login = AddAccount(77, "a@example.com", "lun@example.com");
  AccountItem account;
  account.set_customer_id(77);
  account.set_account_email("mine@example.com");
  account.set_lun_email("my-lun@example.com");
  account.set_login_id(5);
  ASSERT_TRUE(statements()->FillAccountFromCustomerId(&account));
  EXPECT_EQ(account.login_id(), -1);
  EXPECT_EQ(account.account_email(), "mine@example.com");
  EXPECT_EQ(account.lun_email(), "my-lun@example.com");

  // By login id the e-mails are the login's.
  account.set_login_id(login);
  ASSERT_TRUE(statements()->FillAccountFromLoginId(&account));
  EXPECT_EQ(account.account_email(), "a@example.com");
  EXPECT_EQ(account.lun_email(), "lun@example.com");

  AccountItem missing;
  missing.set_login_id(login + 100);
  missing.set_description("untouched");
  EXPECT_FALSE(statements()->FillAccountFromLoginId(&missing));
  EXPECT_EQ(missing.local_id(), -1);
  EXPECT_EQ(missing.description(), "untouched");
  EXPECT_FALSE(missing.in_db());
}

TEST_F(DatabaseAccountsTest, FailedInsertLeavesNoOrphanRow) {
  AddAccount(1, "taken@example.com");
  ASSERT_EQ(Query(RawConnections::Main(*db_), "select count(*) from Accounts;"), 1);

  // The login insert fails on the unique e-mail: the account row inserted
  // before it in the same transaction must go too.
  AccountItem duplicate;
  duplicate.Init("taken@example.com");
  duplicate.set_customer_id(2);
  EXPECT_EQ(statements()->InsertAccount(&duplicate), -1);
  EXPECT_EQ(duplicate.local_id(), -1);
  EXPECT_EQ(duplicate.login_id(), -1);
  EXPECT_EQ(Query(RawConnections::Main(*db_), "select count(*) from Accounts;"), 1);
  EXPECT_EQ(Query(RawConnections::Main(*db_), "select count(*) from AccountLogins;"), 1);

  // No transaction stays open: the next insert commits.
  AddAccount(3, "free@example.com");
  EXPECT_EQ(QueryFile(main_path_, "select count(*) from Accounts;"), 2);
}

TEST_F(DatabaseAccountsTest, LoginIdsOrderByDescriptionCompanyEmailThenLun) {
  int32_t by_description = AddAccount(1, "z@example.com", "", "beta", "Zed");
  int32_t by_company = AddAccount(2, "y@example.com", "", "", "Alpha");
  int32_t by_email = AddAccount(3, "Gamma@example.com");
  int32_t lun_b = AddAccount(4, "x1@example.com", "b@example.com", "Delta");
  int32_t lun_a = AddAccount(5, "x2@example.com", "a@example.com", "delta");
  std::vector<int32_t> ids{99};
  EXPECT_EQ(statements()->GetAccountLoginIds(&ids), SQLITE_OK);
  EXPECT_EQ(ids, (std::vector<int32_t>{by_company, by_description, lun_a, lun_b, by_email}));
}

TEST_F(DatabaseAccountsTest, IntervalsAreReusedAndClearedWithTheRecord) {
  int32_t login = AddAccount(11, "i@example.com");
  db_->SetCurrentAccount(login);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  AccountItem* account = db_->mutable_account();

  int32_t first = db_->MakeStatsInterval(account, 20240101, 20240107, -1, true);
  ASSERT_GE(first, 0);
  int32_t second = db_->MakeStatsInterval(account, 20240101, 20240107, -1, true);
  EXPECT_EQ(second, first);
  int32_t other = db_->MakeStatsInterval(account, 20240101, 20240107, -1, false);
  EXPECT_NE(other, first);
  EXPECT_EQ(Query(RawConnections::Account(*db_), "select count(*) from StatsIntervals;"), 2);
  EXPECT_EQ(QueryFile(main_path_, "select currentStatsInterval from Accounts;"), other);

  // Another account's row is read but not owned.
  StatsIntervalItem foreign(account->local_id() + 1, 0, 0, 0, false);
  foreign.set_interval_id(first);
  EXPECT_FALSE(statements()->FillIntervalFromId(&foreign));
  EXPECT_EQ(foreign.end_date(), 20240107);
  StatsIntervalItem none;
  EXPECT_TRUE(statements()->FillIntervalFromId(&none));

  // A stale-interval sweep that leaves the current one keeps it; clearing
  // everything drops it and saves -1.
  account->ClearStats(statements(), 20240101, false);
  ASSERT_NE(account->current_interval(), nullptr);
  account->ClearStats(statements(), 0, false);
  EXPECT_EQ(account->current_interval(), nullptr);
  EXPECT_EQ(Query(RawConnections::Account(*db_), "select count(*) from StatsIntervals;"), 0);
  EXPECT_EQ(QueryFile(main_path_, "select currentStatsInterval from Accounts;"), -1);
}

TEST_F(DatabaseAccountsTest, SetCurrentAccountAttachesAndSwitches) {
  int32_t first = AddAccount(21, "one@example.com");
  int32_t second_login_of_first = AddLogin(first, "one-too@example.com");
  int32_t other = AddAccount(22, "two@example.com");

  db_->SetCurrentAccount(first);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  EXPECT_EQ(std::string(db_->attached_path()), AccountPath(21));
  db_->MakeStatsInterval(db_->mutable_account(), 20240201, 20240229, -1, true);

  // The same login keeps the interval in memory; so does another login of
  // the same account, which also leaves the file attached.
  db_->mutable_account()->current_interval()->set_end_time(1234);
  sqlite3* attached = RawConnections::Account(*db_);
  db_->SetCurrentAccount(first);
  ASSERT_NE(db_->account().current_interval(), nullptr);
  EXPECT_EQ(db_->account().current_interval()->end_time(), 1234);
  db_->SetCurrentAccount(second_login_of_first);
  EXPECT_EQ(RawConnections::Account(*db_), attached);
  EXPECT_EQ(db_->account().account_email(), "one-too@example.com");
  EXPECT_EQ(db_->account().current_interval()->end_time(), 1234);

  // Another account: its own file, and the interval of the first is read
  // back from its row when it comes back.
  db_->SetCurrentAccount(other);
  EXPECT_EQ(std::string(db_->attached_path()), AccountPath(22));
  EXPECT_EQ(db_->account().current_interval(), nullptr);
  db_->SetCurrentAccount(first);
  ASSERT_NE(db_->account().current_interval(), nullptr);
  EXPECT_EQ(db_->account().current_interval()->start_date(), 20240201);
  EXPECT_EQ(db_->account().current_interval()->end_date(), 20240229);
  EXPECT_EQ(db_->account().current_interval()->end_time(), -1);
}

TEST_F(DatabaseAccountsTest, NoAccountEmptiesDuplicateTablesAndAttachesNothing) {
  int32_t login = AddAccount(31, "dup@example.com");
  db_->SetCurrentAccount(login);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  Exec(RawConnections::Account(*db_),
       "insert into FindDuplicatesCliques (fingerprint, text, localCampaignId, "
       "localAdGroupId, size) values (1, 'k', 1, 1, 2);"
       "insert into FindDuplicatesKeywords (localKeywordId, cliqueId) values (5, 1);");

  struct Case {
    const char* name;
    int32_t login_id;
  };
  // A login without a row must not bring the previous file back.
  const Case cases[] = {{"minus one", -1}, {"unknown login", login + 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_->SetCurrentAccount(login);
    ASSERT_NE(RawConnections::Account(*db_), nullptr);
    db_->SetCurrentAccount(c.login_id);
    EXPECT_EQ(RawConnections::Account(*db_), nullptr);
    EXPECT_TRUE(db_->attached_path().empty());
    EXPECT_EQ(db_->account().local_id(), -1);
    EXPECT_EQ(db_->account().customer_id(), -1);
    EXPECT_EQ(QueryFile(AccountPath(31), "select count(*) from FindDuplicatesCliques;"), 0);
    EXPECT_EQ(QueryFile(AccountPath(31), "select count(*) from FindDuplicatesKeywords;"), 0);
  }
}

TEST_F(DatabaseAccountsTest, DeleteAccountKeepsItUntilTheLastLogin) {
  int32_t first = AddAccount(41, "d1@example.com");
  int32_t second = AddLogin(first, "d2@example.com");
  db_->SetCurrentAccount(first);
  ASSERT_TRUE(FileExists(AccountPath(41)));

  EXPECT_FALSE(db_->DeleteAccount(first));
  EXPECT_EQ(db_->account().local_id(), -1);  // the current login went
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
  EXPECT_EQ(Query(RawConnections::Main(*db_), "select count(*) from Accounts;"), 1);
  EXPECT_EQ(Query(RawConnections::Main(*db_), "select count(*) from AccountLogins;"), 1);
  EXPECT_TRUE(FileExists(AccountPath(41)));

  db_->SetCurrentAccount(second);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  EXPECT_TRUE(db_->DeleteAccount(second));
  EXPECT_EQ(Query(RawConnections::Main(*db_), "select count(*) from Accounts;"), 0);
  EXPECT_EQ(Query(RawConnections::Main(*db_), "select count(*) from AccountLogins;"), 0);
  EXPECT_FALSE(FileExists(AccountPath(41)));
  EXPECT_FALSE(db_->DeleteAccount(second));
}

// A file made where an older one left its journal must not inherit it:
// SQLite would roll the old file's pages into the new one.
TEST_F(DatabaseAccountsTest, NewFilesIgnoreTheJournalOfAnOlderFile) {
  enum How { kDeleteAccount, kAccountFileGone, kMainFileGone };
  struct Case {
    const char* name;
    How how;
  };
  const Case cases[] = {{"account deleted and added again", kDeleteAccount},
                        {"account file gone, its journal left", kAccountFileGone},
                        {"main file gone, its journal left", kMainFileGone}};
  int64_t customer_id = 95;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++customer_id;
    std::string email = std::to_string(customer_id) + "@example.com";
    int32_t login = AddAccount(customer_id, email);
    db_->SetCurrentAccount(login);
    ASSERT_NE(RawConnections::Account(*db_), nullptr);
    db_->SetCurrentAccount(-1);
    std::string path = c.how == kMainFileGone ? main_path_ : AccountPath(customer_id);
    if (c.how == kMainFileGone) {
      delete db_;
      db_ = nullptr;
    }
    LeaveHotJournal(path);

    switch (c.how) {
      case kDeleteAccount:
        ASSERT_TRUE(db_->DeleteAccount(login));
        EXPECT_FALSE(FileExists(path + "-journal"));
        login = AddAccount(customer_id, email);
        break;
      case kAccountFileGone:
      case kMainFileGone: ASSERT_EQ(remove(path.c_str()), 0); break;
    }
    if (c.how == kMainFileGone) {
      db_ = new Database(main_path_.c_str());
      ASSERT_NE(RawConnections::Main(*db_), nullptr);
      login = AddAccount(customer_id, email);
    }
    db_->SetCurrentAccount(login);
    ASSERT_NE(RawConnections::Account(*db_), nullptr);

    EXPECT_EQ(QueryFileText(path, "pragma integrity_check;"), "ok");
    EXPECT_EQ(QueryFileText(path, "select count(*) from sqlite_master where name = 'Filler';"),
              "0");
    int unprepared = 0;
    for (int e = 0; e < Statements::kRegularEntryCount; ++e) {
      if (!statements()->statement(static_cast<Statements::Entry>(e))) ++unprepared;
    }
    EXPECT_EQ(unprepared, 0);
    db_->SetCurrentAccount(-1);
  }
}

TEST_F(DatabaseAccountsTest, ForgetAllDataRemovesEveryFile) {
  int32_t login = AddAccount(51, "f1@example.com");
  AddAccount(52, "f2@example.com");
  AddAccount(-1, "never-downloaded@example.com");
  // An account row that lost its logins still owns its file.
  Exec(RawConnections::Main(*db_), "insert into Accounts (customerId) values (54);");
  db_->SetCurrentAccount(login);
  db_->Attach(52);
  db_->Attach(54);
  db_->SetCurrentAccount(login);
  ASSERT_TRUE(FileExists(AccountPath(51)));
  ASSERT_TRUE(FileExists(AccountPath(52)));
  ASSERT_TRUE(FileExists(AccountPath(54)));

  EXPECT_TRUE(db_->ForgetAllData());
  EXPECT_FALSE(FileExists(AccountPath(51)));
  EXPECT_FALSE(FileExists(AccountPath(52)));
  EXPECT_FALSE(FileExists(AccountPath(54)));
  EXPECT_EQ(db_->account().local_id(), -1);
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
  std::vector<int32_t> ids;
  statements()->GetAccountLoginIds(&ids);
  EXPECT_TRUE(ids.empty());
  // The recreated main file takes accounts again.
  AddAccount(53, "f3@example.com");
}

TEST_F(DatabaseAccountsTest, PasswordsAreSharedByManagerLoginAndNeverStored) {
  AccountItem managed_a;
  managed_a.Init("client-a@example.com");
  managed_a.set_lun_email("agency@example.com");
  AccountItem managed_b = managed_a;
  managed_b.set_account_email("client-b@example.com");
  AccountItem direct;
  direct.Init("direct@example.com");

  const std::string kSecret = "pw-6f1c2a9e-secret";
  db_->AddPassword(managed_a.account_email(), managed_a.lun_email(), kSecret);
  EXPECT_TRUE(db_->IsAccountAuthenticated(&managed_a));
  EXPECT_TRUE(db_->IsAccountAuthenticated(&managed_b));
  EXPECT_FALSE(db_->IsAccountAuthenticated(&direct));
  EXPECT_FALSE(db_->IsAccountAuthenticated(nullptr));
  EXPECT_EQ(db_->GetPassword("client-b@example.com", "agency@example.com"), kSecret);

  db_->AddPassword("direct@example.com", "", "other");
  EXPECT_TRUE(db_->IsAccountAuthenticated(&direct));

  // The header gets the account's credentials.
  RyxSoapHeader header;
  db_->SetupHeader(managed_b, &header);
  EXPECT_EQ(std::string(header.client()), "client-b@example.com");
  EXPECT_EQ(std::string(header.manager()), "agency@example.com");
  EXPECT_EQ(std::string(header.password()), kSecret);

  // In internal mode the process's sign-in answers, not the passwords.
  bool was_internal = RyxSoapHeader::IsInternal();
  RyxSoapHeader::SetInternal(true);
  ASSERT_FALSE(RyxSoapHeader::IsAuthenticated());  // nobody signed in here
  EXPECT_FALSE(db_->IsAccountAuthenticated(&managed_a));
  EXPECT_FALSE(db_->IsAccountAuthenticated(&direct));
  RyxSoapHeader::SetInternal(was_internal);

  // Working with the accounts writes the password nowhere.
  AddAccount(61, managed_a.account_email(), managed_a.lun_email());
  int32_t login = AddAccount(62, managed_b.account_email(), managed_b.lun_email());
  db_->SetCurrentAccount(login);
  db_->MakeStatsInterval(db_->mutable_account(), 1, 2, -1, true);
  EXPECT_EQ(Query(RawConnections::Account(*db_), "select count(*) from SavedLoginCredentials;"), 0);
  delete db_;
  db_ = nullptr;
  for (const std::string& path : {main_path_, AccountPath(62)}) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(bytes.find(kSecret), std::string::npos) << path;
  }
  db_ = new Database(main_path_.c_str());

  // An empty password forgets the shared entry for both accounts.
  db_->AddPassword(managed_b.account_email(), managed_b.lun_email(), kSecret);
  db_->AddPassword(managed_b.account_email(), managed_b.lun_email(), "");
  EXPECT_FALSE(db_->IsAccountAuthenticated(&managed_a));
  EXPECT_EQ(db_->GetPassword(managed_a.account_email(), managed_a.lun_email()), "");
}

TEST_F(DatabaseAccountsTest, OutermostEndClearsSpentProposalsMark) {
  int32_t login = AddAccount(71, "p@example.com");
  db_->SetCurrentAccount(login);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
  statements()->UpdateAccount(db_->mutable_account());

  // A campaign still holding an update keeps the mark.
  Exec(RawConnections::Account(*db_),
       "insert into Campaigns (localId, containsUpdate) values (1, 1);");
  db_->Begin();
  EXPECT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(db_->account().has_updates(), UPDATES_PROPOSALS);

  Exec(RawConnections::Account(*db_), "update Campaigns set containsUpdate = 0;");
  db_->Begin();
  db_->Begin();
  EXPECT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(db_->account().has_updates(), UPDATES_PROPOSALS);  // not yet outermost
  EXPECT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(db_->account().has_updates(), UPDATES_NONE);
  EXPECT_EQ(QueryFile(main_path_, "select hasUpdates from Accounts;"), UPDATES_NONE);
}

// The main file's mark follows the account file: a commit that fails and is
// rolled back leaves the proposals it was about to spend, so the mark stays.
TEST_F(DatabaseAccountsTest, FailedCommitKeepsTheProposalsMark) {
  int32_t login = AddAccount(74, "q@example.com");
  db_->SetCurrentAccount(login);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
  statements()->UpdateAccount(db_->mutable_account());
  Exec(RawConnections::Account(*db_),
       "insert into Campaigns (localId, containsUpdate) values (1, 1);");

  // A reader in the middle of a query keeps the commit from taking the file.
  sqlite3_busy_timeout(RawConnections::Account(*db_), 0);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(AccountPath(74).c_str(), &reader), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "select localId from Campaigns;", -1, &read, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

  db_->Begin();
  Exec(RawConnections::Account(*db_), "update Campaigns set containsUpdate = 0;");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db_->TryEnd(false));
  testing::internal::GetCapturedStderr();
  sqlite3_finalize(read);
  sqlite3_close(reader);

  EXPECT_EQ(QueryFile(AccountPath(74), "select containsUpdate from Campaigns;"), 1);
  EXPECT_EQ(db_->account().has_updates(), UPDATES_PROPOSALS);
  EXPECT_EQ(QueryFile(main_path_, "select hasUpdates from Accounts where customerId = 74;"),
            UPDATES_PROPOSALS);
}

// The main file and the account file commit apart: inside a level the main
// file names the level's interval only as the level ends, and a level that
// ends without its commit keeps the interval of before, in the record and
// in both files.
TEST_F(DatabaseAccountsTest, ALevelNamesItsIntervalOnlyWithItsCommit) {
  int32_t login = AddAccount(77, "level@example.com");
  db_->SetCurrentAccount(login);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  const int32_t before =
      db_->MakeStatsInterval(db_->mutable_account(), 20240101, 20240131, -1, true);
  ASSERT_GE(before, 0);
  const char kNamed[] = "select currentStatsInterval from Accounts where customerId = 77;";
  const char kMade[] = "select count(*) from StatsIntervals where intervalStartDate = 20240201;";

  struct Case {
    const char* name;
    bool commit;
  };
  for (const Case& c : {Case{"rolled back", false}, Case{"committed", true}}) {
    SCOPED_TRACE(c.name);
    db_->Begin();
    const int32_t made =
        db_->MakeStatsInterval(db_->mutable_account(), 20240201, 20240229, -1, true);
    ASSERT_GE(made, 0);
    EXPECT_NE(made, before);
    EXPECT_EQ(db_->account().current_interval_id(), made);
    EXPECT_EQ(QueryFile(main_path_, kNamed), before);
    if (c.commit) {
      EXPECT_TRUE(db_->TryEnd(false));
    } else {
      EXPECT_TRUE(db_->Rollback());
    }
    const int32_t current = c.commit ? made : before;
    EXPECT_EQ(db_->account().current_interval_id(), current);
    EXPECT_EQ(QueryFile(main_path_, kNamed), current);
    EXPECT_EQ(QueryFile(AccountPath(77), kMade), c.commit ? 1 : 0);
  }
}

// A commit to the account file that fails after the main file named the
// level's interval: the main file gets the interval of before back.
TEST_F(DatabaseAccountsTest, FailedCommitGivesTheMainFileItsIntervalBack) {
  int32_t login = AddAccount(78, "commit@example.com");
  db_->SetCurrentAccount(login);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  const int32_t before =
      db_->MakeStatsInterval(db_->mutable_account(), 20240101, 20240131, -1, true);
  ASSERT_GE(before, 0);

  // A reader in the middle of a query keeps the commit from taking the file.
  sqlite3_busy_timeout(RawConnections::Account(*db_), 0);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(AccountPath(78).c_str(), &reader), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(reader, "select intervalId from StatsIntervals;", -1, &read, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

  db_->Begin();
  ASSERT_GE(db_->MakeStatsInterval(db_->mutable_account(), 20240201, 20240229, -1, true), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db_->TryEnd(false));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(db_->store_failure(), SQLITE_BUSY);
  sqlite3_finalize(read);
  sqlite3_close(reader);

  EXPECT_EQ(db_->account().current_interval_id(), before);
  EXPECT_EQ(QueryFile(main_path_, "select currentStatsInterval from Accounts;"), before);
  EXPECT_EQ(QueryFile(AccountPath(78), "select count(*) from StatsIntervals;"), 1);
}

// A main file naming an interval that its account file does not hold (the
// account file's commit failed, or the run was killed, after the main file
// named it) opens with no current interval, and the main file says so; one
// the file holds stays.
TEST_F(DatabaseAccountsTest, AnIntervalTheAccountFileLacksOpensAsNone) {
  int32_t login = AddAccount(79, "dangling@example.com");
  int32_t other = AddAccount(80, "other@example.com");
  db_->SetCurrentAccount(login);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  const int32_t held = db_->MakeStatsInterval(db_->mutable_account(), 20240101, 20240131, -1, true);
  ASSERT_GE(held, 0);
  const char kNamed[] = "select currentStatsInterval from Accounts where customerId = 79;";

  struct Case {
    const char* name;
    int32_t named;  // what the main file names as the account is chosen
    bool again;     // chosen again, with no interval in memory
    int32_t expected;
  };
  const Case cases[] = {
      {"held, after another account", held, false, held},
      {"missing, after another account", held + 7, false, -1},
      {"missing, the same account again", held + 7, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.again) {
      db_->mutable_account()->set_current_interval(nullptr);
    } else {
      db_->SetCurrentAccount(other);
    }
    sqlite3* main = nullptr;
    ASSERT_EQ(sqlite3_open(main_path_.c_str(), &main), SQLITE_OK);
    const std::string name =
        "update Accounts set currentStatsInterval = " + std::to_string(c.named) +
        " where customerId = 79;";
    Exec(main, name.c_str());
    sqlite3_close(main);

    ASSERT_TRUE(db_->SetCurrentAccount(login));
    EXPECT_EQ(db_->account().current_interval_id(), c.expected);
    EXPECT_EQ(QueryFile(main_path_, kNamed), c.expected);
    if (c.expected >= 0) {
      ASSERT_NE(db_->account().current_interval(), nullptr);
      EXPECT_EQ(db_->account().current_interval()->end_date(), 20240131);
    }
  }
}

TEST_F(DatabaseAccountsTest, ChoosingTheAccountAgainRetriesAFailedAttach) {
  int32_t login = AddAccount(75, "busy@example.com");
  EXPECT_TRUE(db_->SetCurrentAccount(login));
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  EXPECT_TRUE(db_->SetCurrentAccount(-1));

  // Another connection holds the file: the attach fails and leaves it alone.
  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open(AccountPath(75).c_str(), &locker), SQLITE_OK);
  Exec(locker, "begin exclusive;");
  int previous = DbCreator::SetBusyTimeoutForTesting(0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db_->SetCurrentAccount(login));
  // The same account again, still busy, fails again.
  EXPECT_FALSE(db_->SetCurrentAccount(login));
  testing::internal::GetCapturedStderr();
  DbCreator::SetBusyTimeoutForTesting(previous);
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
  EXPECT_EQ(db_->account().login_id(), login);
  Exec(locker, "rollback;");
  sqlite3_close(locker);

  EXPECT_TRUE(db_->SetCurrentAccount(login));
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  EXPECT_EQ(std::string(db_->attached_path()), AccountPath(75));
}

// Choosing an account fails when its file cannot be opened or created; an
// account not downloaded yet has no file to open.
TEST_F(DatabaseAccountsTest, ChoosingAnAccountWhoseFileCannotBeOpenedFails) {
  int32_t blocked = AddAccount(76, "blocked@example.com");
  int32_t fresh = AddAccount(-1, "fresh@example.com");
  ASSERT_EQ(mkdir(AccountPath(76).c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db_->SetCurrentAccount(blocked));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Failed to open account DB\n"), std::string::npos) << printed;
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
  EXPECT_TRUE(db_->SetCurrentAccount(fresh));
  EXPECT_EQ(db_->account().login_id(), fresh);
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
}

TEST_F(DatabaseAccountsTest, SwitchingAccountsKeepsTheNewAccountsProposalsMark) {
  // Account 72 has imported proposals waiting: a campaign of its file holds
  // an update. Account 73's file holds none.
  int32_t pending = AddAccount(72, "pending@example.com");
  int32_t plain = AddAccount(73, "plain@example.com");
  db_->SetCurrentAccount(pending);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  Exec(RawConnections::Account(*db_),
       "insert into Campaigns (localId, containsUpdate) values (1, 1);");
  db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
  statements()->UpdateAccount(db_->mutable_account());

  // Leaving the plain account's file must not judge the pending account by
  // it.
  db_->SetCurrentAccount(plain);
  db_->SetCurrentAccount(pending);
  EXPECT_EQ(db_->account().has_updates(), UPDATES_PROPOSALS);
  EXPECT_EQ(QueryFile(main_path_, "select hasUpdates from Accounts where customerId = 72;"),
            UPDATES_PROPOSALS);
}

// Two stores on two threads write the same main file and the same account
// file; every write must arrive.
TEST_F(DatabaseAccountsTest, TwoThreadsWriteTheSameFilesWithoutLosingWrites) {
  int32_t shared_login = AddAccount(81, "shared@example.com");
  // The account file exists before the workers open it, as it does once the
  // user-interface thread has chosen the account.
  db_->SetCurrentAccount(shared_login);
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  constexpr int kRounds = 40;
  auto worker = [this, shared_login](int thread_index, int* failures) {
    Database db(main_path_.c_str());
    db.SetCurrentAccount(shared_login);
    if (!RawConnections::Account(db)) {
      ++*failures;
      return;
    }
    for (int i = 0; i < kRounds; ++i) {
      AccountItem account;
      std::string email = "t" + std::to_string(thread_index) + "-" + std::to_string(i) + "@x";
      account.Init(email.c_str());
      account.set_customer_id(1000 + thread_index * kRounds + i);
      if (db.statements()->InsertAccount(&account) < 0) ++*failures;
      int32_t date = 20200000 + thread_index * 1000 + i;
      if (db.MakeStatsInterval(db.mutable_account(), date, date, -1, true) < 0) ++*failures;
    }
  };
  int failures[2] = {0, 0};
  std::thread a(worker, 0, &failures[0]);
  std::thread b(worker, 1, &failures[1]);
  a.join();
  b.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
  EXPECT_EQ(QueryFile(main_path_, "select count(*) from Accounts;"), 1 + 2 * kRounds);
  EXPECT_EQ(QueryFile(main_path_, "select count(*) from AccountLogins;"), 1 + 2 * kRounds);
  EXPECT_EQ(QueryFile(AccountPath(81), "select count(*) from StatsIntervals;"), 2 * kRounds);
}

}  // namespace
