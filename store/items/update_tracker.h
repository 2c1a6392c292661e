// The updates one download run found, counted by the local id of the
// campaign and of the ad group they belong to. The store writes the counts
// into the containsUpdate columns at the end of the run.
//
// Used by the download's writer thread only; not locked.
#ifndef STORE_UPDATE_TRACKER_H_
#define STORE_UPDATE_TRACKER_H_

#include <cstdint>
#include <map>

class UpdateTracker {
 public:
  using Counts = std::map<int32_t, int32_t>;

  UpdateTracker();
  ~UpdateTracker();

  UpdateTracker(const UpdateTracker&) = delete;
  UpdateTracker& operator=(const UpdateTracker&) = delete;

  // One more update under campaign |local_id|; a campaign not counted yet
  // starts at 0.
  void NoteCampaignUpdate(int32_t local_id);
  // The same for ad group |local_id|.
  void NoteAdGroupUpdate(int32_t local_id);

  // Takes back what |noted| counts (an update found and then withdrawn);
  // a parent whose count drops to 0 is no longer counted.
  void Forget(const UpdateTracker& noted);

  // True when the run found any update.
  bool HasUpdates() const { return !campaigns_.empty() || !ad_groups_.empty(); }

  const Counts& campaigns() const { return campaigns_; }
  const Counts& ad_groups() const { return ad_groups_; }

 private:
  Counts campaigns_;
  Counts ad_groups_;
};

#endif  // STORE_UPDATE_TRACKER_H_
