// The user-interface thread's side of downloads, uploads and statistics, on
// a real main file, with scripted jobs standing for the download work.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/nscore.h"
#include "platform/thread_start.h"
#include "service/error_codes.h"
#include "store/database.h"
#include "store/download_hooks.h"
#include "store/download_progress.h"
#include "store/internal/raw_connections.h"
#include "store/items/statements.h"
#include "store/items/upload_state.h"
#include "store/tests/fake_download_job.h"
#include "store/update_progress.h"
#include "store/upload_operation_hooks.h"
#include "testing/wait_until.h"

namespace {

// What a scripted download does once released: values for the block, then
// the end as the download threads write it.
struct Script {
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  int32_t result = -1;
  bool updates_found = false;
  // What the writer saw in the block when it started.
  int32_t seen_result = 0;
  int32_t seen_keywords = -5;
  // Whether the job's calls were cancelled when the thread was released;
  // both kinds' threads may write it at once.
  std::atomic<bool> header_cancelled{false};

  void Release() {
    std::lock_guard<std::mutex> hold(mutex);
    released = true;
    cv.notify_all();
  }
  void WaitForRelease() {
    std::unique_lock<std::mutex> hold(mutex);
    cv.wait(hold, [this] { return released; });
  }

  // The jobs that came to wait for the release.
  std::vector<FakeDownloadJob*> arrived;
  void Arrive(FakeDownloadJob* job) {
    std::lock_guard<std::mutex> hold(mutex);
    arrived.push_back(job);
  }
  // Whether |count| jobs came and every one's calls were cancelled.
  bool AllCancelled(size_t count) {
    std::lock_guard<std::mutex> hold(mutex);
    if (arrived.size() < count) return false;
    for (FakeDownloadJob* job : arrived) {
      if (!job->calls_cancelled()) return false;
    }
    return true;
  }
};

Script* g_script = nullptr;

// A full download: waits for the release, then ends the block as the
// download threads do, under the job's lock.
DownloadJob* MakeDownload(Database*, const AccountItem&, bool refresh, DownloadProgress* progress) {
  return new FakeDownloadJob(refresh, false, [progress](FakeDownloadJob* job) {
    g_script->seen_result = progress->result.load();
    g_script->seen_keywords = progress->values[DownloadProgress::kKeywordsStored].load();
    g_script->Arrive(job);
    g_script->WaitForRelease();
    g_script->header_cancelled = job->calls_cancelled();
    progress->updates_found.store(g_script->updates_found ? 1 : 0);
    std::lock_guard<std::mutex> hold(job->lock());
    const int32_t result = g_script->result;
    if (result != -1) progress->result.store(result);
    const bool failed = result != -1 || progress->state() == DOWNLOAD_CANCELLED;
    progress->set_state(failed ? DOWNLOAD_CANCEL_DONE : DOWNLOAD_DONE);
  });
}

// A change download: the same, ending with status 5 and no result after a
// stop.
DownloadJob* MakeUpdate(Database*, const AccountItem&, UpdateProgress* progress) {
  return new FakeDownloadJob(true, false, [progress](FakeDownloadJob* job) {
    g_script->Arrive(job);
    g_script->WaitForRelease();
    g_script->header_cancelled = job->calls_cancelled();
    progress->updates_found.store(g_script->updates_found ? 1 : 0);
    std::lock_guard<std::mutex> hold(job->lock());
    progress->result.store(progress->stop_requested.load() ? -1 : g_script->result);
    progress->set_status(UPDATE_CHECK_DONE);
  });
}

const DownloadHooks kDownloadHooks = {&MakeDownload, &MakeUpdate};

class HandoverTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "handover_test_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern + "/";
    g_script = &script_;
    Database::SetDownloadHooks(&kDownloadHooks);
    db_ = new Database((dir_ + "main.db").c_str());
    AccountItem account;
    account.Init("me@example.com");
    account.set_customer_id(77);
    account.set_last_download(1700000000);
    ASSERT_GE(db_->statements()->InsertAccount(&account), 0);
    login_id_ = account.login_id();
    db_->SetCurrentAccount(login_id_);
  }

  void TearDown() override {
    script_.Release();
    delete db_;
    Database::SetDownloadHooks(nullptr);
    g_script = nullptr;
    ThreadStart::ResetForTesting();
    std::filesystem::remove_all(dir_);
  }

  // Waits, as the user interface polls, for the download's end.
  void WaitForEnd(bool change) {
    ASSERT_TRUE(WaitUntil(
        [&] {
          return change ? db_->CheckGetUpdatesProgress() == UPDATE_CHECK_DONE
                        : db_->CheckProgress()->state() >= DOWNLOAD_DONE;
        },
        "the download's end"));
    ASSERT_TRUE(WaitUntil([&] { return !db_->DownloadRunning(change); }, "its threads' end"));
  }

  Script script_;
  Database* db_ = nullptr;
  int32_t login_id_ = -1;
  std::string dir_;
};

