/*
 * Uploads campaign-level negative keywords and websites by replacing the whole list of each
 * affected campaign. PostChanges gathers the campaigns with pending rows, then gives each a turn
 * in PostCampaign. An attempt applies the local state changes in a transaction, merges in what the
 * service already holds and sends the result. Success commits those changes; a refusal rolls them
 * back, marks the refused rows and reads the rows again for another attempt. Campaigns with old
 * copies of moves that had to wait get a second turn at the end.
 */
#include "upload/campaign_negative_post_manager.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bindings/fault_detail.h"
#include "critsCriterionProxy.h"
#include "service/error_codes.h"
#include "service/proxy_wrapper.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/upload_report.h"
#include "upload/keyword_violation_line_translator.h"
#include "upload/ryx_post_manager.h"
#include "upload/success_tracker.h"
#include "upload/upload_transaction.h"
#include "upload/violation_handler.h"
#include "upload/website_violation_line_translator.h"

namespace {

// Retry limit of the read and the set call; both may be sent again, as
// neither adds anything twice.
constexpr int kAttempts = 3;

// The separator keeps text and match type apart: without it, text "a1" with type 2 and text "a"
// with type 12 would both give "a12". The same text under two match types makes two keys.
std::string KeywordKey(const RyxKeywordItem& keyword) {
  return keyword.text() + '\x1f' + std::to_string(keyword.match_type());
}

// What one attempt sends, by local id and key, in list order.
std::vector<std::string> ListSignature(const CampaignNegativePostManager::ActionLedger& keywords,
                                       const CampaignNegativePostManager::ActionLedger& websites) {
  std::vector<std::string> signature;
  // Keys and local ids run in step, because Add appends an id for each key that Decide accepts.
  // Items kept from the service appear with id -1.
  for (size_t i = 0; i < keywords.added_keys().size(); ++i)
    signature.push_back("k" + std::to_string(keywords.local_ids()[i]) + ':' +
                        keywords.added_keys()[i]);
  for (size_t i = 0; i < websites.added_keys().size(); ++i)
    signature.push_back("w" + std::to_string(websites.local_ids()[i]) + ':' +
                        websites.added_keys()[i]);
  return signature;
}

// A negative the service holds, as an item outside the account file; none
// for a record of another type.
std::unique_ptr<AbstractCriterionItem> ServiceNegative(const crits::ns1__Criterion& record) {
  // The caller must have checked that criterionType is set, as MergeServiceList does. A record
  // whose class does not fit its type string gives an empty text or URL.
  std::unique_ptr<AbstractCriterionItem> kept;
  if (*record.criterionType == "Keyword") {
    auto* item = new RyxKeywordItem();
    kept.reset(item);
    const auto* wire = dynamic_cast<const crits::ns1__Keyword*>(&record);
    item->set_text(wire && wire->text ? *wire->text : std::string());
    item->set_match_type(wire && wire->type ? static_cast<int32_t>(*wire->type)
                                            : RyxKeywordItem::MATCH_BROAD);
  } else if (*record.criterionType == "Website") {
    auto* item = new RyxWebsiteItem();
    kept.reset(item);
    const auto* wire = dynamic_cast<const crits::ns1__Website*>(&record);
    item->set_url(wire && wire->url ? *wire->url : std::string());
  } else {
    return nullptr;
  }
  // The -1 ids say that no local row stands behind the item. The ledger stores this -1 too, which
  // keeps its ids in step with its records.
  kept->set_local_id(-1);
  kept->set_state(NORMAL);
  kept->set_campaign_negative(true);
  kept->set_negative(true);
  kept->set_local_ad_group_id(-1);
  kept->set_ad_group_id(-1);
  kept->set_local_campaign_id(-1);
  kept->set_campaign_id(-1);
  kept->SetNonLocalId(record.id);
  kept->set_paused(record.paused && *record.paused);
  return kept;
}

}  // namespace

// The first decision on a key stands, and true means that a record must be appended. Local rows
// come before the service's list, so a key removed locally is in removed_ when the service's copy
// arrives, and that copy is dropped. A key added locally likewise keeps the service's copy from
// being sent twice.
bool CampaignNegativePostManager::ActionLedger::Decide(const std::string& key, bool add) {
  if (added_.count(key) || removed_.count(key)) return false;
  if (!add) {
    removed_.insert(key);
    return false;
  }
  added_.insert(key);
  added_order_.push_back(key);
  return true;
}

