// The change-state machine of Database: edits, moves, deletions, reverts,
// and the acceptance and rejection of proposals.
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "platform/crash_point.h"
#include "store/database.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/account_item.h"
#include "store/items/find_duplicates.h"
#include "store/items/moved_child_links.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_db_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"

namespace {

const char kUnexpectedAdvisory[] = "advisory->state() in ScheduleEdit hasunexpected value";
const char kUnexpectedEditTarget[] = "edit_applies_to->state() in ScheduleEdit hasunexpected value";
const char kEditCaseFallThrough[] = "shouldn't have gotten to this part of the case statement\n";
const char kCaseFallThrough[] = "Error: shouldn't have gotten to this part of the case statement";
const char kDeleteEdited[] =
    "Error: you should never be able to directly schedule the deletion of an EDITED row. It "
    "should happen only through its IS_EDITED partner.";
const char kDeleteMoved[] =
    "Deleting one trace or the other of an item that's been moved isn't meaningful.  Please "
    "undo the move first, then delete.";
const char kBogusRejectState[] = "Got bogus state for item in reject code\n";
const char kMissingPartner[] = "Change pair without its partner row; left as it is\n";
const char kAcceptOfRemoved[] =
    "The item was removed on the service by another user: its proposal can only be rejected\n";

// One transaction level for the life of the scope: whatever path an
// operation takes out, the level it began is ended.
class ScopedLevel {
 public:
  explicit ScopedLevel(Database* db) : db_(db), open_(true) { db_->Begin(); }
  ~ScopedLevel() { End(); }

  ScopedLevel(const ScopedLevel&) = delete;
  ScopedLevel& operator=(const ScopedLevel&) = delete;

  // Ends the level now; false when the commit it made failed (and was
  // rolled back) or it was already ended.
  bool End() {
    if (!open_) return false;
    open_ = false;
    return db_->TryEnd(true);
  }

 private:
  Database* db_;
  bool open_;
};

typedef std::unique_ptr<RyxDbItem> ItemPtr;

bool IsMovedBaseState(State state) { return state == MOVED_FROM || state == MOVED_FROM_EDITED; }

bool IsMovedInState(State state) { return state == MOVED_TO || state == MOVED_TO_IS_EDIT; }

bool IsProposalState(State state) {
  return state >= PROPOSED_IS_EDIT && state <= PROPOSED_MOVED_TO_IS_EDIT;
}

int32_t LocalIdOf(const RyxDbItem* item) { return item ? item->local_id() : -1; }

// The merge of a rejected proposal with the local change of |item| (|base|
// its server row, or none): the proposal keeps the local values of the
// fields both changed, and the local comment over a conflicting one. False
// when the proposal would then add nothing, so that it goes instead: a
// proposal that carries this copy's own comment adds none either, and
// kept it would wait unseen, its row showing nothing to review.
bool MergeIntoProposal(Statements* statements, RyxDbItem* item, const RyxDbItem* base,
                       RyxDbItem* proposal, bool comments_conflict) {
  FieldMask local = base ? base->DifferingFieldsMask(item) : 0;
  FieldMask proposed = proposal->DifferingFieldsMask(base ? base : item);
  const bool adds_comment = !proposal->comment().empty() && proposal->comment() != item->comment();
  if ((proposed & ~local) == 0 && (comments_conflict || !adds_comment)) return false;
  if ((local & proposed) != 0) {
    proposal->TransferFields(item, local & proposed);
    proposal->Update(statements);
  }
  if (comments_conflict) {
    proposal->set_comment(item->comment());
    proposal->UpdateComment(statements);
  }
  return true;
}

}  // namespace

bool ChangeStates(RyxDbItem* stored, RyxDbItem* edited, State* old_state, State* new_state) {
  bool same_fields = stored->HasSameFields(edited);
  if (stored->LocalParentId() != edited->LocalParentId()) {
    *old_state = same_fields ? MOVED_FROM : MOVED_FROM_EDITED;
    *new_state = same_fields ? MOVED_TO : MOVED_TO_IS_EDIT;
    return true;
  }
  if (same_fields) return false;
  *old_state = EDITED;
  *new_state = IS_EDIT;
  return true;
}

bool Database::ProposalsPending() const { return account_.has_updates() == UPDATES_PROPOSALS; }

int32_t Database::ScheduleNew(RyxDbItem* item) {
  if (!item) return -1;
  item->set_state(NEW);
  ScopedLevel level(this);
  if (ProposalsPending()) item->AcceptAncestors(this, statements_);
  int32_t id = item->Insert(statements_);
  // A commit that failed leaves no row behind the id.
  if (!level.End()) return -1;
  return id;
}

