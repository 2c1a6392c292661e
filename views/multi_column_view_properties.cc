// MultiColumnView: the item versions a row has, the proposal blending, the
// cell properties the user interface styles cells by.
#include <cstdio>
#include <memory>

#include "store/database.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_db_item.h"
#include "store/items/statements.h"
#include "store/sql/statement.h"
#include "views/cell_read_scope.h"
#include "views/multi_column_view.h"

namespace {

// The two top bits of a mask stand for an item's state and its comment, the others for its
// remaining fields. GetBlendedItem sets these two by rules of its own after the fields are
// compared, and the marker methods treat columns carrying them apart.
constexpr FieldMask kStateBit = 0x8000000000000000ull;
constexpr FieldMask kCommentBit = 0x4000000000000000ull;
constexpr FieldMask kAllFields = 0xFFFFFFFFFFFFFFFFull;
// Only bit 62 is clear here: the leading digit B is binary 1011.
constexpr FieldMask kAllButComment = 0xBFFFFFFFFFFFFFFFull;

// A status column reads an ad group's status as it is stored and a
// campaign's plus this.
constexpr int64_t kCampaignStatusOffset = 100;

}  // namespace

// Folds a proposed state onto the plain state it would lead to, so that the icon, text and marker
// code needs only the plain cases. Other states pass through, so folding twice gives the same
// result as folding once.
State MultiColumnView::DisplayMapping(State state) {
  switch (state) {
    case PROPOSED_IS_EDIT: return IS_EDIT;
    case PROPOSED_DELETED: return DELETED;
    case PROPOSED_NEW: return NEW;
    case PROPOSED_MOVED_TO: return MOVED_TO;
    case PROPOSED_MOVED_TO_IS_EDIT: return MOVED_TO_IS_EDIT;
    default: return state;
  }
}

// Writes the shown state into |item| itself, so a caller that still needs the stored state must
// save it first and put it back. Neither NOT_ACTIVE nor DELETED matches a branch here, which is
// why repeated calls change nothing more.
void MultiColumnView::AdjustDisplayState(RyxDbItem* item) {
  if (!item || !item->IsDisguisedDelete()) return;
  if (item->state() == NORMAL) {
    item->set_state(NOT_ACTIVE);
  } else if (item->state() == IS_EDIT) {
    item->set_state(DELETED);
  }
}

// Expects a display state. A proposed state gets kEmpty unless DisplayMapping has folded it first,
// and the moved states get kEmpty either way.
nsString MultiColumnView::StyleClassForState(int32_t state) {
  switch (state) {
    case IS_EDIT: return kChangedIcon;
    case DELETED: return kDeletedIcon;
    case NEW: return kNewIcon;
    default: return kEmpty;
  }
}

nsString MultiColumnView::TextForState(int32_t state) {
  nsString text;
  // The style class doubles as the key of the translated text, so renaming a class also changes
  // which text is looked up.
  Translate(StyleClassForState(state), text);
  return text;
}

// Tells where version 0 (base), 1 (annex) or 2 (advisory) of an item in state |s| comes from: its
// own row, a partner row that must be read, or nowhere. For EDITED, version 0 is the row itself
// and version 1 its partner; for IS_EDIT it is the other way round; NEW has no version 0. Version
// 2 is decided by the numeric order of the states, so a state added to the enum must go on the
// right side of MOVED_TO_IS_EDIT.
MultiColumnView::VersionSource MultiColumnView::SourceOfVersion(int32_t s, int version) {
  switch (version) {
    case 0:
      if (s == NORMAL || s == EDITED || s == DELETED || s == MOVED_FROM || s == MOVED_FROM_EDITED) {
        return kVersionItself;
      }
      return s == IS_EDIT || s == MOVED_TO || s == MOVED_TO_IS_EDIT ? kVersionPartner
                                                                    : kVersionNone;
    case 1:
      if (s == IS_EDIT || s == NEW || s == MOVED_TO || s == MOVED_TO_IS_EDIT) return kVersionItself;
      return s == EDITED ? kVersionPartner : kVersionNone;
    case 2:
      if (s > MOVED_TO_IS_EDIT) return kVersionItself;
      // A moved item's proposal shows on its moved row, where it is
      // reviewed, not on its old place.
      if (s == MOVED_FROM || s == MOVED_FROM_EDITED) return kVersionNone;
      return s >= 0 && s <= MOVED_TO_IS_EDIT ? kVersionPartner : kVersionNone;
    default: return kVersionNone;
  }
}

