// MultiColumnView: the item versions a row has, the proposal blending, the
// cell properties the user interface styles cells by.
#include <sqlite3.h>

#include <cstdio>
#include <memory>

#include "store/abstract_criterion_item.h"
#include "store/database.h"
#include "store/ryx_ad_group_item.h"
#include "store/ryx_campaign_item.h"
#include "store/ryx_db_item.h"
#include "store/statements.h"
#include "views/cell_read_scope.h"
#include "views/multi_column_view.h"

namespace {

constexpr FieldMask kStateBit = 0x8000000000000000ull;
constexpr FieldMask kCommentBit = 0x4000000000000000ull;
constexpr FieldMask kAllFields = 0xFFFFFFFFFFFFFFFFull;
constexpr FieldMask kAllButComment = 0xBFFFFFFFFFFFFFFFull;

}  // namespace

State MultiColumnView::DisplayMapping(State state) {
  switch (state) {
    case PROPOSED_IS_EDIT:
      return IS_EDIT;
    case PROPOSED_DELETED:
      return DELETED;
    case PROPOSED_NEW:
      return NEW;
    case PROPOSED_MOVED_TO:
      return MOVED_TO;
    case PROPOSED_MOVED_TO_IS_EDIT:
      return MOVED_TO_IS_EDIT;
    default:
      return state;
  }
}

void MultiColumnView::AdjustDisplayState(RyxDbItem* item) {
  if (!item || !item->IsDisguisedDelete()) return;
  if (item->state() == NORMAL) {
    item->set_state(NOT_ACTIVE);
  } else if (item->state() == IS_EDIT) {
    item->set_state(DELETED);
  }
}

nsString MultiColumnView::StyleClassForState(int32_t state) {
  switch (state) {
    case IS_EDIT:
      return kChangedIcon;
    case DELETED:
      return kDeletedIcon;
    case NEW:
      return kNewIcon;
    default:
      return kEmpty;
  }
}

nsString MultiColumnView::TextForState(int32_t state) {
  nsString text;
  Translate(StyleClassForState(state), text);
  return text;
}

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
      return (s >= 0 && s <= MOVED_FROM) || s == MOVED_FROM_EDITED ? kVersionPartner
                                                                    : kVersionNone;
    default:
      return kVersionNone;
  }
}

RyxDbItem* MultiColumnView::GetPureItem(const RyxDbItem* item, int version) {
  if (!item || !db_) return nullptr;
  Statements* statements = db_->statements();
  const VersionSource source = SourceOfVersion(item->state(), version);
  if (source == kVersionItself) return item->ItemFromLocalId(statements);
  if (source == kVersionNone) return nullptr;
  RyxDbItem* found = version == 0   ? item->GetBaseItem(statements)
                     : version == 1 ? item->GetAnnexItem(statements)
                                    : item->GetAdvisoryItem(statements);
  // The caller always owns what it gets.
  if (found == item) found = item->ItemFromLocalId(statements);
  return found;
}