Database::EditResult Database::ScheduleEdit(RyxDbItem* item) {
  if (!item) return EditResult();
  ItemPtr stored(item->ItemFromLocalId(statements_));
  if (!stored) return EditResult();
  // A step that failed or a refusal anywhere in the edit leaves it not
  // done, whatever the step's own caller made of it.
  const int64_t failed_before = statements_->failed_steps();
  const size_t refused_before = refusal_.size();
  ScopedLevel level(this);
  EditAtCopy(item, &stored);
  EditResult result = EditInLevel(item, stored.get());
  if (statements_->failed_steps() != failed_before || refusal_.size() != refused_before) {
    result.done = false;
  }
  if (!level.End()) result.done = false;
  // A row named by an edit that was not applied is no row that holds it.
  if (!result.done) result.made_id = -1;
  return result;
}

Database::EditResult Database::EditInLevel(RyxDbItem* item, RyxDbItem* stored) {
  EditResult result;
  if (ProposalsPending() && !ReconcileEditWithProposal(item, stored)) return result;
  result.done = true;
  switch (stored->state()) {
    case NORMAL: result.made_id = EditNormalRow(item, stored); break;
    case IS_EDIT:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: result.made_id = EditChangePair(item, stored); break;
    case NEW:
      item->set_state(NEW);
      RewriteRowUnderParent(item);
      break;
    case PROPOSED_NEW:
      item->set_state(PROPOSED_NEW);
      RewriteRowUnderParent(item);
      Accept(item);
      break;
    case NO_LONGER_ON_SERVER: result.done = false; break;
    default:
      Refuse(kEditCaseFallThrough);
      result.done = false;
      break;
  }
  return result;
}

bool Database::ReconcileEditWithProposal(RyxDbItem* item, RyxDbItem* stored) {
  ItemPtr proposal(stored->GetAdvisoryItem(statements_));
  if (!proposal) return true;
  if (item->IsDisguisedDelete()) return false;
  State proposed_state = proposal->state();
  if (proposed_state == PROPOSED_DELETED || proposed_state == PROPOSED_MOVED_TO ||
      proposed_state == PROPOSED_MOVED_TO_IS_EDIT) {
    return false;
  }
  if (proposed_state != PROPOSED_IS_EDIT) {
    Refuse(kUnexpectedAdvisory);
    return false;
  }
  switch (stored->state()) {
    case DELETED:
      // The proposal was made against the service's version: bring that
      // back first.
      if (!RevertToHome(stored)) return false;
      item->set_local_id(stored->local_id());
      break;
    case NORMAL:
    case IS_EDIT:
    // A moved item keeps its move: the proposal changes no parent, and its
    // fields apply where the item is now.
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: break;
    default: Refuse(kUnexpectedEditTarget); return false;
  }
  FieldMask touched = stored->DifferingFieldsMask(item) | item->field_mask();
  FieldMask proposed = proposal->DifferingFieldsMask(stored);
  if ((proposed & ~touched) == 0 &&
      (proposal->comment().empty() || proposal->comment() == stored->comment())) {
    // The user's edit covers everything the proposal would change.
    Reject(stored, false);
  } else {
    proposal->TransferFields(item, touched);
    proposal->Update(statements_);
  }
  return true;
}

int32_t Database::EditNormalRow(RyxDbItem* item, RyxDbItem* stored) {
  State old_state = NORMAL;
  State new_state = NORMAL;
  if (!ChangeStates(stored, item, &old_state, &new_state)) return -1;
  ItemPtr advisory(stored->GetAdvisoryItem(statements_));
  int32_t advisory_id = LocalIdOf(advisory.get());
  int32_t stored_id = stored->local_id();
  if (old_state == EDITED) {
    // In place: the service's values go to a new hidden base row, the
    // user's stay at the home id.
    stored->AddOrUpdateDelta(statements_, stored_id, -1, -1);
    stored->set_state(EDITED);
    int32_t base_id = stored->Insert(statements_);
    if (base_id < 0) {
      stored->set_local_id(stored_id);
      stored->AddOrUpdateDelta(statements_, stored_id, -1, advisory_id);
      return -1;
    }
    // Linked before the rewrite: the rewrite validates the edit against its
    // base (a running campaign's start, a newly changed content bid).
    item->AddOrUpdateDelta(statements_, base_id, item->local_id(), advisory_id);
    item->set_state(IS_EDIT);
    item->Update(statements_);
    return item->local_id();
  }
  // A move: the home row stays as the old trace, the item is a new row
  // under its new parent with copies of the children.
  stored->UpdateState(statements_, old_state);
  item->set_state(new_state);
  int32_t moved_id = item->Insert(statements_);
  if (moved_id < 0) {
    item->set_local_id(stored_id);
    stored->UpdateState(statements_, NORMAL);
    return -1;
  }
  if (copy_moved_children_) item->CopyChildren(this, statements_, stored);
  item->AddOrUpdateDelta(statements_, stored_id, moved_id, advisory_id);
  return moved_id;
}

