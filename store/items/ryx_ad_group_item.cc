/*
 * Implements the ad group's part in the item life cycle: writing its row, keeping change counts
 * and error codes in step with it, handling its child keywords, websites and creatives, and
 * building its upload form. The writes to an existing row read the stored state first and adjust
 * the counts by the difference once a row has changed. Inserts and updates in a changed state also
 * run the local validation. Comparing and copying fields both walk the ad group column table, so a
 * field takes part through its bit there. Child work goes kind by kind: the ids are listed, then
 * handed with scratch items to a shared routine.
 */
#include "store/items/ryx_ad_group_item.h"

#include <algorithm>

#include "agsH.h"
#include "store/base/local_validation.h"
#include "store/base/xml_text.h"
#include "store/items/ad_group_columns.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/download_job.h"
#include "store/items/item_change_rules.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/items/update_tracker.h"

namespace {

// Scratch rows for the ad group's children.
RyxDbItem* NewKeywordScratch() { return new RyxKeywordItem(); }
RyxDbItem* NewWebsiteScratch() { return new RyxWebsiteItem(); }
RyxDbItem* NewCreativeScratch() { return new RyxCreativeItem(); }

}  // namespace

// Entries are matched to the members of ItemRowOps by position, so one left out shifts those after
// it onto the wrong operation.
const ItemRowOps<RyxAdGroupItem> RyxAdGroupItem::kRowOps = {
    &Statements::FillAdGroup,
    &Statements::FillAdGroupState,
    &Statements::UpdateAdGroupComment,
    &Statements::GetBaseIdAdGroup,
    &Statements::GetAnnexIdAdGroup,
    &Statements::GetAdvisoryIdAdGroup,
    &Statements::AddDeltaAdGroup,
    &Statements::RemoveDeltaAdGroup,
    &Statements::GetValidationCodesAdGroup,
    &Statements::ClearAnnexOnlyErrorsAdGroup,
};

RyxAdGroupItem::RyxAdGroupItem()
    : ad_group_id_(-1),
      local_campaign_id_(-1),
      campaign_id_(-1),
      max_cpc_(0),
      max_content_cpc_(0),
      max_cpm_(0),
      status_(kStatusEnabled) {}

RyxAdGroupItem::~RyxAdGroupItem() = default;

// Records the deletion as the status of a NORMAL row, so the row stays, unlike in DeleteImpl.
// State and status are both set before Update so that one write carries them.
void RyxAdGroupItem::LogicalDelete(Statements* statements) {
  set_state(NORMAL);
  set_status(kStatusDeleted);
  Update(statements);
}

RyxDbItem* RyxAdGroupItem::ItemFromRemoteId(Statements* statements) const {
  return GetItemById(statements, statements->IdFromRemoteAdGroup(ad_group_id_),
                     &Statements::FillAdGroup);
}

RyxDbItem* RyxAdGroupItem::ItemFromAttributes(Statements* statements) const {
  return GetItemById(statements, statements->IdFromAdGroupAttributes(this),
                     &Statements::FillAdGroup);
}

// |ad_group_id_| must be set before this call, since it is the value given to the statements of
// all three child tables.
void RyxAdGroupItem::SetChildrensRemoteParent(Statements* statements) {
  statements->SetRemoteParentsKeyword(ad_group_id_, local_id());
  statements->SetRemoteParentsWebsite(ad_group_id_, local_id());
  statements->SetRemoteParentsCreative(ad_group_id_, local_id());
}

void RyxAdGroupItem::CopyChildren(ItemChangeRules* db, Statements* statements, RyxDbItem* source) {
  if (!source) return;
  struct ChildList {
    RyxDbItem* (*make)();
    int kind;
  };
  const ChildList kLists[] = {
      {&NewKeywordScratch, 0}, {&NewWebsiteScratch, 1}, {&NewCreativeScratch, 2}};
  // One vector serves the three kinds in turn. This relies on each listing replacing its contents:
  // ids left from the keywords would otherwise be taken for website ids.
  std::vector<int32_t> ids;
  for (const ChildList& list : kLists) {
    if (list.kind == 0) statements->GetContainedIdsKeyword(source->local_id(), &ids, true);
    if (list.kind == 1) statements->GetContainedIdsWebsite(source->local_id(), &ids, true);
    if (list.kind == 2) {
      statements->GetContainedIdsCreative(source->local_id(), &ids, true, true);
    }
    if (ids.empty()) continue;
    RyxDbItem* old_child = list.make();
    // Two scratch items serve the whole id list of a kind, one for the child being copied and one
    // for its copy.
    RyxDbItem* new_child = list.make();
    DoCopyChildrenWork(db, statements, ids, old_child, new_child);
    delete old_child;
    delete new_child;
  }
}