// The ledger owns the record from here on. Record and id share one position, which is how an error
// index is later traced to a row.
void CampaignNegativePostManager::ActionLedger::Append(crits::ns1__Criterion* record,
                                                       int32_t local_id) {
  records_.push_back(record);
  local_ids_.push_back(local_id);
}

// Freed in the derived class, since keyword and website records each have their own release
// function.
CampaignNegativePostManager::KeywordLedger::~KeywordLedger() {
  for (crits::ns1__Criterion* record : records_) RyxKeywordItem::DeleteSoapKeywordCriterion(record);
}

void CampaignNegativePostManager::KeywordLedger::Add(const AbstractCriterionItem* item, bool add) {
  const auto* keyword = static_cast<const RyxKeywordItem*>(item);
  // The record is built only after the key is accepted, so a duplicate leaves nothing to free. It
  // carries all fields because the call replaces the list instead of patching it.
  if (Decide(KeywordKey(*keyword), add))
    Append(keyword->ToSoapCampaignNegative(kAllFieldsMask), keyword->local_id());
}

CampaignNegativePostManager::WebsiteLedger::~WebsiteLedger() {
  for (crits::ns1__Criterion* record : records_) RyxWebsiteItem::DeleteSoapWebsiteCriterion(record);
}

void CampaignNegativePostManager::WebsiteLedger::Add(const AbstractCriterionItem* item, bool add) {
  const auto* website = static_cast<const RyxWebsiteItem*>(item);
  // The URL alone is the key. Websites have their own ledger, so a keyword with the same text
  // cannot collide with one.
  if (Decide(website->url(), add))
    Append(website->ToSoapCriterion(kAllFieldsMask), website->local_id());
}

CampaignNegativePostManager::CampaignNegativePostManager(Statements* statements,
                                                         RyxSoapHeader* header,
                                                         UploadReport* report)
    : statements_(statements), header_(header), report_(report) {}

// Sorts the pending rows of one kind: a row whose campaign is on the service adds that campaign to
// |campaigns|, and a row whose campaign has no service id yet goes to |not_added|. The one |item|
// is refilled for each row.
void CampaignNegativePostManager::RunDownAffectedCampaigns(Statements::Entry entry,
                                                           AbstractCriterionItem* item,
                                                           Campaigns* campaigns,
                                                           SuccessTracker* not_added) {
  for (const RyxPostManager::CandidateRow& row :
       RyxPostManager::ReadCandidates(statements_, entry, report_)) {
    if (report_->cancel()) break;
    item->set_local_id(row.local_id);
    if (!item->FillFromLocalId(statements_)) {
      // One the store failed to read would read as nothing to send.
      if (RyxPostManager::StoreFailed(statements_, report_)) return;
      continue;
    }
    if (HeldBack(item)) {
      // HeldBack also answers true when the store fails, so the error code has to be looked at
      // before the row is counted as held back.
      if (report_->error_code() != ErrorCodes::kSuccess) return;
      // It stays as it is, uncounted, until the user reverts it or the
      // campaign's delete; its campaign's turn leaves it out (SendsNow).
      report_->AddHeldBack(1);
      continue;
    }
    if (item->campaign_id() != -1) {
      campaigns->insert({row.campaign_id, item->campaign_id()});
      // A move's old copy goes in the same run, from its own campaign.
      if (item->state() == MOVED_TO || item->state() == MOVED_TO_IS_EDIT) {
        // The base item is the copy in the old campaign. A keyword moved from campaign 5 to
        // campaign 8 thus brings in both: 8 must gain it and 5 must lose it.
        std::unique_ptr<RyxDbItem> base(item->GetBaseItem(statements_));
        const auto* old = static_cast<const AbstractCriterionItem*>(base.get());
        if (old && old->campaign_id() != -1)
          campaigns->insert({old->local_campaign_id(), old->campaign_id()});
      }
      continue;
    }
    std::unique_ptr<RyxDbItem> base(item->GetBaseItem(statements_));
    not_added->Enter(row.local_id, row.campaign_id, item->GetUploadReportLineType(base.get()));
  }
}