int32_t Database::EditChangePair(RyxDbItem* item, RyxDbItem* stored) {
  ItemPtr base(stored->GetBaseItem(statements_));
  if (!base) {
    Refuse(kMissingPartner);
    return -1;
  }
  ItemPtr advisory(base->GetAdvisoryItem(statements_));
  int32_t advisory_id = LocalIdOf(advisory.get());
  base->NormalizeProposedEdit(item);
  State old_state = NORMAL;
  State new_state = NORMAL;
  if (!ChangeStates(base.get(), item, &old_state, &new_state)) {
    // Back to the service's values: the annex row goes as it is stored, so
    // that its parent's counters are the ones that drop.
    DoLinkedRevert(base.get(), stored);
    item->set_local_id(base->local_id());
    item->set_state(NORMAL);
    return base->local_id();
  }
  bool was_moved = IsMovedBaseState(base->state());
  bool is_moved = IsMovedBaseState(old_state);
  if (was_moved == is_moved) {
    // The same kind of change: in place stays in place, moved stays moved.
    base->UpdateState(statements_, old_state);
    item->set_state(new_state);
    RewriteRowUnderParent(item);
  } else if (!was_moved) {
    // An in-place pair becomes a move.
    Relink(base.get(), item, stored, old_state, new_state, advisory_id);
    if (copy_moved_children_) item->CopyChildren(this, statements_, base.get());
  } else {
    // A move comes back to base's parent with field changes.
    unmoving_children_ = true;
    item->RevertChildren(this, statements_, false);
    unmoving_children_ = false;
    Relink(base.get(), item, stored, old_state, new_state, advisory_id);
  }
  return -1;
}

bool Database::AdoptChildren(const RyxDbItem* parent, int32_t from) {
  if (!parent || !dynamic_cast<const RyxAdGroupItem*>(parent)) return true;
  const int32_t service_id = static_cast<int32_t>(parent->NonLocalId());
  RyxKeywordItem keyword;
  RyxWebsiteItem website;
  RyxCreativeItem creative;
  RyxDbItem* const scratches[] = {&keyword, &website, &creative};
  for (RyxDbItem* child : scratches) {
    std::vector<int32_t> ids;
    if (child == &keyword) statements_->GetContainedIdsKeyword(from, &ids, true);
    if (child == &website) statements_->GetContainedIdsWebsite(from, &ids, true);
    if (child == &creative) statements_->GetContainedIdsCreative(from, &ids, true, true);
    for (int32_t id : ids) {
      child->set_local_id(id);
      if (!child->FillFromLocalId(statements_)) return false;
      child->SetLocalParentId(parent->local_id());
      child->SetNonLocalParentId(service_id);
      if (RewriteRowUnderParent(child) < 0) return false;
    }
  }
  return true;
}

namespace {

// The new or proposed new row under |child|'s parent with its identifying
// fields, -1 when none.
int32_t NewRowLike(Statements* statements, const RyxKeywordItem& child) {
  return statements->IdFromNewKeywordAttributes(&child, -1);
}
int32_t NewRowLike(Statements* statements, const RyxWebsiteItem& child) {
  return statements->IdFromNewWebsiteAttributes(&child, -1);
}
int32_t NewRowLike(Statements* statements, const RyxCreativeItem& child) {
  return statements->IdFromNewCreativeAttributes(&child, -1);
}

void ContainedIds(Statements* statements, const RyxKeywordItem&, int32_t parent,
                  std::vector<int32_t>* ids) {
  statements->GetContainedIdsKeyword(parent, ids, true);
}
void ContainedIds(Statements* statements, const RyxWebsiteItem&, int32_t parent,
                  std::vector<int32_t>* ids) {
  statements->GetContainedIdsWebsite(parent, ids, true);
}
void ContainedIds(Statements* statements, const RyxCreativeItem&, int32_t parent,
                  std::vector<int32_t>* ids) {
  statements->GetContainedIdsCreative(parent, ids, true, true);
}

}  // namespace

bool Database::CarryOwnChildren(int32_t from, const RyxDbItem* moved) {
  if (!moved || !dynamic_cast<const RyxAdGroupItem*>(moved)) return true;
  return CarryOwnChildrenOfKind<RyxKeywordItem>(from, moved) &&
         CarryOwnChildrenOfKind<RyxWebsiteItem>(from, moved) &&
         CarryOwnChildrenOfKind<RyxCreativeItem>(from, moved);
}

