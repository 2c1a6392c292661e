#include "upload/ryx_post_manager.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "envH.h"
#include "platform/crash_point.h"
#include "platform/error_service.h"
#include "service/service_failure_text.h"
#include "settings/download_preferences.h"
#include "settings/ryx_settings.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/fill_run_scope.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/upload_report.h"
#include "store/sql/statement.h"
#include "upload/ryx_validate_manager.h"

namespace {

// The fault detail that the last call read, SOAP 1.1 or 1.2; null for none.
const SOAP_ENV__Detail* FaultDetail(struct soap* context) {
  if (!context || !context->fault) return nullptr;
  if (context->fault->detail) return context->fault->detail;
  return context->fault->SOAP_ENV__Detail;
}

// The words of the fault |context| last read, as an item refused with the
// whole call keeps them.
std::string CallError(struct soap* context) {
  const ErrorService::Detail said = ServiceFailureText::Of(SOAP_FAULT, context);
  const std::string fault =
      said.remote_code >= 0 ? "fault " + std::to_string(said.remote_code) : std::string();
  if (said.text.empty()) return fault;
  return "the service said: " + said.text + (fault.empty() ? "" : " (" + fault + ")");
}

// The look-ups of a run of candidates share one read transaction: each
// statement would otherwise take and let go the file's lock by itself, a
// handful of system calls per statement and most of the sort's time. The
// lock is let go after every kCandidatesPerRead candidates, so that a
// writer on another connection waits for one run at most. Within a
// transaction already open, nothing is begun.
class CandidateReads {
 public:
  static constexpr int kCandidatesPerRead = 1000;

  explicit CandidateReads(Statements* statements)
      : statements_(statements), own_(!statements->in_transaction()) {
    if (own_) statements_->BeginTransaction();
  }
  ~CandidateReads() {
    if (own_) statements_->EndTransaction();
  }
  CandidateReads(const CandidateReads&) = delete;
  CandidateReads& operator=(const CandidateReads&) = delete;

  // Called before each candidate's look-ups.
  void Next() {
    if (!own_ || ++in_run_ < kCandidatesPerRead) return;
    in_run_ = 0;
    statements_->EndTransaction();
    statements_->BeginTransaction();
  }

 private:
  Statements* statements_;
  const bool own_;
  int in_run_ = 0;
};

}  // namespace

std::vector<RyxPostManager::CandidateRow> RyxPostManager::ReadCandidates(Statements* statements,
                                                                         Statements::Entry entry,
                                                                         UploadReport* report) {
  std::vector<CandidateRow> rows;
  Statement statement(statements, entry);
  if (statement.BindInt(1, 1) == sql_result::kOk) {
    while (!report->cancel() && statement.Step())
      rows.push_back({statement.ColumnInt(0), statement.ColumnInt(1)});
    const int rc = statement.result();
    if (!report->cancel() && rc != sql_result::kDone && Statements::IsStoreFailure(rc)) {
      report->set_local_failure(true);
      if (report->error_code() == ErrorCodes::kSuccess) report->set_error_code(StoreErrorCode(rc));
    }
  }
  return rows;
}

bool RyxPostManager::StoreFailed(Statements* statements, UploadReport* report) {
  const int failure = statements->store_failure();
  if (failure == 0) return false;
  report->set_local_failure(true);
  if (report->error_code() == ErrorCodes::kSuccess) report->set_error_code(StoreErrorCode(failure));
  return true;
}

RyxPostManager::RyxPostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report,
                               ViolationHandler* handler)
    : statements_(statements),
      header_(header),
      tracker_(statements, report),
      handler_(handler),
      report_(report),
      transaction_(nullptr),
      in_move_(false),
      downloads_keep_deleted_(DownloadsKeepDeletedItems()) {}

RyxPostManager::~RyxPostManager() = default;

void RyxPostManager::set_prevalidator(RyxValidateManager* prevalidator) {
  prevalidator_.reset(prevalidator);
}

void RyxPostManager::QueuePrevalidate(RyxDbItem* item) {
  if (!prevalidator_) return;
  std::vector<int> codes;
  item->GetValidationCodes(statements_, &codes);
  // What passed the check once is not asked about again; websites are
  // treated like the other kinds, as validate mode treats them.
  for (int code : codes) {
    if (code == RyxKeywordItem::KEYWORD_PASSED_PCF ||
        code == RyxCreativeItem::CREATIVE_PASSED_PCF || code == RyxWebsiteItem::WEBSITE_PASSED_PCF)
      return;
  }
  prevalidator_->QueueValidate(item);
}

int RyxPostManager::DoPrevalidates(FailedSet* failed) {
  failed->clear();
  if (!prevalidator_) return ErrorCodes::kSuccess;
  int result = prevalidator_->DoValidateCall(nullptr, nullptr, failed);
  const int committed = Commit();
  if (committed != ErrorCodes::kSuccess && !ErrorCodes::PostBailout(result)) result = committed;
  return result;
}

void RyxPostManager::ClearPrevalidates() {
  if (prevalidator_) prevalidator_->ClearValidates();
}

RyxPostManager::MoveRecord RyxPostManager::DoInsertExtraDbWork(RyxDbItem* /*item*/) {
  return MoveRecord();
}

