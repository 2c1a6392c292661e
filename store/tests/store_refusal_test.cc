// The store's failures as its callers meet them, on real files: a writer's
// first level waits for the write lock and is refused with the busy cause
// when another connection keeps it, a write the disk refuses rolls the
// whole level back, and both the cause and the refusal diagnostics are kept
// on the Database for the caller to read.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/error_codes.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/rows/stats_record.h"
#include "store/schema/db_creator.h"

namespace {

constexpr int64_t kCustomerId = 77;

int64_t QueryInt(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = -999;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return value;
}

class StoreRefusalTest : public testing::Test {
 public:  // the cases' steps below reach into it
  void SetUp() override {
    std::string pattern = testing::TempDir() + "store_refusal_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern + "/";
    previous_timeout_ = DbCreator::SetBusyTimeoutForTesting(kShortTimeoutMs);
    db_ = new Database((dir_ + "ryx.db").c_str());
    AccountItem account;
    account.Init("me@example.com");
    account.set_customer_id(kCustomerId);
    ASSERT_GE(db_->statements()->InsertAccount(&account), 0);
    ASSERT_TRUE(db_->SetCurrentAccount(account.login_id()));
    ASSERT_NE(RawConnections::Account(*db_), nullptr);
    RyxCampaignItem campaign;
    campaign.set_campaign_id(11);
    campaign.set_name("Campaign one");
    // As a download leaves it: a row of the service's.
    db_->Begin();
    ASSERT_EQ(campaign.Insert(db_->statements()), 1);
    ASSERT_TRUE(db_->TryEnd(true));
    ASSERT_EQ(db_->store_failure(), 0);
  }

  void TearDown() override {
    if (other_) sqlite3_close(other_);
    delete db_;
    DbCreator::SetBusyTimeoutForTesting(previous_timeout_);
    std::filesystem::remove_all(dir_);
  }

  std::string AccountPath() const { return std::string(db_->MakeDbPath(kCustomerId)); }

  // A second connection on the account file, as another process has it.
  sqlite3* Other() {
    if (!other_) {
      EXPECT_EQ(sqlite3_open(AccountPath().c_str(), &other_), SQLITE_OK);
    }
    return other_;
  }

  int64_t Campaigns() { return QueryInt(Other(), "select count(*) from Campaigns;"); }

  // A new campaign of |name_bytes| bytes of name, scheduled as the user's.
  int32_t AddCampaign(int campaign_id, size_t name_bytes) {
    RyxCampaignItem campaign;
    campaign.set_campaign_id(campaign_id);
    campaign.set_name(std::string(name_bytes, 'n'));
    return db_->ScheduleNew(&campaign);
  }

