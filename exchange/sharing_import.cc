#include "exchange/sharing_import.h"

#include <memory>
#include <type_traits>
#include <vector>

#include "exchange/service_row_by_identity.h"
#include "service/error_codes.h"
#include "store/database.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/account_item.h"
#include "store/items/moved_child_links.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"

namespace {

const nsresult kBadContent = NS_ERROR_GENERATE_RYX(ErrorCodes::kImportBadContent);
const nsresult kImportFailed = NS_ERROR_GENERATE_RYX(ErrorCodes::kImportFailed);

bool IsMovedIn(const RyxDbItem& item) {
  return item.state() == MOVED_TO || item.state() == MOVED_TO_IS_EDIT;
}

template <class Item>
bool SameCampaignNegativeFlag(const Item& a, const Item& b) {
  if constexpr (std::is_base_of<AbstractCriterionItem, Item>::value) {
    return a.is_campaign_negative() == b.is_campaign_negative();
  } else {
    return true;
  }
}

// A campaign negative is known by its content.
bool SameContent(const RyxKeywordItem& a, const RyxKeywordItem& b) {
  return a.text() == b.text() && a.match_type() == b.match_type();
}

bool SameContent(const RyxWebsiteItem& a, const RyxWebsiteItem& b) { return a.url() == b.url(); }

// Whether stored |row| reads as deleted: deleted here, of the deleted
// status, or a disabled text ad.
bool ReadsDeleted(const RyxCampaignItem& row) {
  return row.state() == DELETED || row.status() == 4;
}
bool ReadsDeleted(const RyxAdGroupItem& row) { return row.state() == DELETED || row.status() == 2; }
template <class Item>
bool ReadsDeleted(const Item& row) {
  return row.state() == DELETED || row.IsDisguisedDelete();
}

}  // namespace

SharingImport::SharingImport(Database* db)
    : RyxImport(db), transaction_(db), new_rows_(statements()) {}

SharingImport::~SharingImport() = default;

nsresult SharingImport::AccountsOutOfSync() const {
  return NS_ERROR_GENERATE_RYX(file_is_newer_ ? ErrorCodes::kSyncErrorProposalsNewer
                                              : ErrorCodes::kSyncErrorProposalsOlder);
}

nsresult SharingImport::OnDataComplete() const {
  for (const MoveMap* moves : {&ad_group_moves_, &negative_keyword_moves_, &negative_website_moves_,
                               &keyword_moves_, &website_moves_, &text_ad_moves_}) {
    if (!moves->empty()) return kBadContent;
  }
  return NS_OK;
}

nsresult SharingImport::StartAccount(ImportOperation, AccountItem* account) {
  if (!account) return NS_ERROR_UNEXPECTED;
  nsresult rv = transaction_.Begin();
  if (NS_FAILED(rv)) return rv;
  file_is_newer_ = account->last_download() > db()->account().last_download();
  account_id_ = db()->account().local_id();
  return NS_OK;
}

nsresult SharingImport::StartContainer(Container container, bool incomplete) {
  if (container < CONTAINER_CAMPAIGNS || container > CONTAINER_WEBSITES) return NS_ERROR_UNEXPECTED;
  int32_t& count = counts_[container];
  if (incomplete) {
    count = -1;
    return NS_OK;
  }
  Statements* s = statements();
  switch (container) {
    case CONTAINER_CAMPAIGNS: count = s->CountBaseCampaigns(account_id_); break;
    case CONTAINER_AD_GROUPS: count = s->CountBaseAdGroups(campaign_id_); break;
    case CONTAINER_CREATIVES: count = s->CountBaseCreatives(ad_group_id_); break;
    case CONTAINER_CAMPAIGN_KEYWORDS: count = s->CountBaseCampaignKeywords(campaign_id_); break;
    case CONTAINER_CAMPAIGN_WEBSITES: count = s->CountBaseCampaignWebsites(campaign_id_); break;
    case CONTAINER_KEYWORDS: count = s->CountBaseKeywords(ad_group_id_); break;
    case CONTAINER_NEGATIVE_KEYWORDS: count = s->CountBaseNegativeKeywords(ad_group_id_); break;
    case CONTAINER_WEBSITES: count = s->CountBaseWebsites(ad_group_id_); break;
  }
  // A count the store could not give is no reason to call the copies equal.
  if (count < 0) return kImportFailed;
  return NS_OK;
}