void RyxPostManager::QueueWithdrawal(RyxDbItem* moved) { QueueDelete(moved); }

bool RyxPostManager::Stopped(int result) {
  if (!ErrorCodes::PostBailout(result)) return false;
  report_->set_error_code(result);
  return true;
}

bool RyxPostManager::UnrecordedBeforeCall() {
  if (statements_->store_failure() == 0) return false;
  StoreFailed(statements_, report_);
  transaction_->Rollback();
  return true;
}

int RyxPostManager::List(int32_t parent) {
  const int listed = ListServiceItems(parent);
  listed_parent_ = listed == ErrorCodes::kSuccess ? parent : -1;
  return listed;
}

void RyxPostManager::ForgetListing() {
  ForgetServiceItems();
  listed_parent_ = -1;
}

int RyxPostManager::ListingStop(int result) {
  return ErrorCodes::PostBailout(result) ? result : ErrorCodes::kSoapFailure;
}

void RyxPostManager::NoteMoveDone() {
  tracker_.set_suspended(false);
  tracker_.NoteSuccessOrFailure(finishing_move_, false);
  finishing_move_ = -1;
}

void RyxPostManager::NoteFailed(const std::set<int32_t>& ids) {
  tracker_.NoteSuccessesOrFailures(ids, true);
}

bool RyxPostManager::NoteParentNotAdded(const std::set<int32_t>& ids) {
  handler_->SplatParentNotAdded(ids, statements_, &tracker_);
  return !Stopped(Commit());
}

int RyxPostManager::Commit() {
  const int rc = transaction_->Commit();
  if (rc == 0) {
    CrashPoint::Reach("after-commit");
    return ErrorCodes::kSuccess;
  }
  report_->set_local_failure(true);
  return StoreErrorCode(rc);
}

int RyxPostManager::ProcessNetapiResult(int result, struct soap* context,
                                        const std::vector<int32_t>& ids, FailedSet* failed,
                                        bool success_pending) {
  // The service has applied or refused the call; nothing of it is
  // committed here yet.
  CrashPoint::Reach("after-answer");
  if (result == ErrorCodes::kSuccess) {
    if (success_pending) return result;
    tracker_.NoteSuccessesOrFailures(ids, false);
    if (finishing_move_ != -1) NoteMoveDone();
    return Commit();
  }
  transaction_->Rollback();
  // A call refused whole because an item of it is gone from the service
  // (another user removed it) names that item in its detail: the item
  // carries the finding and the rest of the call goes again, as for a call
  // refused item by item, rather than every item counted failed with
  // nothing on any of them to tell why.
  ViolationHandler::Findings findings;
  bool stop_seen = false;
  if (result == ErrorCodes::kItemErrors || result == ErrorCodes::kItemNotOnServer) {
    stop_seen = handler_->ParseViolations(FaultDetail(context), &findings);
  }
  if (!findings.empty()) {
    handler_->SplatViolations(ids, findings, statements_, &tracker_, failed);
    result = stop_seen ? ErrorCodes::kBatchStopFault : ErrorCodes::kItemErrors;
  } else if (result == ErrorCodes::kItemErrors) {
    result = stop_seen ? ErrorCodes::kBatchStopFault : ErrorCodes::kRetryableFault;
  } else if (!ErrorCodes::PostBailout(result)) {
    // Refused whole, naming none of its items: each carries the call's
    // error, so that what the run counts failed is what grid --errors
    // lists.
    handler_->SplatRefusedCall(ids, CallError(context), statements_, &tracker_);
  }
  // The findings and counts of a refusal are kept; a commit that fails
  // stops the run.
  const int committed = Commit();
  if (committed != ErrorCodes::kSuccess && !ErrorCodes::PostBailout(result)) result = committed;
  return result;
}

int RyxPostManager::DoImmediateInsert(RyxDbItem* item, int32_t parent, bool* refused) {
  ClearInserts();
  QueueInsert(item);
  FailedSet failed;
  in_move_ = true;
  int result = DoInserts(parent, &failed);
  in_move_ = false;
  ClearInserts();
  *refused = !failed.empty();
  return result;
}

void RyxPostManager::PostChanges(Statements::Entry entry) {
  if (Cancelled() || report_->error_code() != ErrorCodes::kSuccess) return;
  SortedCandidates sorted;
  SortCandidates(entry, &sorted);
  // A store failure while sorting stops the run before anything is sent.
  if (report_->error_code() != ErrorCodes::kSuccess) return;
  PostSorted(&sorted);
}

