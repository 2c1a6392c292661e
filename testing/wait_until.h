// Waits in tests. WaitUntil polls a condition until it holds or a deadline
// passes, so that no test hangs on a state that never comes: the failure
// names what was waited for. BlockedSyscall tells which system call another
// thread of this process sleeps in, for a test that must act only once that
// thread waits inside a blocking call (a lock, a condition, a sleep).
//
// Header only, so that every test program can use it whatever it links.
// Any thread may call these.
#ifndef TESTING_WAIT_UNTIL_H_
#define TESTING_WAIT_UNTIL_H_

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

// Far beyond what any wait takes in the slowest tree (ThreadSanitizer on a
// loaded machine), and well inside a test's time-out.
constexpr std::chrono::milliseconds kWaitDeadline{60000};

// Polls |condition| (first at once, then at growing intervals up to 16 ms)
// until it returns true. Success then; a failure naming |what| and the time
// waited when |deadline| passes first.
inline testing::AssertionResult WaitUntil(const std::function<bool()>& condition,
                                          const std::string& what,
                                          std::chrono::milliseconds deadline = kWaitDeadline) {
  const auto start = std::chrono::steady_clock::now();
  std::chrono::milliseconds interval{1};
  while (!condition()) {
    if (std::chrono::steady_clock::now() - start >= deadline) {
      return testing::AssertionFailure()
             << "waited " << deadline.count() << " ms for " << what << " in vain";
    }
    std::this_thread::sleep_for(interval);
    interval = std::min(interval * 2, std::chrono::milliseconds(16));
  }
  return testing::AssertionSuccess();
}

// The kernel's id of the calling thread, for BlockedSyscall.
inline pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The number of the system call (SYS_futex, SYS_clock_nanosleep, ...) that
// thread |tid| of this process is inside of; -1 while it runs or when the
// thread is gone.
inline long BlockedSyscall(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  // "running" when it runs, "-1 ..." between system calls.
  if (!(file >> number)) return -1;
  return number;
}

#endif  // TESTING_WAIT_UNTIL_H_
