// The application object's download slots over a real main file, with
// scripted managers installed through the store's download hooks standing
// for the download work: starting, refusing, polling, cancelling and
// completing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/wryx_application.h"
#include "download/ryx_download_manager.h"
#include "download/ryx_update_manager.h"
#include "items/wryx_account_info.h"
#include "platform/nsMemory.h"
#include "platform/nspr.h"
#include "store/database.h"
#include "store/download_hooks.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"
#include "store/test_support/raw_connections.h"
#include "testing/wait_until.h"

namespace {

// What the scripted downloads saw and do: each waits until released, then
// fills its block and ends with |result|.
struct Script {
  // Held over changes to the fields below; the scripted threads read result and updates_found
  // without it, which works because both are set before Release() and read after WaitForRelease().
  std::mutex mutex;
  std::condition_variable cv;
  // Stays true once set, so a download started after Release() runs straight through unless the
  // test sets it back to false.
  bool released = false;
  // Handed to Finish() as it stands: -1 ends a run without an error, another value is the error
  // code that CompleteDownload reports.
  int32_t result = -1;
  bool updates_found = false;
  // Every manager made, in order: account e-mail, manager e-mail, local id,
  // refresh flag.
  struct Made {
    std::string email;
    std::string lun_email;
    int32_t local_id;
    bool refresh;
  };
  std::vector<Made> downloads;
  // Change downloads are counted and not recorded, as the tests ask no more than whether one was
  // made.
  int updates = 0;

  // Sets the flag under the mutex, so a thread between its check and its sleep cannot miss the
  // wake-up. Wakes all waiters, since a full and a change download can be held at the same time.
  void Release() {
    std::lock_guard<std::mutex> hold(mutex);
    released = true;
    cv.notify_all();
  }
  // The predicate covers both spurious wake-ups and a release that came first: in that case the
  // wait returns at once.
  void WaitForRelease() {
    std::unique_lock<std::mutex> hold(mutex);
    cv.wait(hold, [this] { return released; });
  }
};

// The hooks are plain functions without a context argument, so they and the scripted threads reach
// the running test's script through this pointer. It has to stay set until the last scripted
// thread has ended.
Script* g_script = nullptr;

class ScriptedDownload : public RyxDownloadManager {
 public:
  using RyxDownloadManager::RyxDownloadManager;

 protected:
  // Fills the block before Finish(), so that a poll which sees the end also sees the final values.
  // It does not look at cancellation: a cancelled run stays held until the release, which lets a
  // test observe the state in between.
  void WriterMain() override {
    g_script->WaitForRelease();
    // Every value its position plus 100, so that the order handed out shows.
    for (int i = DownloadProgress::kCampaignsDone; i < DownloadProgress::kValueCount; ++i)
      progress()->values[i].store(100 + i);
    progress()->updates_found.store(g_script->updates_found ? 1 : 0);
    Finish(g_script->result);
  }
};

class ScriptedUpdate : public RyxUpdateManager {
 public:
  using RyxUpdateManager::RyxUpdateManager;

 protected:
  // Leaves the counters alone, since a change download shows a single status value and no counts.
  void UpdateMain() override {
    g_script->WaitForRelease();
    progress()->updates_found.store(g_script->updates_found ? 1 : 0);
    Finish(g_script->result);
  }
};

// Records the request before making the manager, so a test can check what was asked for as soon as
// Download() returns, while the thread is still held.
DownloadJob* MakeDownload(Database* db, const AccountItem& account, bool refresh,
                          DownloadProgress* progress) {
  g_script->downloads.push_back(
      {account.account_email(), account.lun_email(), account.local_id(), refresh});
  return new ScriptedDownload(db, account, refresh, progress);
}

DownloadJob* MakeUpdate(Database* db, const AccountItem& account, UpdateProgress* progress) {
  ++g_script->updates;
  return new ScriptedUpdate(db, account, progress);
}

const DownloadHooks kScriptedHooks = {&MakeDownload, &MakeUpdate};

class DownloadSlotsTest : public app_test::ProfileTest {
 protected:
  // The script and the hooks are in place before a download can start. Two accounts are stored and
  // the first made current, which is the one Download() takes when it is given no account.
  void SetUp() override {
    ProfileTest::SetUp();
    g_script = &script_;
    Database::SetDownloadHooks(&kScriptedHooks);
    app_ = new WRyxApplication();
    current_ = Store("current@example.com", 71);
    other_ = Store("other@example.com", 72);
    db()->SetCurrentAccount(current_);
  }
  void TearDown() override {
    // Zero switches the simulated allocation failure off, in case a test ended with it still
    // armed.
    nsMemory::FailNthAllocationForTesting(0);
    // A test may end with downloads still held, by design or at a failed assertion; without this
    // release, dropping the application below would wait for them forever.
    script_.Release();
    // The store waits for the scripted threads before it goes.
    app_ = nullptr;
    // The hooks and the script pointer go after the application, because its scripted threads use
    // the pointer until they end.
    Database::SetDownloadHooks(nullptr);
    g_script = nullptr;
    ProfileTest::TearDown();
  }

