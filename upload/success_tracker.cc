/*
 * Counts each entered item in the report once at most: an item's entry supplies its campaign and
 * line type, and is gone as soon as it has been counted.
 */
#include "upload/success_tracker.h"

#include "store/items/upload_report.h"

SuccessTracker::SuccessTracker(Statements* statements, UploadReport* report)
    : statements_(statements), report_(report), suspended_(false) {}

void SuccessTracker::BeginNote() { report_->BeginAugment(); }

void SuccessTracker::EndNote() { report_->EndAugment(); }

void SuccessTracker::NoteSuccessOrFailure(int32_t local_id, bool failed) {
  if (suspended_) return;
  auto it = entries_.find(local_id);
  if (it == entries_.end()) return;
  report_->Augment(statements_, it->second.first, it->second.second, failed);
  // Erasing comes last because it invalidates the iterator Augment reads from; it also makes a
  // second note of this id end at the lookup above.
  entries_.erase(it);
}

void SuccessTracker::NoteSavedSuccessesOrFailures(bool failed) {
  BeginNote();
  for (const auto& entry : entries_)
    report_->Augment(statements_, entry.second.first, entry.second.second, failed);
  entries_.clear();
  EndNote();
}

void SuccessTracker::SuggestUpdate() { report_->set_update_suggested(true); }
