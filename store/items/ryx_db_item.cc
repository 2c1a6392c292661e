#include "store/items/ryx_db_item.h"

#include <memory>

#include "store/items/item_change_rules.h"
#include "store/items/moved_child_links.h"
#include "store/items/statements.h"

RyxDbItem::RyxDbItem() : local_id_(-1), state_(NORMAL), field_mask_(0) {}

RyxDbItem::~RyxDbItem() = default;

void RyxDbItem::RevertChildren(ItemChangeRules* /*db*/, Statements* /*statements*/,
                               bool /*reject*/) {}

bool RyxDbItem::HasSameFields(const RyxDbItem* other) const {
  return DifferingFieldsMask(other) == 0;
}

void RyxDbItem::NormalizeProposedEdit(RyxDbItem* /*proposed_edit*/) const {}

bool RyxDbItem::IsDisguisedDelete() const { return false; }

void RyxDbItem::FlagUnsendableText(Statements* /*statements*/) {}

bool RyxDbItem::ExtraDownloadWork(Statements* /*statements*/, DownloadJob* /*manager*/) {
  return false;
}

void RyxDbItem::GetValidationDetails(Statements* /*statements*/, int /*code*/,
                                     std::vector<std::string>* /*details*/) const {}

void RyxDbItem::DecrementContainsUpdate(Statements* /*statements*/) {}

bool RyxDbItem::DropLeftoversOfDelete(Statements* /*statements*/) { return false; }

bool RyxDbItem::DeletedOnService() const { return false; }

int32_t RyxDbItem::Insert(Statements* statements) {
  if (IsLiveState(state_)) SetUpPostProcessing(statements);
  return InsertImpl(statements);
}

int RyxDbItem::Update(Statements* statements) {
  SetUpPostProcessing(statements);
  if (state_ == NORMAL) ClearAnnexOnlyErrors(statements);
  return UpdateImpl(statements);
}

int RyxDbItem::UpdateOver(Statements* statements, const RyxDbItem& stored) {
  SetUpPostProcessing(statements);
  if (state_ == NORMAL) ClearAnnexOnlyErrors(statements);
  return UpdateOverImpl(statements, stored);
}

int RyxDbItem::UpdateOverImpl(Statements* statements, const RyxDbItem& /*stored*/) {
  return UpdateImpl(statements);
}

int RyxDbItem::UpdateState(Statements* statements, State state) {
  if (state == state_) return 0;
  if (state == NORMAL) ClearAnnexOnlyErrors(statements);
  SetUpPostProcessing(statements);
  return UpdateStateImpl(statements, state);
}

int RyxDbItem::Delete(Statements* statements) {
  if (IsLiveState(state_)) SetUpPostProcessing(statements);
  return DeleteImpl(statements);
}

void RyxDbItem::Unlink(Statements* statements, RyxDbItem* other, bool logical_delete,
                       bool keep_other) {
  if (!other) return;
  RemoveDelta(statements, local_id_, other->local_id());
  if (logical_delete) {
    LogicalDelete(statements);
  } else {
    UpdateState(statements, DELETED);
  }
  if (keep_other) {
    other->UpdateState(statements, NORMAL);
  } else {
    other->UpdateState(statements, NEW);
    other->AddOrUpdateDelta(statements, -1, other->local_id(), -1);
  }
}

void RyxDbItem::PropagateChanges(const RyxDbItem* base, const RyxDbItem* incoming) {
  if (!incoming) return;
  FieldMask edited = base ? DifferingFieldsMask(base) : 0;
  FieldMask changed = DifferingFieldsMask(incoming);
  TransferFields(incoming, ~(edited & changed));
}

bool RyxDbItem::InferFromAttributes(Statements* statements) {
  if (local_id_ >= 0) return FillFromLocalId(statements);
  RyxDbItem* found = nullptr;
  if (NonLocalId() >= 0) found = ItemFromRemoteId(statements);
  if (!found) found = ItemFromAttributes(statements);
  if (!found) return false;
  local_id_ = found->local_id();
  delete found;
  return FillFromLocalId(statements);
}

namespace {

// A refresh's record of an earlier version of a row, or of its absence.
bool IsHistoryState(int32_t state) { return state == OLD || state == NO_FORMER_EXISTENCE; }

}  // namespace

