// Shared by the watcher's tests: a clock that records the pause's steps
// instead of sleeping, an application-startup double, an installer launcher
// that records, and the runtime services the watcher reads, with the test
// thread as the user-interface thread.
#ifndef UPDATE_TESTS_WATCHER_TEST_SUPPORT_H_
#define UPDATE_TESTS_WATCHER_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/directory_service.h"
#include "platform/event_queue_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIAppStartup.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/ui_thread_queue.h"
#include "update/installer_launcher.h"
#include "update/nspr_based_auto_update.h"
#include "update/rsa_utils.h"
#include "update/tests/update_test_support.h"

namespace watcher_test {

using update_test::ReadFile;

// Time moves only by the pause's sleeps, which it records.
class FakeClock : public NsprBasedAutoUpdate::Clock {
 public:
  int64_t NowMicros() override {
    std::lock_guard<std::mutex> hold(lock_);
    return now_;
  }
  void Sleep(int64_t micros) override {
    std::lock_guard<std::mutex> hold(lock_);
    steps_.push_back(micros);
    now_ += micros;
  }
  std::vector<int64_t> steps() {
    std::lock_guard<std::mutex> hold(lock_);
    return steps_;
  }

 private:
  std::mutex lock_;
  int64_t now_ = 1000000000000;
  std::vector<int64_t> steps_;
};

// Records each quit and the thread it came on.
class FakeAppStartup : public nsIAppStartup {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  NS_IMETHOD Quit(uint32_t mode) override {
    std::lock_guard<std::mutex> hold(lock);
    modes.push_back(mode);
    threads.push_back(std::this_thread::get_id());
    return NS_OK;
  }
  std::mutex lock;
  std::vector<uint32_t> modes;
  std::vector<std::thread::id> threads;

 private:
  ~FakeAppStartup() override = default;
};

inline NS_IMPL_QUERY_INTERFACE(FakeAppStartup, nsIAppStartup)

    class RecordingLauncher : public InstallerLauncher {
 public:
  bool Launch(const std::string& script_path, bool asynchronous) override {
    std::lock_guard<std::mutex> hold(lock);
    scripts.push_back(script_path);
    texts.push_back(ReadFile(script_path));
    struct stat status;
    modes.push_back(stat(script_path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0);
    asynchronous_calls.push_back(asynchronous);
    return succeed;
  }
  size_t count() {
    std::lock_guard<std::mutex> hold(lock);
    return scripts.size();
  }
  bool succeed = true;
  std::mutex lock;
  std::vector<std::string> scripts, texts;
  std::vector<unsigned> modes;
  std::vector<bool> asynchronous_calls;
};

// The services the watcher needs, a resource folder for "rsa.pub", and
// the test thread as the user-interface thread.
class WatcherEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    resources_ = dir_.File("resources");
    ASSERT_EQ(mkdir(resources_.c_str(), 0700), 0);
    ASSERT_EQ(DirectoryService::Install(), NS_OK);
    nsCOMPtr<nsIDirectoryService> directories =
        do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
    ASSERT_TRUE(directories);
    directories->SetPath("resource:app", nsCString(resources_));
    ASSERT_EQ(EventQueueService::InstallForCurrentThread(), NS_OK);
    startup_ = new FakeAppStartup;
    ASSERT_EQ(ServiceManager::RegisterInstance(NS_APPSTARTUP_CONTRACTID, startup_.get()), NS_OK);
    UiThreadQueue::Restart();
    InstallerLauncher::SetForTesting(&launcher_);
    NsprBasedAutoUpdate::SetClockForTesting(&clock_);
  }

  void TearDown() override {
    NsprBasedAutoUpdate::ResetForTesting();
    NsprBasedAutoUpdate::SetClockForTesting(nullptr);
    InstallerLauncher::SetForTesting(nullptr);
    ServiceManager::UnregisterService(NS_APPSTARTUP_CONTRACTID);
    EventQueueService::Uninstall();
    DirectoryService::Uninstall();
  }

  // Pumps the user-interface queue until |done| or |seconds| have passed;
  // returns |done|'s last value.
  bool PumpUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      UiThreadQueue::Pump(20);
    }
    return true;
  }

  std::vector<uint32_t> QuitModes() {
    std::lock_guard<std::mutex> hold(startup_->lock);
    return startup_->modes;
  }

  update_test::ScratchDir dir_;
  std::string resources_;
  FakeClock clock_;
  RecordingLauncher launcher_;
  nsCOMPtr<FakeAppStartup> startup_;
};

}  // namespace watcher_test

#endif  // UPDATE_TESTS_WATCHER_TEST_SUPPORT_H_
