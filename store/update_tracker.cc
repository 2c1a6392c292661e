/*
 * Counts campaign and ad group edits by local id, one table for each kind.
 */
#include "store/update_tracker.h"

UpdateTracker::UpdateTracker() = default;

UpdateTracker::~UpdateTracker() = default;

void UpdateTracker::NoteCampaignUpdate(int32_t local_id) {
  campaigns_[local_id] += 1;
}

void UpdateTracker::NoteAdGroupUpdate(int32_t local_id) {
  ad_groups_[local_id] += 1;
}
