// Turns the service's per-item errors (a refused mutate call's fault, or
// the findings of a policy check) into local findings, and writes a list of
// findings to the items of one call.
//
// One handler per post or validate manager, on that manager's thread, with
// that thread's Statements; the writes happen inside the caller's
// transaction and their results are ignored. Nothing else fails.
#ifndef UPLOAD_VIOLATION_HANDLER_H_
#define UPLOAD_VIOLATION_HANDLER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "service/error_codes.h"
#include "upload/violation_info.h"
#include "upload/violation_line_translator.h"

class Statements;
class SuccessTracker;
struct SOAP_ENV__Detail;

class ViolationHandler {
 public:
  using Findings = std::vector<ViolationInfo>;
  using FailedSet = std::set<int32_t>;

  // Takes ownership of |translator|, which must not be null.
  explicit ViolationHandler(ViolationLineTranslator* translator);

  ViolationHandler(const ViolationHandler&) = delete;
  ViolationHandler& operator=(const ViolationHandler&) = delete;

  // Appends one finding per error of |errors| (null entries skipped) to
  // |out|, translated through the kind's translator, untranslatable ones
  // with code -1. Errors with code 17 give no finding; their indices go to
  // |stopped| when given. Returns whether any error carried 17. Any of the
  // three bindings' error records, which share index, field, code and
  // detail.
  template <class ApiError>
  bool ProcessViolationVec(const std::vector<ApiError*>* errors, Findings* out,
                           std::vector<int32_t>* stopped = nullptr) const {
    if (!errors || errors->empty()) return false;
    bool stop_seen = false;
    for (const ApiError* error : *errors) {
      if (!error) continue;
      if (error->code == ErrorCodes::kBatchStopFault) {
        stop_seen = true;
        if (stopped) stopped->push_back(error->index);
        continue;
      }
      ViolationLineTranslator::Details details = translator_->GetDetails(
          ErrorCodes::CanonicalizeFaultCode(error->code), error->field, &error->detail);
      ViolationInfo finding;
      finding.index = error->index;
      finding.code = details.first;
      finding.text = details.second;
      out->push_back(finding);
    }
    return stop_seen;
  }

  // Empties |out|, then ProcessViolationVec over the error list of the
  // fault record in |detail| (may be null). Without a record or list the
  // first warning line goes to standard error and the result is false; a
  // list that gives no finding writes the second.
  bool ParseViolations(const SOAP_ENV__Detail* detail, Findings* out,
                       std::vector<int32_t>* stopped = nullptr) const;

  // The findings of a refused mutate call: written and counted as failed;
  // |failed| receives every item a finding names. |ids| are the call's
  // local ids by request position. An empty list does nothing at all.
  void SplatViolations(const std::vector<int32_t>& ids, const Findings& findings,
                       Statements* statements, SuccessTracker* tracker, FailedSet* failed) const;
  // A mutate call the service refused whole without naming any of its
  // items: each item of |ids| carries the call's |error| and is counted as
  // failed.
  void SplatRefusedCall(const std::vector<int32_t>& ids, const std::string& error,
                        Statements* statements, SuccessTracker* tracker) const;
  // Items under a parent that is not on the service (its add failed),
  // which are not sent: each carries its kind's warning naming the parent
  // and is counted as failed.
  void SplatParentNotAdded(const std::set<int32_t>& ids, Statements* statements,
                           SuccessTracker* tracker) const;
  // A validate-mode check: the findings are written and counted, every
  // other item is marked as passed and counted as a success, except the
  // items at the positions of |stopped| (a stop code in the check), which
  // get neither.
  void SplatEverything(const std::vector<int32_t>& ids, const Findings& findings,
                       Statements* statements, SuccessTracker* tracker,
                       const std::vector<int32_t>* stopped = nullptr) const;
  // A pre-check during an upload: as SplatEverything, but only failures are
  // counted (the others are counted when they are sent); |failed| receives
  // the items the findings name.
  void SplatEverythingTrackOnlyFailures(const std::vector<int32_t>& ids, const Findings& findings,
                                        Statements* statements, SuccessTracker* tracker,
                                        FailedSet* failed,
                                        const std::vector<int32_t>* stopped = nullptr) const;

  const ViolationLineTranslator* translator() const { return translator_.get(); }

 private:
  void SplatHelper(const std::vector<int32_t>& ids, const Findings& findings,
                   Statements* statements, SuccessTracker* tracker, bool splat_successes,
                   bool track_successes, FailedSet* failed,
                   const std::vector<int32_t>* stopped) const;

  std::unique_ptr<ViolationLineTranslator> translator_;
};

#endif  // UPLOAD_VIOLATION_HANDLER_H_
