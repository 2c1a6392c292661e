// Upgrades of the store's files to a later schema version, on files this
// store wrote: an account with unsent edits, a new item and a proposal, and
// its main file with a saved upload state, brought through a step that adds
// a column. Nothing the user has not sent may be lost, and a step that fails
// leaves the file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/schema/db_creator.h"

namespace {

constexpr int64_t kCustomerId = 4343;
constexpr int kNextVersion = DbCreator::kSchemaVersion + 1;

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every row of |sql|, columns joined by '|'.
std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const unsigned char* text = sqlite3_column_text(stmt, c);
      row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

// Every row of every table of the file at |path|, read on a connection of
// the test's own, table by table; |skip_last_of| names a table whose last
// column (one a step added) is left out.
std::vector<std::string> Content(const std::string& path, const std::string& skip_last_of = "") {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> content;
  for (const std::string& table :
       Rows(db, "select name from sqlite_master where type = 'table' order by name")) {
    std::vector<std::string> columns =
        Rows(db, "select name from pragma_table_info('" + table + "') order by cid");
    if (table == skip_last_of && !columns.empty()) columns.pop_back();
    std::string list;
    for (const std::string& column : columns) list += (list.empty() ? "" : ", ") + column;
    for (const std::string& row : Rows(db, "select " + list + " from " + table + " order by 1"))
      content.push_back(table + ": " + row);
  }
  sqlite3_close(db);
  return content;
}

std::string One(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> rows = Rows(db, sql);
  sqlite3_close(db);
  return rows.empty() ? "<none>" : rows[0];
}

// Declares a schema for the test's life and puts the program's back.
class DeclaredSchema {
 public:
  DeclaredSchema(const char* main_step, const char* account_step)
      : main_steps_{{DbCreator::kSchemaVersion, main_step}, {0, nullptr}},
        account_steps_{{DbCreator::kSchemaVersion, account_step}, {0, nullptr}},
        schema_{kNextVersion, main_steps_, account_steps_} {
    DbCreator::SetSchemaForTesting(&schema_);
  }
  ~DeclaredSchema() { DbCreator::SetSchemaForTesting(nullptr); }

 private:
  DbCreator::SchemaStep main_steps_[2];
  DbCreator::SchemaStep account_steps_[2];
  DbCreator::Schema schema_;
};

const char kAddKeywordColumn[] = "alter table Keywords add column bidModifier integer default 0;";
const char kAddAccountColumn[] = "alter table Accounts add column note default '';";

// An account as this store leaves it after a download and some work: ad
// group 1 with keywords "red shoes" (bid edited, not sent) and "blue shoes"
// (a proposal waits to change it), a new keyword not sent; the main file
// claims the download and the proposals and keeps an upload state.
class SchemaUpgradeTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "schema_upgrade_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    main_path_ = dir_ + "/ryx.db";
    account_path_ = dir_ + "/ryx_" + std::to_string(kCustomerId) + ".db";
    db_.reset(new Database(main_path_.c_str()));
    AccountItem account;
    account.Init("me@example.com");
    account.set_customer_id(kCustomerId);
    ASSERT_GE(db_->statements()->InsertAccount(&account), 0);
    login_id_ = account.login_id();
    ASSERT_TRUE(db_->SetCurrentAccount(login_id_));
    Statements* statements = db_->statements();

    db_->Begin();
    RyxCampaignItem campaign;
    campaign.set_campaign_id(11);
    campaign.set_name("Shoes");
    ASSERT_EQ(campaign.Insert(statements), 1);
    RyxAdGroupItem ad_group;
    ad_group.set_ad_group_id(21);
    ad_group.set_local_campaign_id(1);
    ad_group.set_campaign_id(11);
    ad_group.set_name("Red");
    ASSERT_EQ(ad_group.Insert(statements), 1);
    const char* texts[] = {"red shoes", "blue shoes"};
    for (int k = 1; k <= 2; ++k) {
      RyxKeywordItem keyword;
      keyword.set_criterion_id(30 + k);
      keyword.set_local_ad_group_id(1);
      keyword.set_ad_group_id(21);
      keyword.set_text(texts[k - 1]);
      keyword.set_max_cpc(100000);
      ASSERT_EQ(keyword.Insert(statements), k);
    }
    ASSERT_TRUE(db_->TryEnd(true));

