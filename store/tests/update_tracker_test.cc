/*
 * Checks that updates are counted separately for campaigns and ad groups, and that the first
 * update noted for an id gives it a count of 1.
 */
#include "store/items/update_tracker.h"

#include <gtest/gtest.h>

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

}  // namespace