RyxDbItem* MultiColumnView::GetBlendedItem(RyxDbItem* item, FieldMask* local_out,
                                           FieldMask* proposal_out, FieldMask* between_out) {
  FieldMask local = 0, proposal = 0, between = 0;
  RyxDbItem* advisory = nullptr;
  if (!item) {
  } else if (item->state() > MOVED_TO_IS_EDIT) {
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
    const State advisory_stored = advisory ? advisory->state() : NORMAL;
    if (advisory) advisory->set_state(DisplayMapping(advisory_stored));
    for (RyxDbItem* version : {base, annex, advisory, item}) AdjustDisplayState(version);
    if (base && annex) local = base->DifferingFieldsMask(annex);
    if (base && advisory) proposal = base->DifferingFieldsMask(advisory);
    if (annex && advisory) between = annex->DifferingFieldsMask(advisory);
    if (!base) {
      local = kAllButComment;
      if (advisory) proposal = kAllButComment;
    }
    // A proposal that only brings a comment is no change of state.
    if (proposal == 0 && advisory && !advisory->comment().empty()) {
      advisory->set_state(item->state());
    }
    if (s0 == NORMAL) {
      if (advisory && advisory->state() != NORMAL) proposal |= kStateBit;
    } else if (!advisory) {
      local |= kStateBit;
    } else {
      local |= kStateBit;
      proposal |= kStateBit;
      if (item->state() != advisory->state()) between |= kStateBit;
    }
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

bool MultiColumnView::StepInt(const ColumnMapEntry* entry, int32_t id, int64_t* value) {
  sqlite3_stmt* stmt = entry->statement;
  if (!stmt) return false;
  sqlite3_bind_int(stmt, 1, id);
  if (entry->flags & COLUMN_FLAG_STATISTIC) sqlite3_bind_int(stmt, 2, stats_interval_);
  bool found = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL;
  if (found) *value = sqlite3_column_int64(stmt, 0);
  sqlite3_reset(stmt);
  return found;
}

NS_IMETHODIMP MultiColumnView::GetCellProperties(int32_t row, nsITreeColumn* column,
                                                 nsISupportsArray* properties) {
  if (!column || !properties) return NS_ERROR_INVALID_ARG;
  return AppendCellProperties(row, column, properties);
}

nsresult MultiColumnView::AppendCellProperties(int32_t row, nsITreeColumn* column,
                                               nsISupportsArray* properties) {
  nsString column_id;
  int32_t id = 0;
  const ColumnMapEntry* entry = GetEntryForCell(row, column, &column_id, &id);
  // A column outside the map has no properties.
  if (!entry) return NS_OK;
  // The row's versions and the column's statements are read under one lock.
  CellReadScope read(db_);
  RyxDbItem* primary = GetPrimaryItem(row);
  if (!primary) return NS_OK;
  FieldMask local = 0, proposal = 0, between = 0;
  RyxDbItem* blended = GetBlendedItem(primary, &local, &proposal, &between);
  RyxDbItem* item = blended ? blended : primary;
  const State stored = item->state();
  const bool proposed = stored > MOVED_TO_IS_EDIT;

  State s;
  if (stored == PROPOSED_IS_EDIT && (proposal & ~kCommentBit) == 0) {
    s = NORMAL;
  } else {
    item->set_state(DisplayMapping(stored));
    AdjustDisplayState(item);
    s = item->state();
    item->set_state(stored);
  }

  const nsString* a = nullptr;
  const nsString* b = nullptr;
  switch (s) {
    case NEW:
      if (proposed) {
        a = update_marker_;
      } else {
        a = local_marker_;
        b = &kChanged;
      }
      break;
    case DELETED:
      a = proposed ? update_marker_ : local_marker_;
      b = &kDeleted;
      break;
    case NO_LONGER_ON_SERVER:
      b = &kRecentDelete;
      break;
    case NOT_ACTIVE:
      b = &kDeleted;
      break;
    default:
      break;
  }

  const FieldMask m = entry->field_mask;
  bool skip_changed = false;
  if (m == 0 || ((m & (kStateBit | kCommentBit)) && update_mode_ != kUpdatesProposals)) {
  } else if (a && m != kStateBit) {
  } else {
    const int code = ((m & local) ? 4 : 0) | ((m & proposal) ? 2 : 0) | ((m & between) ? 1 : 0);
    switch (code) {
      case 2:
      case 3:
        a = update_marker_;
        break;
      case 4:
        a = local_marker_;
        break;
      case 5:
        if (entry->flags & COLUMN_FLAG_QUIET_LOCAL) {
          a = nullptr;
          skip_changed = true;
        } else {
          a = local_marker_;
        }
        break;
      case 6:
        a = m == kStateBit ? update_marker_ : local_marker_;
        break;
      case 7:
        a = &kConflict;
        break;
      default:
        break;
    }
  }
  if (a) MultiColumnStrategy::AppendProperty(a->c_str(), properties);
  if (b) MultiColumnStrategy::AppendProperty(b->c_str(), properties);

  nsresult rv = NS_OK;
  if (update_mode_ == kUpdatesRecent && ((m & ~(kStateBit | kCommentBit)) & local) == 0) {
    RyxDbItem* advisory = GetPureItem(primary, 2);
    if (advisory && advisory->state() == NO_FORMER_EXISTENCE && update_marker_ &&
        NS_FAILED(MultiColumnStrategy::AppendProperty(update_marker_->c_str(), properties))) {
      rv = NS_ERROR_FAILURE;
    }
    delete advisory;
  }

  if (!skip_changed && !(m & (kStateBit | kCommentBit)) && (s == IS_EDIT || s == MOVED_TO_IS_EDIT) &&
      (m & local) &&
      !(update_mode_ == kUpdatesProposals && (m & proposal) && (m & between)) &&
      NS_FAILED(MultiColumnStrategy::AppendProperty(kChanged.c_str(), properties))) {
    rv = NS_ERROR_FAILURE;
  }

  if (entry->flags & COLUMN_FLAG_ICON) {
    if (NS_FAILED(MultiColumnStrategy::AppendProperty(StyleClassForState(s).c_str(), properties))) {
      rv = NS_ERROR_FAILURE;
    }
  } else if (entry->flags & COLUMN_FLAG_VALIDATION) {
    int64_t validity = 0;
    if (StepInt(entry, id, &validity)) {
      if (validity == 1) MultiColumnStrategy::AppendProperty(u"green", properties);
      if (validity == 2) MultiColumnStrategy::AppendProperty(u"yellow", properties);
      if (validity == 3 || validity == 4) MultiColumnStrategy::AppendProperty(u"red", properties);
    }
  } else if (entry->flags & COLUMN_FLAG_COMMENT) {
    if (!item->comment().empty()) MultiColumnStrategy::AppendProperty(u"comment", properties);
  }

  if (entry->cell_type == CELL_MONEY_BID) {
    AbstractCriterionItem* criterion = dynamic_cast<AbstractCriterionItem*>(item);
    if (criterion && criterion->HasDefaultBid()) {
      MultiColumnStrategy::AppendProperty(u"default", properties);
    }
  } else if (entry->cell_type == CELL_MONEY_CONTENT_BID) {
    RyxAdGroupItem* ad_group = dynamic_cast<RyxAdGroupItem*>(item);
    if (ad_group) {
      RyxCampaignItem campaign;
      campaign.set_local_id(ad_group->LocalParentId());
      if (campaign.FillFromLocalId(db_->statements()) &&
          !campaign.AfterPostContentBiddingEnabled(db_->statements(), nullptr)) {
        MultiColumnStrategy::AppendProperty(u"default", properties);
      }
    }
  }

  if (entry->flags & COLUMN_FLAG_STATUS) {
    int32_t corrected = id;
    MaybeCorrectLocalIdToBind(item, entry, &corrected);
    int64_t v = 0;
    if (StepInt(entry, corrected, &v)) {
      const char16_t* name = nullptr;
      if (v >= 0 && v <= 99) {
        name = v == 0 ? u"activestatus" : v == 1 ? u"pausedstatus" : v == 2 ? u"deletedstatus" : nullptr;
      } else if (v == 100) {
        name = u"activestatus";
      } else if (v == 101 || v == 103 || v == 105) {
        name = u"pausedstatus";
      } else if (v == 102 || v == 104) {
        name = u"deletedstatus";
      } else if (v == 150) {
        name = u"scratchpadstatus";
      }
      if (name) {
        MultiColumnStrategy::AppendProperty(name, properties);
      } else {
        fprintf(stderr, "shouldn't get here: status was %d\n", static_cast<int>(v));
      }
    }
  }

  if (!(entry->flags & COLUMN_FLAG_EDITABLE)) {
    MultiColumnStrategy::AppendProperty(u"readonly", properties);
  }
  delete blended;
  delete primary;
  return rv;
}