    RyxKeywordItem edited;
    edited.set_local_id(1);
    edited.FillFromLocalId(statements);
    edited.set_max_cpc(250000);
    ASSERT_GT(db_->ScheduleEdit(&edited).made_id, 0);

    RyxKeywordItem added;
    added.set_local_ad_group_id(1);
    added.set_ad_group_id(21);
    added.set_text("green shoes");
    added.set_max_cpc(50000);
    ASSERT_GT(db_->ScheduleNew(&added), 0);

    RyxKeywordItem proposal;
    proposal.set_local_id(2);
    proposal.FillFromLocalId(statements);
    proposal.set_max_cpc(90000);
    proposal.set_state(PROPOSED_IS_EDIT);
    db_->Begin();
    const int32_t proposal_id = proposal.Insert(statements);
    ASSERT_GT(proposal_id, 0);
    proposal.AddOrUpdateDelta(statements, 2, -1, proposal_id);
    ASSERT_TRUE(db_->TryEnd(true));

    Exec(RawConnections::Main(*db_),
         "update Accounts set lastDownload = 1700000000, hasUpdates = 2;"
         "insert into AccountUploadState values (1, 1, 2, -1, 0, 10);");
    db_.reset();
    ASSERT_EQ(One(account_path_, "select count(*) from Keywords where state = " +
                                     std::to_string(PROPOSED_IS_EDIT)),
              "1");
    account_before_ = Content(account_path_);
    main_before_ = Content(main_path_);
  }

  void TearDown() override {
    db_.reset();
    const std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  static void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }

  // Opens the store and the account again, as the next run does; what it
  // wrote on standard error.
  std::string Reopen() {
    testing::internal::CaptureStderr();
    db_.reset(new Database(main_path_.c_str()));
    db_->SetCurrentAccount(login_id_);
    return testing::internal::GetCapturedStderr();
  }

  std::string dir_;
  std::string main_path_;
  std::string account_path_;
  std::unique_ptr<Database> db_;
  int32_t login_id_ = -1;
  std::vector<std::string> account_before_;
  std::vector<std::string> main_before_;
};

TEST_F(SchemaUpgradeTest, StepKeepsUnsentWorkProposalsAndTheMainFilesState) {
  DeclaredSchema schema(kAddAccountColumn, kAddKeywordColumn);
  const std::string said = Reopen();
  EXPECT_NE(
      said.find("upgrading " + account_path_ + " from version " +
                std::to_string(DbCreator::kSchemaVersion) + " to " + std::to_string(kNextVersion)),
      std::string::npos)
      << said;
  ASSERT_NE(RawConnections::Main(*db_), nullptr);
  ASSERT_NE(RawConnections::Account(*db_), nullptr) << said;

  // Every row of both files, with the column each step added.
  EXPECT_EQ(Content(account_path_, "Keywords"), account_before_);
  EXPECT_EQ(Content(main_path_, "Accounts"), main_before_);
  EXPECT_EQ(One(account_path_, "pragma user_version"), std::to_string(kNextVersion));
  EXPECT_EQ(One(main_path_, "pragma user_version"), std::to_string(kNextVersion));
  EXPECT_EQ(One(account_path_, "select group_concat(bidModifier) from Keywords"), "0,0,0,0,0");
  EXPECT_EQ(One(main_path_, "select note, hasUpdates, lastDownload from Accounts"),
            "|2|1700000000");

  // The store works on the upgraded file: the edit reads back and reverts.
  RyxKeywordItem edited;
  edited.set_local_id(1);
  edited.FillFromLocalId(db_->statements());
  EXPECT_EQ(
      One(account_path_, "select maxCpc from Keywords where state = " + std::to_string(IS_EDIT)),
      "250000");
  EXPECT_EQ(db_->Revert(&edited), 1);
  EXPECT_EQ(
      One(account_path_, "select count(*) from Keywords where state = " + std::to_string(IS_EDIT)),
      "0");

  // A second open finds the file current and changes nothing.
  db_.reset();
  const std::vector<std::string> upgraded = Content(account_path_);
  EXPECT_EQ(Reopen().find("upgrading"), std::string::npos);
  EXPECT_EQ(Content(account_path_), upgraded);
}