  Database* db() { return app_->database(); }

  // Returns the login id found in the record after the insert; the insert's own result is merely
  // checked for failure.
  int32_t Store(const std::string& email, int64_t customer_id) {
    AccountItem record;
    record.Init(email.c_str());
    record.set_customer_id(customer_id);
    // Downloaded once: a change download asks for changes since then.
    record.set_last_download(1700000000);
    EXPECT_GE(db()->statements()->InsertAccount(&record), 0);
    return record.login_id();
  }
  // Reads the account back from the store on each call, so the object handed to Download() carries
  // the stored row, local id included.
  nsCOMPtr<WIRyxAccountInfo> Account(int32_t login_id) {
    AccountItem record;
    record.set_login_id(login_id);
    EXPECT_TRUE(db()->statements()->FillAccountFromLoginId(&record));
    return new WRyxAccountInfo(db(), &record);
  }

  // Polls as the user interface does until the kind's end shows and its
  // threads are gone.
  void WaitForEnd(int16_t kind) {
    // The store tells its two slots apart by this flag: true for the change download, false for
    // the full one, which new accounts and refreshes share.
    const bool change = kind == WIRyxApplication::DOWNLOAD_UPDATES;
    nsresult rv = NS_OK;
    ASSERT_TRUE(WaitUntil(
        [&] {
          bool done = false;
          uint32_t count = 0;
          int32_t* values = nullptr;
          rv = app_->CheckDownloadProgress(kind, &done, &count, &values);
          // Each poll hands out a new array that the caller must free, so it is freed here even
          // though the values are not looked at.
          nsMemory::Free(values);
          // An error ends the wait as well, so that the assertion below reports it at once instead
          // of a timeout.
          return done || NS_FAILED(rv);
        },
        "the download's end"));
    ASSERT_EQ(rv, NS_OK);
    // A second wait is needed because the thread is still running when its Finish() makes the end
    // visible, and a download that still runs refuses the next one.
    ASSERT_TRUE(WaitUntil([&] { return !db()->DownloadRunning(change); }, "its threads' end"));
  }

  struct Progress {
    bool done = false;
    std::vector<int32_t> values;
  };
  Progress Check(int16_t kind) {
    Progress progress;
    uint32_t count = 0;
    int32_t* values = nullptr;
    EXPECT_EQ(app_->CheckDownloadProgress(kind, &progress.done, &count, &values), NS_OK);
    // Copies the values out before the array is freed, so tests can compare them as a vector.
    progress.values.assign(values, values + count);
    nsMemory::Free(values);
    return progress;
  }

