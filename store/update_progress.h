// The progress block of a change download, with the same ordering rule as
// the full download's: result and flags are stored before the status, and
// the status with release.
#ifndef STORE_UPDATE_PROGRESS_H_
#define STORE_UPDATE_PROGRESS_H_

#include <atomic>
#include <cstdint>

enum UpdateCheckState : int32_t {
  UPDATE_CHECK_STARTED = 1,
  UPDATE_CHECK_CAMPAIGNS = 2,
  UPDATE_CHECK_AD_GROUPS = 3,
  UPDATE_CHECK_CONTENT = 4,
  UPDATE_CHECK_DONE = 5,
};

struct UpdateProgress {
  // Before any change download: status 0, result -1, flags clear.
  UpdateProgress() { Reset(0); }

  // Status |status|, result -1, both flags clear. Only while no thread
  // writes the block.
  void Reset(int32_t status) {
    result.store(-1, std::memory_order_relaxed);
    updates_found.store(0, std::memory_order_relaxed);
    stop_requested.store(0, std::memory_order_relaxed);
    set_status(status);
  }

  int32_t status() const { return status_.load(std::memory_order_acquire); }
  // Stores |status| after everything written before it. Under the lock.
  void set_status(int32_t status) { status_.store(status, std::memory_order_release); }

  std::atomic<int32_t> result;
  std::atomic<uint8_t> updates_found;
  std::atomic<uint8_t> stop_requested;

 private:
  std::atomic<int32_t> status_;
};

#endif  // STORE_UPDATE_PROGRESS_H_