nsresult SharingImport::EndContainer(Container container) {
  if (container < CONTAINER_CAMPAIGNS || container > CONTAINER_WEBSITES) return NS_ERROR_UNEXPECTED;
  if (counts_[container] >= 1) return AccountsOutOfSync();
  return container == CONTAINER_CAMPAIGNS ? OnDataComplete() : NS_OK;
}

template <class Item>
std::unique_ptr<Item> SharingImport::FindBase(const Item& key) {
  if constexpr (std::is_same<Item, RyxKeywordItem>::value ||
                std::is_same<Item, RyxWebsiteItem>::value) {
    if (key.is_campaign_negative()) {
      std::vector<int32_t> ids;
      if constexpr (std::is_same<Item, RyxKeywordItem>::value) {
        statements()->GetBaseCampaignKeywordsList(key.local_campaign_id(), &ids);
      } else {
        statements()->GetBaseCampaignWebsitesList(key.local_campaign_id(), &ids);
      }
      for (int32_t id : ids) {
        std::unique_ptr<Item> row(new Item());
        row->set_local_id(id);
        if (row->FillFromLocalId(statements()) && row->is_campaign_negative() &&
            SameContent(*row, key)) {
          return row;
        }
      }
      return nullptr;
    }
  }
  return std::unique_ptr<Item>(static_cast<Item*>(key.ItemFromRemoteId(statements())));
}

void SharingImport::ForgetNotes(RyxDbItem* item) {
  UpdateTracker noted;
  item->NoteUpdates(statements(), &noted);
  tracker_.Forget(noted);
}

template <class Child>
nsresult SharingImport::SettleChildren(int32_t row, const RyxAdGroupItem& annex) {
  Statements* s = statements();
  std::vector<int32_t> ids;
  if constexpr (std::is_same<Child, RyxKeywordItem>::value) {
    s->GetContainedIdsKeyword(row, &ids, true);
  } else if constexpr (std::is_same<Child, RyxWebsiteItem>::value) {
    s->GetContainedIdsWebsite(row, &ids, true);
  } else {
    s->GetContainedIdsCreative(row, &ids, true, true);
  }
  for (int32_t id : ids) {
    Child child;
    child.set_local_id(id);
    if (!child.FillFromLocalId(s)) return kImportFailed;
    ForgetNotes(&child);
    Child moved = child;
    moved.SetLocalParentId(annex.local_id());
    moved.SetNonLocalParentId(static_cast<int32_t>(annex.NonLocalId()));
    // A new child the copy holds already is that row, as it would have
    // been found had the pair come in the other order.
    if (child.state() == PROPOSED_NEW && new_rows_.Match(moved)) {
      if (child.Delete(s) < 0) return kImportFailed;
      continue;
    }
    if (db()->RewriteRowUnderParent(&moved) < 0) return kImportFailed;
    moved.NoteUpdates(s, &tracker_);
  }
  return NS_OK;
}

template <class Item>
nsresult SharingImport::WithdrawMoveProposal(int32_t row, const Item& annex) {
  if constexpr (std::is_same<Item, RyxAdGroupItem>::value) {
    nsresult rv = SettleChildren<RyxKeywordItem>(row, annex);
    if (NS_SUCCEEDED(rv)) rv = SettleChildren<RyxWebsiteItem>(row, annex);
    if (NS_SUCCEEDED(rv)) rv = SettleChildren<RyxCreativeItem>(row, annex);
    if (NS_FAILED(rv)) return rv;
  }
  Item proposal;
  proposal.set_local_id(row);
  if (!proposal.FillFromLocalId(statements())) return kImportFailed;
  ForgetNotes(&proposal);
  return proposal.Delete(statements()) < 0 ? kImportFailed : NS_OK;
}