template <class Child>
bool Database::CarryOwnChildrenOfKind(int32_t from, const RyxDbItem* moved) {
  const int32_t service_id = static_cast<int32_t>(moved->NonLocalId());
  std::vector<int32_t> ids;
  ContainedIds(statements_, Child(), from, &ids);
  // Read first: undoing an edit below removes its base row from the list.
  std::vector<Child> children(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    children[i].set_local_id(ids[i]);
    if (!children[i].FillFromLocalId(statements_)) return false;
  }
  for (Child& child : children) {
    if (child.state() == NEW) {
      child.SetLocalParentId(moved->local_id());
      child.SetNonLocalParentId(service_id);
      if (RewriteRowUnderParent(&child) < 0) return false;
      continue;
    }
    // A child this copy deleted, or moved out of the ad group, stays as
    // this copy has it: the file's copy of it goes.
    const bool gone_here = child.state() == DELETED || child.state() == MOVED_FROM ||
                           child.state() == MOVED_FROM_EDITED;
    if (child.state() != IS_EDIT && child.state() != NORMAL && !gone_here) continue;
    std::unique_ptr<Child> base(child.state() == IS_EDIT
                                    ? static_cast<Child*>(child.GetBaseItem(statements_))
                                    : new Child(child));
    // A moved child's old row holds the service's values.
    if (!base) continue;
    // The file's copy is known by the service's values, which it carries
    // unless the sender changed them.
    Child key = *base;
    key.SetLocalParentId(moved->local_id());
    key.SetNonLocalParentId(service_id);
    Child copy;
    copy.set_local_id(NewRowLike(statements_, key));
    if (copy.local_id() < 0) continue;
    if (!copy.FillFromLocalId(statements_)) return false;
    if (gone_here) {
      if (copy.state() == PROPOSED_NEW) {
        Reject(&copy, false);
      } else if (copy.state() == NEW) {
        DropNewRow(&copy);
      }
      continue;
    }
    // Linked as a copy of this copy's own is: later changes that reach the
    // old row land on it.
    if (!MovedChildLinks::Link(statements_, copy, child.local_id())) return false;
    if (child.state() == NORMAL) continue;
    const FieldMask theirs = copy.DifferingFieldsMask(base.get());
    const FieldMask ours = base->DifferingFieldsMask(&child);
    copy.TransferFields(&child, ours & ~theirs);
    if (copy.Update(statements_) < 0) return false;
    if (copy.comment().empty() && !child.comment().empty()) {
      copy.set_comment(child.comment());
      copy.UpdateComment(statements_);
    }
    DoLinkedRevert(base.get(), &child);
  }
  return true;
}

int Database::RewriteRowUnderParent(RyxDbItem* item) {
  if (!item) return -1;
  ItemPtr stored(item->ItemFromLocalId(statements_));
  if (!stored) return -1;
  if (stored->LocalParentId() != item->LocalParentId()) {
    statements_->MoveRowCounts(stored.get(), item);
    LeaveCliquesOfMovedAdGroup(stored.get());
    // The old parent's siblings lose a duplicate and the parent perhaps its
    // last change: its checks run at the commit as the new parent's do.
    stored->SetUpPostProcessing(statements_);
  }
  return item->Update(statements_);
}

void Database::LeaveCliquesOfMovedAdGroup(const RyxDbItem* stored) {
  // Only the campaign scope places a keyword by its ad group's campaign;
  // the keyword rows themselves are not rewritten.
  if (!duplicate_finder_ || duplicate_finder_->scope() != FindDuplicates::DUPLICATES_IN_CAMPAIGN)
    return;
  if (!dynamic_cast<const RyxAdGroupItem*>(stored)) return;
  std::vector<int32_t> keywords;
  statements_->GetContainedIdsKeyword(stored->local_id(), &keywords, true);
  for (int32_t id : keywords) duplicate_finder_->OnKeywordDelete(statements_, id);
}

void Database::Relink(RyxDbItem* base, RyxDbItem* item, RyxDbItem* stored, State base_state,
                      State item_state, int32_t advisory_id) {
  int32_t stored_id = stored->local_id();
  int32_t base_id = base->local_id();
  base->set_state(base_state);
  item->set_state(item_state);
  base->AddOrUpdateDelta(statements_, base_id, -1, -1);
  // The stored row takes base's version and base's row the item's; each
  // row's counts follow it to the parent of the version it now holds.
  item->set_local_id(base_id);
  base->set_local_id(stored_id);
  base->AddOrUpdateDelta(statements_, stored_id, base_id, advisory_id);
  RewriteRowUnderParent(base);
  // A hidden base holds the service's version: the codes of the local
  // version the row held no longer apply, as a base inserted by an edit
  // carries none.
  if (base_state == EDITED) base->ClearAnnexOnlyErrors(statements_);
  RewriteRowUnderParent(item);
}

namespace {

// |item|'s row |id| read into a new item of its kind; null when it cannot
// be read.
ItemPtr RowOfKind(Statements* statements, const RyxDbItem& item, int32_t id) {
  ItemPtr row(item.Copy());
  row->set_local_id(id);
  if (id < 0 || !row->FillFromLocalId(statements)) return nullptr;
  return row;
}

}  // namespace