  static constexpr int kShortTimeoutMs = 100;
  Database* db_ = nullptr;
  sqlite3* other_ = nullptr;
  std::string dir_;
  int previous_timeout_ = 0;
};

// Each way the file can refuse a writer: the change is not stored, the
// level is rolled back as a whole, and the cause is the store's own code.
TEST_F(StoreRefusalTest, EachRefusedWriteLeavesNothingAndKeepsItsCause) {
  struct Case {
    const char* name;
    std::function<void(StoreRefusalTest*)> refuse;   // makes the file refuse
    std::function<void(StoreRefusalTest*)> restore;  // lets it write again
    int code;
  };
  const Case cases[] = {
      {"another connection keeps the write lock past the busy wait",
       [](StoreRefusalTest* t) {
         ASSERT_EQ(sqlite3_exec(t->Other(), "begin immediate;", nullptr, nullptr, nullptr),
                   SQLITE_OK);
       },
       [](StoreRefusalTest* t) {
         sqlite3_exec(t->Other(), "rollback;", nullptr, nullptr, nullptr);
       },
       ErrorCodes::kStoreBusy},
      {"the disk has no page left for the change",
       [](StoreRefusalTest* t) {
         sqlite3* account = RawConnections::Account(*t->db_);
         const int64_t pages = QueryInt(account, "pragma page_count;");
         ASSERT_GT(pages, 0);
         const std::string limit = "pragma max_page_count = " + std::to_string(pages) + ";";
         ASSERT_EQ(sqlite3_exec(account, limit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
       },
       [](StoreRefusalTest* t) {
         sqlite3_exec(RawConnections::Account(*t->db_), "pragma max_page_count = 1073741823;",
                      nullptr, nullptr, nullptr);
       },
       ErrorCodes::kStoreDiskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = Campaigns();
    c.refuse(this);
    db_->ForgetRefusals();
    testing::internal::CaptureStderr();
    // One level: a small change that would fit, then one that needs room.
    db_->Begin();
    const int32_t small = AddCampaign(20, 10);
    const int32_t big = AddCampaign(21, 200000);
    const bool committed = db_->TryEnd(true);
    const std::string said = testing::internal::GetCapturedStderr();
    c.restore(this);
    EXPECT_FALSE(committed) << said;
    EXPECT_EQ(StoreErrorCode(db_->store_failure()), c.code) << said;
    EXPECT_EQ(Campaigns(), before)
        << "nothing of the level is stored (small change " << small << ", big " << big << ")";
    EXPECT_EQ(db_->transaction_depth(), 0);
    EXPECT_EQ(sqlite3_get_autocommit(RawConnections::Account(*db_)), 1);

    // Once the file writes again, the same change goes through.
    db_->ForgetRefusals();
    EXPECT_GT(AddCampaign(22, 10), 0);
    EXPECT_EQ(db_->store_failure(), 0);
    EXPECT_EQ(Campaigns(), before + 1);
  }
}

// A writer that starts while another connection holds the write lock waits
// for it (the busy wait works at the first level's begin) instead of failing
// at its first write after a read.
TEST_F(StoreRefusalTest, AWriterWaitsForTheLockAnotherConnectionReleases) {
  DbCreator::SetBusyTimeoutForTesting(DbCreator::kBusyTimeoutMs);
  delete db_;
  db_ = new Database((dir_ + "ryx.db").c_str());
  std::vector<int32_t> logins;
  db_->statements()->BindZeroVectorHelper(Statements::kGetAccountLoginIds, &logins);
  ASSERT_EQ(logins.size(), 1u);
  ASSERT_TRUE(db_->SetCurrentAccount(logins[0]));

  ASSERT_EQ(sqlite3_exec(Other(),
                         "begin immediate; insert into Campaigns (campaignId, name, "
                         "state) values (99, 'theirs', 1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::thread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other_, "commit;", nullptr, nullptr, nullptr);
  });
  db_->ForgetRefusals();
  const int32_t id = AddCampaign(30, 10);
  releaser.join();
  EXPECT_GT(id, 0);
  EXPECT_EQ(db_->store_failure(), 0);
  EXPECT_EQ(Campaigns(), 3);
}

// Beside another connection's write lock: a writer's level says at its
// begin that it has no lock, so the writer can stop before its work; a
// level of temporary tables only (a search's text list) and the write probe
// take no lock that would wait or fail, and the probe tells the cause.
TEST_F(StoreRefusalTest, AWriterLearnsAtItsBeginThatTheFileIsBusy) {
  ASSERT_EQ(sqlite3_exec(Other(), "begin immediate;", nullptr, nullptr, nullptr), SQLITE_OK);
  Statements* statements = db_->statements();
  testing::internal::CaptureStderr();
  db_->ForgetRefusals();
  EXPECT_FALSE(db_->Begin());
  EXPECT_TRUE(db_->Begin()) << "an inner level has nothing to take";
  EXPECT_TRUE(db_->TryEnd(false));
  EXPECT_FALSE(db_->TryEnd(false)) << "the outer level rolls back";
  EXPECT_EQ(StoreErrorCode(db_->store_failure()), ErrorCodes::kStoreBusy);
  EXPECT_EQ(db_->transaction_depth(), 0);

  db_->ForgetRefusals();
  db_->BeginTemporary();
  EXPECT_EQ(statements->ResetMultipleTextList("MultipleTextList"), SQLITE_OK);
  EXPECT_EQ(statements->AddToMultipleTextList("Campaign one"), SQLITE_OK);
  EXPECT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(db_->store_failure(), 0);
  EXPECT_EQ(QueryInt(RawConnections::Account(*db_), "select count(*) from MultipleTextList;"), 1);

  EXPECT_EQ(statements->ProbeWriteLock() & 0xff, SQLITE_BUSY);
  EXPECT_EQ(StoreErrorCode(statements->store_failure()), ErrorCodes::kStoreBusy);
  testing::internal::GetCapturedStderr();
  sqlite3_exec(Other(), "rollback;", nullptr, nullptr, nullptr);
  statements->ClearStoreFailure();
  EXPECT_EQ(statements->ProbeWriteLock(), SQLITE_OK);
  EXPECT_EQ(statements->store_failure(), 0);
  EXPECT_EQ(sqlite3_get_autocommit(RawConnections::Account(*db_)), 1)
      << "the probe lets the lock go";
  EXPECT_TRUE(db_->Begin());
  EXPECT_TRUE(db_->TryEnd(false));
}

// Beside another connection's exclusive lock, each statistics and
// duplicate-group write and each positional look-up fails, and its cause is
// kept as the store failure, so that the level around it rolls back rather
// than commit the rest of the change without it.
TEST_F(StoreRefusalTest, EachRowWriteAndLookUpTheFileRefusesKeepsItsCause) {
  Statements* statements = db_->statements();
  StatsRecord record;
  record.id = 11;
  record.parent_id = 31;
  record.clicks = 1;
  record.impressions = 10;
  RyxKeywordItem keyword;
  keyword.set_local_ad_group_id(1);
  keyword.set_text("red shoes");
  struct Case {
    const char* name;
    std::function<int()> run;  // the operation's result: a code, or -1 for none found
  };
  const Case cases[] = {
      {"a campaign's statistics", [&] { return statements->InsertCampaignStat(&record, 1); }},
      {"an ad group's statistics", [&] { return statements->InsertAdGroupStat(&record, 1); }},
      {"a keyword's statistics", [&] { return statements->InsertKeywordStat(&record, 1); }},
      {"a website's statistics", [&] { return statements->InsertWebsiteStat(&record, 1); }},
      {"a text ad's statistics", [&] { return statements->InsertCreativeStat(&record, 1); }},
      {"a keyword joining a group", [&] { return statements->InsertCliqueKeyword(1, 1); }},
      {"a group's size", [&] { return statements->UpdateCliqueSize(1, 2); }},
      {"a keyword leaving its group", [&] { return statements->DeleteCliqueKeyword(1); }},
      {"a group", [&] { return statements->DeleteClique(1); }},
      {"a group's keywords", [&] { return statements->DeleteCliqueKeywords(1); }},
      {"a keyword found by its attributes",
       [&] { return statements->IdFromKeywordAttributes(&keyword); }},
  };
  ASSERT_EQ(sqlite3_exec(Other(), "begin exclusive;", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    statements->ClearStoreFailure();
    const int result = c.run();
    EXPECT_TRUE(result == -1 || (result & 0xff) == SQLITE_BUSY) << result;
    EXPECT_EQ(StoreErrorCode(statements->store_failure()), ErrorCodes::kStoreBusy);
  }
  sqlite3_exec(Other(), "rollback;", nullptr, nullptr, nullptr);
  statements->ClearStoreFailure();
  EXPECT_EQ(statements->InsertCampaignStat(&record, 1), SQLITE_OK);
  EXPECT_EQ(statements->InsertCliqueKeyword(1, 1), SQLITE_OK);
  EXPECT_EQ(statements->store_failure(), 0);
}

// A refusal of the change-state machine is told as data, not only on
// standard error, and the next operation starts without it.
TEST_F(StoreRefusalTest, RefusalDiagnosticsAreKeptUntilForgotten) {
  RyxCampaignItem edited;
  edited.set_local_id(1);
  std::unique_ptr<RyxDbItem> stored(edited.ItemFromLocalId(db_->statements()));
  ASSERT_NE(stored, nullptr);
  stored->set_comment("");
  static_cast<RyxCampaignItem*>(stored.get())->set_name("Campaign one, edited");
  db_->ForgetRefusals();
  ASSERT_GT(db_->ScheduleEdit(stored.get()).made_id, 0);
  EXPECT_TRUE(db_->refusal().empty());
  // The service's version of an edited campaign is never deleted by itself.
  RyxCampaignItem base_row;
  base_row.set_local_id(static_cast<int32_t>(
      QueryInt(RawConnections::Account(*db_), "select localId from Campaigns where state = 2;")));
  std::unique_ptr<RyxDbItem> base(base_row.ItemFromLocalId(db_->statements()));
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->state(), EDITED);
  testing::internal::CaptureStderr();
  db_->ForgetRefusals();
  db_->ScheduleDelete(base.get());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(db_->refusal().empty());
  EXPECT_NE(said.find(db_->refusal()), std::string::npos) << said;
  EXPECT_EQ(db_->store_failure(), 0);
  db_->ForgetRefusals();
  EXPECT_TRUE(db_->refusal().empty());
}

}  // namespace
