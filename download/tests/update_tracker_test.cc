#include "download/update_tracker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "download/stats_controller.h"
#include "store/account_item.h"

namespace {

TEST(UpdateTrackerTest, CountsPerParentStartingFromZero) {
  UpdateTracker tracker;
  EXPECT_FALSE(tracker.HasUpdates());
  tracker.NoteAdGroupUpdate(4);
  EXPECT_TRUE(tracker.HasUpdates());
  tracker.NoteCampaignUpdate(2);
  tracker.NoteCampaignUpdate(2);
  tracker.NoteCampaignUpdate(3);
  tracker.NoteAdGroupUpdate(4);
  EXPECT_EQ(tracker.campaigns(), (UpdateTracker::Counts{{2, 2}, {3, 1}}));
  EXPECT_EQ(tracker.ad_groups(), (UpdateTracker::Counts{{4, 2}}));
}

TEST(StatsControllerTest, CancelIsSeenByAnotherThreadAndRecordsAreFreed) {
  auto* ids = new StatsRequestMap;
  ids->emplace(StatsRequestKey{7, true}, 70);
  ids->emplace(StatsRequestKey{7, false}, 71);
  ids->emplace(StatsRequestKey{1, false}, 10);
  ids->emplace(StatsRequestKey{7, false}, 72);
  auto* queue = new ThreadSafeQueue<StatsRecord>;
  StatsIntervalItem interval(3, 20240101, 20240131, -1, true);
  interval.set_interval_id(9);
  StatsController controller(nullptr, ids, 0, &interval, queue);
  EXPECT_EQ(controller.interval_id(), 9);
  EXPECT_EQ(controller.start_date(), 20240101);
  EXPECT_EQ(controller.end_date(), 20240131);

  // Keys by parent, then false before true; equal keys in insertion order.
  std::vector<int64_t> order;
  for (const auto& entry : controller.ids()) order.push_back(entry.second);
  EXPECT_EQ(order, (std::vector<int64_t>{10, 71, 72, 70}));

  // A worker that feeds until cancelled, as the statistics thread will.
  std::thread worker([&controller] {
    while (!controller.cancelled()) controller.queue()->Add(new StatsRecord);
    controller.queue()->FeedingHasFinished();
  });
  StatsRecord* first = nullptr;
  while (!(first = controller.queue()->NonBlockingRemove())) {
  }
  delete first;
  controller.Cancel();
  worker.join();
  EXPECT_TRUE(controller.queue()->HasFeedingBeenFinished());
  // The records left in the queue go with the controller (leak checkers
  // would tell).
}

}  // namespace