// Returns the version as an object the caller must delete, or null when there is none. While the
// cache serves, its kept object is not handed out, only a copy, because callers change the state
// of what they get and then delete it.
RyxDbItem* MultiColumnView::GetPureItem(const RyxDbItem* item, int version) {
  if (!item || !db_) return nullptr;
  if (cache_.Serving()) {
    const RyxDbItem* kept = nullptr;
    // The return value, not |kept|, tells a miss from a kept null. A version found missing is kept
    // as null too, so it need not be read again for the next cell.
    if (!cache_.FindVersion(item, version, &kept)) {
      // Without a Deltas row of its kind no item has a partner to read.
      RyxDbItem* read = SourceOfVersion(item->state(), version) == kVersionPartner &&
                                !cache_.KindMayHavePartners(item)
                            ? nullptr
                            : ReadPureItem(item, version);
      kept = read;
      cache_.KeepVersion(item, version, read);
    }
    RyxDbItem* copy = CellRowCache::Copy(kept);
    // A null copy is the answer only if null was kept. If a kept item could not be copied, the
    // version is read afresh below.
    if (copy || !kept) return copy;
  }
  return ReadPureItem(item, version);
}

RyxDbItem* MultiColumnView::ReadPureItem(const RyxDbItem* item, int version) {
  Statements* statements = db_->statements();
  const VersionSource source = SourceOfVersion(item->state(), version);
  // Reading the row again by its local id gives an object apart from |item|, so deleting the
  // result leaves the row's own item alone.
  if (source == kVersionItself) return item->ItemFromLocalId(statements);
  if (source == kVersionNone) return nullptr;
  RyxDbItem* found = version == 0   ? item->GetBaseItem(statements)
                     : version == 1 ? item->GetAnnexItem(statements)
                                    : item->GetAdvisoryItem(statements);
  // The caller always owns what it gets.
  if (found == item) found = item->ItemFromLocalId(statements);
  return found;
}