// The working data of one item of the file, from the checks to the finish.
template <class Item>
struct SharingImport::Proposal {
  Item* item = nullptr;
  FieldMask mask = 0;
  Item* original = nullptr;
  FieldMask original_mask = 0;
  MoveMap* moves = nullptr;
  int32_t move_id = -1;
  State operation = NORMAL;
  bool is_move = false;
  // An add of an item this copy holds from the service, taken as its edit.
  bool held_from_service = false;
  // The stored server-side row, its annex and the row the item stands for
  // once processed (the parent of the children that follow).
  std::unique_ptr<Item> base;
  std::unique_ptr<Item> annex;
  // The annex is the base's copy under an ad group this copy moved, which
  // no change pair links.
  bool annex_is_copy = false;
  const Item* reference = nullptr;
  int32_t reference_id = -1;
  State proposal_state = PROPOSED_IS_EDIT;
  bool propose = true;
  // The proposal row the "moveto" half of a move made, when it came first.
  int32_t existing_row = -1;
  int32_t row = -1;
};

template <class Item>
nsresult SharingImport::ProcessDBItem(Item* item, FieldMask mask, Item* original,
                                      FieldMask original_mask, int32_t parent_id,
                                      int32_t parent_service_id, Container container,
                                      MoveMap* moves) {
  Proposal<Item> p;
  p.item = item;
  p.mask = mask;
  p.original = original;
  p.original_mask = original_mask;
  p.moves = moves;
  p.move_id = item->local_id();
  item->set_local_id(-1);
  p.operation = item->state();
  p.is_move = p.operation == MOVED_FROM || p.operation == MOVED_TO;
  if (p.is_move && (!moves || p.move_id < 1)) return kBadContent;
  item->SetLocalParentId(parent_id);
  item->SetNonLocalParentId(parent_service_id);
  if (original) {
    original->SetLocalParentId(parent_id);
    original->SetNonLocalParentId(parent_service_id);
  }

  if (p.operation == NEW) {
    // An added item this copy already holds as a new row (the file read
    // before and accepted, or the same item added in both copies) is that
    // row. The store keeps no proposals on new rows, so nothing is
    // proposed for it; where the two differ, the summary tells.
    if (std::unique_ptr<Item> known = new_rows_.Match(*item)) {
      summary()->NoteMatchedAddition(*item, *known, mask);
      item->set_local_id(known->local_id());
      return NS_OK;
    }
    // The file's author added what this copy holds from the service
    // (another copy sent it): it is that item, whose other values are its
    // edit, never a second item.
    p.held_from_service = TakeHeldFromService(&p);
    if (p.held_from_service) p.operation = IS_EDIT;
  }

  nsresult rv = CheckBase(container, &p);
  if (NS_SUCCEEDED(rv)) rv = ChooseProposalState(&p);
  if (NS_FAILED(rv)) return rv;
  ChooseReference(&p);
  if (p.propose && p.base) {
    rv = BlendWithStore(&p);
    if (NS_FAILED(rv)) return rv;
  }
  if (p.propose && p.held_from_service && !p.annex &&
      item->DifferingFieldsMask(p.base.get()) == 0 && item->comment() == p.base->comment()) {
    // Such an item with this copy's values: nothing to review.
    p.propose = false;
  }
  if (p.propose) {
    rv = InsertProposal(&p);
    if (NS_FAILED(rv)) return rv;
  }

  if (p.operation == MOVED_TO && !p.base) (*moves)[p.move_id] = {p.row, p.mask};
  item->set_local_id(p.reference_id);
  return NS_OK;
}

