// A first-in, first-out queue of owned item pointers between worker threads,
// guarded by one monitor, with a feeding-finished flag that tells consumers
// that no more items will come.
//
// The queue owns the items it holds; Remove and NonBlockingRemove hand an
// item and its ownership to the caller. Items the queue disposes of itself
// (refused by Add after the end of feeding, dropped by Clear) are deleted by
// ThreadSafeQueueDelete<T>, which an item type with more to free overloads.
// Destroying the queue does not delete what it still holds: its owner drains
// or clears it first.
//
// Threads: every operation may be called from any thread; each runs inside
// the queue's monitor, which is re-entrant, so a thread holding it (through
// monitor()) may call any operation.
#ifndef DOWNLOAD_THREAD_SAFE_QUEUE_H_
#define DOWNLOAD_THREAD_SAFE_QUEUE_H_

#include <deque>

#include "platform/nspr.h"

// Deletes an item the queue disposes of. Overload for item types whose
// records carry more than themselves.
template <typename T>
void ThreadSafeQueueDelete(T* item) {
  delete item;
}

template <typename T>
class ThreadSafeQueue {
 public:
  ThreadSafeQueue() : monitor_(PR_NewMonitor()), feeding_finished_(false) {}
  virtual ~ThreadSafeQueue() {
    if (monitor_) PR_DestroyMonitor(monitor_);
  }

  ThreadSafeQueue(const ThreadSafeQueue&) = delete;
  ThreadSafeQueue& operator=(const ThreadSafeQueue&) = delete;

  // Appends |item| (null included) and wakes every waiter; after the end of
  // feeding deletes it instead and wakes nobody.
  void Add(T* item) {
    Enter enter(monitor_);
    if (feeding_finished_) {
      if (item) ThreadSafeQueueDelete(item);
      return;
    }
    items_.push_back(item);
    PR_NotifyAll(monitor_);
  }

  // Takes the front item, waiting while the queue is empty and open. Null
  // entries are skipped, so null means: finished and empty.
  T* Remove() {
    Enter enter(monitor_);
    for (;;) {
      if (items_.empty()) {
        if (feeding_finished_) return nullptr;
        PR_Wait(monitor_, PR_INTERVAL_NO_TIMEOUT);
        continue;
      }
      T* item = items_.front();
      items_.pop_front();
      if (item) return item;
    }
  }

  // Takes the front entry without waiting; null when the queue is empty (or
  // when the front entry was a null pointer).
  T* NonBlockingRemove() {
    Enter enter(monitor_);
    if (items_.empty()) return nullptr;
    T* item = items_.front();
    items_.pop_front();
    return item;
  }

  // Marks the end of feeding and wakes every waiter. Nothing reopens it.
  void FeedingHasFinished() {
    Enter enter(monitor_);
    feeding_finished_ = true;
    PR_NotifyAll(monitor_);
  }

  bool HasFeedingBeenFinished() const {
    Enter enter(monitor_);
    return feeding_finished_;
  }

  // Deletes every item held, front to back, and empties the queue.
  void Clear() {
    Enter enter(monitor_);
    for (T* item : items_) {
      if (item) ThreadSafeQueueDelete(item);
    }
    items_.clear();
  }

  // The queue's monitor, for a consumer that takes several items in one
  // hold (PR_EnterMonitor / PR_ExitMonitor around its calls).
  PRMonitor* monitor() const { return monitor_; }

 private:
  // Holds the monitor for one scope.
  class Enter {
   public:
    explicit Enter(PRMonitor* monitor) : monitor_(monitor) { PR_EnterMonitor(monitor_); }
    ~Enter() { PR_ExitMonitor(monitor_); }
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    PRMonitor* monitor_;
  };

  std::deque<T*> items_;
  PRMonitor* monitor_;
  bool feeding_finished_;  // under |monitor_|
};

#endif  // DOWNLOAD_THREAD_SAFE_QUEUE_H_
