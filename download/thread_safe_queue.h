// A first-in, first-out queue of owned item pointers between worker threads,
// guarded by one monitor, with a feeding-finished flag that tells consumers
// that no more items will come.
//
// The queue owns the items it holds; Remove, RemoveUpTo and
// NonBlockingRemove hand items and their ownership to the caller. Items the queue disposes of
// itself (refused by Add after the end of feeding, dropped by Clear) are deleted by
// ThreadSafeQueueDelete<T>, which an item type with more to free overloads.
// Destroying the queue does not delete what it still holds: its owner drains
// or clears it first.
//
// A queue made with a capacity holds at most that many items: Add waits
// for room, so a fast producer cannot pile up a slow consumer's backlog.
// Producers must not call Add while holding a lock the consumer needs.
//
// Threads: every operation may be called from any thread; each runs inside
// the queue's monitor, which is re-entrant, so a thread holding it (through
// monitor()) may call any operation.
#ifndef DOWNLOAD_THREAD_SAFE_QUEUE_H_
#define DOWNLOAD_THREAD_SAFE_QUEUE_H_

#include <cstddef>
#include <deque>
#include <vector>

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
  // |capacity| 0 leaves the queue unbounded.
  explicit ThreadSafeQueue(size_t capacity = 0)
      : monitor_(PR_NewMonitor()), capacity_(capacity), feeding_finished_(false) {}
  virtual ~ThreadSafeQueue() {
    if (monitor_) PR_DestroyMonitor(monitor_);
  }

  ThreadSafeQueue(const ThreadSafeQueue&) = delete;
  ThreadSafeQueue& operator=(const ThreadSafeQueue&) = delete;

  // Appends |item| (null included) and wakes every waiter, first waiting
  // while a bounded queue is full; after the end of feeding (also when it
  // comes during that wait) deletes it instead and wakes nobody.
  void Add(T* item) {
    Enter enter(monitor_);
    while (!feeding_finished_ && capacity_ != 0 && items_.size() >= capacity_) {
      PR_Wait(monitor_, PR_INTERVAL_NO_TIMEOUT);
    }
    if (feeding_finished_) {
      if (item) ThreadSafeQueueDelete(item);
      return;
    }
    items_.push_back(item);
    if (items_.size() > peak_size_) peak_size_ = items_.size();
    PR_NotifyAll(monitor_);
  }

  // Appends |items| in their order, as Add of each in turn would, but with
  // one hold of the monitor and one wake-up for as many as there is room
  // for: a producer with a whole answer's items does not hand the monitor
  // back and forth once per item. Empties |items|; after the end of feeding
  // deletes what is left of them.
  void AddAll(std::vector<T*>* items) {
    Enter enter(monitor_);
    size_t next = 0;
    while (next < items->size()) {
      while (!feeding_finished_ && capacity_ != 0 && items_.size() >= capacity_) {
        PR_Wait(monitor_, PR_INTERVAL_NO_TIMEOUT);
      }
      if (feeding_finished_) break;
      size_t room = capacity_ == 0 ? items->size() - next : capacity_ - items_.size();
      for (; room > 0 && next < items->size(); --room) items_.push_back((*items)[next++]);
      if (items_.size() > peak_size_) peak_size_ = items_.size();
      PR_NotifyAll(monitor_);
    }
    for (; next < items->size(); ++next) {
      if ((*items)[next]) ThreadSafeQueueDelete((*items)[next]);
    }
    items->clear();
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
      NotifyRoom();
      if (item) return item;
    }
  }

  // Moves up to |max| items from the front to the back of |out| in one hold
  // of the monitor, waiting while the queue is empty and open; null entries
  // are skipped, as Remove skips them. Returns false when the queue is
  // finished and empty (|out| unchanged). A consumer that takes runs does
  // not hand the monitor back and forth with the producers once per item.
  bool RemoveUpTo(size_t max, std::vector<T*>* out) {
    Enter enter(monitor_);
    for (;;) {
      if (items_.empty()) {
        if (feeding_finished_) return false;
        PR_Wait(monitor_, PR_INTERVAL_NO_TIMEOUT);
        continue;
      }
      const size_t before = items_.size();
      size_t taken = 0;
      while (taken < max && !items_.empty()) {
        T* item = items_.front();
        items_.pop_front();
        if (item) {
          out->push_back(item);
          ++taken;
        }
      }
      // As NotifyRoom, once for the whole run: the queue came down to half.
      if (capacity_ != 0 && before > capacity_ / 2 && items_.size() <= capacity_ / 2) {
        PR_NotifyAll(monitor_);
      }
      if (taken > 0) return true;
    }
  }

  // Takes the front entry without waiting; null when the queue is empty (or
  // when the front entry was a null pointer).
  T* NonBlockingRemove() {
    Enter enter(monitor_);
    if (items_.empty()) return nullptr;
    T* item = items_.front();
    items_.pop_front();
    NotifyRoom();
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

  // Deletes every item held, front to back, and empties the queue; wakes
  // producers waiting for room.
  void Clear() {
    Enter enter(monitor_);
    for (T* item : items_) {
      if (item) ThreadSafeQueueDelete(item);
    }
    items_.clear();
    PR_NotifyAll(monitor_);
  }

  size_t capacity() const { return capacity_; }
  // The most items held at once so far.
  size_t peak_size() const {
    Enter enter(monitor_);
    return peak_size_;
  }

  // The queue's monitor, for a consumer that takes several items in one
  // hold (PR_EnterMonitor / PR_ExitMonitor around its calls).
  PRMonitor* monitor() const { return monitor_; }

 private:
  // A bounded queue that just came down to half its capacity wakes the
  // producers waiting for room. Waking them at every free slot would hand
  // the monitor back and forth once per item; they wait only while the
  // queue is full, so a consumer that keeps taking always gets here.
  void NotifyRoom() {
    if (capacity_ != 0 && items_.size() == capacity_ / 2) PR_NotifyAll(monitor_);
  }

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
  const size_t capacity_;
  bool feeding_finished_;  // under |monitor_|
  size_t peak_size_ = 0;   // under |monitor_|
};

#endif  // DOWNLOAD_THREAD_SAFE_QUEUE_H_
