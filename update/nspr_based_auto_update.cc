/*
 * Runs one background thread that loops through checking, downloading, verifying and executing an
 * update, asking a callback between steps whether to go on. LaunchUpdateWatcher fills in the
 * shared settings before it creates the thread, which then reads them without a lock. Stopping
 * works through the flag g_stopping: the loop tests it between steps, LightAutoUpdate holds a
 * pointer to it, and it cuts a pause short. Stop must be given the callback the watcher was
 * launched with, and returns only after the join. QuitApplication goes through a synchronous
 * proxy, so the watcher blocks until the user-interface thread has answered.
 */
#include "update/nspr_based_auto_update.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/nsCOMPtr.h"
#include "platform/nsIAppStartup.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsIEventQueueService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/ui_thread_proxy.h"
#include "platform/ui_thread_queue.h"
#include "update/file_reference.h"
#include "update/light_auto_update.h"

NsprBasedAutoUpdate::Watcher* NsprBasedAutoUpdate::singleton_ = nullptr;
PRThread* NsprBasedAutoUpdate::worker_thread_ = nullptr;
std::string NsprBasedAutoUpdate::rsa_file_;

namespace {

const char kResourceKey[] = "resource:app";
const char kKeyFileName[] = "rsa.pub";

std::atomic<bool> g_stopping{false};
std::atomic<bool> g_ended{false};
std::mutex g_lock;
std::condition_variable g_wake;
// Written by the watcher as it starts and read by Stop, both under g_lock. The default id means
// that no watcher has registered yet.
std::thread::id g_watcher_thread;
NsprBasedAutoUpdate::Clock* g_clock_override = nullptr;
NsprBasedAutoUpdate::Clock* g_clock = nullptr;

class SystemClock : public NsprBasedAutoUpdate::Clock {
 public:
  int64_t NowMicros() override { return PR_Now(); }
  void Sleep(int64_t micros) override {
    std::unique_lock<std::mutex> hold(g_lock);
    // The predicate is tested before the first wait and after each wakeup, so a stop set earlier
    // returns at once and a spurious wakeup does not shorten the sleep.
    g_wake.wait_for(hold, std::chrono::microseconds(micros), [] { return g_stopping.load(); });
  }
};

// The address without the user name and password it may carry: printed
// lines must not show them.
std::string PrintableUrl(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return url;
  const size_t host_start = scheme_end + 3;
  // The authority ends at the first '/', '?' or '#', so an '@' in a path or query is not taken for
  // the end of a user name.
  const size_t host_end = url.find_first_of("/?#", host_start);
  const std::string authority = url.substr(
      host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
  const size_t at = authority.rfind('@');
  if (at == std::string::npos) return url;
  return url.substr(0, host_start) + url.substr(host_start + at + 1);
}

}  // namespace

bool NsprBasedAutoUpdate::LaunchUpdateWatcher(const std::string& check_url, int period,
                                              const std::string& ca_bundle,
                                              const std::string& proxy,
                                              CallbackInterface* callback) {
  // Stop leaves singleton_ set, so this also refuses a second launch after the first watcher has
  // ended.
  if (singleton_) return false;
  nsCOMPtr<nsIDirectoryService> directories =
      do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
  nsCString resources;
  if (!directories || NS_FAILED(directories->GetPath(kResourceKey, resources)) ||
      resources.IsEmpty()) {
    return false;
  }
  rsa_file_ = resources + FileReference::kFileSeparator + kKeyFileName;

  Watcher* watcher = new Watcher;
  watcher->check_url = check_url;
  // A period of 0 or less would check in a loop against the server.
  watcher->period = period < kMinimumPeriodSeconds ? kMinimumPeriodSeconds : period;
  watcher->ca_bundle = ca_bundle;
  watcher->proxy = proxy;
  watcher->callback = callback;
  singleton_ = watcher;

  static SystemClock system_clock;
  g_clock = g_clock_override ? g_clock_override : &system_clock;
  // Both flags are cleared before the thread exists; clearing them later could wipe out a mark the
  // new thread had already made.
  g_stopping.store(false);
  g_ended.store(false);
  worker_thread_ = PR_CreateThread(PR_USER_THREAD, &NsprBasedAutoUpdate::WatchForUpdates, nullptr,
                                   PR_PRIORITY_NORMAL, PR_GLOBAL_THREAD, PR_JOINABLE_THREAD, 0);
  return worker_thread_ != nullptr;
}

void NsprBasedAutoUpdate::Stop(CallbackInterface* callback) {
  if (!singleton_ || singleton_->callback != callback || !worker_thread_) return;
  std::thread::id watcher_thread;
  {
    // The flag changes under the lock that the sleeper holds while testing its predicate, so the
    // notification cannot fall between that test and the wait.
    std::lock_guard<std::mutex> hold(g_lock);
    g_stopping.store(true);
    watcher_thread = g_watcher_thread;
    g_wake.notify_all();
  }
  // A watcher blocked in a call to this thread could not be joined from here, so its calls are
  // aborted first. With a default id there is nothing to abort: the watcher takes g_lock only
  // after the flag was set and leaves at its first Stopping test.
  if (watcher_thread != std::thread::id()) UiThreadQueue::AbortCallsFrom(watcher_thread);
  PR_JoinThread(worker_thread_);
  worker_thread_ = nullptr;
  if (watcher_thread != std::thread::id()) UiThreadQueue::Forget(watcher_thread);
}

void NsprBasedAutoUpdate::SetClockForTesting(Clock* clock) { g_clock_override = clock; }

void NsprBasedAutoUpdate::ResetForTesting() {
  // The join has to come before the delete, since the watcher thread keeps a reference to
  // *singleton_.
  if (singleton_ && worker_thread_) Stop(singleton_->callback);
  delete singleton_;
  singleton_ = nullptr;
  rsa_file_.clear();
  g_stopping.store(false);
  std::lock_guard<std::mutex> hold(g_lock);
  g_watcher_thread = std::thread::id();
}

bool NsprBasedAutoUpdate::Stopping() { return g_stopping.load(); }

bool NsprBasedAutoUpdate::HasEnded() { return g_ended.load(); }

void NsprBasedAutoUpdate::WatchForUpdates(void* /*unused*/) {
  // Sets g_ended on every return path. Being declared first it is destroyed last, so HasEnded
  // turns true only after |update| is gone.
  struct MarkEnded {
    ~MarkEnded() { g_ended.store(true); }
  } mark_ended;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_watcher_thread = std::this_thread::get_id();
  }
  const Watcher& watcher = *singleton_;
  CallbackInterface* callback = watcher.callback;
  LightAutoUpdate update(watcher.ca_bundle, watcher.proxy);
  update.set_stop_flag(&g_stopping);

