#include "service/answer_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/wait_until.h"

namespace {

bool NeverStop() { return false; }

TEST(AnswerBudgetTest, AnswersWithinTheLimitTakeAndGiveBackAtOnce) {
  AnswerBudget budget(100);
  const uint64_t first = budget.Open();
  const uint64_t second = budget.Open();
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_TRUE(budget.Take(first, 60, NeverStop));
  EXPECT_TRUE(budget.Take(second, 40, NeverStop));
  EXPECT_EQ(budget.held(), 100u);
  budget.Close(first);
  EXPECT_EQ(budget.held(), 40u);
  // A kept answer stays held until what was made of it gives it back.
  EXPECT_EQ(budget.Keep(second), 40u);
  EXPECT_EQ(budget.held(), 40u);
  budget.Give(15);
  budget.Give(25);
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(budget.peak(), 100u);
  // Ended tickets, and none, change nothing.
  budget.Close(first);
  EXPECT_EQ(budget.Keep(second), 0u);
  EXPECT_TRUE(budget.Take(0, 1000, NeverStop));
  EXPECT_EQ(budget.held(), 0u);
}

// The oldest open answer never waits, even past the limit, and a younger
// one waits until the room is there: by a close, or by what kept items
// give back.
TEST(AnswerBudgetTest, AYoungerAnswerWaitsForRoomAndTheOldestNever) {
  AnswerBudget budget(100);
  const uint64_t oldest = budget.Open();
  const uint64_t younger = budget.Open();
  EXPECT_TRUE(budget.Take(oldest, 150, NeverStop));
  std::atomic<bool> taken{false};
  std::thread reader([&] {
    EXPECT_TRUE(budget.Take(younger, 10, NeverStop));
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken);
  // Kept for items beyond the limit: the younger one, now the oldest open
  // answer, still waits, until they give back enough.
  EXPECT_EQ(budget.Keep(oldest), 150u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken);
  budget.Give(100);
  EXPECT_TRUE(WaitUntil([&] { return taken.load(); }, "the younger answer to take its bytes"));
  reader.join();
  EXPECT_EQ(budget.held(), 60u);
}

TEST(AnswerBudgetTest, AStopEndsTheWaitAndTakesNothing) {
  AnswerBudget budget(10);
  const uint64_t oldest = budget.Open();
  const uint64_t younger = budget.Open();
  EXPECT_TRUE(budget.Take(oldest, 10, NeverStop));
  std::atomic<bool> stop{false};
  std::atomic<int> result{-1};
  std::thread reader([&] { result = budget.Take(younger, 5, [&] { return stop.load(); }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result, -1);
  stop = true;
  EXPECT_TRUE(WaitUntil([&] { return result != -1; }, "the stopped wait to end"));
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(budget.held(), 10u);
}

// Readers that each take their answer in pieces and keep it for a while
// all finish, in whatever order they meet, and never hold more at once
// than twice the limit and one answer.
TEST(AnswerBudgetTest, ManyReadersAllFinishWithinTheLimitAndOneAnswer) {
  constexpr uint64_t kLimit = 1000;
  constexpr uint64_t kAnswer = 600;
  constexpr int kReaders = 8;
  constexpr int kAnswersEach = 20;
  AnswerBudget budget(kLimit);
  std::atomic<int> finished{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      for (int a = 0; a < kAnswersEach; ++a) {
        const uint64_t ticket = budget.Open();
        for (uint64_t piece = 0; piece < kAnswer; piece += 100) {
          EXPECT_TRUE(budget.Take(ticket, 100, NeverStop));
        }
        const uint64_t kept = budget.Keep(ticket);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        budget.Give(kept);
      }
      ++finished;
    });
  }
  EXPECT_TRUE(WaitUntil([&] { return finished == kReaders; }, "every reader to finish"));
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_LE(budget.peak(), 2 * kLimit + kAnswer);
}

}  // namespace