void RyxAdGroupItem::RevertChildren(ItemChangeRules* db, Statements* statements, bool reject) {
  std::vector<int32_t> ids;
  for (int kind = 0; kind < 3; ++kind) {
    // Stays null for a kind without children. RevertChildList is then still called, with an empty
    // list, and deleting null does nothing.
    RyxDbItem* scratch = nullptr;
    if (kind == 0) {
      statements->GetContainedIdsKeyword(local_id(), &ids, true);
      if (!ids.empty()) scratch = NewKeywordScratch();
    } else if (kind == 1) {
      statements->GetContainedIdsWebsite(local_id(), &ids, true);
      if (!ids.empty()) scratch = NewWebsiteScratch();
    } else {
      statements->GetContainedIdsCreative(local_id(), &ids, true, true);
      if (!ids.empty()) scratch = NewCreativeScratch();
    }
    RevertChildList(db, statements, ids, scratch, reject);
    delete scratch;
  }
}

// The compared fields: the ad group table's columns that have a bit.
static_assert(item_columns::ColumnBits(ad_group_columns::kAdGroupColumns) ==
                  (RyxAdGroupItem::kNameBit | RyxAdGroupItem::kMaxCpcBit |
                   RyxAdGroupItem::kMaxCpmBit | RyxAdGroupItem::kStatusBit |
                   RyxAdGroupItem::kMaxContentCpcBit),
              "every field bit of an ad group has its column in the table");

FieldMask RyxAdGroupItem::DifferingFieldsMask(const RyxDbItem* other_item) const {
  const RyxAdGroupItem* other = dynamic_cast<const RyxAdGroupItem*>(other_item);
  // A null item, or one of another kind, counts as differing in every field that has a bit.
  if (!other) return item_columns::ColumnBits(ad_group_columns::kAdGroupColumns);
  FieldMask mask = 0;
  for (const ItemColumn<RyxAdGroupItem>& column : ad_group_columns::kAdGroupColumns) {
    // The bit is tested first because a custom column has no bit and a null |same|. Two ad groups
    // that differ only in name and max CPC give kNameBit | kMaxCpcBit.
    if (column.bit && !column.same(*this, *other)) mask |= column.bit;
  }
  return mask;
}

void RyxAdGroupItem::TransferFields(const RyxDbItem* source_item, FieldMask mask) {
  const RyxAdGroupItem* source = dynamic_cast<const RyxAdGroupItem*>(source_item);
  if (!source) return;
  for (const ItemColumn<RyxAdGroupItem>& column : ad_group_columns::kAdGroupColumns) {
    // A column without a bit never matches |mask|, which also keeps the null |copy| of a custom
    // column from being called.
    if (column.bit & mask) column.copy(*source, this);
  }
}

bool RyxAdGroupItem::CanUpdateInPlace(const RyxDbItem* /*edited*/) const { return true; }

int RyxAdGroupItem::GetUploadReportLineType(const RyxDbItem* base_item) const {
  switch (state()) {
    case NEW:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: return 200;
    // A plain delete counts as one too: the preview must show it.
    case DELETED:
    case MOVED_FROM:
    case MOVED_FROM_EDITED: return 202;
    case IS_EDIT: {
      const RyxAdGroupItem* base = dynamic_cast<const RyxAdGroupItem*>(base_item);
      // An edit that turns the status to deleted reports the same 202 as a delete. If the base was
      // already deleted, or no base ad group is given, the edit reports 201.
      if (base && status_ == kStatusDeleted && base->status_ != kStatusDeleted) return 202;
      return 201;
    }
    default: return 0;
  }
}

