/*
 * Tallies updates per campaign and per ad group in two separate maps, and can subtract one
 * tracker's tallies from another's.
 */
#include "store/items/update_tracker.h"

UpdateTracker::UpdateTracker() = default;

UpdateTracker::~UpdateTracker() = default;

void UpdateTracker::NoteCampaignUpdate(int32_t local_id) { campaigns_[local_id] += 1; }

void UpdateTracker::NoteAdGroupUpdate(int32_t local_id) { ad_groups_[local_id] += 1; }

namespace {

void Subtract(const UpdateTracker::Counts& noted, UpdateTracker::Counts* counts) {
  for (const auto& entry : noted) {
    auto found = counts->find(entry.first);
    if (found == counts->end()) continue;
    found->second -= entry.second;
    // A count of 2 less 2 erases the entry, since HasUpdates looks at whether the maps are empty,
    // not at values.
    if (found->second <= 0) counts->erase(found);
  }
}

}  // namespace

void UpdateTracker::Forget(const UpdateTracker& noted) {
  Subtract(noted.campaigns_, &campaigns_);
  Subtract(noted.ad_groups_, &ad_groups_);
}