bool Database::EditAtCopy(RyxDbItem* item, std::unique_ptr<RyxDbItem>* stored) {
  const int32_t copy_id = MovedChildLinks::CopyOf(statements_, **stored);
  if (copy_id < 0) return false;
  ItemPtr copy = RowOfKind(statements_, **stored, copy_id);
  if (!copy) return false;
  // The fields the user set, over the copy's own values (its edits since
  // the move included); a new parent moves the copy.
  const FieldMask touched = (*stored)->DifferingFieldsMask(item) | item->field_mask();
  const bool moves = item->LocalParentId() != (*stored)->LocalParentId();
  ItemPtr wanted(item->Copy());
  item->set_local_id(copy_id);
  if (!item->FillFromLocalId(statements_)) return false;
  item->TransferFields(wanted.get(), touched);
  if (moves) {
    item->SetLocalParentId(wanted->LocalParentId());
    item->SetNonLocalParentId(wanted->NonLocalParentId());
    auto* criterion = dynamic_cast<AbstractCriterionItem*>(item);
    auto* from = dynamic_cast<const AbstractCriterionItem*>(wanted.get());
    if (criterion && from) {
      criterion->set_local_campaign_id(from->local_campaign_id());
      criterion->set_campaign_id(from->campaign_id());
    }
  }
  if (wanted->comment() != (*stored)->comment()) item->set_comment(wanted->comment());
  *stored = std::move(copy);
  return true;
}

bool Database::FollowToCopy(RyxDbItem* item) {
  const int32_t copy_id = MovedChildLinks::CopyOf(statements_, *item);
  if (copy_id < 0) return false;
  const int32_t origin_id = item->local_id();
  item->set_local_id(copy_id);
  if (item->FillFromLocalId(statements_)) return true;
  item->set_local_id(origin_id);
  item->FillFromLocalId(statements_);
  return false;
}

int32_t Database::DropNewRow(RyxDbItem* item) {
  ScopedLevel level(this);
  int32_t id = item->local_id();
  item->RevertChildren(this, statements_, false);
  item->Delete(statements_);
  item->RemoveDelta(statements_, -1, id);
  return -1;
}

int32_t Database::RevertCopy(RyxDbItem* copy, int32_t origin_id) {
  ItemPtr origin = RowOfKind(statements_, *copy, origin_id);
  if (!origin) return copy->local_id();
  const FieldMask changed = origin->DifferingFieldsMask(copy);
  if (changed == 0) return copy->local_id();
  ScopedLevel level(this);
  copy->TransferFields(origin.get(), changed);
  RewriteRowUnderParent(copy);
  return copy->local_id();
}

int32_t Database::HandBackToOrigin(RyxDbItem* copy, int32_t origin_id) {
  ItemPtr origin = RowOfKind(statements_, *copy, origin_id);
  ScopedLevel level(this);
  DropNewRow(copy);
  if (!origin) return -1;
  // What changed on the copy while the move waited is the user's edit of
  // the item, which stays in the old place the move leaves.
  const FieldMask changed = origin->DifferingFieldsMask(copy);
  if (changed != 0) {
    ItemPtr edit(origin->Copy());
    edit->TransferFields(copy, changed);
    ScheduleEdit(edit.get());
  }
  if (!copy->comment().empty() && copy->comment() != origin->comment()) {
    origin->set_comment(copy->comment());
    origin->UpdateComment(statements_);
  }
  return -1;
}

bool Database::AcceptAtCopy(RyxDbItem* item) {
  ItemPtr origin;
  ItemPtr copy;
  const int32_t copy_id = MovedChildLinks::CopyOf(statements_, *item);
  if (copy_id >= 0) {
    origin.reset(item->Copy());
    copy = RowOfKind(statements_, *item, copy_id);
  } else {
    origin = RowOfKind(statements_, *item, MovedChildLinks::OriginOf(statements_, *item));
    if (origin) copy.reset(item->Copy());
  }
  if (!origin || !copy) return false;
  ItemPtr proposal(origin->GetAdvisoryItem(statements_));
  if (!proposal || !IsProposalState(proposal->state())) return false;
  ScopedLevel level(this);
  // The proposal was made against the old place's row: what it changes
  // there applies to the copy, which holds the item now.
  const FieldMask changed = proposal->DifferingFieldsMask(origin.get());
  keep_hung_children_ = true;
  Reject(origin.get(), false);
  keep_hung_children_ = false;
  if (proposal->state() == PROPOSED_DELETED) {
    if (copy->state() == PROPOSED_NEW) {
      Reject(copy.get(), false);
    } else {
      DropNewRow(copy.get());
    }
    item->set_local_id(origin->local_id());
    item->FillFromLocalId(statements_);
    return true;
  }
  ItemPtr edit(copy->Copy());
  edit->TransferFields(proposal.get(), changed);
  if (proposal->LocalParentId() != origin->LocalParentId()) {
    edit->SetLocalParentId(proposal->LocalParentId());
    edit->SetNonLocalParentId(proposal->NonLocalParentId());
  }
  ScheduleEdit(edit.get());
  if (!proposal->comment().empty()) {
    edit->set_local_id(copy_id >= 0 ? copy_id : copy->local_id());
    edit->set_comment(proposal->comment());
    edit->UpdateComment(statements_);
  }
  item->set_local_id(copy->local_id());
  item->FillFromLocalId(statements_);
  return true;
}

