// The statistics controller over a real store: a main file and an account
// file made and attached by Database, records pushed from its queue.
#include "download/stats_controller.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "csH.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"
#include "store/test_support/raw_connections.h"
#include "testing/wait_until.h"

namespace {

// TearDown removes the account file by the literal name ryx_777.db, so a new value here needs the
// same change there.
constexpr int64_t kCustomerId = 777;

// A failing statement is reported with its SQL and the SQLite message, but the test runs on, since
// EXPECT is not fatal.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error))
      << sql << ": " << (error ? error : "");
  // SQLite allocates the message, so it goes back through sqlite3_free, which accepts the null
  // left by a successful statement.
  sqlite3_free(error);
}

// The rows of a query, every column as text ("NULL" for NULL).
std::vector<std::vector<std::string>> Query(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr)) << sql;
  // If the prepare failed, stmt is still null: the loop is skipped, finalizing null does nothing
  // and the result is empty.
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const unsigned char* text = sqlite3_column_text(stmt, c);
      // The text belongs to the statement and is valid only until the next step, so it is copied
      // into a string here.
      row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

// The caller gets a heap record and passes it on to a queue. Impressions are fixed at 10 because
// no test here checks them through this helper.
StatsRecord* Record(int64_t id, int32_t parent_id, int64_t clicks) {
  auto* record = new StatsRecord;
  record->id = id;
  record->parent_id = parent_id;
  record->clicks = clicks;
  record->impressions = 10;
  return record;
}

// Gives each test its own temporary directory with a fresh pair of database files, one row of
// every kind and a stored interval. Controllers made by NewController share db_ and interval_.
class StatsControllerStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "stats_controller_XXXXXX";
    // mkdtemp replaces the X's in the buffer itself, so it needs a writable string, and dir_ can
    // be set only afterwards.
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    ASSERT_TRUE(db_->Attach(kCustomerId));
    account_ = RawConnections::Account(*db_);
    // One row of every kind, each with service id 11 under ad group 31.
    Exec(account_, "insert into Campaigns (campaignId, state) values (11, 1)");
    // Campaigns and ad groups are inserted without a parent, yet the push test expects a record
    // with parent 31 to match them: for these kinds the service id alone has to be enough.
    Exec(account_, "insert into AdGroups (adGroupId, state) values (11, 1)");
    Exec(account_, "insert into Keywords (keywordId, adGroupId, state) values (11, 31, 1)");
    Exec(account_, "insert into Websites (websiteId, adGroupId, state) values (11, 31, 1)");
    Exec(account_, "insert into Creatives (creativeId, adGroupId, state) values (11, 31, 1)");
    interval_ = StatsIntervalItem(1, 20240101, 20240131, -1, true);
    // The interval needs its stored id before any push, because that id is what the statistics
    // rows carry in intervalId.
    ASSERT_GT(interval_.FindOrMakeInterval(db_->statements()), 0);
  }

  // The order matters: the database is closed before its files are unlinked, and rmdir succeeds
  // only once the directory is empty.
  void TearDown() override {
    delete db_;
    unlink((dir_ + "/ryx.db").c_str());
    unlink((dir_ + "/ryx_777.db").c_str());
    rmdir(dir_.c_str());
  }

  // The caller owns the controller. Its request map is empty because these tests put records
  // straight into the queue instead of fetching them.
  StatsController* NewController(int16_t tab_type) {
    return new StatsController(db_, new StatsRequestMap, tab_type, &interval_,
                               new ThreadSafeQueue<StatsRecord>);
  }

  std::string dir_;
  Database* db_ = nullptr;
  sqlite3* account_ = nullptr;
  StatsIntervalItem interval_;
};