  // The test framework makes a new fixture for each test, so every test starts with an unreleased
  // script and empty records.
  Script script_;
  nsCOMPtr<WRyxApplication> app_;
  int32_t current_ = -1;
  int32_t other_ = -1;
};

TEST_F(DownloadSlotsTest, KindsStartWhatTheyName) {
  EXPECT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_NEW_ACCOUNT), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->Download(Account(other_), WIRyxApplication::DOWNLOAD_REFRESH),
            NS_ERROR_INVALID_ARG)
      << "only the current account is refreshed";
  EXPECT_EQ(app_->Download(Account(other_), WIRyxApplication::DOWNLOAD_UPDATES),
            NS_ERROR_INVALID_ARG);
  // Kinds that name no download are accepted and ignored, with or without an account; the empty
  // records below show it.
  EXPECT_EQ(app_->Download(nullptr, 3), NS_OK);
  EXPECT_EQ(app_->Download(Account(current_), 7), NS_OK);
  EXPECT_TRUE(script_.downloads.empty());
  EXPECT_EQ(script_.updates, 0) << "nothing started so far";

  ASSERT_EQ(app_->Download(Account(current_), WIRyxApplication::DOWNLOAD_REFRESH), NS_OK);
  ASSERT_EQ(script_.downloads.size(), 1u);
  EXPECT_EQ(script_.downloads[0].email, "current@example.com");
  EXPECT_TRUE(script_.downloads[0].refresh);
  // Starts while the refresh is still held: the two kinds occupy separate slots and do not refuse
  // each other.
  ASSERT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_UPDATES), NS_OK);
  EXPECT_EQ(script_.updates, 1);
  // The script stays released from here on, so the downloads started further down end without
  // another call.
  script_.Release();
  // The refresh has to be gone before the new account is downloaded, as both use the full
  // download's slot.
  WaitForEnd(WIRyxApplication::DOWNLOAD_REFRESH);
  WaitForEnd(WIRyxApplication::DOWNLOAD_UPDATES);

  ASSERT_EQ(app_->Download(Account(other_), WIRyxApplication::DOWNLOAD_NEW_ACCOUNT), NS_OK);
  ASSERT_EQ(script_.downloads.size(), 2u);
  EXPECT_EQ(script_.downloads[1].email, "other@example.com") << "a stored account, by login";
  EXPECT_GE(script_.downloads[1].local_id, 0);
  EXPECT_FALSE(script_.downloads[1].refresh);
  WaitForEnd(WIRyxApplication::DOWNLOAD_NEW_ACCOUNT);

  // An account the sign-in found but the store does not hold yet.
  AccountItem found;
  found.Init("client@example.com");
  found.set_lun_email("manager@example.com");
  nsCOMPtr<WIRyxAccountInfo> unstored = new WRyxAccountInfo(db(), &found);
  ASSERT_EQ(app_->Download(unstored, WIRyxApplication::DOWNLOAD_NEW_ACCOUNT), NS_OK);
  ASSERT_EQ(script_.downloads.size(), 3u);
  EXPECT_EQ(script_.downloads[2].email, "client@example.com");
  EXPECT_EQ(script_.downloads[2].lun_email, "manager@example.com");
  // An account without a stored row has no local id yet, so -1 reaches the manager, and the two
  // e-mails identify it.
  EXPECT_EQ(script_.downloads[2].local_id, -1);
  WaitForEnd(WIRyxApplication::DOWNLOAD_NEW_ACCOUNT);

  AccountItem nobody;
  nsCOMPtr<WIRyxAccountInfo> blank = new WRyxAccountInfo(db(), &nobody);
  // Without an e-mail there is nothing to sign in with, so the call is refused and the count of
  // managers stays at three.
  EXPECT_EQ(app_->Download(blank, WIRyxApplication::DOWNLOAD_NEW_ACCOUNT), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(script_.downloads.size(), 3u);
}

TEST_F(DownloadSlotsTest, ARunningDownloadRefusesAnotherOfItsKind) {
  ASSERT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_REFRESH), NS_OK);
  ASSERT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_UPDATES), NS_OK);
  EXPECT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_REFRESH), NS_ERROR_UNEXPECTED);
  // A new account is refused while a refresh runs, even though it is another account and another
  // kind.
  EXPECT_EQ(app_->Download(Account(other_), WIRyxApplication::DOWNLOAD_NEW_ACCOUNT),
            NS_ERROR_UNEXPECTED);
  EXPECT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_UPDATES), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(script_.downloads.size(), 1u);
  EXPECT_EQ(script_.updates, 1);

  // The running ones were left alone: they end on their own block.
  EXPECT_EQ(db()->CheckProgress()->state(), DOWNLOAD_RUNNING);
  EXPECT_EQ(Check(WIRyxApplication::DOWNLOAD_UPDATES).values,
            std::vector<int32_t>{UPDATE_CHECK_STARTED});
  script_.Release();
  WaitForEnd(WIRyxApplication::DOWNLOAD_REFRESH);
  WaitForEnd(WIRyxApplication::DOWNLOAD_UPDATES);
  // The first value shown is the one at position 1 of the block, which the script set to 100 + 1.
  EXPECT_EQ(Check(WIRyxApplication::DOWNLOAD_REFRESH).values[0], 100 + 1);
}

