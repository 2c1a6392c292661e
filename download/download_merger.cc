#include "download/download_merger.h"

#include <typeinfo>

#include "store/database.h"
#include "store/items/moved_child_links.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/statements.h"
#include "store/items/update_tracker.h"
#include "store/rows/item_state.h"

namespace {

using ItemPtr = std::unique_ptr<RyxDbItem>;

// A proposal an import left waiting on a stored row, whose values are the
// file's change over the service's version of the time.
// A row this copy added (new, or the new half of a move) and has not sent.
bool IsOwnAddition(const RyxDbItem* row) {
  const State state = row->state();
  return state == NEW || state == MOVED_TO || state == MOVED_TO_IS_EDIT;
}

// Whether the service's |item| may be |row|, this copy's unsent addition,
// sent by another copy: only a live item is; one the service holds deleted
// is an old item of the same name, and the addition still waits for its
// upload.
bool AdoptsOwnAddition(const RyxDbItem* row, const RyxDbItem* item) {
  return row && IsOwnAddition(row) && !item->DeletedOnService();
}

// Whether the service's |item| says the item is deleted: a text ad
// disabled, a campaign or ad group with the deleted status.
bool GoneOnService(const RyxDbItem* item) {
  return item->IsDisguisedDelete() || item->DeletedOnService();
}

// The service took away the old place of a move this copy has not sent
// (another copy sent it): the move's own end, not another user's change.
bool EndsOwnMove(const RyxDbItem* stored, const RyxDbItem* annex, const RyxDbItem* item) {
  const bool moved_away = stored->state() == MOVED_FROM || stored->state() == MOVED_FROM_EDITED;
  return moved_away && annex && IsOwnAddition(annex) && GoneOnService(item) &&
         !stored->IsDisguisedDelete();
}

bool IsWaitingProposal(const RyxDbItem* advisory) {
  if (!advisory) return false;
  const State state = advisory->state();
  return state == PROPOSED_IS_EDIT || state == PROPOSED_MOVED_TO ||
         state == PROPOSED_MOVED_TO_IS_EDIT;
}

// Whether |row| is the old place of this copy's unsent move of an ad
// group: the service holds the ad group and its children there, and the
// moved row holds this copy's copies of them.
bool IsOldPlaceOfGroup(const RyxDbItem* row) {
  return dynamic_cast<const RyxAdGroupItem*>(row) &&
         (row->state() == MOVED_FROM || row->state() == MOVED_FROM_EDITED);
}

// The moved row of the unsent move whose old place is ad group row
// |group_id|; -1 when that row is no move's old place.
int32_t MovedPlaceOf(Statements* statements, int32_t group_id) {
  if (group_id < 0) return -1;
  RyxAdGroupItem group;
  group.set_local_id(group_id);
  if (!group.FillFromLocalId(statements) || !IsOldPlaceOfGroup(&group)) return -1;
  ItemPtr moved(group.GetAnnexItem(statements));
  if (!moved || (moved->state() != MOVED_TO && moved->state() != MOVED_TO_IS_EDIT)) return -1;
  return moved->local_id();
}

// A new service item under the old place of this copy's unsent ad-group
// move goes along with the move as the children copied at the move did: a
// new copy under the moved row |moved_id|, linked to |origin|, which the
// upload posts in the new ad group. False when a row could not be written.
bool FollowMove(Statements* statements, const RyxDbItem& origin, int32_t moved_id) {
  ItemPtr copy(origin.Copy());
  copy->SetLocalParentId(moved_id);
  // The copy is not yet on the service; the origin's id would make it look
  // sent.
  copy->SetNonLocalId(-1);
  copy->set_state(NEW);
  return copy->Insert(statements) >= 0 &&
         MovedChildLinks::Link(statements, *copy, origin.local_id());
}

// Writes the service's change into |copy|, the linked copy of a child under
// its ad group's moved row. A copy that waits for review (another copy's
// child, its group's move accepted alone) stays a proposal: an edit of a
// proposed row would accept it for the user. False when it was not written.
bool WriteCopy(Database* db, RyxDbItem* copy) {
  if (copy->state() == PROPOSED_NEW) return copy->Update(db->statements()) == 0;
  return db->ScheduleEdit(copy).done;
}

}  // namespace

DownloadMerger::RowKey::RowKey(const RyxDbItem* row)
    : kind(typeid(*row)), local_id(row->local_id()) {}