// Compares the three versions in pairs: |local| is base against annex, |proposal| base against
// advisory, |between| annex against advisory. The advisory is returned, for the caller to delete,
// only in kUpdatesProposals mode; otherwise the result is null and the caller goes on with |item|.
// A null |item| gives zero masks, and each out pointer may be null.
RyxDbItem* MultiColumnView::GetBlendedItem(RyxDbItem* item, FieldMask* local_out,
                                           FieldMask* proposal_out, FieldMask* between_out) {
  FieldMask local = 0, proposal = 0, between = 0;
  RyxDbItem* advisory = nullptr;
  if (!item) {
  } else if (item->state() > MOVED_TO_IS_EDIT) {
    // The row is itself a proposal, so nothing is local. With |proposal| and |between| set and
    // |local| zero, ApplyFieldMarker arrives at code 3, the update marker.
    proposal = between = item->comment().empty() ? kAllButComment : kAllFields;
  } else {
    const State s0 = item->state();
    // The version that is the row itself is |item|, not read again: it
    // takes the same display adjustment below (which a second pass leaves
    // as it is) and gets its state back at the end.
    std::unique_ptr<RyxDbItem> base_read, annex_read;
    RyxDbItem* base = item;
    if (SourceOfVersion(s0, 0) != kVersionItself) {
      base_read.reset(GetPureItem(item, 0));
      base = base_read.get();
    }
    RyxDbItem* annex = item;
    if (SourceOfVersion(s0, 1) != kVersionItself) {
      annex_read.reset(GetPureItem(item, 1));
      annex = annex_read.get();
    }
    advisory = GetPureItem(item, 2);
    // The comparisons below need the display state, while the test for a separate move and the
    // returned item need the stored one, so it is kept aside.
    const State advisory_stored = advisory ? advisory->state() : NORMAL;
    if (advisory) advisory->set_state(DisplayMapping(advisory_stored));
    for (RyxDbItem* version : {base, annex, advisory, item}) AdjustDisplayState(version);
    if (base && annex) local = base->DifferingFieldsMask(annex);
    if (base && advisory) proposal = base->DifferingFieldsMask(advisory);
    if (annex && advisory) between = annex->DifferingFieldsMask(advisory);
    // With no base to compare against, all fields count as changed. A NEW row without a proposal
    // ends with |local| at kAllButComment and |proposal| at 0.
    if (!base) {
      local = kAllButComment;
      if (advisory) proposal = kAllButComment;
    }
    // A proposal that only brings a comment is no change of state.
    if (proposal == 0 && advisory && !advisory->comment().empty()) {
      // Taking over the row's state makes the state tests below find no difference. On a row shown
      // as NORMAL the state bit of |proposal| thus stays clear.
      advisory->set_state(item->state());
    }
    // Any state but NORMAL is a local change in itself. DELETED here against PROPOSED_DELETED sets
    // the bit in |local| and |proposal| only, which is code 6 in ApplyFieldMarker. IS_EDIT against
    // a PROPOSED_DELETED without a comment sets it in all three, which is code 7, a conflict.
    if (s0 == NORMAL) {
      if (advisory && advisory->state() != NORMAL) proposal |= kStateBit;
    } else if (!advisory) {
      local |= kStateBit;
    } else {
      local |= kStateBit;
      proposal |= kStateBit;
      if (item->state() != advisory->state()) between |= kStateBit;
      // A proposed move elsewhere than this copy moved the item is a
      // proposal of its own, whatever the states show.
      const bool moved_apart = advisory_stored >= PROPOSED_MOVED_TO && annex &&
                               advisory->LocalParentId() != annex->LocalParentId();
      if (moved_apart) between |= kStateBit;
    }
    // A proposed comment on a row without one is simply new, code 2. Two different comments are a
    // conflict, code 7, and equal ones add no bits here.
    if (advisory && !advisory->comment().empty()) {
      if (item->comment().empty()) {
        proposal |= kCommentBit;
      } else if (item->comment() != advisory->comment()) {
        local |= kCommentBit;
        proposal |= kCommentBit;
        between |= kCommentBit;
      }
    }
    if (advisory && update_mode_ == kUpdatesProposals) {
      // AppendCellProperties recognizes a proposal by a stored state above MOVED_TO_IS_EDIT, so
      // the folded state must not leave this method.
      advisory->set_state(advisory_stored);
    } else {
      delete advisory;
      advisory = nullptr;
    }
    item->set_state(s0);
  }
  if (local_out) *local_out = local;
  if (proposal_out) *proposal_out = proposal;
  if (between_out) *between_out = between;
  return advisory;
}

// Returns false and leaves |*value| untouched when the cell has no value or a null one. The cached
// path and the statement path keep to the same contract, so callers need not know which one ran.
bool MultiColumnView::StepInt(const ColumnMapEntry* entry, int32_t id, int64_t* value) {
  if (cache_.Serving()) {
    const CellValue* kept = cache_.Value(entry, id, stats_interval_);
    if (!kept || kept->IsNull()) return false;
    *value = kept->Int64();
    return true;
  }
  // The column map keeps the statement; it is only reset here.
  Statement cell = Statement::Wrap(entry->statement, db_ ? db_->statements() : nullptr);
  const bool found = BindAndStepCell(&cell, entry, id) && !cell.ColumnIsNull(0);
  // The value is taken before the reset, which ends the current result row. The reset also runs
  // when nothing was found, because the column map's statement is used again for the next cell.
  if (found) *value = cell.ColumnInt64(0);
  cell.Reset();
  return found;
}

NS_IMETHODIMP MultiColumnView::GetCellProperties(int32_t row, nsITreeColumn* column,
                                                 nsISupportsArray* properties) {
  if (!column || !properties) return NS_ERROR_INVALID_ARG;
  return AppendCellProperties(row, column, properties);
}

