/*
 * Passes thread starts on to NSPR unless a test has planned for them to fail. Two process-wide
 * atomics hold the plan and the count of refusals, so starts may come from several threads without
 * a lock.
 */
#include "platform/thread_start.h"

#include <atomic>

namespace {

// Starts still allowed before they fail; negative: no failure planned.
std::atomic<int> g_starts_left{-1};
std::atomic<int> g_refused{0};

// Takes one allowed start; false when starts fail now.
bool TakeStart() {
  // With 2 allowed, the value goes 2, 1, 0 and then starts fail. A failed exchange puts the
  // current value into |left|, so the loop tests it afresh and two threads can't take the same
  // start. A negative value is never changed.
  int left = g_starts_left.load();
  for (;;) {
    if (left < 0) return true;
    if (left == 0) return false;
    if (g_starts_left.compare_exchange_weak(left, left - 1)) return true;
  }
}

}  // namespace

PRThread* ThreadStart::Create(PRThreadType type, void (*start)(void*), void* arg,
                              PRThreadPriority priority, PRThreadScope scope, PRThreadState state,
                              PRUint32 stack_size) {
  // The start is used up before NSPR is asked, so one that NSPR itself fails still counts as
  // allowed and not as refused.
  if (!TakeStart()) {
    ++g_refused;
    return nullptr;
  }
  return PR_CreateThread(type, start, arg, priority, scope, state, stack_size);
}

void ThreadStart::FailAfterForTesting(int successful_starts) {
  // A negative argument becomes 0, because a stored negative would mean that no failure is
  // planned. The count of refusals is kept; only ResetForTesting clears it.
  g_starts_left.store(successful_starts < 0 ? 0 : successful_starts);
}

void ThreadStart::ResetForTesting() {
  g_starts_left.store(-1);
  g_refused.store(0);
}

int ThreadStart::refused_for_testing() { return g_refused.load(); }
