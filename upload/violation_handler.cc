/*
 * Turns a fault's error list into findings and spreads a call's findings over its items: a
 * finding's index picks the local id in |ids|, so |ids| must be in request order. ParseViolations
 * produces findings; three of the Splat methods narrow SplatHelper by two flags and optional
 * lists, while the refused-call and missing-parent ones need no findings and mark whole lists
 * failed. The translator writes the rows, the tracker receives the outcomes.
 */
#include "upload/violation_handler.h"

#include <cstdio>

#include "envH.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "upload/success_tracker.h"

ViolationHandler::ViolationHandler(ViolationLineTranslator* translator) : translator_(translator) {}

bool ViolationHandler::ParseViolations(const SOAP_ENV__Detail* detail, Findings* out,
                                       std::vector<int32_t>* stopped) const {
  // |out| is emptied before the checks, so a fault without a record leaves no findings of an
  // earlier call behind. |stopped| is not emptied: positions are appended to what it holds.
  out->clear();
  if (!detail || !detail->fault || !detail->fault->errors) {
    fputs("Validation fault received, but no errors appear in the fault\n", stderr);
    return false;
  }
  bool stop_seen = ProcessViolationVec(detail->fault->errors, out, stopped);
  // A list made up of stop codes alone also leaves |out| empty: the message is written and the
  // result is still true.
  if (out->empty()) fputs("Validation fault received, but there were no details\n", stderr);
  return stop_seen;
}

void ViolationHandler::SplatViolations(const std::vector<int32_t>& ids, const Findings& findings,
                                       Statements* statements, SuccessTracker* tracker,
                                       FailedSet* failed) const {
  // This return comes before SplatHelper clears |failed|, so a set reused from an earlier call
  // keeps its contents.
  if (findings.empty()) return;
  SplatHelper(ids, findings, statements, tracker, false, false, failed, nullptr);
}

void ViolationHandler::SplatRefusedCall(const std::vector<int32_t>& ids, const std::string& error,
                                        Statements* statements, SuccessTracker* tracker) const {
  for (int32_t local_id : ids) translator_->SplatRefusedCall(local_id, error, statements);
  tracker->NoteSuccessesOrFailures(ids, true);
}

void ViolationHandler::SplatParentNotAdded(const std::set<int32_t>& ids, Statements* statements,
                                           SuccessTracker* tracker) const {
  for (int32_t local_id : ids) translator_->SplatParentNotAdded(local_id, statements);
  tracker->NoteSuccessesOrFailures(ids, true);
}

void ViolationHandler::SplatEverything(const std::vector<int32_t>& ids, const Findings& findings,
                                       Statements* statements, SuccessTracker* tracker,
                                       const std::vector<int32_t>* stopped) const {
  SplatHelper(ids, findings, statements, tracker, true, true, nullptr, stopped);
}

void ViolationHandler::SplatEverythingTrackOnlyFailures(const std::vector<int32_t>& ids,
                                                        const Findings& findings,
                                                        Statements* statements,
                                                        SuccessTracker* tracker, FailedSet* failed,
                                                        const std::vector<int32_t>* stopped) const {
  SplatHelper(ids, findings, statements, tracker, true, false, failed, stopped);
}

void ViolationHandler::SplatHelper(const std::vector<int32_t>& ids, const Findings& findings,
                                   Statements* statements, SuccessTracker* tracker,
                                   bool splat_successes, bool track_successes, FailedSet* failed,
                                   const std::vector<int32_t>* stopped) const {
  std::set<int32_t> remaining;
  bool keep_remaining = splat_successes || track_successes;
  // Items that no finding has named yet. With ids {40, 41, 42}, one finding at index 1 and
  // |stopped| {2}, this shrinks to {40}, the one item then marked or counted as passed.
  if (keep_remaining) remaining.insert(ids.begin(), ids.end());
  // An item the check stopped at was not checked: it has not passed.
  if (stopped) {
    for (int32_t index : *stopped) {
      if (index >= 0 && static_cast<size_t>(index) < ids.size()) remaining.erase(ids[index]);
    }
  }
  if (failed) failed->clear();
  tracker->BeginNote();
  for (const ViolationInfo& finding : findings) {
    if (finding.index < 0 || static_cast<size_t>(finding.index) >= ids.size()) continue;
    int32_t local_id = ids[finding.index];
    // Code -1 keeps this default: nothing is written to the row, yet the item counts as failed.
    bool item_failed = true;
    if (finding.code == RyxKeywordItem::KEYWORD_PROBABLY_NOT_ON_SERVER ||
        finding.code == RyxWebsiteItem::WEBSITE_PROBABLY_NOT_ON_SERVER) {
      tracker->SuggestUpdate();
      // The translator can settle a not-on-server finding and return false; the item is then noted
      // as a success although a finding named it.
      item_failed = translator_->SplatFailure(local_id, finding, statements);
    } else if (finding.code != -1) {
      item_failed = translator_->SplatFailure(local_id, finding, statements);
    }
    tracker->NoteSuccessOrFailure(local_id, item_failed);
    remaining.erase(local_id);
    // Goes by being named, not by |item_failed|: a settled item is in the set too.
    if (failed) failed->insert(local_id);
  }
  for (int32_t local_id : remaining) {
    if (splat_successes) translator_->SplatSuccess(local_id, statements);
    if (track_successes) tracker->NoteSuccessOrFailure(local_id, false);
  }
  tracker->EndNote();
}
