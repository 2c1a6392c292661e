// The service's policy check of one item kind (text ads through
// checkCreativeList, keywords and websites through checkCriteria), used two
// ways:
// - validate mode: ValidateChanges checks every changed item of the kind
//   that has not passed yet, ad group by ad group, writes each finding onto
//   its item, marks the others as passed and counts both in the report;
//   CountValidations is the preview of that pass and sends nothing;
// - pre-check of an upload: a post manager owns one (its prevalidator),
//   queues the items it must replace, calls DoValidateCall and leaves out
//   what was refused; then only failures are counted, on the post
//   manager's tracker.
//
// Upload thread only, over that thread's own Statements; the report is the
// only thing shared with another thread. Nothing here returns a failure but
// the call results (-1 success, else a code of ErrorCodes); outcomes go to
// the rows and the report.
#ifndef UPLOAD_RYX_VALIDATE_MANAGER_H_
#define UPLOAD_RYX_VALIDATE_MANAGER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "csH.h"
#include "service/error_codes.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "upload/success_tracker.h"
#include "upload/violation_handler.h"

class RyxDbItem;
class RyxSoapHeader;

class RyxValidateManager {
 public:
  using FailedSet = ViolationHandler::FailedSet;

  // None of |statements|, |header|, |report| or |outside_tracker| is owned;
  // all outlive the manager. |outside_tracker| is the post manager's when
  // this is a prevalidator, null in validate mode. Takes ownership of
  // |handler|.
  RyxValidateManager(Statements* statements, RyxSoapHeader* header, UploadReport* report,
                     ViolationHandler* handler, SuccessTracker* outside_tracker);
  virtual ~RyxValidateManager();

  RyxValidateManager(const RyxValidateManager&) = delete;
  RyxValidateManager& operator=(const RyxValidateManager&) = delete;

  // Validate mode over the candidate statement |entry| (rows of local id,
  // validity, campaign local id): one check call per ad group. Does
  // nothing when the report is cancelled or already holds an error; a stop
  // code becomes the report's error and ends the pass.
  void ValidateChanges(Statements::Entry entry);
  // The preview: counts what ValidateChanges would check (as successes)
  // and what it would leave as refused already (as failures). No call.
  void CountValidations(Statements::Entry entry);

  // One check call of the queued items of |campaign_id|'s ad group, with
  // the campaign's language and country targets when they changed or
  // |send_targets|, in a transaction of its own. Returns the call result;
  // 202 when the findings could not be committed.
  int DoValidate(int32_t campaign_id, bool send_targets);

  // Queues |item| for the next call; an item whose ad group is not on the
  // service is sent under ad group 0.
  virtual void QueueValidate(RyxDbItem* item) = 0;
  // Sends the queued items with the targets given (either may be null and
  // is then left out) and handles the answer (ProcessNetapiValidation).
  // Returns -1 at once without a call when nothing is queued.
  virtual int DoValidateCall(const cs::ns1__LanguageTarget* languages,
                             const cs::ns1__GeoTarget* geo, FailedSet* failed) = 0;
  // Frees the queued records.
  virtual void ClearValidates() = 0;
  // The manager's one item of its kind, reused for every row.
  virtual RyxDbItem* GetReusableItem() = 0;

 protected:
  // The campaign's targets under a check service's own target types, for
  // one request: the lists are borrowed from the campaign record and handed
  // back when this goes. Either target may be null and is then left out.
  template <class LanguageTarget, class GeoTarget>
  class BorrowedTargets {
   public:
    BorrowedTargets(const cs::ns1__LanguageTarget* languages, const cs::ns1__GeoTarget* geo)
        : has_languages_(languages != nullptr), has_geo_(geo != nullptr) {
      if (languages) languages_.languages = languages->languages;
      if (geo) {
        geo_.cities = geo->cities;
        geo_.countries = geo->countries;
        geo_.metros = geo->metros;
        geo_.regions = geo->regions;
      }
    }
    ~BorrowedTargets() {
      languages_.languages = nullptr;
      geo_.cities = geo_.countries = geo_.metros = geo_.regions = nullptr;
    }
    BorrowedTargets(const BorrowedTargets&) = delete;
    BorrowedTargets& operator=(const BorrowedTargets&) = delete;

    LanguageTarget* languages() { return has_languages_ ? &languages_ : nullptr; }
    GeoTarget* geo() { return has_geo_ ? &geo_ : nullptr; }

   private:
    LanguageTarget languages_;
    GeoTarget geo_;
    bool has_languages_;
    bool has_geo_;
  };

  // The handling of one check's |result| for the items |ids| (request
  // order) with the service's |findings|: on success the findings are
  // written and counted as failures and every other item is marked as
  // passed (counted as a success in validate mode only); |failed|, when
  // given, receives every item a finding names. An item at which the check
  // stopped (code 17) is neither marked nor counted, and the result becomes
  // 17. A failed call writes nothing; in validate mode its items count as
  // failed unless the code stops the run. Returns the final result.
  template <class ApiError>
  int ProcessNetapiValidation(int result, const std::vector<int32_t>& ids,
                              const std::vector<ApiError*>* findings, FailedSet* failed) {
    if (result != ErrorCodes::kSuccess) {
      if (!outside_tracker_ && !ErrorCodes::PostBailout(result))
        own_tracker_.NoteSuccessesOrFailures(ids, true);
      return result;
    }
    ViolationHandler::Findings infos;
    std::vector<int32_t> stopped;
    bool stop_seen = handler_->ProcessViolationVec(findings, &infos, &stopped);
    if (outside_tracker_) {
      handler_->SplatEverythingTrackOnlyFailures(ids, infos, statements_, outside_tracker_, failed,
                                                 &stopped);
    } else {
      handler_->SplatEverything(ids, infos, statements_, &own_tracker_, &stopped);
    }
    return stop_seen ? ErrorCodes::kBatchStopFault : result;
  }

  Statements* statements() const { return statements_; }
  RyxSoapHeader* header() const { return header_; }
  UploadReport* report() const { return report_; }

 private:
  void ValidateOrCountChanges(Statements::Entry entry, bool count_only);
  // Makes |campaign_id| the current campaign: its targeting flag and its
  // service record.
  void LoadCampaign(int32_t campaign_id);

  Statements* statements_;
  RyxSoapHeader* header_;
  UploadReport* report_;
  SuccessTracker own_tracker_;
  SuccessTracker* outside_tracker_;
  std::unique_ptr<ViolationHandler> handler_;
  int32_t current_campaign_;
  bool targeting_changed_;
  cs::ns1__Campaign* campaign_record_;
};

#endif  // UPLOAD_RYX_VALIDATE_MANAGER_H_