int32_t DownloadMerger::InsertOrRefresh(bool refresh, RyxDbItem* item, Database* db) {
  if (!item || !db) return -1;
  Statements* statements = db->statements();
  if (!refresh) return item->Insert(statements);

  ItemPtr stored(item->ItemFromRemoteId(statements));
  // A campaign negative is found by its content, so its look-up may already
  // give this copy's own addition.
  if (AdoptsOwnAddition(stored.get(), item)) return AdoptOwnAddition(stored.get(), item, db);
  if (stored && !IsOwnAddition(stored.get())) return Refresh(stored.get(), item, db);
  ItemPtr own(item->ItemFromAttributes(statements));
  if (AdoptsOwnAddition(own.get(), item)) return AdoptOwnAddition(own.get(), item, db);
  return InsertNewItem(item, db);
}

int32_t DownloadMerger::InsertNewItem(RyxDbItem* item, Database* db) {
  Statements* statements = db->statements();
  // New on the service under an ad group this copy moved: stored at the
  // old place, where the service holds it, it follows the move from there
  // as the other children do. One already gone on the service has nothing
  // to follow.
  const int32_t moved_id =
      MovedChildLinks::Links(*item) ? MovedPlaceOf(statements, item->LocalParentId()) : -1;
  // New on the service: a mark that it did not exist before, linked as the
  // history of the row that holds it now.
  item->set_state(NO_FORMER_EXISTENCE);
  const int32_t history = item->Insert(statements);
  item->set_state(NORMAL);
  const int32_t local_id = item->Insert(statements);
  if (local_id < 0) return -1;
  item->AddOrUpdateDelta(statements, local_id, -1, history);
  item->NoteUpdates(statements, tracker_);
  if (moved_id >= 0 && !GoneOnService(item) && !FollowMove(statements, *item, moved_id)) {
    return -1;
  }
  item->set_local_id(local_id);
  return local_id;
}

int32_t DownloadMerger::AdoptOwnAddition(RyxDbItem* own, RyxDbItem* item, Database* db) {
  // Another copy sent this copy's addition: the service's item becomes the
  // row's server version, as this copy's own upload would have left it.
  Statements* statements = db->statements();
  const int32_t own_id = own->local_id();
  if (own->state() != NEW) {
    ItemPtr base(own->GetBaseItem(statements));
    if (base) {
      // The old place is the service's own business from here on: gone when
      // the service no longer lists it, refreshed when it still does.
      own->RemoveDelta(statements, base->local_id(), own_id);
      base->UpdateState(statements, NORMAL);
      completed_moves_.insert(RowKey(base.get()));
    }
  }
  item->set_local_id(own_id);
  item->set_state(NORMAL);
  if (item->Update(statements) != 0) return -1;
  // What this copy added below it since names the service's item as its
  // parent, as after this copy's own upload of the add.
  item->SetChildrensRemoteParent(statements);
  if (!own->HasSameFields(item)) {
    // What this copy changed since it shared the item stays its pending
    // edit.
    ItemPtr edit(item->ItemFromLocalId(statements));
    if (!edit) return -1;
    edit->TransferFields(own, edit->DifferingFieldsMask(own));
    if (!db->ScheduleEdit(edit.get()).done) return -1;
  }
  item->set_local_id(own_id);
  return own_id;
}

int32_t DownloadMerger::Refresh(RyxDbItem* stored, RyxDbItem* item, Database* db) {
  Statements* statements = db->statements();
  if (completed_moves_.count(RowKey(stored))) {
    // The old place of a move another copy sent: no history of our own.
    stored->PropagateChanges(nullptr, item);
    if (stored->Update(statements) != 0) return -1;
    item->set_local_id(stored->local_id());
    return stored->local_id();
  }
  const int32_t stored_id = stored->local_id();
  ItemPtr annex(stored->GetAnnexItem(statements));
  const int32_t annex_id = annex ? annex->local_id() : -1;
  // The row the service's item lives at for this copy: the pending edit's,
  // except at the old place of an ad group's unsent move while the service
  // still holds the group there, as it holds the group's children.
  const bool old_place = IsOldPlaceOfGroup(stored) && !GoneOnService(item);
  const int32_t result = annex && !old_place ? annex_id : stored_id;
  // A child of an ad group this copy moved lives at its copy under the
  // moved row, which takes the service's changes as an annex does.
  ItemPtr copy;
  if (!annex) {
    copy.reset(stored->Copy());
    copy->set_local_id(MovedChildLinks::CopyOf(statements, *stored));
    if (copy->local_id() < 0 || !copy->FillFromLocalId(statements)) copy.reset();
  }

  if (!stored->HasSameFields(item)) {
    const bool ends_own_move = EndsOwnMove(stored, annex.get(), item);
    if (stored->DifferingFieldsMask(item) != 0 && !ends_own_move) {
      stored->NoteUpdates(statements, tracker_);
      if (!RecordHistory(statements, stored, item, annex_id)) return -1;
    }
    // The user's own edits survive; everything else follows the service.
    // An edit that deletes (or undeletes) against the service's change is
    // left as the user made it, and the new place of a move the service
    // completed does not take the old place's delete.
    if (annex && !ends_own_move && annex->IsDisguisedDelete() == item->IsDisguisedDelete()) {
      annex->PropagateChanges(stored, item);
    }
    if (copy) copy->PropagateChanges(stored, item);
    if (!CarryProposal(statements, stored, item)) return -1;
    const int32_t old_parent = stored->LocalParentId();
    const int32_t old_service_parent = stored->NonLocalParentId();
    stored->PropagateChanges(nullptr, item);
    // The same service parent is no move on the service, even where the
    // refresh named this copy's moved row of it (which keeps the service id
    // until it is uploaded).
    int written = 0;
    if (item->LocalParentId() >= 0 && item->LocalParentId() != old_parent &&
        item->NonLocalParentId() != old_service_parent) {
      // Moved on the service: counters, codes and cliques follow the row.
      stored->SetLocalParentId(item->LocalParentId());
      stored->SetNonLocalParentId(item->NonLocalParentId());
      written = db->RewriteRowUnderParent(stored);
    } else {
      written = stored->Update(statements);
    }
    // The service's version is what the refresh is for: a row that could
    // not take it fails the run.
    if (written != 0) return -1;
    // So must the pending edit and the copy under a moved ad group that
    // take its changes: kept with the old values, the upload would send
    // those back.
    if (annex && !db->ScheduleEdit(annex.get()).done) return -1;
    if (copy && !WriteCopy(db, copy.get())) return -1;
  }
  item->set_local_id(result);
  return result;
}