// Adds up what DropChildList returns for each kind; DropLeftoversOfDelete takes a sum of 0 to mean
// that no child stayed.
int RyxAdGroupItem::DropUnchangedChildren(Statements* statements) {
  std::vector<int32_t> ids;
  int staying = 0;
  RyxKeywordItem keyword;
  statements->GetContainedIdsKeyword(local_id(), &ids, true);
  staying += DropChildList(statements, ids, &keyword, nullptr);
  RyxWebsiteItem website;
  statements->GetContainedIdsWebsite(local_id(), &ids, true);
  staying += DropChildList(statements, ids, &website, nullptr);
  RyxCreativeItem creative;
  statements->GetContainedIdsCreative(local_id(), &ids, true, true);
  staying += DropChildList(statements, ids, &creative, nullptr);
  return staying;
}

bool RyxAdGroupItem::ContentNotDownloaded(Statements* statements) const {
  if (DeletedOnService()) return true;
  RyxCampaignItem campaign;
  campaign.set_local_id(local_campaign_id_);
  // A campaign that cannot be read counts as not deleted, so the answer is then false.
  return campaign.FillFromLocalId(statements) && campaign.DeletedOnService();
}

bool RyxAdGroupItem::DropLeftoversOfDelete(Statements* statements) {
  // The children are dropped before the ad group itself is judged, so some may be gone even when
  // the result is false. The ad group's own row follows only if no child stayed, its campaign is
  // deleted on the service and it holds no local work.
  if (DropUnchangedChildren(statements) != 0) return false;
  RyxCampaignItem campaign;
  campaign.set_local_id(local_campaign_id_);
  if (!campaign.FillFromLocalId(statements) || !campaign.DeletedOnService()) return false;
  if (!HoldsNoLocalWork(statements)) return false;
  return DropWithHistory(statements) == 0;
}

bool RyxAdGroupItem::ExtraDownloadWork(Statements* statements, DownloadJob* manager) {
  if (!manager) return true;
  if (!manager->include_deleted() && status_ == kStatusDeleted) {
    // Nothing is downloaded under a deleted ad group: what a refresh finds
    // stored under one is left over, and goes unless it holds the user's
    // work, so that the file holds what a new download would.
    if (manager->refresh()) DropUnchangedChildren(statements);
    return true;
  }
  // Not reached for a deleted ad group unless the job includes deleted ones.
  if (manager->refresh()) statements->CriteriaInAdGroupSetNotFound(local_id());
  return true;
}

void RyxAdGroupItem::NoteUpdates(Statements* /*statements*/, UpdateTracker* tracker) {
  if (!tracker) return;
  tracker->NoteCampaignUpdate(local_campaign_id_);
  tracker->NoteAdGroupUpdate(local_id());
}

void RyxAdGroupItem::AcceptAncestors(ItemChangeRules* db, Statements* statements) {
  RyxCampaignItem campaign;
  campaign.set_local_id(local_campaign_id_);
  if (!statements->FillCampaign(&campaign)) return;
  // Only a campaign that is itself still a proposal is accepted; in any other state, or without
  // |db|, it is left as it is.
  if (campaign.state() == PROPOSED_NEW && db) db->Accept(&campaign);
}

void RyxAdGroupItem::DecrementContainsUpdate(Statements* statements) {
  statements->UpdateContainsUpdateAdGroup(this, -1);
}

void RyxAdGroupItem::ApplyChangeCounts(Statements* statements, int32_t from, int32_t to) {
  statements->UpdateChangeCountAdGroup(this, ChangeDelta(from, to), UpdateDelta(from, to));
}

int32_t RyxAdGroupItem::InsertImpl(Statements* statements) {
  int32_t id = statements->InsertAdGroup(this);
  // Set before the check because the count and validation calls below take this object and need
  // its id. After a failed insert the object therefore holds the negative id.
  set_local_id(id);
  if (id < 0) return id;
  // Counted only once the row exists. An insert counts no update: whoever
  // writes proposals or superseded versions marks their parents' updates.
  statements->UpdateChangeCountAdGroup(this, IsChangedState(state()) ? 1 : 0, 0);
  if (IsChangedState(state())) DoLocalValidation(statements);
  statements->AdGroupHasActiveCreative(this);
  return id;
}