TEST_F(StatsControllerStoreTest, PushesQueuedRecordsIntoItsKindsTable) {
  struct Case {
    int16_t tab_type;
    const char* table;
    const char* local_id_column;
  } cases[] = {
      {0, "KeywordStats", "localKeywordId"},   {1, "WebsiteStats", "localWebsiteId"},
      {2, "CreativeStats", "localCreativeId"}, {4, "AdGroupStats", "localAdGroupId"},
      {5, "CampaignStats", "localCampaignId"},
  };
  // Query returns every column as text, so the id is turned into text for the comparison.
  const std::string interval = std::to_string(interval_.interval_id());
  for (const Case& c : cases) {
    std::unique_ptr<StatsController> controller(NewController(c.tab_type));
    controller->queue()->Add(Record(11, 31, 4));
    controller->queue()->Add(Record(12, 31, 5));  // no row carries this id
    // On a loaded machine a slice may end after any record; the rest comes
    // with the next, and the last finds the queue empty.
    bool drained = false;
    bool pushed = false;
    for (int slice = 0; slice < 3 && !drained; ++slice) {
      // The call stands left of the ||, so it runs in every slice; with pushed on the left, a
      // first success would short-circuit the later calls and the queue would not be emptied.
      pushed = controller->PushStats(db_->statements(), &drained) || pushed;
    }
    EXPECT_TRUE(pushed) << c.table;
    EXPECT_TRUE(drained) << c.table;
    EXPECT_EQ(nullptr, controller->queue()->NonBlockingRemove()) << c.table;
    // Service id 11 resolves to local id 1. Id 12 has no row, but its record is still written,
    // with a NULL local id. Ordering by clicks puts 4 before 5.
    const std::vector<std::vector<std::string>> expected = {{interval, "1", "4"},
                                                            {interval, "NULL", "5"}};
    EXPECT_EQ(expected, Query(account_, std::string("select intervalId, ") + c.local_id_column +
                                            ", clicks from " + c.table + " order by clicks"))
        << c.table;

    // Nothing left: nothing written, still drained.
    drained = false;
    // The flag was reset above, so a true value afterwards must come from this call.
    EXPECT_FALSE(controller->PushStats(db_->statements(), &drained)) << c.table;
    EXPECT_TRUE(drained) << c.table;
  }
}

TEST_F(StatsControllerStoreTest, TypesWithoutStatisticsWriteNothing) {
  for (int16_t tab_type : {int16_t{3}, int16_t{6}, int16_t{-1}}) {
    std::unique_ptr<StatsController> controller(NewController(tab_type));
    controller->queue()->Add(Record(11, 31, 4));
    bool drained = false;
    EXPECT_FALSE(controller->PushStats(db_->statements(), &drained)) << tab_type;
    EXPECT_TRUE(drained) << tab_type;
    // The record is taken out of the queue even though no table receives it, so such a type still
    // reports itself drained.
    EXPECT_EQ(nullptr, controller->queue()->NonBlockingRemove()) << tab_type;
  }
  for (const char* table :
       {"KeywordStats", "WebsiteStats", "CreativeStats", "AdGroupStats", "CampaignStats"}) {
    // A count returns one row even for an empty table, so the expected result is a single "0" and
    // not an empty list.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}}),
              Query(account_, std::string("select count(*) from ") + table))
        << table;
  }
}

TEST_F(StatsControllerStoreTest, HeaderCarriesTheCurrentAccountsCredentials) {
  AccountItem account;
  account.set_account_email("client@example.com");
  account.set_lun_email("manager@example.com");
  account.set_customer_id(kCustomerId);
  ASSERT_GT(db_->statements()->InsertAccount(&account), 0);
  // The account becomes current and gets its password before the controller is built, as nothing
  // after the construction fills the header.
  db_->SetCurrentAccount(account.login_id());
  db_->AddPassword("client@example.com", "manager@example.com", "secret");

  std::unique_ptr<StatsController> controller(NewController(0));
  EXPECT_EQ(controller->header().client(), "client@example.com");
  EXPECT_EQ(controller->header().manager(), "manager@example.com");
  EXPECT_EQ(controller->header().password(), "secret");
}

TEST(StatsControllerTest, CancelIsSeenByAnotherThreadAndRecordsAreFreed) {
  auto* ids = new StatsRequestMap;
  // The entries go in out of order on purpose: 70, 71, 10, 72 must come back as 10, 71, 72, 70.
  // The key {7, false} appears twice, so the map has to keep duplicates.
  ids->emplace(StatsRequestKey{7, true}, 70);
  ids->emplace(StatsRequestKey{7, false}, 71);
  ids->emplace(StatsRequestKey{1, false}, 10);
  ids->emplace(StatsRequestKey{7, false}, 72);
  auto* queue = new ThreadSafeQueue<StatsRecord>;
  StatsIntervalItem interval(3, 20240101, 20240131, -1, true);
  // There is no database in this test, so the interval id is set by hand.
  interval.set_interval_id(9);
  StatsController controller(nullptr, ids, 0, &interval, queue);
  EXPECT_EQ(controller.interval_id(), 9);
  EXPECT_EQ(controller.start_date(), 20240101);
  EXPECT_EQ(controller.end_date(), 20240131);

  // Keys by parent, then false before true; equal keys in insertion order.
  std::vector<int64_t> order;
  for (const auto& entry : controller.ids()) order.push_back(entry.second);
  EXPECT_EQ(order, (std::vector<int64_t>{10, 71, 72, 70}));

  // A worker that feeds until cancelled, as the statistics thread will.
  std::thread worker([&controller] {
    while (!controller.cancelled()) controller.queue()->Add(new StatsRecord);
    // The feeding thread ends the feeding itself, after its last Add; a record added later would
    // be deleted by the queue.
    controller.queue()->FeedingHasFinished();
  });
  StatsRecord* first = nullptr;
  // Waiting for a record proves that the worker is in its loop before Cancel is called; otherwise
  // it might see the cancellation first and add nothing.
  EXPECT_TRUE(
      WaitUntil([&] { return (first = controller.queue()->NonBlockingRemove()) != nullptr; },
                "the worker's first record"));
  delete first;
  controller.Cancel();
  // The worker refers to the controller on this stack, so it must have ended before the controller
  // is destroyed.
  worker.join();
  EXPECT_TRUE(controller.queue()->HasFeedingBeenFinished());
  // The records left in the queue go with the controller (leak checkers
  // would tell).
}