// Takes the local ids, which are the keys of the tracker's entries, into a set of their own,
// because the handler receives the tracker as well.
void CampaignNegativePostManager::NoteCampaignNotAdded(const ViolationHandler& handler,
                                                       SuccessTracker* not_added) {
  std::set<int32_t> ids;
  for (const auto& entry : not_added->entries()) ids.insert(entry.first);
  if (!ids.empty()) handler.SplatParentNotAdded(ids, statements_, not_added);
}

// Gives the row the state it should have after a successful call and enters its key in the ledger.
// This happens before sending, inside the attempt's transaction, so a refused call must be
// followed by a rollback.
void CampaignNegativePostManager::AnalyzeActionableItem(AbstractCriterionItem* item,
                                                        int32_t local_id, int32_t campaign_id,
                                                        const std::set<int32_t>& counted,
                                                        SuccessTracker* tracker,
                                                        ActionLedger* ledger,
                                                        std::set<int32_t>* waiting) {
  item->set_local_id(local_id);
  if (!item->FillFromLocalId(statements_)) return;
  std::unique_ptr<RyxDbItem> base(item->GetBaseItem(statements_));
  // The old copy of a move whose new copy is on the service counts as the
  // move, under the new campaign.
  std::unique_ptr<RyxDbItem> moved(
      item->state() == DELETED ? RyxPostManager::MovedPartner(statements_, item) : nullptr);
  // Rows marked in an earlier attempt of this campaign were already counted; entering them again
  // would count them twice. They still go through the steps below.
  if (!counted.count(local_id)) {
    if (moved) {
      const int32_t moved_campaign =
          static_cast<AbstractCriterionItem*>(moved.get())->local_campaign_id();
      tracker->Enter(local_id, moved_campaign, RyxPostManager::MoveLineType(moved.get(), item));
    } else {
      tracker->Enter(local_id, campaign_id, item->GetUploadReportLineType(base.get()));
    }
  }
  auto* old = static_cast<AbstractCriterionItem*>(base.get());
  switch (item->state()) {
    case IS_EDIT:
      if (old) old->Unlink(statements_, item, true, true);
      // The edited version first: an edit that keeps the key is sent, not
      // dropped as the removal of its old version.
      ledger->Add(item, true);
      if (old) ledger->Add(old, false);
      break;
    case DELETED:
      item->LogicalDelete(statements_);
      item->RemoveDelta(statements_, local_id, moved ? moved->local_id() : -1);
      // Nothing is sent for a deletion. The key only blocks the service's copy during the merge,
      // so the new list lacks it.
      ledger->Add(item, false);
      break;
    case NEW:
      item->RemoveDelta(statements_, -1, local_id);
      item->UpdateState(statements_, NORMAL);
      ledger->Add(item, true);
      break;
    case MOVED_FROM:
    case MOVED_FROM_EDITED: {
      // SendsNow holds this row back while its partner is still MOVED_TO or MOVED_TO_IS_EDIT, so
      // only a copy without such a partner gets here.
      std::unique_ptr<RyxDbItem> annex(item->GetAnnexItem(statements_));
      if (annex) item->Unlink(statements_, annex.get(), true, false);
      ledger->Add(item, false);
      break;
    }
    case MOVED_TO:
    case MOVED_TO_IS_EDIT:
      if (old) {
        // As Unlink would, but the two stay linked until the old copy is
        // gone, so that its campaign's turn, in this run or a resumed one,
        // takes it off as this move's old half.
        old->UpdateState(statements_, DELETED);
        item->UpdateState(statements_, NORMAL);
        // The move is reported when its old copy is taken off. FinishAttempt therefore drops this
        // id from the tracker on success, or the move would be counted twice.
        waiting->insert(local_id);
      }
      ledger->Add(item, true);
      break;
    default: break;
  }
}