TEST_F(HandoverTest, PopulateResetsTheBlockAndRefusesASecondRun) {
  const DownloadProgress* block = db_->CheckProgress();
  // A stale run's figures and failure must not show in the next one.
  const_cast<DownloadProgress*>(block)->values[DownloadProgress::kKeywordsStored] = 9;
  const_cast<DownloadProgress*>(block)->result = 5;
  ASSERT_TRUE(db_->Populate(nullptr, false));
  EXPECT_FALSE(db_->Populate(nullptr, true)) << "a second writer on one block";
  script_.Release();
  WaitForEnd(false);
  EXPECT_EQ(script_.seen_result, -1);
  EXPECT_EQ(script_.seen_keywords, 0);
  EXPECT_EQ(block->state(), DOWNLOAD_DONE);
  EXPECT_TRUE(db_->Populate(nullptr, false)) << "the ended run is replaced";
}

// Without the download work's factories, or with factories that make
// nothing, both kinds end at once as a download that is not available.
DownloadJob* MakeNoDownload(Database*, const AccountItem&, bool, DownloadProgress*) {
  return nullptr;
}
DownloadJob* MakeNoUpdate(Database*, const AccountItem&, UpdateProgress*) { return nullptr; }

TEST_F(HandoverTest, WithoutAManagerADownloadEndsAsNotAvailable) {
  const DownloadHooks kMakeNothing = {&MakeNoDownload, &MakeNoUpdate};
  const int32_t kNotAvailable = static_cast<int32_t>(NS_ERROR_NOT_IMPLEMENTED);
  for (const DownloadHooks* hooks : {static_cast<const DownloadHooks*>(nullptr), &kMakeNothing}) {
    Database::SetDownloadHooks(hooks);
    ASSERT_TRUE(db_->Populate(nullptr, false));
    EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_CANCEL_DONE);
    EXPECT_FALSE(db_->DownloadRunning(false));
    db_->StopDownload(false);
    EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_CANCEL_DONE);
    bool found = true;
    EXPECT_EQ(db_->CompleteDownload(false, &found), kNotAvailable);
    EXPECT_TRUE(found) << "an ended, failed download hands on no flag";

    ASSERT_TRUE(db_->GetUpdates());
    EXPECT_EQ(db_->CheckGetUpdatesProgress(), UPDATE_CHECK_DONE);
    EXPECT_FALSE(db_->DownloadRunning(true));
    db_->StopDownload(true);
    EXPECT_EQ(db_->CompleteDownload(true, &found), kNotAvailable);
    EXPECT_FALSE(found);
  }
  EXPECT_TRUE(script_.arrived.empty());
}

TEST_F(HandoverTest, NoChangeDownloadOfAnAccountNeverDownloaded) {
  AccountItem fresh;
  fresh.Init("new@example.com");
  fresh.set_customer_id(78);
  ASSERT_GE(db_->statements()->InsertAccount(&fresh), 0);
  db_->SetCurrentAccount(fresh.login_id());
  EXPECT_FALSE(db_->GetUpdates());
  EXPECT_EQ(db_->CheckGetUpdatesProgress(), 0);
  // No change download ever ran: no result and no updates to hand on.
  bool found = true;
  EXPECT_EQ(db_->CompleteDownload(true, &found), -1);
  EXPECT_FALSE(found);
}

TEST_F(HandoverTest, NothingStartsWithoutAnAccount) {
  db_->SetCurrentAccount(-1);
  EXPECT_FALSE(db_->Populate(nullptr, true));
  EXPECT_FALSE(db_->GetUpdates());
  EXPECT_EQ(db_->CheckGetUpdatesProgress(), 0);
  db_->StopDownload(false);  // never started: nothing happens
  db_->StopDownload(true);
}

TEST_F(HandoverTest, StopCancelsARunningDownloadButLeavesADoneOne) {
  ASSERT_TRUE(db_->Populate(nullptr, false));
  db_->StopDownload(false);
  EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_CANCELLED);
  script_.updates_found = true;
  script_.Release();
  WaitForEnd(false);
  EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_CANCEL_DONE);
  EXPECT_TRUE(script_.header_cancelled) << "calls in flight are cut short";
  bool found = false;
  EXPECT_EQ(db_->CompleteDownload(false, &found), -1);
  EXPECT_FALSE(found) << "a stopped download's flag is not handed on";

  script_.released = false;
  ASSERT_TRUE(db_->Populate(nullptr, true));
  script_.Release();
  WaitForEnd(false);
  EXPECT_FALSE(script_.header_cancelled);
  db_->StopDownload(false);
  EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_DONE);
  EXPECT_EQ(db_->CompleteDownload(false, &found), -1);
  EXPECT_TRUE(found);
  EXPECT_NE(RawConnections::Account(*db_), nullptr) << "the account file is attached again";
}