// Records what the controller asks for and answers each request with one
// record per noted id; the request for parent |fail_parent| fails.
class RecordingRetriever : public StatsRetriever {
 public:
  // The controller is reached through a pointer to a pointer, which is read only when a request
  // runs. With the default null, no request cancels anything.
  explicit RecordingRetriever(StatsController** cancel_after_first_request = nullptr)
      : cancel_after_first_request_(cancel_after_first_request) {}

  void QueueStatsRetrieval(int64_t id) override { noted_.push_back(id); }
  bool DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                        ThreadSafeQueue<StatsRecord>* queue) override {
    // Builds a text such as "31f: 311 312": the parent, t or f for the flag, then the noted ids in
    // order.
    std::string request = std::to_string(parent_id) + (cost_per_thousand ? "t:" : "f:");
    for (int64_t id : noted_) request += " " + std::to_string(id);
    requests.push_back(request);
    // Cancelling comes before the records are added, so the request in hand still delivers its own
    // records. The request is already logged by now, and so are those that fail below.
    if (cancel_after_first_request_ && *cancel_after_first_request_)
      (*cancel_after_first_request_)->Cancel();
    if (parent_id == fail_parent) return false;
    for (int64_t id : noted_) {
      auto* record = new StatsRecord;
      record->id = id;
      record->parent_id = parent_id;
      record->cost_per_thousand = cost_per_thousand;
      queue->Add(record);
    }
    return true;
  }
  // Ids pile up until this call; a controller that skipped it between groups would show the
  // earlier ids again in the next request's text.
  void ClearStatsRetrieval() override { noted_.clear(); }

  std::vector<std::string> requests;
  // The default matches none of the parents used here, 7 and 31, so nothing fails unless a test
  // sets it.
  int32_t fail_parent = -100;

 private:
  std::vector<int64_t> noted_;
  StatsController** cancel_after_first_request_;
};

// Four entries in three groups, inserted out of key order. Sorted they are {7, false} with 70, {7,
// true} with 71, and {31, false} with 311 and 312.
StatsRequestMap* ThreeGroups() {
  auto* ids = new StatsRequestMap;
  ids->emplace(StatsRequestKey{31, false}, 311);
  ids->emplace(StatsRequestKey{7, true}, 71);
  ids->emplace(StatsRequestKey{31, false}, 312);
  ids->emplace(StatsRequestKey{7, false}, 70);
  return ids;
}

// Uses the blocking Remove, so it returns only after feeding has finished; on a queue that is left
// open it would wait forever.
std::vector<int64_t> Drain(ThreadSafeQueue<StatsRecord>* queue) {
  std::vector<int64_t> ids;
  while (StatsRecord* record = queue->Remove()) {
    ids.push_back(record->id);
    delete record;
  }
  return ids;
}

TEST(StatsControllerTest, FetchesOneRequestPerGroupInKeyOrderOnItsThread) {
  StatsIntervalItem interval(3, 20240101, 20240131, -1, true);
  StatsController controller(nullptr, ThreeGroups(), 0, &interval,
                             new ThreadSafeQueue<StatsRecord>);
  auto* retriever = new RecordingRetriever;
  retriever->fail_parent = 7;  // both groups of parent 7 fail; 31 still goes
  // The retriever is set before the thread starts, because the thread uses it. The raw pointer is
  // read again below while the controller is still in scope.
  controller.set_retriever(retriever);

  PRThread* thread =
      PR_CreateThread(PR_USER_THREAD, &StatsController::StatsControlMain, &controller,
                      PR_PRIORITY_LOW, PR_GLOBAL_THREAD, PR_JOINABLE_THREAD, 0);
  // This has to be fatal: without a thread nobody would finish the queue, and Drain would block.
  ASSERT_NE(thread, nullptr);
  // Remove returns null only once the thread finished the queue.
  EXPECT_EQ(Drain(controller.queue()), (std::vector<int64_t>{311, 312}));
  // Joining first makes sure that the thread no longer writes to the retriever's request list when
  // it is compared.
  PR_JoinThread(thread);
  EXPECT_TRUE(controller.queue()->HasFeedingBeenFinished());
  EXPECT_EQ(retriever->requests, (std::vector<std::string>{"7f: 70", "7t: 71", "31f: 311 312"}));
}