TEST_F(SchemaUpgradeTest, FailingAccountStepSetsTheUntouchedFileAside) {
  // The first statement of the step succeeds and is rolled back with the
  // second's failure.
  DeclaredSchema schema(kAddAccountColumn,
                        "alter table Keywords add column bidModifier integer default 0;"
                        "alter table NoSuchTable add column x;");
  const std::string bytes = ReadFile(account_path_);
  const std::string said = Reopen();
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
  EXPECT_NE(said.find("could not upgrade " + account_path_ + " from version " +
                      std::to_string(DbCreator::kSchemaVersion) +
                      ": no such table: NoSuchTable (code 1); nothing was changed"),
            std::string::npos)
      << said;
  const std::string aside = account_path_ + "temp";
  EXPECT_NE(said.find("set aside " + account_path_ + " as " + aside), std::string::npos) << said;
  EXPECT_EQ(std::string(db_->set_aside_path()), aside);
  EXPECT_FALSE(Exists(account_path_));
  // The bytes as they were: the unsent work is all there.
  EXPECT_TRUE(ReadFile(aside) == bytes);
  EXPECT_EQ(Content(aside), account_before_);
  EXPECT_EQ(One(aside, "pragma user_version"), std::to_string(DbCreator::kSchemaVersion));
  // The main file's step went through.
  EXPECT_EQ(One(main_path_, "pragma user_version"), std::to_string(kNextVersion));
}

TEST_F(SchemaUpgradeTest, FailingMainStepLeavesTheMainFileWhereItWas) {
  DeclaredSchema schema("alter table NoSuchTable add column x;", kAddKeywordColumn);
  const std::string bytes = ReadFile(main_path_);
  const std::string said = Reopen();
  EXPECT_EQ(RawConnections::Main(*db_), nullptr);
  EXPECT_NE(said.find("could not upgrade " + main_path_), std::string::npos) << said;
  db_.reset();
  // Not set aside: a run without it would read as a store without
  // accounts.
  EXPECT_TRUE(ReadFile(main_path_) == bytes);
  EXPECT_FALSE(Exists(main_path_ + "temp"));
  EXPECT_EQ(Content(main_path_), main_before_);
}

TEST_F(SchemaUpgradeTest, FileLockedByAnotherWriterIsLeftForLater) {
  DeclaredSchema schema(kAddAccountColumn, kAddKeywordColumn);
  const int saved = DbCreator::SetBusyTimeoutForTesting(10);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(account_path_.c_str(), &holder), SQLITE_OK);
  Exec(holder, "begin immediate;");
  const std::string said = Reopen();
  Exec(holder, "rollback;");
  sqlite3_close(holder);
  DbCreator::SetBusyTimeoutForTesting(saved);
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
  EXPECT_NE(said.find("could not upgrade " + account_path_), std::string::npos) << said;
  EXPECT_EQ(said.find("set aside"), std::string::npos) << said;
  EXPECT_EQ(Content(account_path_), account_before_);

  // The next open, with the lock gone, upgrades it.
  db_.reset();
  Reopen();
  ASSERT_NE(RawConnections::Account(*db_), nullptr);
  EXPECT_EQ(Content(account_path_, "Keywords"), account_before_);
  EXPECT_EQ(One(account_path_, "pragma user_version"), std::to_string(kNextVersion));
}

// Whoever raises kSchemaVersion adds the step from the old version to both
// tables (an empty text where a file's schema did not change).
TEST(SchemaStepsTest, EachVersionFromTheFirstSteppedOneHasItsStep) {
  for (const DbCreator::SchemaStep* steps : {DbCreator::kMainSteps, DbCreator::kAccountSteps}) {
    int expected = DbCreator::kFirstSteppedVersion;
    for (const DbCreator::SchemaStep* step = steps; step->sql; ++step) {
      EXPECT_EQ(step->from, expected);
      ++expected;
    }
    EXPECT_EQ(expected, DbCreator::kSchemaVersion);
  }
  EXPECT_EQ(DbCreator::CurrentVersion(), DbCreator::kSchemaVersion);
}

}  // namespace