void RyxPostManager::SortCandidates(Statements::Entry entry, SortedCandidates* sorted) {
  RyxDbItem* item = GetReusableItem();
  const int32_t batch_size = std::max<int32_t>(1, RyxSettings::update_batch_size_);
  int32_t in_batch = batch_size;
  deleted_parents_.clear();
  moving_ad_groups_.clear();
  const std::vector<CandidateRow> rows = ReadCandidates(statements_, entry, report_);
  if (report_->error_code() != ErrorCodes::kSuccess) return;
  CandidateReads reads(statements_);
  // Nothing is written here: where the candidates come by increasing ids,
  // each row is one step on from the last; and a kind without link rows
  // keeps none for a candidate.
  FillRunScope runs(statements_);
  const bool links = statements_->AnyDeltaRowOfKind(item);
  for (const CandidateRow& row : rows) {
    if (Cancelled()) break;
    // A row, or a base or parent of one, the store failed to read would be
    // sorted wrong or left out as if it held nothing to send; checked
    // before the next run of reads begins, which forgets the failure.
    if (StoreFailed(statements_, report_)) return;
    reads.Next();
    item->set_local_id(row.local_id);
    if (!item->FillFromLocalId(statements_)) {
      if (StoreFailed(statements_, report_)) return;
      continue;
    }
    // Kept as an edit by an earlier pass of this run (the budget decreases
    // come after the other campaign changes): it waits for the next run,
    // as the report tells.
    if (kept_as_edit_.count(row.local_id)) continue;
    if (HeldBack(item)) {
      if (report_->error_code() != ErrorCodes::kSuccess) return;
      // Sent, it would land in the deleted parent; it stays as it is,
      // uncounted, until the user reverts it or the delete.
      report_->AddHeldBack(1);
      continue;
    }
    int32_t parent = item->NonLocalParentId();
    // Sent now, it would land in the old copy or in one just withdrawn: it
    // waits, as what lies under an ad group not yet added does.
    if (AwaitsAdGroupMove(item)) parent = -1;
    std::unique_ptr<RyxDbItem> base;
    switch (item->state()) {
      case IS_EDIT:
        base.reset(item->GetBaseItem(statements_));
        if (base && base->CanUpdateInPlace(item)) {
          if (in_batch == batch_size) {
            sorted->update_batches.emplace_back();
            in_batch = 1;
          } else {
            ++in_batch;
          }
          sorted->update_batches.back()[row.local_id] = base->local_id();
        } else if (base) {
          sorted->replacements[parent].insert(row.local_id);
          sorted->base_of[row.local_id] = base->local_id();
        } else {
          // An edit without its server version cannot be sent either way.
          sorted->replacements[-1].insert(row.local_id);
        }
        break;
      case DELETED: sorted->deletions[parent].insert(row.local_id); break;
      case NEW: sorted->inserts[parent].insert(row.local_id); break;
      case MOVED_TO:
      case MOVED_TO_IS_EDIT:
        base.reset(item->GetBaseItem(statements_));
        if (base) {
          sorted->moves.insert({base->NonLocalParentId(), parent, base->local_id(), row.local_id});
        } else {
          sorted->moves.insert({-1, parent, -1, row.local_id});
        }
        break;
      default:
        fprintf(stderr, "Error: an item in state %d came up in the search results\n",
                static_cast<int>(item->state()));
        continue;
    }
    int32_t campaign = row.campaign_id;
    int line = CandidateLineType(item, base.get(), &campaign, links);
    tracker_.Enter(row.local_id, campaign, line);
  }
  StoreFailed(statements_, report_);
}

void RyxPostManager::PostSorted(SortedCandidates* sorted) {
  UploadTransaction transaction(statements_);
  transaction_ = &transaction;
  PostDeletions(&sorted->deletions);
  if (report_->error_code() == ErrorCodes::kSuccess) PostUpdates(&sorted->update_batches);
  if (report_->error_code() == ErrorCodes::kSuccess) {
    PostReplacements(&sorted->replacements, sorted->base_of);
  }
  if (report_->error_code() == ErrorCodes::kSuccess) PostMoves(&sorted->moves, &sorted->inserts);
  if (report_->error_code() == ErrorCodes::kSuccess) PostInserts(&sorted->inserts);
  const int committed = transaction.Commit();
  if (committed != 0 && report_->error_code() == ErrorCodes::kSuccess) {
    report_->set_local_failure(true);
    report_->set_error_code(StoreErrorCode(committed));
  }
  transaction_ = nullptr;
}

bool RyxPostManager::HeldBack(const RyxDbItem* item) {
  bool held = false;
  const int rc = statements_->HeldBackUnderDeletedParent(item, &deleted_parents_, &held);
  if (rc != sql_result::kOk) {
    report_->set_local_failure(true);
    report_->set_error_code(StoreErrorCode(rc));
    return true;
  }
  return held;
}

int RyxPostManager::CandidateLineType(RyxDbItem* item, RyxDbItem* base, int32_t* campaign,
                                      bool links) {
  if (item->state() == NEW && links) {
    // Its link row is that of a replacement's new version too.
    if (const int again = statements_->AddedAgainLineType(item)) return again;
    const int line = ReplacementLineType(item);
    if (line != 0) return line;
  } else if (item->state() == DELETED) {
    std::unique_ptr<RyxDbItem> moved(MovedPartner(statements_, item));
    if (moved) {
      const int32_t moved_campaign = LocalCampaignOf(moved.get());
      if (moved_campaign != -1) *campaign = moved_campaign;
      return MoveLineType(moved.get(), item);
    }
  }
  return item->GetUploadReportLineType(base);
}