// Does nothing if the run is already cancelled or in error. The rundown has a transaction of its
// own, in a block that closes before the first campaign attempt opens another.
void CampaignNegativePostManager::PostChanges() {
  if (report_->cancel() || report_->error_code() != ErrorCodes::kSuccess) return;
  ViolationHandler keywords(new KeywordViolationLineTranslator());
  ViolationHandler websites(new WebsiteViolationLineTranslator());
  Campaigns campaigns;
  {
    UploadTransaction transaction(statements_);
    RyxKeywordItem keyword;
    RyxWebsiteItem website;
    SuccessTracker keywords_not_added(statements_, report_);
    SuccessTracker websites_not_added(statements_, report_);
    report_->BeginAugment();
    RunDownAffectedCampaigns(Statements::kSelectCampaignNegativesToPost, &keyword, &campaigns,
                             &keywords_not_added);
    RunDownAffectedCampaigns(Statements::kSelectCampaignNegativeWebsitesToPost, &website,
                             &campaigns, &websites_not_added);
    report_->EndAugment();
    // A store failure there stops the run before anything is sent.
    if (report_->error_code() != ErrorCodes::kSuccess) return;
    // Their warnings commit with the rundown, before any call, so that no
    // rollback of a campaign's attempt undoes them.
    NoteCampaignNotAdded(keywords, &keywords_not_added);
    NoteCampaignNotAdded(websites, &websites_not_added);
    if (const int committed = transaction.Commit()) {
      report_->set_local_failure(true);
      report_->set_error_code(StoreErrorCode(committed));
      return;
    }
  }
  // Campaigns that still hold an old copy whose new copy is not yet posted. Say campaign 3 holds
  // the old half of a move to campaign 9 and comes first: the row waits. The turn of 9 sets it to
  // DELETED, and the second turn of 3 removes it.
  Campaigns again;
  for (const auto& campaign : campaigns) {
    if (report_->cancel()) return;
    bool deferred = false;
    if (!PostCampaign(campaign.first, campaign.second, keywords, websites, false, &deferred))
      return;
    if (deferred) again.insert(campaign);
  }
  // The old copies of moves whose new campaign came later.
  for (const auto& campaign : again) {
    if (report_->cancel()) return;
    // Not looked at after this turn: an old copy whose new copy could not be posted stays where it
    // is, so the item is not lost from both campaigns.
    bool deferred = false;
    if (!PostCampaign(campaign.first, campaign.second, keywords, websites, true, &deferred)) return;
  }
}

// Tells whether the row must wait because its campaign is being deleted. A store failure also
// gives true, so that a row of unknown standing is not sent, and the report's error code tells the
// two apart.
bool CampaignNegativePostManager::HeldBack(const AbstractCriterionItem* item) {
  bool held = false;
  const int rc = statements_->HeldBackUnderDeletedParent(item, &deleted_campaigns_, &held);
  if (rc != sql_result::kOk) {
    report_->set_local_failure(true);
    report_->set_error_code(StoreErrorCode(rc));
    return true;
  }
  return held;
}

// Decides whether a row joins this attempt. |deferred| is only ever set to true here, so the
// caller must start it at false.
bool CampaignNegativePostManager::SendsNow(AbstractCriterionItem* item, int32_t local_id,
                                           bool old_copies_only, bool* deferred) {
  item->set_local_id(local_id);
  if (!item->FillFromLocalId(statements_)) return false;
  if (HeldBack(item)) return false;
  // Removing the old copy before the new one is posted could leave the item in neither campaign if
  // the second call failed.
  if (item->state() == MOVED_FROM || item->state() == MOVED_FROM_EDITED) {
    std::unique_ptr<RyxDbItem> annex(item->GetAnnexItem(statements_));
    if (annex && (annex->state() == MOVED_TO || annex->state() == MOVED_TO_IS_EDIT)) {
      *deferred = true;
      return false;
    }
  }
  // In the second turn just the old halves of posted moves pass; the campaign's other rows had
  // their chance in the first turn and are not sent again.
  if (!old_copies_only) return true;
  if (item->state() != DELETED) return false;
  std::unique_ptr<RyxDbItem> moved(RyxPostManager::MovedPartner(statements_, item));
  return moved != nullptr;
}

// What the attempts at one campaign carry from one to the next: the items
// counted already, by kind (the two tables number their rows apart), so
// that none is counted twice; and what the last refused attempt sent.
struct CampaignNegativePostManager::Progress {
  std::set<int32_t> counted_keywords;
  std::set<int32_t> counted_websites;
  std::vector<std::string> refused_list;
  // Needed besides the list, because a refused list can itself be empty, for instance after the
  // last negative was deleted.
  bool refused_before = false;
};