TEST_F(HandoverTest, CompleteDownloadHandsOnTheFailureCode) {
  const int32_t kFailure = static_cast<int32_t>(0x810D00CBu);
  script_.result = kFailure;
  script_.updates_found = true;
  ASSERT_TRUE(db_->Populate(nullptr, false));
  script_.Release();
  WaitForEnd(false);
  bool found = false;
  EXPECT_EQ(db_->CompleteDownload(false, &found), kFailure);
  EXPECT_FALSE(found);
  // Inside an open level the file is only attached: the level survives.
  db_->Begin();
  EXPECT_EQ(db_->CompleteDownload(false, nullptr), kFailure);
  EXPECT_EQ(db_->transaction_depth(), 1);
  EXPECT_TRUE(db_->TryEnd(false));
}

// The run's data is stored by then; a file that cannot be attached again
// is the store's failure, never plain success.
TEST_F(HandoverTest, CompleteDownloadReportsAFailedReattach) {
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "change download" : "full download");
    script_.released = false;
    ASSERT_TRUE(change ? db_->GetUpdates() : db_->Populate(nullptr, true));
    script_.Release();
    WaitForEnd(change);
    const std::string path = std::string(db_->MakeDbPath(77));
    ASSERT_EQ(rename(path.c_str(), (path + ".kept").c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(path));
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_->CompleteDownload(change, nullptr), ErrorCodes::kStoreFailure);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(RawConnections::Account(*db_), nullptr);
    std::filesystem::remove(path);
    ASSERT_EQ(rename((path + ".kept").c_str(), path.c_str()), 0);
    ASSERT_TRUE(db_->SetCurrentAccount(login_id_));
  }
}

TEST_F(HandoverTest, ChangeDownloadStatusStopAndResult) {
  ASSERT_TRUE(db_->GetUpdates());
  EXPECT_EQ(db_->CheckGetUpdatesProgress(), UPDATE_CHECK_STARTED);
  EXPECT_FALSE(db_->GetUpdates());
  script_.updates_found = true;
  script_.Release();
  WaitForEnd(true);
  bool found = false;
  EXPECT_EQ(db_->CompleteDownload(true, &found), -1);
  EXPECT_TRUE(found);

  script_.released = false;
  ASSERT_TRUE(db_->GetUpdates());
  db_->StopDownload(true);
  script_.Release();
  WaitForEnd(true);
  EXPECT_TRUE(script_.header_cancelled);
  found = false;
  db_->CompleteDownload(true, &found);
  EXPECT_FALSE(found) << "a stopped change download hands on no flag";
}

TEST_F(HandoverTest, DestroyingTheStoreWaitsForARunningDownload) {
  ASSERT_TRUE(db_->Populate(nullptr, false));
  ASSERT_TRUE(db_->GetUpdates());
  // The threads block until released; the destructor's stop must not free
  // the managers under them. Released from another thread once the
  // destructor has stopped both and sleeps in its wait for their threads.
  pid_t destroyer = CurrentThreadId();
  PRThread* releaser = PR_CreateThread(
      PR_USER_THREAD,
      [](void* arg) {
        const pid_t waiter = *static_cast<pid_t*>(arg);
        EXPECT_TRUE(WaitUntil(
            [waiter] { return g_script->AllCancelled(2) && BlockedSyscall(waiter) == SYS_futex; },
            "the destructor's wait for the stopped downloads"));
        g_script->Release();
      },
      &destroyer, PR_PRIORITY_NORMAL, PR_GLOBAL_THREAD, PR_JOINABLE_THREAD, 0);
  delete db_;
  db_ = nullptr;
  PR_JoinThread(releaser);
}

// Operations stand in as bare jobs that count what the store asks of them.
class FakeOperation : public UploadJob {
 public:
  explicit FakeOperation(bool validate) : validate_(validate) {}
  virtual ~FakeOperation() = default;

  bool validate() const override { return validate_; }
  nsresult Finish() override {
    finished += 1;
    return NS_OK;
  }
  // The fakes outlive no store, so closing one needs nothing.
  void StoreClosing() override {}

  int finished = 0;

 private:
  const bool validate_;
};
FakeOperation* g_made = nullptr;

UploadJob* CreateFake(Database* db, int32_t account, int64_t, const UploadState& state) {
  g_made = new FakeOperation(state.operation() == UPLOAD_OP_VALIDATE);
  db->RegisterUploadOperation(account, g_made);
  return g_made;
}
const UploadOperationHooks kHooks = {&CreateFake};