bool RyxPostManager::AwaitsAdGroupMove(const RyxDbItem* item) {
  const int32_t local_ad_group = LocalAdGroupOf(item);
  if (local_ad_group < 0) return false;
  auto found = moving_ad_groups_.find(local_ad_group);
  if (found != moving_ad_groups_.end()) return found->second;
  RyxAdGroupItem group;
  group.set_local_id(local_ad_group);
  const bool moving = group.FillFromLocalId(statements_) &&
                      (group.state() == MOVED_TO || group.state() == MOVED_TO_IS_EDIT);
  moving_ad_groups_[local_ad_group] = moving;
  return moving;
}

int32_t RyxPostManager::CampaignOfAdGroup(int32_t local_ad_group) const {
  RyxAdGroupItem group;
  group.set_local_id(local_ad_group);
  return group.FillFromLocalId(statements_) ? group.LocalParentId() : -1;
}

RyxDbItem* RyxPostManager::MovedPartner(Statements* statements, const RyxDbItem* item) {
  std::unique_ptr<RyxDbItem> annex(item->GetAnnexItem(statements));
  if (!annex || annex->state() != NORMAL) return nullptr;
  return annex.release();
}

int RyxPostManager::MoveLineType(RyxDbItem* moved, const RyxDbItem* old) {
  moved->set_state(MOVED_TO);
  return moved->GetUploadReportLineType(old);
}

void RyxPostManager::PostDeletions(std::map<int32_t, std::set<int32_t>>* deletions) {
  RyxDbItem* item = GetReusableItem();
  ClearDeletes();
  for (auto& group : *deletions) {
    if (Cancelled()) return;
    if (group.first == -1) {
      if (!NoteParentNotAdded(group.second)) return;
      continue;
    }
    std::set<int32_t>& ids = group.second;
    while (!ids.empty()) {
      for (int32_t id : ids) {
        item->set_local_id(id);
        if (!item->FillFromLocalId(statements_)) continue;
        // The old half of a move lets go of its new copy once it is gone.
        std::unique_ptr<RyxDbItem> moved(MovedPartner(statements_, item));
        item->LogicalDelete(statements_);
        item->RemoveDelta(statements_, id, moved ? moved->local_id() : -1);
        DropLeftovers(item);
        QueueDelete(item);
      }
      if (UnrecordedBeforeCall()) return;
      FailedSet failed;
      int result = DoDeletes(group.first, &failed);
      ClearDeletes();
      if (Stopped(result)) return;
      if (failed.empty()) break;
      for (int32_t id : failed) ids.erase(id);
    }
  }
}

void RyxPostManager::PostUpdates(std::vector<std::map<int32_t, int32_t>>* batches) {
  RyxDbItem* item = GetReusableItem();
  ClearUpdates();
  for (std::map<int32_t, int32_t>& batch : *batches) {
    if (Cancelled()) return;
    while (!batch.empty()) {
      for (const auto& pair : batch) {
        item->set_local_id(pair.second);
        std::unique_ptr<RyxDbItem> base(item->ItemFromLocalId(statements_));
        item->set_local_id(pair.first);
        if (!base || !item->FillFromLocalId(statements_)) continue;
        FieldMask mask = base->DifferingFieldsMask(item);
        // A proposal waiting on the edit stays the item's: linked to the
        // row that now holds the service's values, as a revert links it.
        std::unique_ptr<RyxDbItem> advisory(item->GetAdvisoryItem(statements_));
        base->Delete(statements_);
        item->UpdateState(statements_, NORMAL);
        item->RemoveDelta(statements_, pair.second, pair.first);
        if (advisory) {
          item->AddOrUpdateDelta(statements_, pair.second, -1, -1);
          item->AddOrUpdateDelta(statements_, pair.first, -1, advisory->local_id());
        }
        QueueUpdate(item, mask);
      }
      if (UnrecordedBeforeCall()) return;
      FailedSet failed;
      int result = DoUpdates(&failed);
      ClearUpdates();
      if (Stopped(result)) return;
      if (failed.empty()) break;
      for (int32_t id : failed) batch.erase(id);
    }
  }
}

