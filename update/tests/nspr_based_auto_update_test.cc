// The update watcher's loop with a recording clock, a scripted callback and
// the loopback test service over HTTPS.
#include "update/nspr_based_auto_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "testing/wait_until.h"
#include "update/light_auto_update.h"
#include "update/tests/watcher_test_support.h"

namespace {

using update_test::Publish;
using update_test::ReadFile;
using update_test::WriteFile;
using watcher_test::WatcherEnvironment;

// The result is zero only when the command exits with zero. In a pipeline both the redirection and
// the exit status belong to the last command.
int Shell(const std::string& command) { return system((command + " 2>/dev/null").c_str()); }

// Answers each callback from its script (a queue of answers, then the
// default) and logs the order of the calls.
class ScriptedCallback : public NsprBasedAutoUpdate::CallbackInterface {
 public:
  bool OnUpdateAvailable() override { return Answer("available"); }
  bool OnDownloadComplete() override { return Answer("complete"); }
  bool OnErrorDuringCheck() override { return Answer("check error"); }
  bool OnErrorDuringDownload() override { return Answer("download error"); }
  bool OnErrorDuringVerify() override { return Answer("verify error"); }
  bool OnErrorDuringExecute() override { return Answer("execute error"); }

  // Replaces whatever was scripted for this name. The last answer stays in the queue and repeats:
  // {true, false} gives true once and then false for every later call, while {false} gives false
  // each time.
  void Script(const std::string& name, std::vector<bool> answers) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_[name] = std::deque<bool>(answers.begin(), answers.end());
  }
  // Returns a copy made under the lock, because the watcher thread may still be appending.
  std::vector<std::string> log() {
    std::lock_guard<std::mutex> hold(lock_);
    return log_;
  }
  // Runs before each answer, on the watcher thread.
  std::function<void(const std::string&)> before_answer;

 private:
  // Runs on the thread that makes the callback. The hook runs before the lock is taken, so it may
  // block, as the dialog case below does, without blocking log(). The name is logged only once the
  // hook has returned.
  bool Answer(const std::string& name) {
    if (before_answer) before_answer(name);
    std::lock_guard<std::mutex> hold(lock_);
    log_.push_back(name);
    // A name without a script gets an empty queue here and so answers true.
    auto& queue = answers_[name];
    if (queue.empty()) return true;
    const bool answer = queue.front();
    // The final answer is kept, so a script never runs dry and falls back to true.
    if (queue.size() > 1) queue.pop_front();
    return answer;
  }
  std::mutex lock_;
  std::map<std::string, std::deque<bool>> answers_;
  std::vector<std::string> log_;
};

class WatcherTest : public WatcherEnvironment {
 protected:
  // Starts the service over plain HTTP. A derived fixture that needs TLS has to bypass this
  // method, since it starts the service itself.
  void SetUp() override {
    WatcherEnvironment::SetUp();
    ASSERT_TRUE(service_.Start());
  }

  // The parts are joined without a separator, so the path brings its own leading slash.
  std::string Url(const std::string& path) const { return service_.base_url() + path; }

  // Adds one for each recorded request whose path is exactly equal; the comparison's bool serves
  // as the 0 or 1.
  size_t RequestsOf(const std::string& path) {
    size_t n = 0;
    for (const auto& record : update_test::FileRequests(&service_)) n += record["path"] == path;
    return n;
  }

  // Starts the watcher on |path| of the service every |period| seconds.
  bool Launch(const std::string& path, int period, ScriptedCallback* callback,
              const std::string& ca = "") {
    return NsprBasedAutoUpdate::LaunchUpdateWatcher(Url(path), period, ca, "", callback);
  }

  FakeService service_;
};