TEST_F(HandoverTest, UploadOperationsByKind) {
  Database::SetUploadOperationHooks(&kHooks);
  int32_t account = db_->account().local_id();
  EXPECT_EQ(db_->GetUploadOperation(account, 77, UPLOAD_OP_ANY), nullptr) << "nothing saved";
  UploadJob* upload = db_->GetUploadOperation(account, 77, UPLOAD_OP_POST);
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(db_->GetUploadOperation(account, 77, UPLOAD_OP_VALIDATE), nullptr);
  EXPECT_EQ(db_->GetUploadOperation(account, 77, UPLOAD_OP_ANY), upload);
  EXPECT_EQ(db_->GetUploadOperation(account, 77, UPLOAD_OP_POST), upload);

  // A saved validate is resumed by kind 0 and refused to an upload.
  db_->RevokeUploadOperation(account);
  UploadState saved(UPLOAD_OP_VALIDATE, UPLOAD_PAUSED, -1, false, 3);
  db_->statements()->UpdateAccountUploadState(account, &saved);
  EXPECT_EQ(db_->GetUploadOperation(account, 77, UPLOAD_OP_POST), nullptr);
  UploadJob* resumed = db_->GetUploadOperation(account, 77, UPLOAD_OP_ANY);
  ASSERT_NE(resumed, nullptr);
  EXPECT_TRUE(resumed->validate());

  // Deleting the account finishes its live operation.
  FakeOperation* live = g_made;
  EXPECT_TRUE(db_->DeleteAccount(login_id_));
  EXPECT_EQ(live->finished, 1);
  EXPECT_EQ(db_->upload_operation(account), nullptr);
  Database::SetUploadOperationHooks(nullptr);
  delete static_cast<FakeOperation*>(upload);
  delete live;
}

TEST_F(HandoverTest, ForgetAllDataFinishesEveryLiveOperation) {
  Database::SetUploadOperationHooks(&kHooks);
  FakeOperation first(false), second(true);
  db_->RegisterUploadOperation(1, &first);
  db_->RegisterUploadOperation(2, &second);
  db_->RegisterUploadOperation(1, &second);
  EXPECT_EQ(db_->upload_operation(1), &first) << "an entry already held stays";
  EXPECT_TRUE(db_->ForgetAllData());
  EXPECT_EQ(first.finished, 1);
  EXPECT_EQ(second.finished, 1);
  EXPECT_EQ(db_->upload_operation(2), nullptr);
  Database::SetUploadOperationHooks(nullptr);
}

TEST_F(HandoverTest, StatisticsControllersGoOnceFedAndDrained) {
  bool more = true;
  EXPECT_FALSE(db_->PushNewStats(&more));
  EXPECT_FALSE(more);

  // A controller whose thread cannot start is freed (the leak checker of
  // the sanitizer build sees it otherwise).
  bool freed = false;
  ThreadStart::FailAfterForTesting(0);
  EXPECT_FALSE(db_->StartStatsController(new FakeStatsJob(nullptr, &freed)));
  EXPECT_TRUE(freed);
  EXPECT_TRUE(db_->stats_controllers().empty());
  ThreadStart::ResetForTesting();

  auto* older = new FakeStatsJob();
  auto* newer = new FakeStatsJob();
  ASSERT_TRUE(db_->StartStatsController(older));
  ASSERT_TRUE(db_->StartStatsController(newer));
  ASSERT_EQ(db_->stats_controllers().front(), newer);
  // Each thread ends at once; wait for the feeding's end as the timer would.
  ASSERT_TRUE(WaitUntil([&] { return newer->FeedingFinished() && older->FeedingFinished(); },
                        "both feedings' end"));
  db_->PushNewStats(&more);
  EXPECT_TRUE(more);
  EXPECT_EQ(db_->stats_controllers().front(), older);
  db_->PushNewStats(&more);
  EXPECT_FALSE(more);
}

TEST_F(HandoverTest, AStillFeedingControllerStays) {
  // Its thread blocks in the fetch: the queue is empty but not finished.
  auto* feeding = new FakeStatsJob([] { g_script->WaitForRelease(); });
  ASSERT_TRUE(db_->StartStatsController(feeding));
  bool more = false;
  for (int i = 0; i < 3; ++i) {
    db_->PushNewStats(&more);
    EXPECT_TRUE(more);
  }
  EXPECT_EQ(db_->stats_controllers().front(), feeding);
  EXPECT_EQ(feeding->pushes(), 3);
  script_.Release();
  ASSERT_TRUE(WaitUntil([&] { return feeding->FeedingFinished(); }, "the feeding's end"));
  db_->PushNewStats(&more);
  EXPECT_FALSE(more);
}

}  // namespace
