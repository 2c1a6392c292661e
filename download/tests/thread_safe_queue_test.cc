#include "download/thread_safe_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "store/rows/stats_record.h"

namespace {

// An item that counts its own deletions, to show who disposed of what.
struct Counted {
  explicit Counted(int v, std::atomic<int>* deleted) : value(v), deleted_count(deleted) {}
  ~Counted() { deleted_count->fetch_add(1); }
  int value;
  std::atomic<int>* deleted_count;
};

TEST(ThreadSafeQueueTest, FifoAcrossProducersAndOneConsumer) {
  ThreadSafeQueue<int> queue;
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 500;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kPerProducer; ++i) queue.Add(new int(p * kPerProducer + i));
    });
  }
  std::vector<int> last(kProducers, -1);
  int received = 0;
  std::thread consumer([&] {
    while (int* item = queue.Remove()) {
      int producer = *item / kPerProducer;
      // Each producer's items come out in the order it added them.
      EXPECT_GT(*item, last[producer]);
      last[producer] = *item;
      ++received;
      delete item;
    }
  });
  for (auto& t : producers) t.join();
  queue.FeedingHasFinished();
  consumer.join();
  EXPECT_EQ(received, kProducers * kPerProducer);
  EXPECT_EQ(queue.NonBlockingRemove(), nullptr);
}

TEST(ThreadSafeQueueTest, RemoveBlocksUntilAnItemComes) {
  ThreadSafeQueue<int> queue;
  std::atomic<bool> returned{false};
  int* got = nullptr;
  std::thread consumer([&] {
    got = queue.Remove();
    returned = true;
  });
  // The consumer waits on the open, empty queue; a null entry does not wake
  // it with a result either.
  queue.Add(nullptr);
  EXPECT_FALSE(returned.load());
  queue.Add(new int(7));
  consumer.join();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, 7);
  delete got;
}

TEST(ThreadSafeQueueTest, FinishingWakesEveryWaiterWithNull) {
  ThreadSafeQueue<int> queue;
  constexpr int kWaiters = 3;
  std::atomic<int> nulls{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (queue.Remove() == nullptr) nulls.fetch_add(1);
    });
  }
  queue.FeedingHasFinished();
  queue.FeedingHasFinished();  // a second end changes nothing
  for (auto& t : waiters) t.join();
  EXPECT_EQ(nulls.load(), kWaiters);
  EXPECT_TRUE(queue.HasFeedingBeenFinished());
  // An empty, finished queue answers at once.
  EXPECT_EQ(queue.Remove(), nullptr);
}

TEST(ThreadSafeQueueTest, ItemsQueuedBeforeTheEndStillComeOut) {
  std::atomic<int> deleted{0};
  ThreadSafeQueue<Counted> queue;
  queue.Add(new Counted(1, &deleted));
  queue.Add(nullptr);
  queue.Add(new Counted(2, &deleted));
  queue.FeedingHasFinished();
  // Items added after the end are deleted at once, the queue unchanged.
  queue.Add(new Counted(3, &deleted));
  queue.Add(nullptr);
  EXPECT_EQ(deleted.load(), 1);

  Counted* first = queue.Remove();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 1);
  Counted* second = queue.Remove();  // the null entry is skipped
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->value, 2);
  EXPECT_EQ(queue.Remove(), nullptr);
  delete first;
  delete second;
  EXPECT_EQ(deleted.load(), 3);
}

TEST(ThreadSafeQueueTest, AddAfterEndFromOtherThreadsDeletesEveryItem) {
  std::atomic<int> deleted{0};
  ThreadSafeQueue<Counted> queue;
  queue.FeedingHasFinished();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) queue.Add(new Counted(i, &deleted));
    });
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(deleted.load(), 400);
  EXPECT_EQ(queue.NonBlockingRemove(), nullptr);
}

TEST(ThreadSafeQueueTest, NonBlockingRemoveHandsOutNullEntries) {
  ThreadSafeQueue<int> queue;
  EXPECT_EQ(queue.NonBlockingRemove(), nullptr);
  queue.Add(nullptr);
  queue.Add(new int(5));
  EXPECT_EQ(queue.NonBlockingRemove(), nullptr);
  int* item = queue.NonBlockingRemove();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(*item, 5);
  delete item;
}