template <class Item>
bool SharingImport::TakeHeldFromService(Proposal<Item>* p) {
  if constexpr (std::is_base_of<AbstractCriterionItem, Item>::value) {
    // A campaign negative is known by its content alone.
    if (p->item->is_campaign_negative()) return false;
  }
  std::unique_ptr<Item> row = ServiceRowByIdentity(statements(), *p->item);
  // A row this import proposed for already stands for another item of the
  // file; one deleted, here or on the service, is not brought back by an
  // add.
  if (!row || ReadsDeleted(*row) ||
      std::unique_ptr<RyxDbItem>(row->GetAdvisoryItem(statements()))) {
    return false;
  }
  // Found again by this id as the stored base of an edit.
  p->item->SetNonLocalId(row->NonLocalId());
  return true;
}

template <class Item>
nsresult SharingImport::CheckBase(Container container, Proposal<Item>* p) {
  // An added item, and a moved one's new half, have no stored base yet.
  if (p->operation == NEW || p->operation == MOVED_TO) return NS_OK;
  int32_t& count = counts_[container];
  if (count == 0) return AccountsOutOfSync();
  if (count > 0) --count;
  p->base = FindBase(p->original ? *p->original : *p->item);
  if (!p->base) return AccountsOutOfSync();
  // Only a text ad is ever a disguised delete: its status field carries it.
  if (p->base->IsDisguisedDelete()) {
    p->mask |= RyxCreativeItem::kStatusField;
    p->original_mask |= RyxCreativeItem::kStatusField;
  }
  // The file's values must be the store's server values, except what an
  // edit changes.
  FieldMask d = p->mask & p->base->DifferingFieldsMask(p->item);
  if (p->operation != IS_EDIT && d != 0) return AccountsOutOfSync();
  if constexpr (std::is_same<Item, RyxCreativeItem>::value) {
    if (p->operation != NORMAL && p->item->IsDisguisedDelete() &&
        (d & ~static_cast<FieldMask>(0x20))) {
      return AccountsOutOfSync();
    }
  }
  return NS_OK;
}

template <class Item>
nsresult SharingImport::ChooseProposalState(Proposal<Item>* p) {
  switch (p->operation) {
    case NORMAL: p->propose = !p->item->comment().empty(); break;
    case IS_EDIT:
      if (p->original && p->original_mask &&
          (p->base->DifferingFieldsMask(p->original) & p->original_mask)) {
        return AccountsOutOfSync();
      }
      break;
    case DELETED: p->proposal_state = PROPOSED_DELETED; break;
    case NEW: p->proposal_state = PROPOSED_NEW; break;
    case MOVED_FROM: return TakeMoveFrom(p);
    case MOVED_TO: {
      auto found = p->moves->find(p->move_id);
      if (found != p->moves->end()) {
        Item row;
        row.set_local_id(found->second.first);
        p->base.reset(static_cast<Item*>(row.ItemFromLocalId(statements())));
        p->moves->erase(found);
        if (!p->base) return kImportFailed;
      }
      p->proposal_state = PROPOSED_MOVED_TO;
      break;
    }
    default: return NS_ERROR_UNEXPECTED;
  }
  return NS_OK;
}

template <class Item>
nsresult SharingImport::TakeMoveFrom(Proposal<Item>* p) {
  auto found = p->moves->find(p->move_id);
  if (found == p->moves->end()) {
    (*p->moves)[p->move_id] = {p->base->local_id(), 0};
    p->propose = false;
    return NS_OK;
  }
  // The "moveto" half made the proposal row: it becomes the item.
  p->existing_row = found->second.first;
  p->mask = found->second.second;
  p->moves->erase(found);
  Item row;
  row.set_local_id(p->existing_row);
  std::unique_ptr<Item> stored(static_cast<Item*>(row.ItemFromLocalId(statements())));
  if (!stored) return kImportFailed;
  *p->item = *stored;
  p->proposal_state = PROPOSED_MOVED_TO;
  return NS_OK;
}