// Gathers the masks and the shown item first, then appends markers for the whole row, for the
// field and for the kind of column. When a proposal is returned it takes the row's place as
// |item|, so icon, comment, bid and status follow the proposal, while the refresh marker is still
// worked out from the primary item.
nsresult MultiColumnView::AppendCellProperties(int32_t row, nsITreeColumn* column,
                                               nsISupportsArray* properties) {
  nsString column_id;
  int32_t id = 0;
  const ColumnMapEntry* entry = GetEntryForCell(row, column, &column_id, &id);
  // A column outside the map has no properties.
  if (!entry) return NS_OK;
  ListingAt(row);
  // The row's versions and the column's statements are read under one lock.
  CellReadScope read(db_);
  RyxDbItem* primary = GetPrimaryItem(row);
  if (!primary) return NS_OK;
  CellMasks masks;
  RyxDbItem* blended = GetBlendedItem(primary, &masks.local, &masks.proposal, &masks.between);
  RyxDbItem* item = blended ? blended : primary;
  const bool proposed = item->state() > MOVED_TO_IS_EDIT;
  const State s = CellDisplayState(item, masks.proposal);

  CellMarkers markers = StateMarkers(s, proposed);
  // Must follow StateMarkers: it tests whether a row marker is already set and may replace it. A
  // true result also keeps the changed property off the cell.
  const bool skip_changed = ApplyFieldMarker(entry, masks, &markers);
  if (markers.row) MultiColumnStrategy::AppendProperty(markers.row->c_str(), properties);
  if (markers.state) MultiColumnStrategy::AppendProperty(markers.state->c_str(), properties);

  nsresult rv = NS_OK;
  // A failure here is remembered in |rv| and the later properties are still tried, so both items
  // are reached by the deletes at the end.
  if (NS_FAILED(AppendRefreshMarker(primary, entry->field_mask, masks, properties))) {
    rv = NS_ERROR_FAILURE;
  }
  if (!skip_changed && NS_FAILED(AppendChangedField(entry->field_mask, s, masks, properties))) {
    rv = NS_ERROR_FAILURE;
  }
  if (NS_FAILED(AppendColumnKindProperty(entry, id, s, item, properties))) rv = NS_ERROR_FAILURE;
  AppendDefaultBid(entry, item, properties);
  if (entry->flags & COLUMN_FLAG_STATUS) AppendStatusProperty(entry, item, id, properties);
  if (!(entry->flags & COLUMN_FLAG_EDITABLE)) {
    MultiColumnStrategy::AppendProperty(u"readonly", properties);
  }
  delete blended;
  delete primary;
  return rv;
}

State MultiColumnView::CellDisplayState(RyxDbItem* item, FieldMask proposal) {
  // With |proposal| at 0x4000000000000000 a proposed edit shows as NORMAL. On a locally changed
  // row GetBlendedItem has added kStateBit, so the same proposal maps to IS_EDIT instead, or to
  // DELETED for a disguised delete.
  const State stored = item->state();
  // A proposed edit that only brings a comment leaves the row as it is.
  if (stored == PROPOSED_IS_EDIT && (proposal & ~kCommentBit) == 0) return NORMAL;
  item->set_state(DisplayMapping(stored));
  AdjustDisplayState(item);
  const State shown = item->state();
  item->set_state(stored);
  return shown;
}

// Picks the markers that hold for the row as a whole. Edited states get none here, because
// ApplyFieldMarker and AppendChangedField decide about them field by field.
MultiColumnView::CellMarkers MultiColumnView::StateMarkers(State s, bool proposed) const {
  CellMarkers markers;
  switch (s) {
    case NEW:
      if (proposed) {
        markers.row = update_marker_;
      } else {
        markers.row = local_marker_;
        markers.state = &kChanged;
      }
      break;
    case DELETED:
      markers.row = proposed ? update_marker_ : local_marker_;
      markers.state = &kDeleted;
      break;
    case NO_LONGER_ON_SERVER: markers.state = &kRecentDelete; break;
    case NOT_ACTIVE: markers.state = &kDeleted; break;
    default: break;
  }
  return markers;
}