void RyxPostManager::PostReplacements(std::map<int32_t, std::set<int32_t>>* replacements,
                                      const std::map<int32_t, int32_t>& base_of) {
  RyxDbItem* item = GetReusableItem();
  for (auto& group : *replacements) {
    if (Cancelled()) return;
    if (group.first == -1) {
      if (!NoteParentNotAdded(group.second)) return;
      continue;
    }
    std::set<int32_t>& ids = group.second;
    // The new versions must pass the policy check before the old ones go.
    ClearPrevalidates();
    for (int32_t id : ids) {
      item->set_local_id(id);
      if (item->FillFromLocalId(statements_)) QueuePrevalidate(item);
    }
    if (UnrecordedBeforeCall()) return;
    FailedSet refused;
    int checked = DoPrevalidates(&refused);
    ClearPrevalidates();
    if (Stopped(checked)) return;
    for (int32_t id : refused) ids.erase(id);
    if (checked != ErrorCodes::kSuccess) {
      NoteFailed(ids);
      continue;
    }
    // A proposal waiting on a replaced item is the new version's once that
    // is on the service: kept here with the old version it was made over.
    std::map<int32_t, WaitingProposal> waiting;
    // Take the old versions off the service.
    bool removed = false;
    while (!ids.empty()) {
      ClearDeletes();
      std::map<int32_t, int32_t> edited_of;  // base local id -> edited local id
      for (int32_t id : ids) {
        auto base_id = base_of.find(id);
        if (base_id == base_of.end()) continue;
        item->set_local_id(base_id->second);
        std::unique_ptr<RyxDbItem> old(item->ItemFromLocalId(statements_));
        item->set_local_id(id);
        if (!old || !item->FillFromLocalId(statements_)) continue;
        edited_of[base_id->second] = id;
        std::unique_ptr<RyxDbItem> proposal(item->GetAdvisoryItem(statements_));
        if (proposal && proposal->state() >= PROPOSED_IS_EDIT) {
          waiting[id] =
              WaitingProposal{proposal->local_id(), std::unique_ptr<RyxDbItem>(old->Copy())};
        }
        bool disguised = old->IsDisguisedDelete();
        old->Unlink(statements_, item, true, false);
        if (!disguised) QueueDelete(old.get());
      }
      if (UnrecordedBeforeCall()) return;
      FailedSet failed;
      int result = DoDeletes(group.first, &failed);
      ClearDeletes();
      if (Stopped(result)) return;
      if (!failed.empty()) {
        std::set<int32_t> refused;
        for (int32_t base_id : failed) {
          auto edited = edited_of.find(base_id);
          if (edited == edited_of.end()) continue;
          // An old version the service could not find is gone already (a
          // removal applied whose answer was lost): the findings took it as
          // removed and left the new version to be added.
          item->set_local_id(edited->second);
          if (item->FillStateFromLocalId(statements_) && item->state() == NEW) continue;
          refused.insert(edited->second);
          ids.erase(edited->second);
        }
        NoteFailed(refused);
        continue;
      }
      if (result != ErrorCodes::kSuccess) {
        NoteFailed(ids);
        ids.clear();
        break;
      }
      removed = true;
      break;
    }
    if (!removed || ids.empty()) continue;
    // Add the new versions.
    if (!InsertGroup(group.first, ids)) return;
    for (const auto& entry : waiting) KeepProposalOnReplaced(entry.first, entry.second);
  }
}

void RyxPostManager::KeepProposalOnReplaced(int32_t new_id, const WaitingProposal& waiting) {
  std::unique_ptr<RyxDbItem> item(GetReusableItem()->Copy());
  item->set_local_id(new_id);
  // A new version the service refused is no item of the service's yet:
  // the proposal stays unlinked, and accepting every proposal tells so.
  if (!item->FillFromLocalId(statements_) || item->state() != NORMAL || item->NonLocalId() <= 0) {
    return;
  }
  std::unique_ptr<RyxDbItem> proposal(item->Copy());
  proposal->set_local_id(waiting.proposal_id);
  if (!proposal->FillFromLocalId(statements_)) return;
  // What the proposal did not change of the old version is the new one's;
  // its service id is the new version's, as the old one is gone.
  proposal->TransferFields(item.get(), ~proposal->DifferingFieldsMask(waiting.old_version.get()));
  proposal->SetNonLocalId(item->NonLocalId());
  proposal->Update(statements_);
  // The old version, disabled on the service, keeps no proposal: accepted
  // there, it would bring the old item back beside the new one.
  item->AddOrUpdateDelta(statements_, waiting.old_version->local_id(), -1, -1);
  item->AddOrUpdateDelta(statements_, new_id, -1, waiting.proposal_id);
}

void RyxPostManager::PostMoves(std::set<MoveRecord>* moves,
                               std::map<int32_t, std::set<int32_t>>* inserts) {
  // A listing an earlier step held may have missed what it changed since.
  ForgetListing();
  PostEachMove(moves, inserts);
  ForgetListing();
}

