// The store over account files that are damaged, outdated or empty, on real
// files: nothing the user may still need is deleted, and an account whose
// file no longer holds its download says so.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "service/error_codes.h"
#include "store/account_item.h"
#include "store/database.h"
#include "store/db_creator.h"
#include "store/statements.h"

namespace {

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The first column of the first row of |sql| on a connection of its own, or
// -1.
int64_t QueryFile(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int64_t result = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
      result = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

void ExecFile(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

class StoreFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "store_files_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    main_path_ = dir_ + "/ryx.db";
    db_ = new Database(main_path_.c_str());
    ASSERT_NE(db_->main_db(), nullptr);
  }

  void TearDown() override {
    delete db_;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  std::string AccountPath(int64_t customer_id) const {
    return dir_ + "/ryx_" + std::to_string(customer_id) + ".db";
  }

  // A downloaded account: its file holds a campaign with an unsent edit and
  // a statistics interval; its row claims the download, proposals and the
  // interval. Returns the login id.
  int32_t AddDownloadedAccount(int64_t customer_id, const std::string& email) {
    AccountItem account;
    account.Init(email.c_str());
    account.set_customer_id(customer_id);
    EXPECT_GE(db_->statements()->InsertAccount(&account), 0);
    EXPECT_TRUE(db_->SetCurrentAccount(account.login_id()));
    ExecFile(AccountPath(customer_id),
             "insert into Campaigns (localId, campaignId, name, state) values (1, 5, 'Shoes', 1);"
             "insert into Campaigns (localId, campaignId, name, state) values (2, 5, 'Boots', 3);"
             "insert into StatsIntervals (intervalId, accountId) values (7, 1);");
    ExecFile(main_path_,
             "update Accounts set lastDownload = 1700000000, hasUpdates = 2, "
             "currentStatsInterval = 7 where customerId = " +
                 std::to_string(customer_id) + ";");
    db_->SetCurrentAccount(-1);
    return account.login_id();
  }

  std::string AccountRow(int64_t customer_id) const {
    const std::string where = " from Accounts where customerId = " + std::to_string(customer_id);
    return std::to_string(QueryFile(main_path_, "select lastDownload" + where)) + "/" +
           std::to_string(QueryFile(main_path_, "select hasUpdates" + where)) + "/" +
           std::to_string(QueryFile(main_path_, "select currentStatsInterval" + where));
  }

  std::string dir_;
  std::string main_path_;
  Database* db_ = nullptr;
};

// How each damage is made from the account's good file.
std::string Damage(const std::string& bytes, const std::string& kind) {
  if (kind == "text file") return "campaign,bid\nBoots,1.25\n";
  std::string damaged = bytes;
  if (kind == "header zeroed") damaged.replace(0, 100, std::string(100, '\0'));
  return damaged;
}

TEST_F(StoreFilesTest, DamagedAccountFileIsSetAsideAndTheAccountNeedsAFullDownload) {
  for (const std::string kind : {"text file", "header zeroed", "version 0"}) {
    SCOPED_TRACE(kind);
    const int64_t damaged_id = 81;
    int32_t damaged = AddDownloadedAccount(damaged_id, "damaged@example.com");
    int32_t other = AddDownloadedAccount(82, "other@example.com");
    if (kind == "version 0") ExecFile(AccountPath(damaged_id), "pragma user_version = 0;");
    const std::string bytes = Damage(ReadFile(AccountPath(damaged_id)), kind);
    WriteFile(AccountPath(damaged_id), bytes);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(db_->SetCurrentAccount(damaged));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(db_->account_db(), nullptr);
    EXPECT_EQ(db_->attach_error(), ErrorCodes::kStoreDamaged);
    EXPECT_EQ(std::string(db_->set_aside_path()), AccountPath(damaged_id) + "temp");
    EXPECT_NE(said.find("set aside " + AccountPath(damaged_id)), std::string::npos) << said;
    // Every byte kept; no file at the name until one is made.
    EXPECT_TRUE(ReadFile(AccountPath(damaged_id) + "temp") == bytes);
    EXPECT_FALSE(FileExists(AccountPath(damaged_id)));

    // The account no longer claims a download, an updates mark or an
    // interval, in the file and in memory: refresh and history refuse.
    EXPECT_EQ(AccountRow(damaged_id), "0/0/-1");
    EXPECT_EQ(db_->account().last_download(), 0u);
    EXPECT_EQ(db_->account().has_updates(), UPDATES_NONE);
    EXPECT_EQ(db_->account().current_interval_id(), -1);
    EXPECT_FALSE(db_->GetUpdates());
    EXPECT_FALSE(db_->Populate(nullptr, true));

    // The other account is untouched and opens.
    EXPECT_EQ(AccountRow(82), "1700000000/2/7");
    EXPECT_TRUE(db_->SetCurrentAccount(other));
    EXPECT_EQ(QueryFile(AccountPath(82), "select count(*) from Campaigns"), 2);

    // Chosen again, the account gets an empty new file; the copy stays.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(db_->SetCurrentAccount(damaged));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(QueryFile(AccountPath(damaged_id), "select count(*) from Campaigns"), 0);
    EXPECT_TRUE(ReadFile(AccountPath(damaged_id) + "temp") == bytes);

    db_->SetCurrentAccount(-1);
    for (int login : {damaged, other}) db_->DeleteAccount(login);
    ASSERT_EQ(unlink((AccountPath(damaged_id) + "temp").c_str()), 0);
  }
}

TEST_F(StoreFilesTest, OutdatedOrEmptyAccountFileIsRecreatedAndTheAccountNeedsAFullDownload) {
  for (const std::string kind : {"version 41", "version 1", "zero-length"}) {
    SCOPED_TRACE(kind);
    int32_t login = AddDownloadedAccount(83, "old@example.com");
    if (kind == "zero-length")
      WriteFile(AccountPath(83), "");
    else
      ExecFile(AccountPath(83), "pragma user_version = " + kind.substr(8) + ";");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(db_->SetCurrentAccount(login));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(db_->attach_error(), 0);
    EXPECT_EQ(QueryFile(AccountPath(83), "pragma user_version"), DbCreator::kSchemaVersion);
    EXPECT_EQ(QueryFile(AccountPath(83), "select count(*) from Campaigns"), 0);
    EXPECT_EQ(AccountRow(83), "0/0/-1");
    EXPECT_EQ(db_->account().last_download(), 0u);
    EXPECT_FALSE(db_->Populate(nullptr, true));

    db_->SetCurrentAccount(-1);
    db_->DeleteAccount(login);
  }
}

// A file the main file does not account for (its account row is gone, as
// after a damaged main file) may hold unsent changes: a new download moves
// it aside instead of deleting it.
TEST_F(StoreFilesTest, SetAsideAccountFileKeepsAFileTheMainFileDoesNotKnow) {
  ASSERT_TRUE(db_->Attach(84));
  ExecFile(AccountPath(84), "insert into Campaigns (localId, name, state) values (1, 'New', 5);");
  ExecFile(AccountPath(84) + "temp", "create table Earlier (x);");
  const std::string bytes = ReadFile(AccountPath(84));

  testing::internal::CaptureStderr();
  EXPECT_TRUE(db_->SetAsideAccountDbFile(84));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(db_->account_db(), nullptr);
  EXPECT_EQ(std::string(db_->set_aside_path()), AccountPath(84) + "temp1");
  EXPECT_TRUE(ReadFile(AccountPath(84) + "temp1") == bytes);
  EXPECT_FALSE(FileExists(AccountPath(84)));
  // Nothing there: nothing to do.
  EXPECT_TRUE(db_->SetAsideAccountDbFile(84));
  EXPECT_EQ(std::string(db_->set_aside_path()), "");
  EXPECT_FALSE(db_->SetAsideAccountDbFile(-1));
}

// ---------------------------------------------------------------------------
// The proposals mark lives in the main file, the proposals in the account
// file: the mark may say "none" only once the account file's commit holds.

class ProposalsMarkTest : public StoreFilesTest {
 protected:
  // An account whose file holds one proposed new campaign, marked as
  // waiting in the main file. Returns the login id.
  int32_t AddAccountWithProposal(int64_t customer_id, int16_t mark) {
    AccountItem account;
    account.Init(("p" + std::to_string(customer_id) + "@example.com").c_str());
    account.set_customer_id(customer_id);
    account.set_has_updates(mark);
    EXPECT_GE(db_->statements()->InsertAccount(&account), 0);
    EXPECT_TRUE(db_->Attach(customer_id));
    ExecFile(AccountPath(customer_id),
             "insert into Campaigns (localId, campaignId, name, dailyBudget, startDate, "
             "endDate, optInContent, optInSearch, status, state, languages, countries, "
             "complexGeoTarget, containsUpdate, enableContentBids, targeting) values (1, -1, "
             "'Proposed', 1000000, 20240101, 20371231, 1, 1, 0, 15, 'en', 'US', 0, 1, 0, 0);");
    db_->Detach();
    return account.login_id();
  }

  int64_t MainMark(int64_t customer_id) const {
    return QueryFile(main_path_, "select hasUpdates from Accounts where customerId = " +
                                     std::to_string(customer_id));
  }
};

TEST_F(ProposalsMarkTest, AcceptingEveryProposalClearsTheMarkOnlyAfterTheCommit) {
  int32_t login = AddAccountWithProposal(91, UPDATES_PROPOSALS);
  ASSERT_TRUE(db_->SetCurrentAccount(login));
  db_->Begin();
  db_->AcceptProposals();
  // Between the two files' writes: the main file still says proposals wait,
  // as the account file (not committed yet) still holds them.
  EXPECT_EQ(MainMark(91), UPDATES_PROPOSALS);
  EXPECT_EQ(QueryFile(AccountPath(91), "select state from Campaigns where localId = 1"), 15);
  EXPECT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(QueryFile(AccountPath(91), "select state from Campaigns where localId = 1"), NEW);
  EXPECT_EQ(MainMark(91), UPDATES_NONE);
  EXPECT_EQ(db_->account().has_updates(), UPDATES_NONE);
}

TEST_F(ProposalsMarkTest, ClearedAdvisoriesSaveTheMarkAfterTheCommitOrKeepItOnRollback) {
  int32_t login = AddAccountWithProposal(92, UPDATES_PROPOSALS);
  ASSERT_TRUE(db_->SetCurrentAccount(login));

  // Rolled back: the proposal and the mark stay, in the file and in memory.
  db_->Begin();
  db_->ClearAdvisories();
  EXPECT_EQ(db_->account().has_updates(), UPDATES_NONE);
  EXPECT_EQ(MainMark(92), UPDATES_PROPOSALS);
  EXPECT_TRUE(db_->Rollback());
  EXPECT_EQ(db_->account().has_updates(), UPDATES_PROPOSALS);
  EXPECT_EQ(MainMark(92), UPDATES_PROPOSALS);
  EXPECT_EQ(QueryFile(AccountPath(92), "select count(*) from Campaigns"), 1);

  // Committed: the proposal is gone, then the mark.
  db_->Begin();
  db_->ClearAdvisories();
  EXPECT_EQ(MainMark(92), UPDATES_PROPOSALS);
  EXPECT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(QueryFile(AccountPath(92), "select count(*) from Campaigns"), 0);
  EXPECT_EQ(MainMark(92), UPDATES_NONE);
}

// A run killed between the main file's write and the account file's commit
// (by an older build) left mark 0 over proposal rows: attaching the file
// shows them again. Mark 1 stays as it is.
TEST_F(ProposalsMarkTest, AttachingRestoresTheMarkOverProposalRows) {
  struct Case {
    int16_t stored;
    int16_t expected;
  } cases[] = {{UPDATES_NONE, UPDATES_PROPOSALS}, {UPDATES_RECENT, UPDATES_RECENT}};
  int64_t customer_id = 93;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    int32_t login = AddAccountWithProposal(customer_id, c.stored);
    ASSERT_TRUE(db_->SetCurrentAccount(login));
    EXPECT_EQ(db_->account().has_updates(), c.expected);
    EXPECT_EQ(MainMark(customer_id), c.expected);
    ++customer_id;
  }

  // A plain file under mark 0 stays at 0.
  AccountItem plain;
  plain.Init("plain@example.com");
  plain.set_customer_id(99);
  ASSERT_GE(db_->statements()->InsertAccount(&plain), 0);
  ASSERT_TRUE(db_->SetCurrentAccount(plain.login_id()));
  EXPECT_EQ(db_->account().has_updates(), UPDATES_NONE);
  EXPECT_EQ(MainMark(99), UPDATES_NONE);
}

}  // namespace