// One attempt at a campaign: its transaction, the campaign's new list, the
// report entries of its rows and the moved-in copies whose old copies are
// still to go. Members are in the order the attempt makes them.
struct CampaignNegativePostManager::Attempt {
  Attempt(Statements* statements, UploadReport* report)
      : transaction(statements),
        keyword_tracker(statements, report),
        website_tracker(statements, report) {}

  // As the first member it is destroyed last, after the trackers and ledgers.
  UploadTransaction transaction;
  KeywordLedger keywords;
  WebsiteLedger websites;
  SuccessTracker keyword_tracker;
  SuccessTracker website_tracker;
  std::set<int32_t> keywords_waiting;
  std::set<int32_t> websites_waiting;
};

// Returns true when the pass may go on to the next campaign, which includes a campaign that failed
// or had nothing to send, and false when the whole pass must stop.
bool CampaignNegativePostManager::PostCampaign(int32_t local_id, int32_t service_id,
                                               const ViolationHandler& keyword_handler,
                                               const ViolationHandler& website_handler,
                                               bool old_copies_only, bool* deferred) {
  Progress progress;
  RyxKeywordItem keyword;
  RyxWebsiteItem website;

  // Each round reads the rows afresh, since the rollback restored their states and the refused
  // ones now carry errors. The loop cannot repeat one refused list without end: SendAttempt stops
  // when the list is the same as the last refused one.
  while (!report_->cancel()) {
    std::vector<int32_t> keyword_ids;
    std::vector<int32_t> website_ids;
    if (!ReadActionableRows(local_id, old_copies_only, &keyword, &website, &keyword_ids,
                            &website_ids, deferred))
      return true;

    Attempt attempt(statements_, report_);
    for (int32_t id : keyword_ids)
      AnalyzeActionableItem(&keyword, id, local_id, progress.counted_keywords,
                            &attempt.keyword_tracker, &attempt.keywords, &attempt.keywords_waiting);
    for (int32_t id : website_ids)
      AnalyzeActionableItem(&website, id, local_id, progress.counted_websites,
                            &attempt.website_tracker, &attempt.websites, &attempt.websites_waiting);
    const AttemptOutcome outcome =
        SendAttempt(service_id, keyword_handler, website_handler, &progress, &attempt);
    if (outcome != AttemptOutcome::kSendAgain) return outcome == AttemptOutcome::kCampaignDone;
  }
  return true;
}

// Returns false if no row of either kind is left for this turn. Rows that SendsNow turns down are
// dropped here, before a transaction is opened.
bool CampaignNegativePostManager::ReadActionableRows(
    int32_t local_id, bool old_copies_only, RyxKeywordItem* keyword, RyxWebsiteItem* website,
    std::vector<int32_t>* keyword_ids, std::vector<int32_t>* website_ids, bool* deferred) {
  statements_->GetActionableIdsCampaignNegative(local_id, keyword_ids);
  statements_->GetActionableIdsCampaignNegativeWebsite(local_id, website_ids);
  auto pick = [&](AbstractCriterionItem* item, std::vector<int32_t>* ids) {
    ids->erase(
        std::remove_if(ids->begin(), ids->end(),
                       [&](int32_t id) { return !SendsNow(item, id, old_copies_only, deferred); }),
        ids->end());
  };
  pick(keyword, keyword_ids);
  pick(website, website_ids);
  if (keyword_ids->empty() && website_ids->empty()) return false;
  // A fixed order makes equal sets of rows give equal signatures; SendAttempt compares these
  // element by element, so a mere change of order would look like a new list.
  std::sort(keyword_ids->begin(), keyword_ids->end());
  std::sort(website_ids->begin(), website_ids->end());
  return true;
}