int32_t Database::ScheduleDelete(RyxDbItem* item) {
  if (!item) return -1;
  FollowToCopy(item);
  if (ProposalsPending()) {
    if (item->state() == PROPOSED_NEW) return item->local_id();
    ItemPtr proposal(item->GetAdvisoryItem(statements_));
    if (proposal) return item->local_id();
  }
  switch (item->state()) {
    case NORMAL: {
      ScopedLevel level(this);
      item->UpdateState(statements_, DELETED);
      return item->local_id();
    }
    case EDITED: Refuse(kDeleteEdited); return -1;
    case IS_EDIT: {
      ScopedLevel level(this);
      if (Revert(item) < 0 || item->state() != NORMAL) return -1;
      item->UpdateState(statements_, DELETED);
      return item->local_id();
    }
    case DELETED:
    case NO_LONGER_ON_SERVER: return item->local_id();
    case NEW: return DropNewRow(item);
    case MOVED_FROM:
    case MOVED_TO:
    case MOVED_FROM_EDITED:
    case MOVED_TO_IS_EDIT: Refuse(kDeleteMoved); return -1;
    default: Refuse(kCaseFallThrough); return -1;
  }
}

int32_t Database::Revert(RyxDbItem* item) {
  if (!item) return -1;
  FollowToCopy(item);
  switch (item->state()) {
    case NORMAL:
    case NO_LONGER_ON_SERVER: return item->local_id();
    case EDITED:
    case MOVED_FROM:
    case MOVED_FROM_EDITED: {
      ItemPtr annex(item->GetAnnexItem(statements_));
      if (!annex) {
        Refuse(kMissingPartner);
        return item->local_id();
      }
      DoLinkedRevert(item, annex.get());
      return item->local_id();
    }
    case IS_EDIT:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: {
      ItemPtr base(item->GetBaseItem(statements_));
      if (!base) {
        Refuse(kMissingPartner);
        return item->local_id();
      }
      State was = item->state();
      DoLinkedRevert(base.get(), item);
      item->set_state(NORMAL);
      return was == IS_EDIT ? base->local_id() : -1;
    }
    case DELETED: {
      ScopedLevel level(this);
      item->UpdateState(statements_, NORMAL);
      return item->local_id();
    }
    case NEW: {
      // A copy under a moved ad group is the item itself: reverted alone it
      // gives up its own changes; when the move is undone it goes, handing
      // them back to the row it was copied from.
      const int32_t origin = MovedChildLinks::OriginOf(statements_, *item);
      if (origin < 0) return DropNewRow(item);
      return unmoving_children_ ? HandBackToOrigin(item, origin) : RevertCopy(item, origin);
    }
    default: Refuse(kCaseFallThrough); return item->local_id();
  }
}

bool Database::RevertToHome(RyxDbItem* item) {
  int32_t home_id = item->local_id();
  if (item->state() == MOVED_TO || item->state() == MOVED_TO_IS_EDIT) {
    ItemPtr base(item->GetBaseItem(statements_));
    if (!base) {
      Refuse(kMissingPartner);
      return false;
    }
    home_id = base->local_id();
  }
  Revert(item);
  item->set_local_id(home_id);
  return item->FillFromLocalId(statements_);
}

void Database::DoLinkedRevert(RyxDbItem* base, RyxDbItem* annex) {
  if (!base || !annex) return;
  ScopedLevel level(this);
  int32_t base_id = base->local_id();
  int32_t annex_id = annex->local_id();
  if (base->state() == EDITED) {
    ItemPtr proposal(base->GetAdvisoryItem(statements_));
    base->AddOrUpdateDelta(statements_, base_id, -1, -1);
    if (proposal) {
      if (proposal->state() == PROPOSED_IS_EDIT) {
        // The user's values folded into the proposal fall back to the
        // service's.
        proposal->TransferFields(base, ~proposal->DifferingFieldsMask(annex));
        proposal->Update(statements_);
      }
      proposal->AddOrUpdateDelta(statements_, annex_id, -1, proposal->local_id());
    }
    base->Delete(statements_);
    base->set_local_id(annex_id);
    base->set_state(NORMAL);
    base->Update(statements_);
    return;
  }
  if (IsMovedBaseState(base->state())) {
    annex->RemoveDelta(statements_, base_id, annex_id);
    unmoving_children_ = true;
    annex->RevertChildren(this, statements_, false);
    unmoving_children_ = false;
    base->UpdateState(statements_, NORMAL);
    annex->Delete(statements_);
  }
}