int RyxAdGroupItem::UpdateImpl(Statements* statements) {
  const FieldMask mask = field_mask();
  if (IsChangedState(state())) {
    struct BitCodes {
      FieldMask bit;
      int codes[3];
    };
    // Codes that concern a single field and are dropped when that field is edited, so that a
    // complaint about the old value does not linger. A 0 fills an unused place and is skipped.
    // With only kNameBit in |mask|, the loop removes 2000, 2001 and kCodeNameRejected and touches
    // no bid code.
    static const BitCodes kTied[] = {
        {kNameBit, {2000, 2001, kCodeNameRejected}},
        {kMaxCpcBit, {kCodeMaxCpcNotPositive, kCodeMaxCpcFault775, kCodeMaxCpcFaultOther}},
        {kMaxContentCpcBit, {kCodeContentCpcNegative, kCodeContentCpcWithoutContentBids, 0}},
        {kMaxCpmBit, {kCodeMaxCpmNotPositive, kCodeMaxCpmFault75, kCodeMaxCpmFaultOther}},
    };
    for (const BitCodes& tied : kTied) {
      if (!(mask & tied.bit)) continue;
      for (int code : tied.codes) {
        if (code) statements->RemoveErrorCodeAdGroup(this, code);
      }
    }
    // A call refused whole told nothing of this item's own, nor did a
    // parent that could not be added: any edit may be what it needs, and
    // sends it again (a parent still missing writes its warning again).
    if (mask) {
      statements->RemoveErrorCodeAdGroup(this, kCodeCallRefused);
      statements->RemoveErrorCodeAdGroup(this, kCodeParentNotAdded);
    }
    // Runs after the removals, so that a rule the new values still break can get its code back.
    DoLocalValidation(statements);
  }
  RyxAdGroupItem stored;
  stored.set_local_id(local_id());
  // Must come before UpdateAdGroup, which overwrites the stored state that the counts are adjusted
  // from.
  const bool had_row = statements->FillAdGroupState(&stored);
  const bool done = statements->UpdateAdGroup(this);
  if (had_row && done && statements->RowsChanged(0) > 0) {
    ApplyChangeCounts(statements, stored.state(), state());
  }
  statements->AdGroupHasActiveCreative(this);
  return done ? 0 : -1;
}

int RyxAdGroupItem::UpdateStateImpl(Statements* statements, State state) {
  // The counts follow the stored row, which may differ from this object's
  // idea of it.
  RyxAdGroupItem stored;
  stored.set_local_id(local_id());
  const bool had_row = statements->FillAdGroupState(&stored);
  set_state(state);
  int rc = statements->UpdateAdGroupState(this);
  // The counts move only if a row was there and the write changed it; a failed write leaves them
  // alone.
  if (had_row && statements->RowsChanged(rc) > 0) {
    ApplyChangeCounts(statements, stored.state(), state);
  }
  statements->AdGroupHasActiveCreative(this);
  return rc;
}

int RyxAdGroupItem::DeleteImpl(Statements* statements) {
  RyxAdGroupItem stored;
  stored.set_local_id(local_id());
  const bool had_row = statements->FillAdGroupState(&stored);
  int rc = statements->DeleteAdGroup(local_id());
  if (had_row && statements->RowsChanged(rc) > 0) {
    // No row remains, so 0 is passed as the new state and the counts lose what the old state had
    // added.
    ApplyChangeCounts(statements, stored.state(), 0);
  }
  statements->ClearAllErrorsAdGroup(this);
  set_field_mask(0);
  return rc;
}

void RyxAdGroupItem::SetUpPostProcessing(Statements* statements) {
  if (statements->coordination()) statements->coordination()->NoteAdGroupItem(this);
}

// Does not consult IsDoLocalValidation, and only ever adds the code; DoLocalValidation can also
// remove it. The stored codes are read first so that the code is not added twice.
void RyxAdGroupItem::FlagUnsendableText(Statements* statements) {
  if (local_id() < 0 || IsSendableText(name_)) return;
  std::vector<int> codes;
  GetValidationCodes(statements, &codes);
  if (std::find(codes.begin(), codes.end(), kCodeTextNotSendable) == codes.end()) {
    statements->AddErrorCodeAdGroup(this, kCodeTextNotSendable);
  }
}