TEST(ThreadSafeQueueTest, ClearDeletesWhatItHolds) {
  std::atomic<int> deleted{0};
  ThreadSafeQueue<Counted> queue;
  for (int i = 0; i < 5; ++i) queue.Add(new Counted(i, &deleted));
  queue.Add(nullptr);
  queue.FeedingHasFinished();
  queue.Clear();
  EXPECT_EQ(deleted.load(), 5);
  EXPECT_EQ(queue.Remove(), nullptr);
}

// A consumer that holds the monitor for a whole slice keeps producers
// waiting, and the re-entrant monitor lets it call the queue meanwhile.
TEST(ThreadSafeQueueTest, MonitorHeldAcrossCallsHoldsProducersOff) {
  ThreadSafeQueue<StatsRecord> queue;
  std::atomic<bool> added{false};
  PR_EnterMonitor(queue.monitor());
  std::thread producer([&] {
    queue.Add(new StatsRecord);
    added = true;
  });
  EXPECT_EQ(queue.NonBlockingRemove(), nullptr);
  EXPECT_FALSE(queue.HasFeedingBeenFinished());
  EXPECT_FALSE(added.load());
  PR_ExitMonitor(queue.monitor());
  producer.join();
  StatsRecord* record = queue.NonBlockingRemove();
  EXPECT_NE(record, nullptr);
  delete record;
}

// A bounded queue holds a producer back while full; taking an item, clearing
// the queue or finishing it lets the producer go on (a finished queue
// disposes of what the producer brought).
TEST(ThreadSafeQueueTest, FullQueueHoldsProducerUntilRoomOrEnd) {
  enum class Release { kRemove, kNonBlockingRemove, kRemoveUpTo, kClear, kFinish };
  for (Release release : {Release::kRemove, Release::kNonBlockingRemove, Release::kRemoveUpTo,
                          Release::kClear, Release::kFinish}) {
    SCOPED_TRACE(static_cast<int>(release));
    std::atomic<int> deleted{0};
    ThreadSafeQueue<Counted> queue(2);
    queue.Add(new Counted(0, &deleted));
    queue.Add(new Counted(1, &deleted));
    std::atomic<bool> added{false};
    std::thread producer([&] {
      queue.Add(new Counted(2, &deleted));
      added = true;
    });
    // The producer cannot have added: there is no room.
    std::this_thread::yield();
    EXPECT_FALSE(added.load());
    switch (release) {
      case Release::kRemove: delete queue.Remove(); break;
      case Release::kNonBlockingRemove: delete queue.NonBlockingRemove(); break;
      case Release::kRemoveUpTo: {
        // One item taken brings the queue down to half: the producer wakes.
        std::vector<Counted*> run;
        EXPECT_TRUE(queue.RemoveUpTo(1, &run));
        ASSERT_EQ(run.size(), 1u);
        EXPECT_EQ(run[0]->value, 0);
        delete run[0];
        break;
      }
      case Release::kClear: queue.Clear(); break;
      case Release::kFinish: queue.FeedingHasFinished(); break;
    }
    producer.join();
    EXPECT_LE(queue.peak_size(), 2u);
    queue.FeedingHasFinished();
    std::vector<int> left;
    while (Counted* item = queue.Remove()) {
      left.push_back(item->value);
      delete item;
    }
    switch (release) {
      case Release::kRemove:
      case Release::kNonBlockingRemove:
      case Release::kRemoveUpTo: EXPECT_EQ((std::vector<int>{1, 2}), left); break;
      case Release::kClear: EXPECT_EQ((std::vector<int>{2}), left); break;
      case Release::kFinish:
        // Finished while the producer waited: its item was deleted at once.
        EXPECT_EQ((std::vector<int>{0, 1}), left);
        break;
    }
    EXPECT_EQ(deleted.load(), 3);
  }
}

// Many producers against a small bound: nothing is lost or duplicated and
// the queue never holds more than its capacity.
TEST(ThreadSafeQueueTest, BoundedQueueKeepsEveryItemUnderLoad) {
  ThreadSafeQueue<int> queue(3);
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 300;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kPerProducer; ++i) queue.Add(new int(p * kPerProducer + i));
    });
  }
  std::vector<bool> seen(kProducers * kPerProducer, false);
  std::thread consumer([&] {
    while (int* item = queue.Remove()) {
      EXPECT_FALSE(seen[*item]);
      seen[*item] = true;
      delete item;
    }
  });
  for (auto& t : producers) t.join();
  queue.FeedingHasFinished();
  consumer.join();
  for (bool s : seen) EXPECT_TRUE(s);
  EXPECT_LE(queue.peak_size(), 3u);
  EXPECT_GE(queue.peak_size(), 1u);
}