void Database::Accept(RyxDbItem* item) {
  if (!item) return;
  if (item->state() == PROPOSED_NEW) {
    ScopedLevel level(this);
    if (accept_ancestors_) item->AcceptAncestors(this, statements_);
    item->set_state(NEW);
    item->Update(statements_);
    item->DecrementContainsUpdate(statements_);
    return;
  }
  // Only a pending proposal is accepted: an advisory that is a superseded
  // server version, or one left while no proposals are pending, is no edit.
  if (!ProposalsPending()) return;
  if (AcceptAtCopy(item)) return;
  ItemPtr proposal(item->GetAdvisoryItem(statements_));
  if (!proposal || !IsProposalState(proposal->state())) return;
  // Another user removed the item: nothing is left on the service for the
  // proposal to change, and applying it would only drop it. It waits for
  // its reject.
  if (item->state() == NO_LONGER_ON_SERVER) {
    Refuse(kAcceptOfRemoved);
    return;
  }
  ScopedLevel level(this);
  const int32_t proposal_row = proposal->local_id();
  const bool move =
      proposal->state() == PROPOSED_MOVED_TO || proposal->state() == PROPOSED_MOVED_TO_IS_EDIT;
  keep_hung_children_ = true;
  Reject(item, false);
  keep_hung_children_ = false;
  CrashPoint::Reach("proposal-dropped");
  if (proposal->state() != PROPOSED_DELETED) {
    if (item->state() == DELETED) Revert(item);
    const int32_t home_row = item->local_id();
    proposal->set_local_id(home_row);
    if (!move && IsMovedInState(item->state())) {
      // An edit that keeps the parent applies where this copy moved the
      // item, not back at its old place.
      proposal->SetLocalParentId(item->LocalParentId());
      proposal->SetNonLocalParentId(item->NonLocalParentId());
    }
    // A proposed move brings the sender's children of the moved item under
    // its row: those, not copies of this copy's, go under the moved row.
    copy_moved_children_ = !move;
    ScheduleEdit(proposal.get());
    copy_moved_children_ = true;
    // (The moved row may take the proposal row's freed id: its children
    // still need the moved row's service id.)
    if (move) AdoptChildren(proposal.get(), proposal_row);
    if (move && proposal->local_id() != home_row && IsMovedInState(proposal->state())) {
      CarryOwnChildren(home_row, proposal.get());
    }
  } else {
    // A moved item is deleted at its home row, the move undone.
    if (item->state() != DELETED && RevertToHome(item)) ScheduleDelete(item);
    // The proposal's row is gone: its comment goes to the deleted row.
    proposal->set_local_id(item->local_id());
  }
  if (!proposal->comment().empty()) proposal->UpdateComment(statements_);
}

int32_t Database::Reject(RyxDbItem* item, bool merge) {
  if (!item) return -1;
  if (!ProposalsPending()) return item->local_id();
  if (item->state() == PROPOSED_NEW) {
    item->RevertChildren(this, statements_, true);
    item->Delete(statements_);
    return -1;
  }
  ItemPtr proposal(item->GetAdvisoryItem(statements_));
  if (!proposal) {
    // A copy under a moved ad group is reviewed by the proposal made for
    // the row it was copied from.
    ItemPtr origin = RowOfKind(statements_, *item, MovedChildLinks::OriginOf(statements_, *item));
    if (origin && ItemPtr(origin->GetAdvisoryItem(statements_))) Reject(origin.get(), false);
    return item->local_id();
  }

  if (merge) {
    bool local_delete =
        item->state() == DELETED || (item->state() != NORMAL && item->IsDisguisedDelete());
    bool proposed_delete = proposal->state() == PROPOSED_DELETED || proposal->IsDisguisedDelete();
    merge = local_delete == proposed_delete;
  }

  int32_t base_id = -1;
  int32_t annex_id = -1;
  ItemPtr base;
  bool simple = true;
  switch (item->state()) {
    case NORMAL:
    case DELETED:
    // Another user removed the item: nothing can accept the proposal any
    // more, so its reject is the way it goes.
    case NO_LONGER_ON_SERVER: base_id = item->local_id(); break;
    case IS_EDIT:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT:
      base.reset(item->GetBaseItem(statements_));
      if (!base) {
        Refuse(kMissingPartner);
        return item->local_id();
      }
      base_id = base->local_id();
      annex_id = item->local_id();
      simple = item->state() != IS_EDIT;
      break;
    default: Refuse(kBogusRejectState); return item->local_id();
  }

  bool comments_conflict = !item->comment().empty() && !proposal->comment().empty() &&
                           item->comment() != proposal->comment();
  if (merge && simple && !comments_conflict) return item->local_id();

  ScopedLevel level(this);
  const bool drop = !merge || !MergeIntoProposal(statements_, item, base.get(), proposal.get(),
                                                 comments_conflict);
  if (drop) {
    // What a proposed move hung under its row goes with it: nothing else
    // would ever take those rows.
    if (!keep_hung_children_) TakeHungRows(proposal.get(), item);
    proposal->Delete(statements_);
    item->AddOrUpdateDelta(statements_, base_id, annex_id, -1);
    item->DecrementContainsUpdate(statements_);
  }
  return item->local_id();
}