bool DownloadMerger::CarryProposal(Statements* statements, const RyxDbItem* stored,
                                   const RyxDbItem* item) {
  // Like the pending edit, a waiting proposal keeps what the file changed
  // and takes the service's new values everywhere else, so that accepting it
  // later does not send back the values from before this refresh.
  ItemPtr proposal(stored->GetAdvisoryItem(statements));
  if (!IsWaitingProposal(proposal.get())) return true;
  if (proposal->IsDisguisedDelete() != item->IsDisguisedDelete()) return true;
  proposal->PropagateChanges(stored, item);
  return proposal->Update(statements) == 0;
}

bool DownloadMerger::RecordHistory(Statements* statements, RyxDbItem* stored, const RyxDbItem* item,
                                   int32_t annex_id) {
  const int32_t stored_id = stored->local_id();
  ItemPtr advisory(stored->GetAdvisoryItem(statements));
  if (!advisory) {
    ItemPtr old(stored->ItemFromLocalId(statements));
    if (!old) return false;
    old->set_state(OLD);
    const int32_t old_id = old->Insert(statements);
    if (old_id < 0) return false;
    stored->AddOrUpdateDelta(statements, stored_id, annex_id, old_id);
  } else if (advisory->HasSameFields(item)) {
    // The service is back at the recorded version: no history is left.
    advisory->Delete(statements);
    stored->AddOrUpdateDelta(statements, stored_id, annex_id, -1);
  }
  // An advisory that differs stays: the oldest recorded version.
  return true;
}

void DownloadMerger::MarkCriterionGone(Statements* statements, AbstractCriterionItem* criterion) {
  if (!statements || !criterion) return;
  if (completed_moves_.count(RowKey(criterion))) {
    // The old place of a move the service completed: gone, as after this
    // copy's own upload of the move.
    criterion->Delete(statements);
    return;
  }
  ItemPtr annex(criterion->GetAnnexItem(statements));
  ItemPtr advisory(criterion->GetAdvisoryItem(statements));
  auto* annex_criterion = static_cast<AbstractCriterionItem*>(annex.get());
  (annex_criterion ? annex_criterion : criterion)->ClearProbablyNot(statements);
  // The user's edit lives on as a new criterion, added on the next upload.
  if (annex) criterion->Unlink(statements, annex.get(), false, false);
  if (advisory) {
    advisory->Delete(statements);
    criterion->AddOrUpdateDelta(statements, criterion->local_id(), -1, -1);
  }
  // Its copy under an ad group this copy moved goes with it, unless the
  // user changed the copy: that change lives on as a new criterion in the
  // new place, as an edit does.
  ItemPtr copy(criterion->Copy());
  copy->set_local_id(MovedChildLinks::CopyOf(statements, *criterion));
  if (copy->local_id() >= 0 && copy->FillFromLocalId(statements) && copy->state() == NEW &&
      copy->DifferingFieldsMask(criterion) == 0 && copy->comment() == criterion->comment()) {
    copy->Delete(statements);
  }
  criterion->set_state(NO_LONGER_ON_SERVER);
  criterion->Update(statements);
  criterion->NoteUpdates(statements, tracker_);
}

void DownloadMerger::MarkUpdates(Statements* statements) {
  if (!statements || !tracker_) return;
  statements->MarkContainedUpdates(tracker_->campaigns(), tracker_->ad_groups());
}