TEST(StatsControllerTest, CancelStopsAfterTheEntryInHandAndFinishesTheQueue) {
  StatsIntervalItem interval(3, 20240101, 20240131, -1, true);
  StatsController* self = nullptr;
  StatsController controller(nullptr, ThreeGroups(), 0, &interval,
                             new ThreadSafeQueue<StatsRecord>);
  self = &controller;
  // Cancelled during the first request: the entry that started the second
  // group is noted, but that group is never fetched.
  auto* retriever = new RecordingRetriever(&self);
  controller.set_retriever(retriever);
  // Runs on the test's own thread, so the point of cancellation is the same in every run.
  controller.GetStats();
  EXPECT_EQ(retriever->requests, (std::vector<std::string>{"7f: 70"}));
  EXPECT_TRUE(controller.queue()->HasFeedingBeenFinished());
  // Id 70 was queued by the request that cancelled, and its record is still delivered.
  EXPECT_EQ(Drain(controller.queue()), (std::vector<int64_t>{70}));

  // Cancelled before it starts, or without a retriever: nothing is fetched
  // and the queue is still finished.
  StatsController cancelled(nullptr, ThreeGroups(), 0, &interval, new ThreadSafeQueue<StatsRecord>);
  auto* idle = new RecordingRetriever;
  cancelled.set_retriever(idle);
  cancelled.Cancel();
  cancelled.GetStats();
  EXPECT_TRUE(idle->requests.empty());
  EXPECT_TRUE(cancelled.queue()->HasFeedingBeenFinished());
  StatsController bare(nullptr, ThreeGroups(), 0, &interval, new ThreadSafeQueue<StatsRecord>);
  bare.GetStats();
  EXPECT_TRUE(bare.queue()->HasFeedingBeenFinished());
}

TEST(StatsRetrieverTest, CopiesEveryReturnedRecordInOrder) {
  cs::ns1__StatsRecord first;
  // 2.5 and 0.25 are exact in binary floating point, so the copies can be compared with EXPECT_EQ.
  first.averagePosition = 2.5;
  first.clicks = 3;
  first.conversionRate = 0.25;
  first.conversions = 4;
  first.cost = 5000000;
  // Larger than 2^32, so a copy through a 32-bit field would change the value and be noticed.
  first.id = 8000000001LL;
  first.impressions = 90;
  cs::ns1__StatsRecord second = first;
  second.id = 12;
  // The null stands between two records to show that it is skipped. NonBlockingRemove hands out
  // null entries, so a queued one would turn up as b.
  std::vector<cs::ns1__StatsRecord*> answer = {&first, nullptr, &second};

  ThreadSafeQueue<StatsRecord> queue;
  // The parent and the cost-per-thousand flag come from these arguments, since the service's
  // record is given neither.
  StatsRetriever::DereferenceAndPushBack(31, true, &answer, &queue);
  // The type is spelled out because it cannot be deduced from nullptr. A null answer must add
  // nothing, which the third removal below confirms.
  StatsRetriever::DereferenceAndPushBack<cs::ns1__StatsRecord>(31, true, nullptr, &queue);
  std::unique_ptr<StatsRecord> a(queue.NonBlockingRemove());
  std::unique_ptr<StatsRecord> b(queue.NonBlockingRemove());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(queue.NonBlockingRemove(), nullptr);
  EXPECT_EQ(a->parent_id, 31);
  EXPECT_TRUE(a->cost_per_thousand);
  EXPECT_EQ(a->average_position, 2.5);
  EXPECT_EQ(a->clicks, 3);
  EXPECT_EQ(a->conversion_rate, 0.25);
  EXPECT_EQ(a->conversions, 4);
  EXPECT_EQ(a->cost, 5000000);
  EXPECT_EQ(a->id, 8000000001LL);
  EXPECT_EQ(a->impressions, 90);
  EXPECT_EQ(b->id, 12);

  // A finished queue takes nothing.
  queue.FeedingHasFinished();
  StatsRetriever::DereferenceAndPushBack(31, false, &answer, &queue);
  EXPECT_EQ(queue.NonBlockingRemove(), nullptr);
}

}  // namespace