// Settles the marker of one field and may overwrite what StateMarkers chose. Returning true tells
// the caller to leave out the changed property as well.
bool MultiColumnView::ApplyFieldMarker(const ColumnMapEntry* entry, const CellMasks& masks,
                                       CellMarkers* markers) const {
  const FieldMask m = entry->field_mask;
  // State and comment columns are marked only while proposals wait.
  if (m == 0 || ((m & (kStateBit | kCommentBit)) && update_mode_ != kUpdatesProposals)) {
    return false;
  }
  // A row marker stands unless this is the state icon column.
  if (markers->row && m != kStateBit) return false;
  // With a base value of 10 and a local value of 20, no proposal gives code 4, a proposal of 10
  // gives 5, of 20 gives 6 and of 30 gives 7. Codes 0 and 1 leave the marker as it was.
  const int code =
      ((m & masks.local) ? 4 : 0) | ((m & masks.proposal) ? 2 : 0) | ((m & masks.between) ? 1 : 0);
  switch (code) {
    case 2:
    case 3: markers->row = update_marker_; break;
    case 4: markers->row = local_marker_; break;
    // The proposal keeps the base value where the local edit departs from it. A column flagged
    // quiet shows such an edit neither by a marker nor as changed.
    case 5:
      if (entry->flags & COLUMN_FLAG_QUIET_LOCAL) {
        markers->row = nullptr;
        return true;
      }
      markers->row = local_marker_;
      break;
    // Both sides made the same change. It counts as local, except in the state icon column, where
    // the proposal is shown.
    case 6: markers->row = m == kStateBit ? update_marker_ : local_marker_; break;
    case 7: markers->row = &kConflict; break;
    default: break;
  }
  return false;
}

nsresult MultiColumnView::AppendRefreshMarker(const RyxDbItem* primary, FieldMask m,
                                              const CellMasks& masks,
                                              nsISupportsArray* properties) {
  // The state and comment bits are masked out first, so a local change of state or comment does
  // not by itself keep the marker off a cell.
  if (update_mode_ != kUpdatesRecent || ((m & ~(kStateBit | kCommentBit)) & masks.local) != 0) {
    return NS_OK;
  }
  // An item new on the service since the refresh is recent in every cell
  // not changed locally.
  nsresult rv = NS_OK;
  // GetBlendedItem returns no advisory outside kUpdatesProposals mode, so it is fetched again here
  // and deleted below.
  RyxDbItem* advisory = GetPureItem(primary, 2);
  if (advisory && advisory->state() == NO_FORMER_EXISTENCE && update_marker_ &&
      NS_FAILED(MultiColumnStrategy::AppendProperty(update_marker_->c_str(), properties))) {
    rv = NS_ERROR_FAILURE;
  }
  delete advisory;
  return rv;
}

nsresult MultiColumnView::AppendChangedField(FieldMask m, State s, const CellMasks& masks,
                                             nsISupportsArray* properties) const {
  // |s| is the display state. NEW is not handled here because StateMarkers already gives a local
  // new row its changed marker.
  if ((m & (kStateBit | kCommentBit)) || (s != IS_EDIT && s != MOVED_TO_IS_EDIT) ||
      !(m & masks.local)) {
    return NS_OK;
  }
  // A conflict with the proposal is marked as such, not as a change.
  if (update_mode_ == kUpdatesProposals && (m & masks.proposal) && (m & masks.between)) {
    return NS_OK;
  }
  return NS_FAILED(MultiColumnStrategy::AppendProperty(kChanged.c_str(), properties))
             ? NS_ERROR_FAILURE
             : NS_OK;
}

