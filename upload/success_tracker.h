// Turns the outcomes of one upload or validation run into upload report
// counts, once per item however many calls the item takes part in.
//
// The run enters each candidate with its campaign and report line type
// (entries()); every later note counts the entry and drops it, so a second
// note of the same item is ignored. While suspended (the calls inside a
// move) notes are ignored, so that the move is counted once at its end.
//
// Upload thread only; takes no lock of its own, the report's lock is taken
// inside its Begin/EndAugment. Nothing fails.
#ifndef UPLOAD_SUCCESS_TRACKER_H_
#define UPLOAD_SUCCESS_TRACKER_H_

#include <cstdint>
#include <map>
#include <utility>

class Statements;
class UploadReport;

class SuccessTracker {
 public:
  // local id -> (campaign local id, -1 for campaigns; line type, 0 = none).
  using Entries = std::map<int32_t, std::pair<int32_t, int32_t>>;

  // Neither is owned; both must outlive the tracker.
  SuccessTracker(Statements* statements, UploadReport* report);

  SuccessTracker(const SuccessTracker&) = delete;
  SuccessTracker& operator=(const SuccessTracker&) = delete;

  // Bracket a run of notes (the report's Begin/EndAugment).
  void BeginNote();
  void EndNote();

  // Counts |local_id| on its entered line, failed or not, and drops the
  // entry. An id that was not entered (or was counted already) is ignored,
  // as is every note while suspended.
  void NoteSuccessOrFailure(int32_t local_id, bool failed);

  // The same for every id of |ids| inside one bracket; while suspended
  // nothing is counted and the report's lock is not taken.
  template <class Container>
  void NoteSuccessesOrFailures(const Container& ids, bool failed) {
    if (suspended_) return;
    BeginNote();
    for (int32_t id : ids) NoteSuccessOrFailure(id, failed);
    EndNote();
  }

  // Counts every entry still held, with |failed|, and empties the map.
  void NoteSavedSuccessesOrFailures(bool failed);

  // Raises the report's update-suggested flag.
  void SuggestUpdate();

  void Enter(int32_t local_id, int32_t campaign_id, int32_t line_type) {
    entries_[local_id] = std::make_pair(campaign_id, line_type);
  }
  Entries& entries() { return entries_; }
  bool suspended() const { return suspended_; }
  void set_suspended(bool suspended) { suspended_ = suspended; }
  UploadReport* report() const { return report_; }

 private:
  Statements* statements_;
  UploadReport* report_;
  Entries entries_;
  bool suspended_;
};

#endif  // UPLOAD_SUCCESS_TRACKER_H_