  for (;;) {
    if (Stopping()) return;
    printf("Checking for updates at %s\n", PrintableUrl(watcher.check_url).c_str());
    fflush(stdout);
    int result = update.IsUpdateAvailable(watcher.check_url);
    // Tested again after the transfer, because a stop may be what ended it; the result is then not
    // reported to the callback.
    if (Stopping()) return;
    if (result == LightAutoUpdate::kFailed) {
      if (callback && !callback->OnErrorDuringCheck()) return;
      Pause(watcher.period);
      continue;
    }
    // Without a callback the answer counts as yes. A refusal is not remembered: the next round
    // checks and asks again.
    if (result != LightAutoUpdate::kUpdateAvailable ||
        (callback && !callback->OnUpdateAvailable())) {
      Pause(watcher.period);
      continue;
    }
    if (Stopping()) return;

    printf("Retrieving update...\n");
    fflush(stdout);
    result = update.RetrieveUpdate();
    if (Stopping()) return;
    if (result == LightAutoUpdate::kFailed) {
      if (callback && !callback->OnErrorDuringDownload()) return;
      Pause(watcher.period);
      continue;
    }
    if (result != LightAutoUpdate::kStepDone) {
      Pause(watcher.period);
      continue;
    }

    printf("Verifying update...\n");
    fflush(stdout);
    FileReference key_file;
    key_file.Init(rsa_file_);
    std::string key;
    const bool have_key = key_file.GetContents(&key);
    if (!have_key) fprintf(stderr, "Cannot load public key from %s.\n", rsa_file_.c_str());
    // A missing key and a failed verification share this path, which ends the thread whatever the
    // callback answers; the answer only decides whether the application quits.
    if (!have_key || update.VerifyUpdate(key) == LightAutoUpdate::kFailed) {
      if (callback && !Stopping() && callback->OnErrorDuringVerify()) QuitApplication(false);
      return;
    }
    if (callback && !callback->OnDownloadComplete()) {
      Pause(watcher.period);
      continue;
    }
    if (Stopping()) return;

    printf("Executing update...\n");
    fflush(stdout);
    if (update.ExecuteUpdate(true) == LightAutoUpdate::kFailed && callback &&
        !callback->OnErrorDuringExecute()) {
      return;
    }
    if (QuitApplication(true)) return;
    if (Stopping() || (callback && !callback->OnErrorDuringExecute())) return;
    Pause(watcher.period);
  }
}

void NsprBasedAutoUpdate::Pause(int seconds) {
  // The end is fixed once, so steps that run long do not add up. A period of 600 seconds sleeps in
  // steps of 6; for 60 seconds the integer division gives 0, which is raised to 1 second.
  const int64_t end = g_clock->NowMicros() + static_cast<int64_t>(seconds) * 1000000;
  int64_t step = static_cast<int64_t>(seconds / 100) * 1000000;
  if (step <= 0) step = 1000000;
  while (g_clock->NowMicros() < end && !Stopping()) {
    printf("NOW SNOOZE\n");
    fflush(stdout);
    g_clock->Sleep(step);
  }
}

bool NsprBasedAutoUpdate::QuitApplication(bool announce) {
  nsCOMPtr<nsIAppStartup> startup = do_GetService<nsIAppStartup>(NS_APPSTARTUP_CONTRACTID);
  nsCOMPtr<nsIEventQueueService> queues =
      do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID);
  nsCOMPtr<nsIEventQueue> ui_queue;
  if (!startup || !queues ||
      NS_FAILED(queues->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                             getter_AddRefs(ui_queue)))) {
    return false;
  }
  nsCOMPtr<nsIAppStartup> proxy;
  // PROXY_SYNC runs Quit on the thread of |ui_queue| and brings its result back, which is what the
  // return value below reports.
  if (NS_FAILED(NS_GetProxyForObject(ui_queue.get(), NS_GET_IID(nsIAppStartup), startup.get(),
                                     PROXY_SYNC,
                                     reinterpret_cast<void**>(getter_AddRefs(proxy)))) ||
      !proxy) {
    return false;
  }
  if (announce) {
    printf("Trying to quit.\n");
    fflush(stdout);
  }
  return NS_SUCCEEDED(proxy->Quit(nsIAppStartup::eForceQuit));
}
