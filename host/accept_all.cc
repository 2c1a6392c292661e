#include "host/accept_all.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "host/command_support.h"
#include "host/interrupt_catcher.h"
#include "host/progress_line.h"
#include "interfaces/WIRyxExchangeProgress.h"
#include "platform/crash_point.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsMemory.h"

namespace {

// RYX_INTERRUPT_POINT=accept-proposal:K: the K-th proposal accepted raises
// Ctrl-C there, as a user's would come while the store works; for tests.
std::atomic<int> g_interrupt_after{0};
std::atomic<int> g_interrupt_passes{0};

void InterruptAt(const char* point) {
  if (strcmp(point, "accept-proposal") != 0) return;
  if (++g_interrupt_passes == g_interrupt_after) raise(SIGINT);
}

void BindInterruptPoint() {
  const char* wanted = getenv("RYX_INTERRUPT_POINT");
  const char kPoint[] = "accept-proposal:";
  if (!wanted || strncmp(wanted, kPoint, sizeof(kPoint) - 1) != 0) return;
  int64_t after = 0;
  if (!ParseInteger(wanted + sizeof(kPoint) - 1, 1, 1 << 30, &after)) return;
  g_interrupt_after = static_cast<int>(after);
  CrashPoint::SetHandler(&InterruptAt);
}

// How often the line is redrawn while the store works.
const std::chrono::milliseconds kRedraw(100);

// Redraws |progress| from a thread of its own until Stop.
class Ticker {
 public:
  // The first line is drawn before the store starts: a short pass may end
  // before the thread is first scheduled.
  Ticker(ProgressLine* progress, const InterruptCatcher* catcher)
      : progress_(progress), catcher_(catcher), start_(std::chrono::steady_clock::now()) {
    Draw();
    thread_ = std::thread([this] { Run(); });
  }
  ~Ticker() { Stop(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Draw() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
            .count();
    progress_->Draw("accepting every proposal: " + std::to_string(seconds) + " s" +
                    (catcher_->interrupted() ? "  cancelling: nothing will be kept" : ""));
  }

  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, kRedraw, [this] { return stopped_; })) Draw();
  }

  ProgressLine* progress_;
  const InterruptCatcher* catcher_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

// The kinds in the order of the application's counts of them, and the
// proposal states in the order of its counts by state.
const char* const kKindNames[] = {"campaigns",         "ad groups", "text ads",         "keywords",
                                  "negative keywords", "websites",  "negative websites"};
const char* const kStateNames[] = {"edited", "deleted", "new", "moved", "moved and edited"};

// "name count, ..." of the counts of |names| that the application's
// |counts| call gives above 0; empty when none or they cannot be read.
template <size_t N>
std::string NamedCounts(WIRyxApplication* application,
                        nsresult (WIRyxExchangeProgress::*counts)(uint32_t*, int32_t**),
                        const char* const (&names)[N]) {
  nsCOMPtr<WIRyxExchangeProgress> counter = do_QueryInterface<WIRyxExchangeProgress>(application);
  uint32_t count = 0;
  int32_t* values = nullptr;
  if (!counter || NS_FAILED((counter.get()->*counts)(&count, &values))) return "";
  std::string text;
  for (uint32_t i = 0; i < count && i < N; ++i) {
    if (values[i] <= 0) continue;
    if (!text.empty()) text += ", ";
    text += std::string(names[i]) + " " + std::to_string(values[i]);
  }
  nsMemory::Free(values);
  return text;
}

}  // namespace

std::string RestoringProposals(WIRyxApplication* application) {
  return NamedCounts(application, &WIRyxExchangeProgress::CountRestoringProposals, kKindNames);
}

std::string WaitingByState(WIRyxApplication* application) {
  return NamedCounts(application, &WIRyxExchangeProgress::CountProposals, kStateNames);
}

nsresult AcceptEveryProposal(WIRyxApplication* application, WIRyxAccountInfo* account, FILE* out,
                             bool* cancelled) {
  *cancelled = false;
  InterruptCatcher catcher;
  ProgressLine progress(out);
  BindInterruptPoint();
  nsresult rv = application->BeginBatchUpdate();
  if (NS_FAILED(rv)) return rv;
  {
    Ticker ticker(&progress, &catcher);
    rv = account->AcceptProposals();
  }
  progress.End();
  if (NS_FAILED(rv) || catcher.interrupted()) {
    const nsresult undone = application->RollBackBatchUpdate();
    if (NS_FAILED(rv)) return rv;
    if (NS_FAILED(undone)) return undone;
    *cancelled = true;
    return NS_OK;
  }
  return application->EndBatchUpdate();
}

int32_t WaitingProposals(WIRyxApplication* application) {
  nsCOMPtr<WIRyxExchangeProgress> counter = do_QueryInterface<WIRyxExchangeProgress>(application);
  uint32_t count = 0;
  int32_t* values = nullptr;
  if (!counter || NS_FAILED(counter->CountProposals(&count, &values))) return -1;
  int32_t waiting = 0;
  for (uint32_t i = 0; i < count; ++i) waiting += values[i];
  nsMemory::Free(values);
  return waiting;
}