bool RyxDbItem::HoldsNoLocalWork(Statements* statements) const {
  if (state_ != NORMAL && state_ != NO_LONGER_ON_SERVER) return false;
  std::unique_ptr<RyxDbItem> base(GetBaseItem(statements));
  std::unique_ptr<RyxDbItem> annex(GetAnnexItem(statements));
  if (base || annex) return false;
  std::unique_ptr<RyxDbItem> advisory(GetAdvisoryItem(statements));
  return !advisory || IsHistoryState(advisory->state());
}

int RyxDbItem::DropWithHistory(Statements* statements) {
  std::unique_ptr<RyxDbItem> history(GetAdvisoryItem(statements));
  if (history) {
    history->Delete(statements);
    AddOrUpdateDelta(statements, local_id_, -1, -1);
  }
  return Delete(statements);
}

int RyxDbItem::DropChildList(Statements* statements, const std::vector<int32_t>& ids,
                             RyxDbItem* scratch, bool (*emptied)(Statements*, RyxDbItem*)) {
  int staying = 0;
  for (int32_t id : ids) {
    scratch->set_local_id(id);
    // A record dropped with its row earlier in the list is gone.
    if (!scratch->FillFromLocalId(statements)) continue;
    if (IsHistoryState(scratch->state())) continue;
    const bool empty = !emptied || emptied(statements, scratch);
    if (empty && scratch->HoldsNoLocalWork(statements)) {
      scratch->DropWithHistory(statements);
    } else {
      ++staying;
    }
  }
  return staying;
}

int RyxDbItem::ChangeDelta(int32_t from, int32_t to) {
  bool was = IsChangedState(from);
  bool is = IsChangedState(to);
  if (!was && is) return 1;
  if (was && !is) return -1;
  return 0;
}

int RyxDbItem::UpdateDelta(int32_t from, int32_t to) {
  bool was = IsUpdateState(from);
  bool is = IsUpdateState(to);
  if (!was && is) return 1;
  if (was && !is) return -1;
  return 0;
}

void RyxDbItem::DoCopyChildrenWork(ItemChangeRules* db, Statements* statements,
                                   const std::vector<int32_t>& child_ids, RyxDbItem* old_child,
                                   RyxDbItem* new_child) {
  if (!db || !old_child || !new_child) return;
  for (int32_t id : child_ids) {
    old_child->set_local_id(id);
    new_child->set_local_id(id);
    if (!old_child->FillFromLocalId(statements)) continue;
    // Only what stands for a child now goes along: a deleted child, a base
    // whose edit is copied from its annex, a child moved elsewhere, and
    // superseded versions and proposals would come back as new items.
    if (!IsLiveState(old_child->state())) continue;
    if (!new_child->FillFromLocalId(statements)) continue;
    new_child->SetLocalParentId(local_id_);
    new_child->SetNonLocalParentId(static_cast<int32_t>(NonLocalId()));
    // The copy is a new item, not yet on the service; the original's id
    // would make it look like that one.
    new_child->SetNonLocalId(-1);
    // The copy stays linked to its origin, which the old place keeps: what
    // reaches the origin while the move waits is done at the copy.
    const bool linked =
        db->ScheduleNew(new_child) >= 0 && MovedChildLinks::Link(statements, *new_child, id);
    new_child->CopyChildren(db, statements, old_child);
    if (linked && old_child->state() == IS_EDIT) {
      // The copy carries the edit; left at the old place too, it would be
      // held back there for good. Undoing the move hands it back through
      // the link, so a copy without one (an ad group under a copied
      // campaign) leaves its origin's edit alone.
      std::unique_ptr<RyxDbItem> base(old_child->GetBaseItem(statements));
      if (base) db->DoLinkedRevert(base.get(), old_child);
    }
  }
}

void RyxDbItem::RevertChildList(ItemChangeRules* db, Statements* statements,
                                const std::vector<int32_t>& child_ids, RyxDbItem* scratch,
                                bool reject) {
  if (!db || !scratch) return;
  for (int32_t id : child_ids) {
    scratch->set_local_id(id);
    if (!scratch->FillFromLocalId(statements)) continue;
    if (reject) {
      db->Reject(scratch, false);
    } else {
      db->Revert(scratch);
    }
  }
}
