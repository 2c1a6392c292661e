// Stand-ins for the download work in the store's tests: a download job and
// a statistics job whose threads run what the test gives them, with no
// service behind them.
#ifndef STORE_TESTS_FAKE_DOWNLOAD_JOB_H_
#define STORE_TESTS_FAKE_DOWNLOAD_JOB_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/manager_threads.h"
#include "store/download_hooks.h"

class FakeDownloadJob : public DownloadJob {
 public:
  // |body| runs on the job's thread once executed; none ends at once.
  explicit FakeDownloadJob(bool refresh = false, bool include_deleted = false,
                           std::function<void(FakeDownloadJob*)> body = nullptr)
      : refresh_(refresh), include_deleted_(include_deleted), body_(std::move(body)) {}
  ~FakeDownloadJob() override { threads_.Wait(); }

  bool Execute() override {
    return threads_.Start([this] {
      if (body_) body_(this);
    });
  }
  bool Running() override { return threads_.Running(); }
  std::mutex& lock() override { return lock_; }
  void CancelCalls() override { calls_cancelled_ = true; }
  void WaitForThreads() override { threads_.Wait(); }
  bool refresh() const override { return refresh_; }
  bool include_deleted() const override { return include_deleted_; }

  bool calls_cancelled() const { return calls_cancelled_; }

 private:
  bool refresh_;
  bool include_deleted_;
  std::function<void(FakeDownloadJob*)> body_;
  std::mutex lock_;
  std::atomic<bool> calls_cancelled_{false};
  // Last: its destructor waits for the thread while the rest still lives.
  ManagerThreads threads_;
};

class FakeStatsJob : public StatsJob {
 public:
  // |fetch| runs as the statistics thread's fetch, before the feeding
  // ends; |deleted| (may be null) is set when the job goes.
  explicit FakeStatsJob(std::function<void()> fetch = nullptr, bool* deleted = nullptr)
      : fetch_(std::move(fetch)), deleted_(deleted) {}
  ~FakeStatsJob() override {
    if (deleted_) *deleted_ = true;
  }

  void GetStats() override {
    if (fetch_) fetch_();
    feeding_finished_ = true;
  }
  void Cancel() override { cancelled_ = true; }
  bool FeedingFinished() const override { return feeding_finished_; }
  // Nothing is ever queued: each push finds the queue empty.
  bool PushStats(Statements* /*statements*/, bool* drained) override {
    ++pushes_;
    if (drained) *drained = true;
    return false;
  }

  bool cancelled() const { return cancelled_; }
  int pushes() const { return pushes_; }

 private:
  std::function<void()> fetch_;
  bool* deleted_;
  std::atomic<bool> feeding_finished_{false};
  std::atomic<bool> cancelled_{false};
  int pushes_ = 0;
};

#endif  // STORE_TESTS_FAKE_DOWNLOAD_JOB_H_
