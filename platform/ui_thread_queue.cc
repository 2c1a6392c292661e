/*
 * Hands calls to the user-interface thread through one process-wide queue under one lock. A caller
 * that waits queues a shared record and sleeps until its state says done or aborted; one that does
 * not wait returns at once. The pump takes records off the front, runs each with the lock free and
 * marks it done, which wakes the sleeper. Aborting a thread or shutting down takes the refused
 * records that have not started off the queue.
 */
#include "platform/ui_thread_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Shared by the queue and the thread that waits, so it lives until both have let go. Once queued,
// |state| and |result| change only under the queue's lock.
struct PendingCall {
  std::function<nsresult()> call;
  std::thread::id poster;
  // Nobody waits for a posted call; it is never refused for its poster.
  bool posted = false;
  enum State { kQueued, kRunning, kDone, kAborted } state = kQueued;
  nsresult result = NS_ERROR_ABORT;
};

struct Queue {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::shared_ptr<PendingCall>> calls;
  std::set<std::thread::id> aborted;
  bool shut_down = false;

  // Under |lock|: whether calls of |thread| are refused.
  bool Refuses(std::thread::id thread) const { return shut_down || aborted.count(thread) != 0; }

  // Under |lock|: takes the refused calls off the queue and hands them
  // back, so that the caller destroys them after unlocking (a posted call
  // may release objects whose destructors post again).
  std::deque<std::shared_ptr<PendingCall>> DropRefused() {
    std::deque<std::shared_ptr<PendingCall>> dropped;
    for (auto it = calls.begin(); it != calls.end();) {
      // Post leaves |poster| unset, so aborting a thread drops the calls it waits for but not the
      // ones it merely posted.
      const bool refused = (*it)->posted ? shut_down : Refuses((*it)->poster);
      if (refused) {
        (*it)->state = PendingCall::kAborted;
        dropped.push_back(*it);
        it = calls.erase(it);
      } else {
        ++it;
      }
    }
    return dropped;
  }
};

// Never destroyed, so a thread still posting while the process exits finds a live lock.
Queue& TheQueue() {
  static Queue* queue = new Queue;
  return *queue;
}

}  // namespace

nsresult UiThreadQueue::PostAndWait(nsIEventQueue* queue, std::function<nsresult()> call) {
  if (!queue || !call) return NS_ERROR_NULL_POINTER;
  bool on_thread = false;
  if (NS_FAILED(queue->IsOnCurrentThread(&on_thread))) return NS_ERROR_UNEXPECTED;
  Queue& q = TheQueue();
  const std::thread::id self = std::this_thread::get_id();
  // The thread that pumps cannot wait for its own pump, so the call runs here, outside the lock
  // because it may post calls itself. Only shutdown refuses it; the aborted threads are not looked
  // at.
  if (on_thread) {
    {
      std::lock_guard<std::mutex> hold(q.lock);
      if (q.shut_down) return NS_ERROR_ABORT;
    }
    return call();
  }
  auto pending = std::make_shared<PendingCall>();
  pending->call = std::move(call);
  pending->poster = self;
  std::unique_lock<std::mutex> hold(q.lock);
  // Checked under the same hold of the lock as the push: an abort either refuses the call here or
  // finds it queued and drops it.
  if (q.Refuses(self)) return NS_ERROR_ABORT;
  q.calls.push_back(pending);
  q.changed.notify_all();
  // A call that has started is off the queue, so an abort no longer reaches it: the caller waits
  // for it to end and gets its result.
  q.changed.wait(hold, [&] {
    return pending->state == PendingCall::kDone || pending->state == PendingCall::kAborted;
  });
  return pending->state == PendingCall::kDone ? pending->result : NS_ERROR_ABORT;
}

nsresult UiThreadQueue::Post(nsIEventQueue* queue, std::function<void()> call) {
  if (!queue || !call) return NS_ERROR_NULL_POINTER;
  auto pending = std::make_shared<PendingCall>();
  pending->call = [call = std::move(call)] {
    call();
    return NS_OK;
  };
  pending->posted = true;
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> hold(q.lock);
    if (!q.shut_down) {
      q.calls.push_back(pending);
      q.changed.notify_all();
      return NS_OK;
    }
  }
  return NS_ERROR_ABORT;  // |pending| goes here, unlocked
}

int UiThreadQueue::Pump(int wait_ms) {
  Queue& q = TheQueue();
  std::unique_lock<std::mutex> hold(q.lock);
  if (wait_ms > 0) {
    q.changed.wait_for(hold, std::chrono::milliseconds(wait_ms), [&] { return !q.calls.empty(); });
  }
  int ran = 0;
  // The queue is looked at again after each call, so if the only queued call posts another, both
  // run here and 2 is returned.
  while (!q.calls.empty()) {
    std::shared_ptr<PendingCall> pending = q.calls.front();
    q.calls.pop_front();
    pending->state = PendingCall::kRunning;
    hold.unlock();
    const nsresult result = pending->call();
    // What the call holds goes before the lock is taken again.
    pending->call = nullptr;
    hold.lock();
    pending->result = result;
    pending->state = PendingCall::kDone;
    ++ran;
    q.changed.notify_all();
  }
  return ran;
}

void UiThreadQueue::AbortCallsFrom(std::thread::id thread) {
  Queue& q = TheQueue();
  // Declared before |hold|, so it is destroyed after the lock is released, as DropRefused asks.
  std::deque<std::shared_ptr<PendingCall>> dropped;
  std::lock_guard<std::mutex> hold(q.lock);
  q.aborted.insert(thread);
  dropped = q.DropRefused();
  q.changed.notify_all();
}

void UiThreadQueue::Forget(std::thread::id thread) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.lock);
  q.aborted.erase(thread);
}

int UiThreadQueue::WaitingCalls() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.lock);
  int waiting = 0;
  // A call that is running has left |calls| and is not counted, though its poster still waits.
  for (const auto& pending : q.calls) waiting += !pending->posted;
  return waiting;
}

void UiThreadQueue::Shutdown() {
  Queue& q = TheQueue();
  std::deque<std::shared_ptr<PendingCall>> dropped;
  std::lock_guard<std::mutex> hold(q.lock);
  q.shut_down = true;
  dropped = q.DropRefused();
  q.changed.notify_all();
}

void UiThreadQueue::Restart() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.lock);
  q.shut_down = false;
  q.aborted.clear();
  q.changed.notify_all();
}