// A consumer taking runs from a small bound while producers add batches
// with null entries: every item comes once, each producer's in order, no
// run is empty, longer than asked or holds a null; at the end of feeding
// RemoveUpTo says so and leaves what it was given alone.
TEST(ThreadSafeQueueTest, RemoveUpToTakesRunsInOrderUntilTheEnd) {
  ThreadSafeQueue<int> queue(6);
  constexpr int kProducers = 3;
  constexpr int kBatches = 30;
  constexpr int kBatch = 5;
  constexpr size_t kRun = 4;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<int*> batch;
        for (int i = 0; i < kBatch; ++i) {
          batch.push_back(new int((p * kBatches + b) * kBatch + i));
          if (i == 2) batch.push_back(nullptr);
        }
        queue.AddAll(&batch);
      }
    });
  }
  std::vector<int> last(kProducers, -1);
  int received = 0;
  std::thread consumer([&] {
    std::vector<int*> run{nullptr};
    while (queue.RemoveUpTo(kRun, &run)) {
      // Appended after what was there.
      ASSERT_EQ(run.front(), nullptr);
      EXPECT_GE(run.size(), 2u);
      EXPECT_LE(run.size(), kRun + 1);
      for (size_t i = 1; i < run.size(); ++i) {
        ASSERT_NE(run[i], nullptr);
        int producer = *run[i] / (kBatches * kBatch);
        EXPECT_GT(*run[i], last[producer]);
        last[producer] = *run[i];
        ++received;
        delete run[i];
      }
      run.resize(1);
    }
    EXPECT_EQ(run.size(), 1u);
  });
  for (auto& t : producers) t.join();
  queue.FeedingHasFinished();
  consumer.join();
  EXPECT_EQ(received, kProducers * kBatches * kBatch);
  EXPECT_LE(queue.peak_size(), 6u);
}

// Whole batches larger than the bound, from several producers: each batch
// arrives in its order, nothing is lost, the bound holds; a batch still
// waiting when feeding ends is disposed of, what was queued stays.
TEST(ThreadSafeQueueTest, AddAllKeepsEachBatchInOrderWithinTheBound) {
  ThreadSafeQueue<int> queue(5);
  constexpr int kProducers = 3;
  constexpr int kBatches = 20;
  constexpr int kBatch = 12;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<int*> batch;
        for (int i = 0; i < kBatch; ++i) batch.push_back(new int((p * kBatches + b) * kBatch + i));
        queue.AddAll(&batch);
        EXPECT_TRUE(batch.empty());
      }
    });
  }
  std::vector<int> last(kProducers, -1);
  int received = 0;
  std::thread consumer([&] {
    while (int* item = queue.Remove()) {
      int producer = *item / (kBatches * kBatch);
      EXPECT_GT(*item, last[producer]);
      last[producer] = *item;
      ++received;
      delete item;
    }
  });
  for (auto& t : producers) t.join();
  queue.FeedingHasFinished();
  consumer.join();
  EXPECT_EQ(received, kProducers * kBatches * kBatch);
  EXPECT_LE(queue.peak_size(), 5u);

  std::atomic<int> deleted{0};
  ThreadSafeQueue<Counted> bounded(2);
  std::atomic<bool> returned{false};
  std::thread producer([&] {
    std::vector<Counted*> batch;
    for (int i = 0; i < 4; ++i) batch.push_back(new Counted(i, &deleted));
    batch.insert(batch.begin() + 1, nullptr);
    bounded.AddAll(&batch);
    returned = true;
  });
  // Two entries fit (the first item and the null one); the producer waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (bounded.peak_size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(bounded.peak_size(), 2u);
  EXPECT_FALSE(returned.load());
  bounded.FeedingHasFinished();
  producer.join();
  EXPECT_EQ(deleted.load(), 3);
  Counted* first = bounded.Remove();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 0);
  delete first;
  EXPECT_EQ(bounded.Remove(), nullptr);
}

}  // namespace