void RyxPostManager::PostEachMove(std::set<MoveRecord>* moves,
                                  std::map<int32_t, std::set<int32_t>>* inserts) {
  RyxDbItem* item = GetReusableItem();
  while (!moves->empty()) {
    if (Cancelled()) return;
    MoveRecord move = *moves->begin();
    moves->erase(moves->begin());
    // The moves into one parent come together: its listing goes once they
    // are done.
    if (listed_parent_ != move.new_parent) ForgetListing();
    if (move.base_id == -1) {
      tracker_.NoteSuccessOrFailure(move.moved_id, true);
      continue;
    }
    if (move.old_parent == -1 || move.new_parent == -1) {
      if (!NoteParentNotAdded({move.moved_id})) return;
      continue;
    }
    tracker_.set_suspended(true);
    item->set_local_id(move.base_id);
    std::unique_ptr<RyxDbItem> base(item->ItemFromLocalId(statements_));
    item->set_local_id(move.moved_id);
    if (!base || !item->FillFromLocalId(statements_)) {
      tracker_.set_suspended(false);
      tracker_.NoteSuccessOrFailure(move.moved_id, true);
      continue;
    }
    std::unique_ptr<RyxDbItem> proposal(base->GetAdvisoryItem(statements_));
    State base_state = base->state();
    State moved_state = item->state();
    const int64_t moved_service_id = item->NonLocalId();
    const int32_t proposal_id = proposal ? proposal->local_id() : -1;
    // As Unlink would, but the two stay linked until the old copy is gone:
    // a run cut off in between still knows the deleted row as the old half
    // of this move.
    base->UpdateState(statements_, DELETED);
    item->UpdateState(statements_, NORMAL);

    MoveRecord extra = DoInsertExtraDbWork(item);
    if (UnrecordedBeforeCall()) return;
    bool refused = false;
    // The new copy may be on the service already: a cut-off run's add was
    // applied but its answer never committed, or another copy of the
    // account made the same move and uploaded it.
    bool adopted = false;
    std::unique_ptr<RyxDbItem> service_version;
    int result = AdoptsUnder(move.new_parent)
                     ? AdoptMoved(item, move.new_parent, &adopted, &service_version)
                     : ErrorCodes::kSuccess;
    if (!adopted && result == ErrorCodes::kSuccess)
      result = DoImmediateInsert(item, move.new_parent, &refused);
    if (Stopped(result)) return;
    if (result != ErrorCodes::kSuccess) {
      tracker_.set_suspended(false);
      tracker_.NoteSuccessOrFailure(move.moved_id, true);
      continue;
    }
    if (extra.old_parent != -1 && moves->erase(extra) > 0)
      (*inserts)[extra.new_parent].insert(extra.moved_id);

    // Take the old copy off the service.
    item->set_local_id(move.base_id);
    base.reset(item->ItemFromLocalId(statements_));
    item->set_local_id(move.moved_id);
    item->FillFromLocalId(statements_);
    finishing_move_ = move.moved_id;
    // The copy the service held already keeps the moved item's other
    // values as its edit, written with the end of the move (once the old
    // half is unlinked) so that a rollback takes both back.
    auto keep_own_values = [&]() {
      if (!service_version) return false;
      item->set_local_id(move.moved_id);
      return item->FillFromLocalId(statements_) &&
             KeepOwnValuesAsEdit(item, service_version.get(), item->NonLocalId());
    };
    if (!base || base->IsDisguisedDelete()) {
      if (base) base->RemoveDelta(statements_, move.base_id, move.moved_id);
      const bool kept = keep_own_values();
      KeepProposalOnMoved(item, move.moved_id, move.base_id, proposal_id);
      NoteMoveDone();
      if (Stopped(Commit())) return;
      if (kept) NoteKeptAsEdit(move.moved_id);
      continue;
    }
    base->LogicalDelete(statements_);
    base->RemoveDelta(statements_, move.base_id, move.moved_id);
    DropLeftovers(base.get());
    bool kept = keep_own_values();
    KeepProposalOnMoved(item, move.moved_id, move.base_id, proposal_id);
    ClearDeletes();
    QueueDelete(base.get());
    if (UnrecordedBeforeCall()) return;
    FailedSet failed;
    // A success counts the move with the removal's commit.
    result = DoDeletes(move.old_parent, &failed);
    ClearDeletes();
    if (move.old_parent == listed_parent_) ForgetListing();
    if (result == ErrorCodes::kSuccess) {
      if (kept) NoteKeptAsEdit(move.moved_id);
      continue;
    }
    if (result == ErrorCodes::kItemErrors) {
      // The old copy is gone already; the refusal's rollback brought the
      // link back, and what lies under it, and took the kept edit back.
      base->RemoveDelta(statements_, move.base_id, move.moved_id);
      DropLeftovers(base.get());
      kept = keep_own_values();
      KeepProposalOnMoved(item, move.moved_id, move.base_id, proposal_id);
      NoteMoveDone();
      if (Stopped(Commit())) return;
      if (kept) NoteKeptAsEdit(move.moved_id);
      continue;
    }
    finishing_move_ = -1;
    if (Stopped(result)) return;
    // The old copy stays on the service: undo the move locally, so that
    // the next upload tries it again. The copy it withdraws or lets go of
    // leaves the listing behind.
    ForgetListing();
    base->UpdateState(statements_, base_state);
    item->UpdateState(statements_, moved_state);
    base->AddOrUpdateDelta(statements_, move.base_id, move.moved_id, proposal_id);
    result = adopted ? ReleaseAdopted(item, move.moved_id, moved_service_id)
                     : WithdrawMoved(item, move.moved_id, moved_service_id, move.new_parent);
    if (Stopped(result)) return;
    tracker_.set_suspended(false);
    tracker_.NoteSuccessOrFailure(move.moved_id, true);
  }
}

int RyxPostManager::WithdrawMoved(RyxDbItem* moved, int32_t moved_id, int64_t service_id,
                                  int32_t new_parent) {
  ClearDeletes();
  QueueWithdrawal(moved);
  // The withdrawn copy's id would stay with the moved row and, for an ad
  // group, with what lies under it, as if that copy were live: they take
  // back the ids they had before, so that the next upload adds the copy
  // again. A withdrawal that fails rolls this back with the undo: the copy
  // stays, and the rows keep its id.
  moved->set_local_id(moved_id);
  if (moved->FillFromLocalId(statements_)) {
    moved->SetNonLocalId(service_id);
    moved->Update(statements_);
    moved->SetChildrensRemoteParent(statements_);
  }
  FailedSet failed;
  const int result = DoDeletes(new_parent, &failed);
  ClearDeletes();
  return result;
}

