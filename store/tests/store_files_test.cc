// The store over account files that are damaged, outdated or empty, on real
// files: nothing the user may still need is deleted, and an account whose
// file no longer holds its download says so.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "service/error_codes.h"
#include "store/base/collation.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/schema/db_creator.h"
#include "store/sql/fixed_statements.h"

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
  // The schema's indexes name the store's collation.
  RegisterInsensitiveCollation(db);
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
    ASSERT_NE(RawConnections::Main(*db_), nullptr);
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
    EXPECT_EQ(RawConnections::Account(*db_), nullptr);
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
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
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

// ---------------------------------------------------------------------------
// Every command that finds no updates mark asks whether the account holds
// proposal rows, and an upload or its preview which rows wait for upload;
// each item table answers both from an index of those rows, which a file
// of this version made before the indexes gains when it is opened.

// The text rows of |sql| on a read-only connection of its own, one line
// each, columns joined by '|'.
std::string QueryRows(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string rows;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      RegisterInsensitiveCollation(db) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
          const unsigned char* text = sqlite3_column_text(stmt, i);
          rows += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows += "\n";
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

const char* const kItemTables[] = {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"};
const char kDropProposalIndexes[] =
    "drop index cproposalindex; drop index agproposalindex; drop index kproposalindex; "
    "drop index wproposalindex; drop index crproposalindex;";
const char kDropPendingIndexes[] =
    "drop index cpendingindex; drop index agpendingindex; drop index kpendingindex; "
    "drop index wpendingindex; drop index crpendingindex;";

// How SQLite runs |sql| on |db| (the store's own connection, whose SQL
// functions the catalogue's queries call): one line per step.
std::string PlanOn(sqlite3* db, const std::string& sql) {
  std::string plan;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, ("explain query plan " + sql).c_str(), -1, &stmt, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
      plan += "\n";
    }
  } else {
    plan = std::string("not prepared: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  return plan;
}

// The candidate queries of an upload and its preview, each with the item
// table it reads by state, as its plan names it, and that table's index of
// rows waiting for upload.
struct Candidates {
  Statements::Entry entry;
  const char* alias;
  const char* index;
};
const Candidates kCandidates[] = {
    {Statements::kSelectCampaignsToPost, "c", "cpendingindex"},
    {Statements::kSelectCampaignBudgetDecreasesToPost, "c", "cpendingindex"},
    {Statements::kSelectUnpostableCampaigns, "c", "cpendingindex"},
    {Statements::kSelectAdGroupsToPost, "ag", "agpendingindex"},
    {Statements::kSelectUnpostableAdGroups, "ag", "agpendingindex"},
    {Statements::kSelectKeywordsToPost, "k", "kpendingindex"},
    {Statements::kSelectUnpostableKeywords, "k", "kpendingindex"},
    {Statements::kSelectCampaignNegativesToPost, "k", "kpendingindex"},
    {Statements::kSelectUnpostableCampaignNegatives, "k", "kpendingindex"},
    {Statements::kSelectWebsitesToPost, "w", "wpendingindex"},
    {Statements::kSelectUnpostableWebsites, "w", "wpendingindex"},
    {Statements::kSelectCampaignNegativeWebsitesToPost, "w", "wpendingindex"},
    {Statements::kSelectUnpostableCampaignNegativeWebsites, "w", "wpendingindex"},
    {Statements::kSelectCreativesToPost, "cr", "crpendingindex"},
    {Statements::kSelectUnpostableCreatives, "cr", "crpendingindex"},
};

class ProposalProbeTest : public ProposalsMarkTest {
 protected:
  // The names of the file's indexes of rows by state.
  std::string StateIndexes(int64_t customer_id) const {
    return QueryRows(AccountPath(customer_id),
                     "select name from sqlite_master where type = 'index' and (name like "
                     "'%proposalindex' or name like '%pendingindex') order by name");
  }

  // How the store's connection runs |c|'s query.
  std::string CandidatePlan(const Candidates& c) const {
    return PlanOn(RawConnections::Account(*db_),
                  Statements::DoSubstitution(Statements::entry_sql[c.entry]));
  }

  // How SQLite runs the probe on the file: one line per step.
  std::string ProbePlan(int64_t customer_id) const {
    return QueryRows(AccountPath(customer_id),
                     std::string("explain query plan ") + kAnyProposalRow);
  }
};

const char kAllStateIndexes[] =
    "agpendingindex\nagproposalindex\ncpendingindex\ncproposalindex\ncrpendingindex\n"
    "crproposalindex\nkpendingindex\nkproposalindex\nwpendingindex\nwproposalindex\n";

TEST_F(ProposalProbeTest, AFileOfThisVersionWithoutTheIndexesGainsThemOnOpening) {
  int32_t login = AddAccountWithProposal(101, UPDATES_PROPOSALS);
  ExecFile(AccountPath(101),
           std::string(kDropProposalIndexes) + kDropPendingIndexes +
               "insert into Keywords (localId, text, state) values (4, 'unsent', 5);");
  ASSERT_EQ(StateIndexes(101), "");
  // Without them every part of the probe reads its whole table.
  EXPECT_NE(ProbePlan(101).find("SCAN Keywords"), std::string::npos) << ProbePlan(101);

  ASSERT_TRUE(db_->SetCurrentAccount(login));
  EXPECT_EQ(db_->attach_error(), 0);
  EXPECT_EQ(StateIndexes(101), kAllStateIndexes);
  // Opened as it was: same version, the rows and the mark kept.
  EXPECT_EQ(QueryFile(AccountPath(101), "pragma user_version"), DbCreator::kSchemaVersion);
  EXPECT_EQ(QueryFile(AccountPath(101), "select state from Campaigns where localId = 1"), 15);
  EXPECT_EQ(QueryFile(AccountPath(101), "select state from Keywords where localId = 4"), NEW);
  EXPECT_EQ(db_->account().has_updates(), UPDATES_PROPOSALS);
  EXPECT_EQ(QueryRows(AccountPath(101), "pragma integrity_check"), "ok\n");

  const std::string plan = ProbePlan(101);
  for (const char* table : kItemTables) {
    EXPECT_EQ(plan.find(std::string("SCAN ") + table), std::string::npos) << plan;
  }
  for (const char* index : {"cproposalindex", "agproposalindex", "kproposalindex", "wproposalindex",
                            "crproposalindex"}) {
    EXPECT_NE(plan.find(std::string("USING COVERING INDEX ") + index), std::string::npos) << plan;
  }
  // The indexes of rows waiting for upload hold the states 3 to 9 only, and
  // each candidate query of an upload and its preview starts from its
  // table's: no table of items is read whole.
  for (const char* table : kItemTables) {
    const std::string sql = QueryRows(
        AccountPath(101), std::string("select sql from sqlite_master where tbl_name = '") + table +
                              "' and name like '%pendingindex'");
    EXPECT_NE(sql.find(std::string(" on ") + table + " (state) where state between 3 and 9\n"),
              std::string::npos)
        << sql;
  }
  for (const Candidates& c : kCandidates) {
    const std::string candidate_plan = CandidatePlan(c);
    EXPECT_NE(candidate_plan.find(std::string("SEARCH ") + c.alias + " USING INDEX " + c.index +
                                  " (state=?)"),
              std::string::npos)
        << Statements::entry_sql[c.entry] << ":\n"
        << candidate_plan;
    for (const char* alias : {"c", "ag", "k", "w", "cr"}) {
      // (The campaign negatives' "ag" is a row of nulls, not the table.)
      if (candidate_plan.find(std::string("MATERIALIZE ") + alias + "\n") != std::string::npos)
        continue;
      EXPECT_EQ(candidate_plan.find(std::string("SCAN ") + alias + "\n"), std::string::npos)
          << Statements::entry_sql[c.entry] << ":\n"
          << candidate_plan;
    }
  }
  // Without them each reads its table whole.
  ASSERT_EQ(
      sqlite3_exec(RawConnections::Account(*db_), kDropPendingIndexes, nullptr, nullptr, nullptr),
      SQLITE_OK);
  for (const Candidates& c : kCandidates) {
    const std::string candidate_plan = CandidatePlan(c);
    EXPECT_NE(candidate_plan.find(std::string("SCAN ") + c.alias + "\n"), std::string::npos)
        << Statements::entry_sql[c.entry] << ":\n"
        << candidate_plan;
  }
}

TEST_F(ProposalProbeTest, TheProbeAnswersForEveryTableAndStateWithOrWithoutTheIndexes) {
  ASSERT_TRUE(db_->Attach(102));
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "without the indexes");
    if (!indexed) ExecFile(AccountPath(102), kDropProposalIndexes);
    EXPECT_FALSE(db_->statements()->AccountHasProposalRows()) << "an empty account";
    for (const char* table : kItemTables) {
      for (int32_t state = NORMAL; state <= PROPOSED_MOVED_TO_IS_EDIT; ++state) {
        SCOPED_TRACE(std::string(table) + " " + std::to_string(state));
        // Beside a row of every other table that is no proposal, written
        // on the store's own connection and rolled back after the probe.
        std::string rows = "begin;";
        for (const char* other : kItemTables) {
          rows += std::string("insert into ") + other + " (localId, state) values (1, " +
                  std::to_string(other == table ? state : NORMAL) + ");";
        }
        ASSERT_EQ(
            sqlite3_exec(RawConnections::Account(*db_), rows.c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
        EXPECT_EQ(db_->statements()->AccountHasProposalRows(),
                  state >= PROPOSED_IS_EDIT && state <= PROPOSED_MOVED_TO_IS_EDIT);
        ASSERT_EQ(
            sqlite3_exec(RawConnections::Account(*db_), "rollback;", nullptr, nullptr, nullptr),
            SQLITE_OK);
      }
    }
  }
}

// Run as a user whom the files' modes bind (root is not bound by them): the
// store opens the read-only main and account files, creates no index there,
// and the probe still tells whether proposals wait.
TEST_F(ProposalProbeTest, AReadOnlyFileOpensAndProbesWithoutGainingTheIndexes) {
  struct Case {
    bool proposal;
    int16_t mark;  // what the account shows once chosen
  } cases[] = {{true, UPDATES_PROPOSALS}, {false, UPDATES_NONE}};
  int64_t customer_id = 103;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposal ? "a proposal row" : "no proposal row");
    int32_t login = AddAccountWithProposal(customer_id, UPDATES_NONE);
    const std::string path = AccountPath(customer_id);
    ExecFile(path, std::string(kDropProposalIndexes) + kDropPendingIndexes);
    if (!c.proposal) ExecFile(path, "update Campaigns set state = 5;");
    // No connection of this process stays on the files.
    delete db_;
    db_ = nullptr;
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(main_path_.c_str(), 0444), 0);
    const std::string bytes = ReadFile(path);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(60);  // the child cannot outlive its deadline
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
      int result = 0;
      {
        Database reader(main_path_.c_str());
        if (reader.SetCurrentAccount(login)) result |= 1;
        if (RawConnections::Account(reader) &&
            sqlite3_db_readonly(RawConnections::Account(reader), "main") == 1)
          result |= 2;
        if (reader.statements()->AccountHasProposalRows()) result |= 4;
        if (reader.account().has_updates() == UPDATES_PROPOSALS) result |= 8;
      }
      _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    const int result = WEXITSTATUS(status);
    ASSERT_NE(result, 100) << "could not take the other user";
    EXPECT_TRUE(result & 1) << "the account opens";
    EXPECT_TRUE(result & 2) << "the account file is open for reading only";
    EXPECT_EQ((result & 4) != 0, c.proposal) << "the probe's answer";
    EXPECT_EQ((result & 8) != 0, c.mark == UPDATES_PROPOSALS) << "the mark shown";
    EXPECT_TRUE(ReadFile(path) == bytes) << "the file is as it was";
    EXPECT_EQ(StateIndexes(customer_id), "");

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(main_path_.c_str(), 0644), 0);
    db_ = new Database(main_path_.c_str());
    // Writable again, the file gains them.
    ASSERT_TRUE(db_->SetCurrentAccount(login));
    EXPECT_EQ(StateIndexes(customer_id), kAllStateIndexes);
    ++customer_id;
  }
}

}  // namespace