TEST_F(DownloadSlotsTest, NothingStartsWithoutACurrentAccount) {
  // Takes away the account that a null argument falls back to, so both kinds are refused before a
  // manager is made.
  db()->SetCurrentAccount(-1);
  EXPECT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_REFRESH), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_UPDATES), NS_ERROR_UNEXPECTED);
  EXPECT_TRUE(script_.downloads.empty());
  EXPECT_EQ(script_.updates, 0);
  // Nothing was started, so there is nothing to stop.
  EXPECT_EQ(app_->CancelDownload(WIRyxApplication::DOWNLOAD_REFRESH), NS_OK);
  EXPECT_EQ(app_->CancelDownload(WIRyxApplication::DOWNLOAD_UPDATES), NS_OK);
}

TEST_F(DownloadSlotsTest, ProgressOfAChangeDownloadIsItsStatus) {
  ASSERT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_UPDATES), NS_OK);
  Progress running = Check(WIRyxApplication::DOWNLOAD_UPDATES);
  EXPECT_EQ(running.values, std::vector<int32_t>{UPDATE_CHECK_STARTED});
  EXPECT_FALSE(running.done);
  script_.Release();
  WaitForEnd(WIRyxApplication::DOWNLOAD_UPDATES);
  Progress ended = Check(WIRyxApplication::DOWNLOAD_UPDATES);
  EXPECT_EQ(ended.values, std::vector<int32_t>{UPDATE_CHECK_DONE});
  EXPECT_TRUE(ended.done);
}

TEST_F(DownloadSlotsTest, ProgressOfAFullDownloadIsSevenCountersThenTheRecoveredChanges) {
  ASSERT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_REFRESH), NS_OK);
  Progress running = Check(WIRyxApplication::DOWNLOAD_REFRESH);
  // Eleven values, all zero while the script is held: seven counters and four about the recovered
  // changes.
  EXPECT_EQ(running.values, std::vector<int32_t>(11, 0));
  EXPECT_FALSE(running.done);
  script_.Release();
  WaitForEnd(WIRyxApplication::DOWNLOAD_REFRESH);
  // Campaigns done and total, ad groups done and total, keywords,
  // websites and creatives stored; never the found counters. Then the
  // changes carried over from a set-aside file: pending, proposed, left,
  // and which file.
  const std::vector<int32_t> shown = {101, 102, 103, 104, 105, 107, 109, 111, 112, 113, 114};
  for (int16_t kind :
       {WIRyxApplication::DOWNLOAD_NEW_ACCOUNT, WIRyxApplication::DOWNLOAD_REFRESH, int16_t{5}}) {
    // All three kinds, the unnamed 5 included, read the full download's block, and reading does
    // not use it up. The gaps at 106, 108 and 110 are the found counters left out.
    Progress ended = Check(kind);
    EXPECT_EQ(ended.values, shown) << kind;
    EXPECT_TRUE(ended.done) << "DOWNLOAD_DONE";
  }
}

TEST_F(DownloadSlotsTest, ACancelledDownloadIsDoneToo) {
  ASSERT_EQ(app_->Download(nullptr, WIRyxApplication::DOWNLOAD_REFRESH), NS_OK);
  // The script is still held, so the cancel surely comes before the end and the intermediate state
  // can be checked without a race.
  ASSERT_EQ(app_->CancelDownload(WIRyxApplication::DOWNLOAD_REFRESH), NS_OK);
  EXPECT_EQ(db()->CheckProgress()->state(), DOWNLOAD_CANCELLED);
  EXPECT_FALSE(Check(WIRyxApplication::DOWNLOAD_REFRESH).done) << "cancelled, not yet ended";
  script_.Release();
  WaitForEnd(WIRyxApplication::DOWNLOAD_REFRESH);
  EXPECT_EQ(db()->CheckProgress()->state(), DOWNLOAD_CANCEL_DONE);
  EXPECT_TRUE(Check(WIRyxApplication::DOWNLOAD_REFRESH).done);
}