nsresult MultiColumnView::AppendColumnKindProperty(const ColumnMapEntry* entry, int32_t id, State s,
                                                   const RyxDbItem* item,
                                                   nsISupportsArray* properties) {
  // The kinds exclude each other, with the icon tested first. Since |s| is a display state, a
  // proposed deletion gets the same icon as a local one.
  if (entry->flags & COLUMN_FLAG_ICON) {
    return NS_FAILED(MultiColumnStrategy::AppendProperty(StyleClassForState(s).c_str(), properties))
               ? NS_ERROR_FAILURE
               : NS_OK;
  }
  if (entry->flags & COLUMN_FLAG_VALIDATION) {
    int64_t validity = 0;
    // A missing validity, or one outside 1 to 4, adds no color.
    if (StepInt(entry, id, &validity)) {
      if (validity == 1) MultiColumnStrategy::AppendProperty(u"green", properties);
      if (validity == 2) MultiColumnStrategy::AppendProperty(u"yellow", properties);
      if (validity == 3 || validity == 4) MultiColumnStrategy::AppendProperty(u"red", properties);
    }
  } else if (entry->flags & COLUMN_FLAG_COMMENT) {
    // |item| is the proposal when one is shown, so a comment that only the proposal has marks the
    // cell too.
    if (!item->comment().empty()) MultiColumnStrategy::AppendProperty(u"comment", properties);
  }
  return NS_OK;
}

void MultiColumnView::AppendDefaultBid(const ColumnMapEntry* entry, RyxDbItem* item,
                                       nsISupportsArray* properties) {
  if (entry->cell_type == CELL_MONEY_BID) {
    AbstractCriterionItem* criterion = dynamic_cast<AbstractCriterionItem*>(item);
    if (criterion && criterion->HasDefaultBid()) {
      MultiColumnStrategy::AppendProperty(u"default", properties);
    }
  } else if (entry->cell_type == CELL_MONEY_CONTENT_BID) {
    RyxAdGroupItem* ad_group = dynamic_cast<RyxAdGroupItem*>(item);
    if (!ad_group) return;
    // Whether a content bid is a default depends on the campaign above the ad group, which is
    // loaded through the parent id. If it cannot be loaded, the property is left out.
    RyxCampaignItem campaign;
    campaign.set_local_id(ad_group->LocalParentId());
    if (campaign.FillFromLocalId(db_->statements()) &&
        !campaign.AfterPostContentBiddingEnabled(db_->statements(), nullptr)) {
      MultiColumnStrategy::AppendProperty(u"default", properties);
    }
  }
}

// Values 0 to 99 are read as ad group statuses and the rest as campaign statuses after taking off
// 100: a 2 is the ad group's status 2, a 102 the campaign's status 2. An unknown value in the
// lower range returns null without trying the campaign names.
const char16_t* MultiColumnView::StatusPropertyName(int64_t status) {
  if (status >= 0 && status < kCampaignStatusOffset) {
    switch (status) {
      case RyxAdGroupItem::kStatusEnabled: return u"activestatus";
      case RyxAdGroupItem::kStatusPaused: return u"pausedstatus";
      case RyxAdGroupItem::kStatusDeleted: return u"deletedstatus";
      default: return nullptr;
    }
  }
  switch (status - kCampaignStatusOffset) {
    case RyxCampaignItem::kStatusActive: return u"activestatus";
    case RyxCampaignItem::kStatusPending:
    case RyxCampaignItem::kStatusPaused:
    case RyxCampaignItem::kStatusSuspended: return u"pausedstatus";
    case RyxCampaignItem::kStatusEnded:
    case RyxCampaignItem::kStatusDeleted: return u"deletedstatus";
    case RyxCampaignItem::kStatusScratchpad: return u"scratchpadstatus";
    default: return nullptr;
  }
}

void MultiColumnView::AppendStatusProperty(const ColumnMapEntry* entry, const RyxDbItem* item,
                                           int32_t id, nsISupportsArray* properties) {
  // The id to bind can differ from the row's, so the correction works on a copy and StepInt gets
  // the result. A cell without a value then adds nothing, and a status without a name is only
  // reported on stderr.
  int32_t corrected = id;
  MaybeCorrectLocalIdToBind(item, entry, &corrected);
  int64_t status = 0;
  if (!StepInt(entry, corrected, &status)) return;
  const char16_t* name = StatusPropertyName(status);
  if (name) {
    MultiColumnStrategy::AppendProperty(name, properties);
  } else {
    fprintf(stderr, "shouldn't get here: status was %d\n", static_cast<int>(status));
  }
}