template <class Item>
void SharingImport::ChooseReference(Proposal<Item>* p) {
  if (!p->base) return;
  p->annex.reset(static_cast<Item*>(p->base->GetAnnexItem(statements())));
  if (!p->annex && !p->is_move) {
    // A child of an ad group this copy moved is its copy there now.
    Item copy;
    copy.set_local_id(MovedChildLinks::CopyOf(statements(), *p->base));
    if (copy.local_id() >= 0)
      p->annex.reset(static_cast<Item*>(copy.ItemFromLocalId(statements())));
    p->annex_is_copy = p->annex != nullptr;
  }
  p->reference = p->annex && !IsMovedIn(*p->annex) ? p->annex.get() : p->base.get();
  p->reference_id = p->reference->local_id();
}

template <class Item>
nsresult SharingImport::BlendWithStore(Proposal<Item>* p) {
  Item* item = p->item;
  const Item* base = p->base.get();
  const Item* annex = p->annex.get();
  const State operation = p->operation;
  std::unique_ptr<RyxDbItem> advisory(base->GetAdvisoryItem(statements()));
  if (advisory) return kBadContent;  // the item twice in the file
  // A change that keeps the parent applies where this copy has the item
  // now: an item this copy moved takes it at its new place, beside this
  // copy's own changes, as an item edited in place does.
  const bool at_moved_row = !p->is_move && annex && (IsMovedIn(*annex) || p->annex_is_copy);
  if (at_moved_row) {
    item->SetLocalParentId(annex->LocalParentId());
    item->SetNonLocalParentId(annex->NonLocalParentId());
  }
  bool same_place = annex && annex->LocalParentId() == item->LocalParentId() &&
                    (!p->is_move || SameCampaignNegativeFlag(*annex, *item));
  // A move of an item this copy edited in place keeps this copy's edit of
  // the fields the file leaves as they were.
  const bool edited_here = p->is_move && !same_place && annex && annex->state() == IS_EDIT &&
                           !annex->IsDisguisedDelete();
  const Item* comparison = same_place || edited_here ? annex : p->is_move ? nullptr : base;
  if (operation == NORMAL && comparison && item->comment() == comparison->comment()) {
    p->propose = false;
    return NS_OK;
  }
  item->TransferFields(base, ~p->mask);
  FieldMask diff = item->DifferingFieldsMask(base);
  if (edited_here) item->TransferFields(annex, base->DifferingFieldsMask(annex) & ~diff);
  if (p->proposal_state == PROPOSED_MOVED_TO && item->DifferingFieldsMask(base) != 0) {
    p->proposal_state = PROPOSED_MOVED_TO_IS_EDIT;
  }
  if (p->is_move) {
    // A move keeps the item's service id until it is uploaded and names
    // its new parent's, as a local move does: accepted, the proposal
    // becomes the same moved row, which the upload posts under that
    // parent.
    item->SetNonLocalId(base->NonLocalId());
  }
  if (item->comment().empty() && comparison) item->set_comment(comparison->comment());
  if (same_place) {
    bool keep_file =
        operation == DELETED ||
        (operation == IS_EDIT && (item->IsDisguisedDelete() || annex->IsDisguisedDelete()));
    if (!keep_file) item->TransferFields(annex, base->DifferingFieldsMask(annex) & ~diff);
    if (operation != MOVED_FROM) {
      p->reference = annex;
      // The children the file names next are known by their service ids
      // under the row it names, the old place of an item moved here.
      if (!at_moved_row) p->reference_id = annex->local_id();
    }
  } else if (p->is_move) {
    p->reference = nullptr;
    if (operation == MOVED_TO) p->reference_id = -1;
  }
  // A change this copy already holds (the same file read and accepted
  // before) leaves nothing to review, whichever half of a move came
  // first.
  const bool held =
      same_place && item->DifferingFieldsMask(annex) == 0 && item->comment() == annex->comment();
  if (held && (operation == IS_EDIT || operation == MOVED_TO)) p->propose = false;
  if (held && p->existing_row >= 0) {
    // The proposal row the first half made goes; nothing is inserted.
    p->propose = false;
    return WithdrawMoveProposal(p->existing_row, *annex);
  }
  if (operation == DELETED && base->state() == DELETED) p->propose = false;
  return NS_OK;
}