TEST_F(DownloadSlotsTest, ProgressWithoutMemoryHandsOutNothing) {
  for (int16_t kind : {WIRyxApplication::DOWNLOAD_REFRESH, WIRyxApplication::DOWNLOAD_UPDATES}) {
    // The outputs start with values the call must not leave behind, so the checks below prove that
    // it clears the count and the pointer itself when memory runs out.
    bool done = true;
    uint32_t count = 9;
    int32_t* values = reinterpret_cast<int32_t*>(1);
    nsMemory::FailNthAllocationForTesting(1);
    EXPECT_EQ(app_->CheckDownloadProgress(kind, &done, &count, &values), NS_ERROR_OUT_OF_MEMORY);
    nsMemory::FailNthAllocationForTesting(0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values, nullptr);
  }
  bool done = false;
  uint32_t count = 0;
  int32_t* values = nullptr;
  EXPECT_EQ(app_->CheckDownloadProgress(1, nullptr, &count, &values), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->CheckDownloadProgress(1, &done, nullptr, &values), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->CheckDownloadProgress(1, &done, &count, nullptr), NS_ERROR_NULL_POINTER);
}

TEST_F(DownloadSlotsTest, CompleteDownloadGivesTheResultAndTheFlag) {
  struct Case {
    const char* name;
    int16_t kind;
    bool cancel;
    int32_t result;
    bool updates_found;
    // A failure code is added to 0x810D0000: 203 is 0xCB and gives 0x810D00CB, 87 is 0x57 and
    // gives 0x810D0057. A cancelled run is no failure and gives NS_OK.
    nsresult expected;
    bool flag;
  } const cases[] = {
      {"refresh found updates", WIRyxApplication::DOWNLOAD_REFRESH, false, -1, true, NS_OK, true},
      {"refresh found none", WIRyxApplication::DOWNLOAD_REFRESH, false, -1, false, NS_OK, false},
      // A failed or stopped full download ends DOWNLOAD_CANCEL_DONE: no
      // updates found, whatever the run left in the block.
      {"refresh failed with 203", WIRyxApplication::DOWNLOAD_REFRESH, false, 203, true,
       static_cast<nsresult>(0x810D00CBu), false},
      {"refresh cancelled", WIRyxApplication::DOWNLOAD_REFRESH, true, -1, true, NS_OK, false},
      {"changes found updates", WIRyxApplication::DOWNLOAD_UPDATES, false, -1, true, NS_OK, true},
      {"changes found none", WIRyxApplication::DOWNLOAD_UPDATES, false, -1, false, NS_OK, false},
      {"changes failed with 87", WIRyxApplication::DOWNLOAD_UPDATES, false, 87, false,
       static_cast<nsresult>(0x810D0057u), false},
      // Nor does a stopped change download.
      {"changes stopped", WIRyxApplication::DOWNLOAD_UPDATES, true, -1, true, NS_OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Holds the script again before the next start. With the flag left true from the round
      // before, the run could end before the cancel reached it.
      std::lock_guard<std::mutex> hold(script_.mutex);
      script_.released = false;
      script_.result = c.result;
      script_.updates_found = c.updates_found;
    }
    ASSERT_EQ(app_->Download(nullptr, c.kind), NS_OK);
    if (c.cancel) app_->CancelDownload(c.kind);
    script_.Release();
    WaitForEnd(c.kind);
    // Starts as the opposite of what is expected, so a call that leaves the flag untouched fails
    // the check.
    bool flag = !c.flag;
    EXPECT_EQ(app_->CompleteDownload(c.kind, &flag), c.expected);
    EXPECT_EQ(flag, c.flag);
    EXPECT_NE(RawConnections::Account(*db()), nullptr) << "the account file is attached again";
  }
  EXPECT_EQ(app_->CompleteDownload(WIRyxApplication::DOWNLOAD_REFRESH, nullptr),
            NS_ERROR_NULL_POINTER);
}

}  // namespace