template <class Item>
void Database::AcceptSomeProposals(int (Statements::*ids)(int32_t, std::vector<int32_t>*)) {
  std::vector<int32_t> with_proposal;
  (statements_->*ids)(0, &with_proposal);
  Item item;
  for (int32_t id : with_proposal) {
    item.set_local_id(id);
    if (item.FillFromLocalId(statements_)) Accept(&item);
    CrashPoint::Reach("accept-proposal");
  }
}

void Database::RelinkStrayProposals() {
  std::vector<std::pair<int, int32_t>> strays;
  {
    Statement query(statements_, Statements::DoSubstitution(kStrayProposalIds).c_str());
    while (query.Step()) strays.emplace_back(query.ColumnInt(0), query.ColumnInt(1));
  }
  for (const auto& stray : strays) {
    ItemPtr proposal;
    switch (stray.first) {
      case 0: proposal = std::make_unique<RyxCampaignItem>(); break;
      case 1: proposal = std::make_unique<RyxAdGroupItem>(); break;
      case 2: proposal = std::make_unique<RyxKeywordItem>(); break;
      case 3: proposal = std::make_unique<RyxWebsiteItem>(); break;
      default: proposal = std::make_unique<RyxCreativeItem>(); break;
    }
    proposal->set_local_id(stray.second);
    if (!proposal->FillFromLocalId(statements_) || proposal->NonLocalId() <= 0) continue;
    ItemPtr stored(proposal->ItemFromRemoteId(statements_));
    if (!stored || stored->local_id() == stray.second) continue;
    // The row the service's values live in is the pair's base; its own
    // partner, if any, stays linked.
    ItemPtr annex;
    switch (stored->state()) {
      case NORMAL:
      case DELETED: break;
      case EDITED:
      case MOVED_FROM:
      case MOVED_FROM_EDITED:
        annex.reset(stored->GetAnnexItem(statements_));
        if (!annex) continue;
        break;
      default: continue;
    }
    ItemPtr waiting(stored->GetAdvisoryItem(statements_));
    if (waiting && waiting->state() >= PROPOSED_IS_EDIT) continue;
    stored->AddOrUpdateDelta(statements_, stored->local_id(), annex ? annex->local_id() : -1,
                             stray.second);
  }
}

void Database::AcceptProposals() {
  if (!ProposalsPending()) return;
  ScopedLevel level(this);
  RelinkStrayProposals();
  accept_ancestors_ = false;
  AcceptSomeProposals<RyxCampaignItem>(&Statements::GetWithProposalIdsCampaign);
  AcceptSomeProposals<RyxAdGroupItem>(&Statements::GetWithProposalIdsAdGroup);
  AcceptSomeProposals<RyxKeywordItem>(&Statements::GetWithProposalIdsCampaignNegative);
  AcceptSomeProposals<RyxKeywordItem>(&Statements::GetWithProposalIdsKeyword);
  AcceptSomeProposals<RyxWebsiteItem>(&Statements::GetWithProposalIdsCampaignNegativeWebsite);
  AcceptSomeProposals<RyxWebsiteItem>(&Statements::GetWithProposalIdsWebsite);
  AcceptSomeProposals<RyxCreativeItem>(&Statements::GetWithProposalIdsCreative);
  accept_ancestors_ = true;
  // The mark in the main file is cleared by the outermost end, after the
  // account file's commit and only when no proposal is left: written here
  // it would reach the main file first, and a kill before the commit
  // would hide every proposal still in the account file.
  statements_->ForgetHistoricalData(0, true);
}

void Database::ClearAdvisories() {
  ScopedLevel level(this);
  statements_->ForgetHistoricalData(0, false);
  // Saved by the outermost end after the commit (see AcceptProposals); the
  // record says at once that nothing waits, as the level's work expects.
  if (!mark_cleared_in_level_) mark_before_clear_ = account_.has_updates();
  mark_cleared_in_level_ = true;
  account_.set_has_updates(UPDATES_NONE);
}