CampaignNegativePostManager::AttemptOutcome CampaignNegativePostManager::SendAttempt(
    int32_t service_id, const ViolationHandler& keyword_handler,
    const ViolationHandler& website_handler, Progress* progress, Attempt* attempt) {
  // The proxy must outlive the sorting of errors, because the fault is read out of its soap
  // context.
  ProxyWrapper<crits::Criterion> proxy;
  proxy.set_max_attempts(kAttempts);
  int result = MergeServiceList(service_id, &proxy, attempt);
  if (result != ErrorCodes::kSuccess) {
    // Undoes the state changes of AnalyzeActionableItem. The trackers still hold their entries,
    // which FinishAttempt then records as failures.
    attempt->transaction.Rollback();
    if (ErrorCodes::PostBailout(result)) {
      report_->set_error_code(result);
      return AttemptOutcome::kPassEnds;
    }
    // Nothing was sent: the campaign fails as a whole.
    return FinishAttempt(attempt, true);
  }

  // Taken after the merge, so it covers the kept service items too. If rows 4 and 7 were refused
  // and both are picked again with the same keys, the signature is equal and the campaign fails
  // without another call.
  std::vector<std::string> signature = ListSignature(attempt->keywords, attempt->websites);
  if (progress->refused_before && signature == progress->refused_list) {
    // The refused items kept nothing that takes them out of the list:
    // sending it again would be refused again.
    attempt->transaction.Rollback();
    return FinishAttempt(attempt, true);
  }

  result = SendList(service_id, &proxy, attempt);
  if (result == ErrorCodes::kSuccess) return FinishAttempt(attempt, false);

  attempt->transaction.Rollback();
  if (ErrorCodes::PostBailout(result)) {
    report_->set_error_code(result);
    return AttemptOutcome::kPassEnds;
  }
  const AttemptOutcome outcome = SortOutViolations(FaultApiException(proxy.soap), keyword_handler,
                                                   website_handler, progress, attempt);
  if (outcome == AttemptOutcome::kSendAgain) {
    progress->refused_before = true;
    progress->refused_list = signature;
  }
  return outcome;
}

// Must run after the local rows are in the ledgers, since the first decision on a key wins.
// Without this step, sending the list would wipe out the negatives that have no local change.
int CampaignNegativePostManager::MergeServiceList(int32_t service_id,
                                                  ProxyWrapper<crits::Criterion>* proxy,
                                                  Attempt* attempt) {
  crits::_ns1__getCampaignNegativeCriteria read;
  read.campaignId = service_id;
  crits::_ns1__getCampaignNegativeCriteriaResponse current;
  const int result =
      proxy->Call(*header_, &crits::Criterion::__ns1__getCampaignNegativeCriteria, &read, &current);
  // A successful answer without a list means there is nothing to merge, and the attempt goes on
  // with the local rows alone.
  if (result != ErrorCodes::kSuccess || !current.getCampaignNegativeCriteriaReturn) return result;

  // Keep what the service holds, unless a local change decided its key.
  for (const crits::ns1__Criterion* record : *current.getCampaignNegativeCriteriaReturn) {
    if (!record || !record->criterionType) continue;
    const bool is_keyword = *record->criterionType == "Keyword";
    std::unique_ptr<AbstractCriterionItem> kept(ServiceNegative(*record));
    if (!kept) continue;
    // Add casts to its own item type without a check, so the ledger chosen must agree with the
    // type string that ServiceNegative went by.
    if (is_keyword)
      attempt->keywords.Add(kept.get(), true);
    else
      attempt->websites.Add(kept.get(), true);
  }
  return result;
}

int CampaignNegativePostManager::SendList(int32_t service_id, ProxyWrapper<crits::Criterion>* proxy,
                                          Attempt* attempt) {
  // Copies pointers only; the ledgers keep the records. SortOutViolations relies on this order,
  // keywords first and websites after them.
  std::vector<crits::ns1__Criterion*> list(attempt->keywords.records());
  list.insert(list.end(), attempt->websites.records().begin(), attempt->websites.records().end());
  crits::_ns1__setCampaignNegativeCriteria set;
  set.campaignId = service_id;
  // An empty list is sent as well, since that is how a campaign loses its last negative.
  set.criteria = &list;
  crits::_ns1__setCampaignNegativeCriteriaResponse done;
  const int result =
      proxy->Call(*header_, &crits::Criterion::__ns1__setCampaignNegativeCriteria, &set, &done);
  set.criteria = nullptr;
  return result;
}