int RyxPostManager::ReleaseAdopted(RyxDbItem* moved, int32_t moved_id, int64_t service_id) {
  // The copy was the service's before this run (another copy of the
  // account made the same move, or a cut-off run added it): it stays. The
  // moved row lets go of its id, so that the next upload takes that copy
  // again; what lies under the row keeps the copy's id, where it goes.
  moved->set_local_id(moved_id);
  if (moved->FillFromLocalId(statements_)) {
    moved->SetNonLocalId(service_id);
    moved->Update(statements_);
  }
  return Commit();
}

void RyxPostManager::DropLeftovers(RyxDbItem* item) {
  if (!downloads_keep_deleted_) item->DropLeftoversOfDelete(statements_);
}

void RyxPostManager::PostInserts(std::map<int32_t, std::set<int32_t>>* inserts) {
  ClearInserts();
  for (auto& group : *inserts) {
    if (Cancelled()) return;
    if (group.first == -1) {
      if (!NoteParentNotAdded(group.second)) return;
      continue;
    }
    if (!InsertGroup(group.first, group.second)) return;
  }
}

int64_t RyxPostManager::CountOf(const char* count_sql, int64_t value) const {
  Statement& count = counts_[count_sql];
  // Through the catalogue, so that a failure of the file is kept as the
  // store's; a statement the catalogue made inert (its file was detached)
  // is made again on the file attached now.
  if (!count.is_valid()) {
    count = Statement(statements_, count_sql, Statement::OnPrepareFailure::kQuiet);
  }
  int64_t result = -1;
  if (count.BindInt64(1, value) == sql_result::kOk && count.Step()) result = count.ColumnInt64(0);
  count.Reset(true);
  return result;
}

bool RyxPostManager::RowHolds(const char* count_sql, int64_t service_id) const {
  return CountOf(count_sql, service_id) != 0;
}

int RyxPostManager::AdoptListed(int32_t parent, std::vector<int32_t>* ids,
                                std::vector<int32_t>* adopted, std::vector<int32_t>* kept,
                                std::map<int32_t, std::unique_ptr<RyxDbItem>>* rows) {
  const int listed = List(parent);
  if (listed != ErrorCodes::kSuccess) return ListingStop(listed);
  RyxDbItem* reusable = GetReusableItem();
  std::vector<int32_t> left;
  // The ids ascend: each row is one step on from the last, and an adoption
  // written between two begins the run again.
  FillRunScope runs(statements_);
  for (size_t i = 0; i < ids->size(); ++i) {
    const int32_t id = (*ids)[i];
    // What is left cannot match: not read.
    if (!HoldsServiceItems()) {
      left.insert(left.end(), ids->begin() + i, ids->end());
      break;
    }
    reusable->set_local_id(id);
    std::unique_ptr<RyxDbItem> row(reusable->ItemFromLocalId(statements_));
    RyxDbItem* item = row.get();
    const int64_t service_id = item ? TakeServiceMatch(item) : -1;
    if (service_id <= 0) {
      left.push_back(id);
      // Unwritten: the add reads it from here.
      if (row && rows) (*rows)[id] = std::move(row);
      continue;
    }
    item->RemoveDelta(statements_, -1, id);
    item->UpdateState(statements_, NORMAL);
    item->SetNonLocalId(service_id);
    item->Update(statements_);
    item->SetChildrensRemoteParent(statements_);
    std::unique_ptr<RyxDbItem> service(TakeServiceVersion());
    if (service && KeepOwnValuesAsEdit(item, service.get(), service_id)) kept->push_back(id);
    adopted->push_back(id);
  }
  ids->swap(left);
  return ErrorCodes::kSuccess;
}

void RyxPostManager::KeepProposalOnMoved(RyxDbItem* moved, int32_t moved_id, int32_t base_id,
                                         int32_t proposal_id) {
  if (proposal_id < 0) return;
  moved->set_local_id(moved_id);
  if (!moved->FillFromLocalId(statements_)) return;
  std::unique_ptr<RyxDbItem> proposal(moved->Copy());
  proposal->set_local_id(proposal_id);
  if (!proposal->FillFromLocalId(statements_)) return;
  if (proposal->state() != PROPOSED_MOVED_TO && proposal->state() != PROPOSED_MOVED_TO_IS_EDIT) {
    proposal->SetLocalParentId(moved->LocalParentId());
    proposal->SetNonLocalParentId(moved->NonLocalParentId());
  }
  // The old place's service id went with it.
  proposal->SetNonLocalId(moved->NonLocalId());
  proposal->Update(statements_);
  moved->AddOrUpdateDelta(statements_, base_id, -1, -1);
  moved->AddOrUpdateDelta(statements_, moved_id, -1, proposal_id);
}

bool RyxPostManager::KeepOwnValuesAsEdit(RyxDbItem* item, RyxDbItem* service, int64_t service_id) {
  // Another copy sent the item, and this copy changed it since: the
  // service's values become its base and this copy's the edit that the
  // next run sends, so that neither is lost.
  if (item->DifferingFieldsMask(service) == 0) return false;
  service->SetNonLocalId(service_id);
  service->set_state(EDITED);
  const int32_t base_id = service->Insert(statements_);
  if (base_id < 0) return false;
  item->UpdateState(statements_, IS_EDIT);
  item->AddOrUpdateDelta(statements_, base_id, item->local_id(), -1);
  return true;
}

