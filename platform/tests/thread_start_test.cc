/*
 * Checks that thread starts can be made to fail on demand and that a refused start leaves no trace
 * but its count. Each thread adds one to a counter, so the number of runs can be compared with the
 * number of starts allowed.
 */
#include "platform/thread_start.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The counter is atomic because two started threads may be running this at once.
void CountRun(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

// Joinable, so that a test can wait for the thread; |runs| lives on the test's stack and must
// outlast it.
PRThread* Start(std::atomic<int>* runs) {
  return ThreadStart::Create(PR_USER_THREAD, CountRun, runs, PR_PRIORITY_NORMAL, PR_GLOBAL_THREAD,
                             PR_JOINABLE_THREAD, 0);
}

class ThreadStartTest : public ::testing::Test {
 protected:
  // The plan is shared by the whole process and has to be cleared even when an assertion ends a
  // test early.
  void TearDown() override { ThreadStart::ResetForTesting(); }
};

TEST_F(ThreadStartTest, PlannedFailureRefusesStartsAfterTheAllowedOnes) {
  std::atomic<int> runs{0};
  ThreadStart::FailAfterForTesting(2);
  PRThread* first = Start(&runs);
  PRThread* second = Start(&runs);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two starts were allowed, so the third fails, and the fourth shows that failing goes on.
  EXPECT_EQ(Start(&runs), nullptr);
  EXPECT_EQ(Start(&runs), nullptr);
  EXPECT_EQ(PR_JoinThread(first), PR_SUCCESS);
  EXPECT_EQ(PR_JoinThread(second), PR_SUCCESS);
  // A refused start never runs its function.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ThreadStart::refused_for_testing(), 2);

  ThreadStart::ResetForTesting();
  PRThread* again = Start(&runs);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(PR_JoinThread(again), PR_SUCCESS);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(ThreadStart::refused_for_testing(), 0);
}

TEST_F(ThreadStartTest, ZeroAllowedFailsTheNextStart) {
  std::atomic<int> runs{0};
  ThreadStart::FailAfterForTesting(0);
  EXPECT_EQ(Start(&runs), nullptr);
  EXPECT_EQ(runs, 0);
}

}  // namespace