template <class Item>
nsresult SharingImport::InsertProposal(Proposal<Item>* p) {
  Statements* s = statements();
  Item* item = p->item;
  item->set_state(p->proposal_state);
  if (p->existing_row >= 0) {
    item->set_local_id(p->existing_row);
    if (item->Update(s) < 0) return kImportFailed;
    p->row = p->existing_row;
    if (p->reference && !db()->AdoptChildren(p->reference, p->existing_row)) return kImportFailed;
  } else {
    p->row = item->Insert(s);
    if (p->row < 0) return kImportFailed;
    new_rows_.Take(*item);
  }
  item->UpdateComment(s);
  if (p->base) {
    const bool paired = p->annex && !p->annex_is_copy;
    item->AddOrUpdateDelta(s, p->base->local_id(), paired ? p->annex->local_id() : -1, p->row);
  }
  const_cast<Item*>(p->reference ? p->reference : item)->NoteUpdates(s, &tracker_);
  if (p->reference_id == -1) p->reference_id = p->row;
  return NS_OK;
}

nsresult SharingImport::OnCampaign(RyxCampaignItem* item, FieldMask mask, RyxCampaignItem* original,
                                   FieldMask original_mask) {
  nsresult rv = ProcessDBItem(item, mask, original, original_mask, account_id_, 0,
                              CONTAINER_CAMPAIGNS, nullptr);
  campaign_id_ = item->local_id();
  campaign_service_id_ = static_cast<int32_t>(item->NonLocalId());
  return rv;
}

nsresult SharingImport::OnAdGroup(RyxAdGroupItem* item, FieldMask mask, RyxAdGroupItem* original,
                                  FieldMask original_mask) {
  nsresult rv = ProcessDBItem(item, mask, original, original_mask, campaign_id_,
                              campaign_service_id_, CONTAINER_AD_GROUPS, &ad_group_moves_);
  ad_group_id_ = item->local_id();
  ad_group_service_id_ = static_cast<int32_t>(item->NonLocalId());
  return rv;
}

nsresult SharingImport::OnKeyword(RyxKeywordItem* item, FieldMask mask, RyxKeywordItem* original,
                                  FieldMask original_mask) {
  MoveMap* moves =
      item->negative() || item->is_campaign_negative() ? &negative_keyword_moves_ : &keyword_moves_;
  if (item->is_campaign_negative()) {
    return ProcessDBItem(item, mask, original, original_mask, campaign_id_, campaign_service_id_,
                         CONTAINER_CAMPAIGN_KEYWORDS, moves);
  }
  return ProcessDBItem(item, mask, original, original_mask, ad_group_id_, ad_group_service_id_,
                       item->negative() ? CONTAINER_NEGATIVE_KEYWORDS : CONTAINER_KEYWORDS, moves);
}

nsresult SharingImport::OnWebsite(RyxWebsiteItem* item, FieldMask mask, RyxWebsiteItem* original,
                                  FieldMask original_mask) {
  MoveMap* moves =
      item->negative() || item->is_campaign_negative() ? &negative_website_moves_ : &website_moves_;
  if (item->is_campaign_negative()) {
    return ProcessDBItem(item, mask, original, original_mask, campaign_id_, campaign_service_id_,
                         CONTAINER_CAMPAIGN_WEBSITES, moves);
  }
  return ProcessDBItem(item, mask, original, original_mask, ad_group_id_, ad_group_service_id_,
                       CONTAINER_WEBSITES, moves);
}

nsresult SharingImport::OnTextAd(RyxCreativeItem* item, FieldMask mask, RyxCreativeItem* original,
                                 FieldMask original_mask) {
  return ProcessDBItem(item, mask, original, original_mask, ad_group_id_, ad_group_service_id_,
                       CONTAINER_CREATIVES, &text_ad_moves_);
}

nsresult SharingImport::OnComplete(nsresult result) {
  return transaction_.Finish(result, tracker_);
}