void RyxPostManager::NoteKeptAsEdit(int32_t local_id) {
  kept_as_edit_.insert(local_id);
  report_->AddKeptAsEdit();
}

int RyxPostManager::CommitKept(const std::vector<int32_t>& kept) {
  const int committed = Commit();
  if (committed == ErrorCodes::kSuccess) {
    for (int32_t id : kept) NoteKeptAsEdit(id);
  }
  return committed;
}

int RyxPostManager::FinishInserts(int32_t parent, const std::vector<int32_t>& paired,
                                  std::vector<int32_t>* unpaired) {
  std::vector<int32_t> adopted;
  std::vector<int32_t> kept;
  if (!unpaired->empty()) {
    const int listed = AdoptListed(parent, unpaired, &adopted, &kept, nullptr);
    if (listed != ErrorCodes::kSuccess) {
      // The next run, a resume, lists again before it adds anything.
      transaction_->Rollback();
      return listed;
    }
  }
  RyxDbItem* item = GetReusableItem();
  tracker_.BeginNote();
  for (int32_t id : paired) tracker_.NoteSuccessOrFailure(id, false);
  for (int32_t id : adopted) tracker_.NoteSuccessOrFailure(id, false);
  for (int32_t id : *unpaired) {
    item->set_local_id(id);
    if (!in_move_ && item->FillFromLocalId(statements_)) item->UpdateState(statements_, NEW);
    tracker_.NoteSuccessOrFailure(id, true);
    tracker_.SuggestUpdate();
  }
  tracker_.EndNote();
  if (!unpaired->empty() && in_move_) {
    transaction_->Rollback();
    return ErrorCodes::kRetryableFault;
  }
  return CommitKept(kept);
}

int RyxPostManager::AdoptApplied(int32_t parent, std::set<int32_t>* ids,
                                 std::map<int32_t, std::unique_ptr<RyxDbItem>>* rows) {
  if (ids->empty()) return ErrorCodes::kSuccess;
  std::vector<int32_t> pending(ids->begin(), ids->end());
  std::vector<int32_t> adopted;
  std::vector<int32_t> kept;
  const int listed = AdoptListed(parent, &pending, &adopted, &kept, rows);
  if (listed != ErrorCodes::kSuccess) {
    transaction_->Rollback();
    return listed;
  }
  if (adopted.empty()) return ErrorCodes::kSuccess;
  tracker_.NoteSuccessesOrFailures(adopted, false);
  for (int32_t id : adopted) ids->erase(id);
  return CommitKept(kept);
}

int RyxPostManager::AdoptMoved(RyxDbItem* moved, int32_t new_parent, bool* adopted,
                               std::unique_ptr<RyxDbItem>* service_version) {
  *adopted = false;
  const int listed = listed_parent_ == new_parent ? ErrorCodes::kSuccess : List(new_parent);
  if (listed != ErrorCodes::kSuccess) {
    transaction_->Rollback();
    return ListingStop(listed);
  }
  const int64_t service_id = TakeServiceMatch(moved);
  service_version->reset(TakeServiceVersion());
  if (service_id <= 0) {
    service_version->reset();
    return ErrorCodes::kSuccess;
  }
  *adopted = true;
  moved->SetNonLocalId(service_id);
  moved->Update(statements_);
  moved->SetChildrensRemoteParent(statements_);
  return Commit();
}

bool RyxPostManager::InsertGroup(int32_t parent, std::set<int32_t> ids) {
  RyxDbItem* item = GetReusableItem();
  // The rows the adoption read and left, for the first call.
  std::map<int32_t, std::unique_ptr<RyxDbItem>> read;
  if (AdoptsUnder(parent) && Stopped(AdoptApplied(parent, &ids, &read))) return false;
  while (!ids.empty()) {
    if (Cancelled()) return true;
    ClearInserts();
    queued_rows_.clear();
    {
      // The ids ascend and nothing is written until the call: each row is
      // one step on from the last.
      FillRunScope runs(statements_);
      for (int32_t id : ids) {
        std::unique_ptr<RyxDbItem> row;
        auto was_read = read.find(id);
        if (was_read != read.end()) {
          row = std::move(was_read->second);
        } else {
          item->set_local_id(id);
          row.reset(item->ItemFromLocalId(statements_));
        }
        if (!row) continue;
        // The row stays NEW until its answer: UpdateIds writes it NORMAL
        // with its id, in the transaction of the answer, so that a run cut
        // off in between finds it NEW either way (a resumed run lists the
        // parent before it adds). A replacement's new version keeps its
        // link row until then too.
        QueueInsert(row.get());
        queued_rows_[id] = std::move(row);
      }
    }
    // A call again after a refusal reads its rows afresh: the refusal wrote
    // its findings into them.
    read.clear();
    if (UnrecordedBeforeCall()) return false;
    FailedSet failed;
    int result = DoInserts(parent, &failed);
    ClearInserts();
    queued_rows_.clear();
    if (Stopped(result)) return false;
    if (failed.empty()) break;
    for (int32_t id : failed) ids.erase(id);
  }
  return true;
}
