// The progress block of a full download: written by the download threads
// under their manager's lock, polled by the user interface without one.
//
// Every field is a whole atomic word, so a reader sees the old or the new
// value of each. The hand-off at the end is ordered: writers store result
// and flags first and then the state with release, so a reader that sees an
// end state through an acquire load also sees the result of that run.
#ifndef STORE_DOWNLOAD_PROGRESS_H_
#define STORE_DOWNLOAD_PROGRESS_H_

#include <atomic>
#include <cstdint>

enum DownloadState : int32_t {
  DOWNLOAD_RUNNING = 0,
  DOWNLOAD_CANCELLED = 1,
  DOWNLOAD_DONE = 2,
  DOWNLOAD_CANCEL_DONE = 3,
};

struct DownloadProgress {
  // Positions of |values|.
  enum Field {
    kState = 0,
    kCampaignsDone,
    kCampaignsTotal,
    kAdGroupsDone,
    kAdGroupsTotal,
    kKeywordsStored,
    kKeywordsFound,
    kWebsitesStored,
    kWebsitesFound,
    kCreativesStored,
    kCreativesFound,
    // A first download that found an account file the main file did not
    // know, holding unsent changes: the changes carried onto the new
    // download as pending ones and as proposals, those left behind, and
    // the set-aside name that holds (or held) them, as 1 + the n of
    // StoreFileName::SetAsideName; 0 when nothing was set aside.
    kRecoveredPending,
    kRecoveredProposed,
    kRecoveredLeft,
    kRecoveredFrom,
    kValueCount,
  };

  DownloadProgress() { Reset(); }

  // All values 0, result -1, both flags clear. Only while no thread
  // writes the block.
  void Reset() {
    for (auto& value : values) value.store(0, std::memory_order_relaxed);
    result.store(-1, std::memory_order_relaxed);
    updates_found.store(0, std::memory_order_relaxed);
    campaigns_fetched.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }

  int32_t state() const { return values[kState].load(std::memory_order_acquire); }
  // Stores |state| after everything written before it. Under the lock.
  void set_state(int32_t state) { values[kState].store(state, std::memory_order_release); }

  std::atomic<int32_t> values[kValueCount];
  std::atomic<int32_t> result;
  std::atomic<uint8_t> updates_found;
  std::atomic<uint8_t> campaigns_fetched;
};

#endif  // STORE_DOWNLOAD_PROGRESS_H_