void RyxAdGroupItem::DoLocalValidation(Statements* statements) {
  if (!IsDoLocalValidation()) return;
  // The codes this method answers for, whether or not they hold now. A new rule needs its code
  // here as well as in |holding|, or the code would not be removed once the rule is met.
  static const std::vector<int> kManaged = {
      kCodeMaxCpcNotPositive,  kCodeNameEmpty,
      kCodeContentCpcNegative, kCodeContentCpcWithoutContentBids,
      kCodeMaxCpmNotPositive,  kCodeTextNotSendable};
  RyxCampaignItem campaign;
  campaign.set_local_id(local_campaign_id_);
  statements->FillCampaign(&campaign);
  std::vector<int> holding;
  if (name_.empty()) holding.push_back(kCodeNameEmpty);
  if (!IsSendableText(name_)) holding.push_back(kCodeTextNotSendable);
  // The campaign's targeting decides which bids are judged. With targeting 0, a max CPC of 0 gets
  // a code while a content CPC of 0 passes, and the max CPM is ignored; with any other value only
  // the max CPM is judged, and it must be above 0.
  if (campaign.targeting() != 0) {
    if (max_cpm_ <= 0) holding.push_back(kCodeMaxCpmNotPositive);
  } else {
    if (max_cpc_ <= 0) holding.push_back(kCodeMaxCpcNotPositive);
    if (max_content_cpc_ < 0) holding.push_back(kCodeContentCpcNegative);
    // A content bid is faulted only if this version sets it, so one carried over unchanged from
    // the base row gets no code.
    if (!campaign.AfterPostContentBiddingEnabled(statements, nullptr) &&
        IsMaxContentCpcEdit(statements)) {
      holding.push_back(kCodeContentCpcWithoutContentBids);
    }
  }
  ReconcileCodes(
      statements, holding, kManaged, [&](int code) { statements->AddErrorCodeAdGroup(this, code); },
      [&](int code) { statements->RemoveErrorCodeAdGroup(this, code); });
}

ags::ns1__AdGroup* RyxAdGroupItem::ToSoapAdGroup(FieldMask mask) const {
  // The caller owns the result and frees it with DeleteSoapAdGroup, which also deletes the
  // separately allocated members.
  ags::ns1__AdGroup* ad_group = new ags::ns1__AdGroup();
  ad_group->id = ad_group_id_;
  ad_group->campaignId = campaign_id_;
  if (max_cpc_ != 0) ad_group->maxCpc = new LONG64(max_cpc_);
  if (max_cpm_ != 0) ad_group->maxCpm = new LONG64(max_cpm_);
  // A content bid of 0 is left out when all fields are sent but goes out as 0 when |mask| names
  // its bit. With a partial mask lacking that bit, even a nonzero bid is left out.
  if (mask == kAllFieldsMask) {
    if (max_content_cpc_ != 0) ad_group->maxContentCpc = new LONG64(max_content_cpc_);
  } else if (mask & kMaxContentCpcBit) {
    // An update sends a zero bid too, so that it clears the service's.
    ad_group->maxContentCpc = new LONG64(max_content_cpc_);
  }
  ad_group->name = new std::string(name_);
  // The status is cast by number, so the values of |status_| must agree with those of the
  // service's enumeration.
  ad_group->status = new ags::ns1__AdGroupStatus(static_cast<ags::ns1__AdGroupStatus>(status_));
  return ad_group;
}

void RyxAdGroupItem::DeleteSoapAdGroup(ags::ns1__AdGroup* ad_group) {
  if (!ad_group) return;
  // Each pointer that ToSoapAdGroup may set is deleted here; those it left null need no check.
  delete ad_group->name;
  delete ad_group->status;
  delete ad_group->maxCpc;
  delete ad_group->maxContentCpc;
  delete ad_group->maxCpm;
  delete ad_group;
}

bool RyxAdGroupItem::IsMaxContentCpcEdit(Statements* statements) const {
  switch (state()) {
    case IS_EDIT: {
      // The base item is owned here, so the comparison is finished before it is deleted. Without a
      // base ad group the bid does not count as edited.
      RyxDbItem* base_item = GetBaseItem(statements);
      const RyxAdGroupItem* base = dynamic_cast<const RyxAdGroupItem*>(base_item);
      bool differs = base && base->max_content_cpc_ != max_content_cpc_;
      delete base_item;
      return differs;
    }
    case NEW:
    case MOVED_TO:
    // These states are not compared with a base row, so any nonzero bid counts as set by this
    // version.
    case MOVED_TO_IS_EDIT: return max_content_cpc_ != 0;
    default: return false;
  }
}