// Splits the errors by kind, marks the refused rows and commits the marks. A fault that yields no
// finding cannot be pinned to a row, so the campaign then fails as a whole, or the pass ends if a
// stop was seen.
CampaignNegativePostManager::AttemptOutcome CampaignNegativePostManager::SortOutViolations(
    const ns1__ApiException* fault, const ViolationHandler& keyword_handler,
    const ViolationHandler& website_handler, Progress* progress, Attempt* attempt) {
  if (!fault || !fault->errors) {
    fputs("Validation fault received, but no errors appear in the fault\n", stderr);
    return FinishAttempt(attempt, true);
  }
  // Each error by its position in the list: the keywords, then the
  // websites.
  const int keyword_count = static_cast<int>(attempt->keywords.records().size());
  std::vector<ns1__ApiError> shifted;
  // Room for all errors is reserved because website_errors points into this vector; if it grew,
  // those pointers would dangle.
  shifted.reserve(fault->errors->size());
  std::vector<ns1__ApiError*> keyword_errors;
  std::vector<ns1__ApiError*> website_errors;
  for (ns1__ApiError* error : *fault->errors) {
    if (!error) continue;
    // With 3 keywords and 2 websites, index 1 is the second keyword, while index 4 becomes 4 - 3 =
    // 1, the second website. The shift is made on a copy, so the fault itself stays unchanged.
    if (error->index < keyword_count) {
      keyword_errors.push_back(error);
    } else {
      shifted.push_back(*error);
      shifted.back().index -= keyword_count;
      website_errors.push_back(&shifted.back());
    }
  }
  ViolationHandler::Findings keyword_findings;
  ViolationHandler::Findings website_findings;
  bool stop_seen = keyword_handler.ProcessViolationVec(&keyword_errors, &keyword_findings);
  // The call stands left of the || so that it runs even if the keywords already gave a stop; the
  // other way round, the website findings would be lost.
  stop_seen = website_handler.ProcessViolationVec(&website_errors, &website_findings) || stop_seen;
  if (keyword_findings.empty() && website_findings.empty()) {
    if (stop_seen) {
      report_->set_error_code(ErrorCodes::kBatchStopFault);
      return AttemptOutcome::kPassEnds;
    }
    return FinishAttempt(attempt, true);
  }
  ViolationHandler::FailedSet keyword_failed;
  ViolationHandler::FailedSet website_failed;
  keyword_handler.SplatViolations(attempt->keywords.local_ids(), keyword_findings, statements_,
                                  &attempt->keyword_tracker, &keyword_failed);
  website_handler.SplatViolations(attempt->websites.local_ids(), website_findings, statements_,
                                  &attempt->website_tracker, &website_failed);
  // Keeps the next attempt from entering these rows in its trackers again.
  progress->counted_keywords.insert(keyword_failed.begin(), keyword_failed.end());
  progress->counted_websites.insert(website_failed.begin(), website_failed.end());
  // SendAttempt has already rolled back the state changes, so this keeps the error marks without
  // making any row look posted.
  if (const int committed = attempt->transaction.Commit()) {
    report_->set_local_failure(true);
    report_->set_error_code(StoreErrorCode(committed));
    return AttemptOutcome::kPassEnds;
  }
  // Checked after the commit, so that the marks made so far survive the end of the pass.
  if (stop_seen) {
    report_->set_error_code(ErrorCodes::kBatchStopFault);
    return AttemptOutcome::kPassEnds;
  }
  return AttemptOutcome::kSendAgain;
}

// Closes a campaign. With |failed| set, the caller must have rolled back first, as the commit here
// would otherwise keep the states of a successful upload. On success, those states and the counts
// are committed together.
CampaignNegativePostManager::AttemptOutcome CampaignNegativePostManager::FinishAttempt(
    Attempt* attempt, bool failed) {
  // Counts everything still held on both trackers and keeps it; a success
  // leaves the moves to their old copies' removal.
  if (!failed) {
    for (int32_t id : attempt->keywords_waiting) attempt->keyword_tracker.entries().erase(id);
    for (int32_t id : attempt->websites_waiting) attempt->website_tracker.entries().erase(id);
  }
  attempt->keyword_tracker.NoteSavedSuccessesOrFailures(failed);
  attempt->website_tracker.NoteSavedSuccessesOrFailures(failed);
  const int committed = attempt->transaction.Commit();
  if (committed == 0) return AttemptOutcome::kCampaignDone;
  // If the store cannot commit, the pass ends, since later campaigns could not be recorded
  // reliably either.
  report_->set_local_failure(true);
  report_->set_error_code(StoreErrorCode(committed));
  return AttemptOutcome::kPassEnds;
}