// Each case is a whole watcher life: a failed check answered with true, one pause, then a second
// failed check answered with false. The recorded steps therefore belong to exactly one pause.
TEST_F(WatcherTest, PeriodsGiveThePausesSteps) {
  struct Case {
    int period;
    size_t steps;
    int64_t step_micros;
  };
  // Periods under a minute would check in a loop against the server.
  const Case cases[] = {{3600, 100, 36000000},
                        {0, 60, 1000000},
                        {-5, 60, 1000000},
                        {50, 60, 1000000},
                        {90000, 100, 900000000}};
  ASSERT_TRUE(Publish(&service_, {{"path", "/u.txt"}, {"status", 404}, {"body", "gone"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    // Each case installs its own clock, so the steps read below come from this case's pause alone.
    watcher_test::FakeClock clock;
    NsprBasedAutoUpdate::SetClockForTesting(&clock);
    ScriptedCallback callback;
    callback.Script("check error", {true, false});
    ASSERT_TRUE(service_.ClearRequests());
    ASSERT_TRUE(Launch("/u.txt", c.period, &callback));
    ASSERT_TRUE(PumpUntil([] { return NsprBasedAutoUpdate::HasEnded(); }));
    EXPECT_EQ(callback.log(), (std::vector<std::string>{"check error", "check error"}));
    EXPECT_EQ(RequestsOf("/u.txt"), 2u);
    const auto steps = clock.steps();
    EXPECT_EQ(steps.size(), c.steps);
    // Asserting instead of expecting stops at the first wrong step, which avoids up to a hundred
    // equal failures.
    for (int64_t step : steps) ASSERT_EQ(step, c.step_micros);
    // Without the reset the next case could not launch, because an ended watcher blocks a new one.
    NsprBasedAutoUpdate::ResetForTesting();
  }
}

// The refusals depend on order: a launch refused for want of a folder leaves the way open for the
// next one, while a successful launch blocks others both while it runs and after it was stopped.
TEST_F(WatcherTest, OneWatcherPerProcessAndOnlyWithAKeyFolder) {
  ScriptedCallback callback;
  ASSERT_TRUE(Publish(&service_, {{"path", "/u.txt"}, {"body", "update_url=\n"}}));
  nsCOMPtr<nsIDirectoryService> directories =
      do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
  directories->SetPath("resource:app", nsCString());
  EXPECT_FALSE(Launch("/u.txt", 3600, &callback));
  directories->SetPath("resource:app", nsCString(resources_));
  ASSERT_TRUE(Launch("/u.txt", 3600, &callback));
  // The key's path is fixed at launch from the folder. The file itself need not exist yet: a later
  // test launches with the key removed and sees the failure only at verification.
  EXPECT_EQ(NsprBasedAutoUpdate::rsa_file(), resources_ + "/rsa.pub");
  EXPECT_FALSE(Launch("/u.txt", 3600, &callback));
  NsprBasedAutoUpdate::Stop(&callback);
  // No pumping is needed here, since Stop returns only after the watcher has ended.
  EXPECT_TRUE(NsprBasedAutoUpdate::HasEnded());
  // A stopped watcher is not started again.
  EXPECT_FALSE(Launch("/u.txt", 3600, &callback));
}

TEST_F(WatcherTest, DecliningAnUpdateWaitsOnePeriodForTheNextCheck) {
  ASSERT_TRUE(Publish(&service_, {{"path", "/u.txt"}, {"body", "update_url=" + Url("/p.dmg")}}));
  ScriptedCallback callback;
  callback.Script("available", {false});
  callback.Script("check error", {false});
  // Swaps the reply while the watcher is asking about the update. The second check then meets a
  // 503 and the scripted false ends the watcher; with the old reply it would be offered and
  // declined again in every period.
  callback.before_answer = [&](const std::string& name) {
    if (name == "available") Publish(&service_, {{"path", "/u.txt"}, {"status", 503}});
  };
  ASSERT_TRUE(Launch("/u.txt", 3600, &callback));
  ASSERT_TRUE(PumpUntil([] { return NsprBasedAutoUpdate::HasEnded(); }));
  EXPECT_EQ(callback.log(), (std::vector<std::string>{"available", "check error"}));
  // A hundred steps are a single pause of 3600 s, so declining neither skipped the pause nor
  // doubled it.
  EXPECT_EQ(clock_.steps().size(), 100u);
  EXPECT_EQ(RequestsOf("/p.dmg"), 0u);
}

// A stop wakes the watcher wherever it waits: on the server, in a pause,
// or for a dialog on the user-interface thread that this thread never runs.
TEST_F(WatcherTest, StopEndsTheWatcherWhereverItWaits) {
  // Takes the recording clock away so that the pause really blocks the watcher's thread, which the
  // mid-pause case looks for.
  NsprBasedAutoUpdate::SetClockForTesting(nullptr);
  // The service keeps this request unanswered until Release, so the watcher stays inside its
  // check.
  ASSERT_TRUE(Publish(&service_, {{"path", "/held.txt"}, {"action", "hold"}}));
  ASSERT_TRUE(Publish(&service_, {{"path", "/error.txt"}, {"status", 500}}));
  nsCOMPtr<nsIEventQueueService> queues =
      do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID);
  nsCOMPtr<nsIEventQueue> ui_queue;
  ASSERT_EQ(queues->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                         getter_AddRefs(ui_queue)),
            NS_OK);
  struct Case {
    const char* name;
    const char* path;
    bool dialog;
  };
  // The pause follows an answered check error: the callback names the
  // watcher's thread, which then sleeps in the pause's wait.
  const Case cases[] = {{"mid-check", "/held.txt", false},
                        {"mid-pause", "/error.txt", false},
                        {"mid-dialog", "/error.txt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCallback callback;
    // Both values are written on the watcher thread and read on this one. The result starts as
    // NS_OK, so the check for NS_ERROR_ABORT passes only if the dialog call really returned it.
    std::atomic<pid_t> watcher{0};
    std::atomic<nsresult> dialog_result{NS_OK};
    callback.before_answer = [&](const std::string&) {
      watcher = CurrentThreadId();
      if (c.dialog) {
        // Blocks the watcher thread until the queue runs the call or the wait is aborted. Nothing
        // here pumps the queue, so only Stop can end it.
        dialog_result = UiThreadQueue::PostAndWait(ui_queue.get(), [] { return NS_OK; });
      }
    };
    ASSERT_TRUE(service_.ClearRequests());
    ASSERT_TRUE(Launch(c.path, 3600, &callback));
    if (c.dialog) {
      ASSERT_TRUE(WaitUntil([] { return UiThreadQueue::WaitingCalls() > 0; },
                            "the watcher's wait for its dialog"));
    } else if (std::string(c.path) == "/held.txt") {
      ASSERT_TRUE(service_.WaitHeld(1));
    } else {
      // The thread id stays zero until the callback has run, so a futex wait is looked for only
      // after the check error was reported.
      ASSERT_TRUE(WaitUntil([&] { return watcher && BlockedSyscall(watcher) == SYS_futex; },
                            "the watcher's pause"));
    }
    // Stop runs on a second thread so that its duration can be measured against a limit. The
    // future is declared after the callback and its destructor waits for the call, so the callback
    // outlives Stop.
    auto stopped = std::async(std::launch::async, [&] { NsprBasedAutoUpdate::Stop(&callback); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(NsprBasedAutoUpdate::HasEnded());
    if (c.dialog) {
      EXPECT_EQ(dialog_result.load(), NS_ERROR_ABORT);
    }
    NsprBasedAutoUpdate::ResetForTesting();
  }
  service_.Release();
}

class WatcherUpdateTest : public WatcherTest {
 protected:
  // Calls the base environment's SetUp directly and skips WatcherTest's, which would have started
  // the service without TLS.
  void SetUp() override {
    WatcherEnvironment::SetUp();
    ASSERT_TRUE(TestCertificates::Create(dir_.path(), &certs_));
    ASSERT_TRUE(service_.StartTls(certs_.server_cert, certs_.server_key));
    WriteFile(dir_.File("pkg.dmg"), std::string(50000, 'i') + "installer");
    ASSERT_EQ(Shell("openssl genrsa -out " + dir_.File("key.pem") + " 2048"), 0);
    // The key is written in the "RSA PUBLIC KEY" form, because the signature check refuses the
    // generic public key form.
    ASSERT_EQ(Shell("openssl rsa -in " + dir_.File("key.pem") + " -RSAPublicKey_out -out " +
                    dir_.File("key.pub")),
              0);
    ASSERT_EQ(Shell("openssl dgst -md5 -sign " + dir_.File("key.pem") + " " + dir_.File("pkg.dmg") +
                    " | openssl base64 -out " + dir_.File("sig.b64")),
              0);
    // The reply holds one setting per line, so the many-line base64 signature is first packed into
    // one line without line breaks.
    ASSERT_TRUE(Publish(
        &service_, {{"path", "/u/update.txt"},
                    {"body", "update_url=" + Url("/pkg.dmg") + "\nsignature=" +
                                 RsaUtils::CompressToOneLine(ReadFile(dir_.File("sig.b64")))}}));
    ASSERT_TRUE(
        Publish(&service_, {{"path", "/pkg.dmg"}, {"body", ReadFile(dir_.File("pkg.dmg"))}}));
  }

  TestCertificates certs_;
};

// Covers the full path: the check, the download, the signature check, the start of the package and
// the request to quit. The key must be in place before verification, and the test's CA lets the
// HTTPS connection succeed.
TEST_F(WatcherUpdateTest, AVerifiedUpdateIsStartedAndTheApplicationQuits) {
  WriteFile(resources_ + "/rsa.pub", ReadFile(dir_.File("key.pub")));
  ScriptedCallback callback;
  ASSERT_TRUE(Launch("/u/update.txt", 3600, &callback, certs_.ca_cert));
  ASSERT_TRUE(PumpUntil([] { return NsprBasedAutoUpdate::HasEnded(); }));
  EXPECT_EQ(callback.log(), (std::vector<std::string>{"available", "complete"}));
  ASSERT_EQ(launcher_.count(), 1u);
  // The launched script's path without its last three characters is the path of the downloaded
  // package, whose bytes must equal the published ones.
  EXPECT_EQ(ReadFile(launcher_.scripts[0].substr(0, launcher_.scripts[0].size() - 3)),
            ReadFile(dir_.File("pkg.dmg")));
  EXPECT_EQ(QuitModes(), std::vector<uint32_t>{nsIAppStartup::eForceQuit});
  // The quit request was made on this thread, not the watcher's: it came through the queue that
  // PumpUntil runs.
  EXPECT_EQ(startup_->threads[0], std::this_thread::get_id());
  Shell("rm -rf \"$(dirname '" + launcher_.scripts[0] + "')\"");
}

// The answer to the verify error decides only whether the application quits. The watcher ends
// either way and the package is never started.
TEST_F(WatcherUpdateTest, AnUnverifiedUpdateEndsTheWatcherAfterItsQuestion) {
  struct Case {
    const char* name;
    std::string key;
    bool answer;
  };
  const Case cases[] = {
      {"missing key, quit", "", true},
      {"missing key, carry on", "", false},
      {"another key, quit", "other", true},
  };
  // A well-formed key from an unrelated pair: it loads, but the signature does not match it.
  ASSERT_EQ(
      Shell("openssl genrsa 2048 | openssl rsa -RSAPublicKey_out -out " + dir_.File("other.pub")),
      0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the key left by the case before, so an empty key in the table really means a missing
    // file.
    unlink((resources_ + "/rsa.pub").c_str());
    if (!c.key.empty()) WriteFile(resources_ + "/rsa.pub", ReadFile(dir_.File("other.pub")));
    {
      // The startup object is shared by all cases, so earlier quit requests are cleared, under its
      // lock.
      std::lock_guard<std::mutex> hold(startup_->lock);
      startup_->modes.clear();
    }
    ScriptedCallback callback;
    callback.Script("verify error", {c.answer});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Launch("/u/update.txt", 3600, &callback, certs_.ca_cert));
    ASSERT_TRUE(PumpUntil([] { return NsprBasedAutoUpdate::HasEnded(); }));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(callback.log(), (std::vector<std::string>{"available", "verify error"}));
    // Compares two bools: the load message must appear exactly when the key file is missing. With
    // the other key it must be absent, since that one loads and fails later.
    EXPECT_EQ(printed.find("Cannot load public key from " + resources_ + "/rsa.pub.\n") !=
                  std::string::npos,
              c.key.empty())
        << printed;
    EXPECT_EQ(QuitModes(), c.answer ? std::vector<uint32_t>{nsIAppStartup::eForceQuit}
                                    : std::vector<uint32_t>{});
    EXPECT_EQ(launcher_.count(), 0u);
    NsprBasedAutoUpdate::ResetForTesting();
  }
}

}  // namespace
