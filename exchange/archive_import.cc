#include "exchange/archive_import.h"

#include <memory>
#include <type_traits>

#include "exchange/service_row_by_identity.h"
#include "exchange/xml_formatter.h"
#include "service/error_codes.h"
#include "store/database.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/account_item.h"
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

// Marks a stored item missing from the archive as deleted; false when it
// already reads as deleted and needs no proposal.
bool AdjustProposedDelete(RyxCampaignItem* proposal, const RyxCampaignItem& stored) {
  if (stored.status() == 4) return false;
  proposal->set_status(4);
  proposal->set_state(PROPOSED_IS_EDIT);
  return true;
}
bool AdjustProposedDelete(RyxAdGroupItem* proposal, const RyxAdGroupItem& stored) {
  if (stored.status() == 2) return false;
  proposal->set_status(2);
  proposal->set_state(PROPOSED_IS_EDIT);
  return true;
}
bool AdjustProposedDelete(RyxCreativeItem* proposal, const RyxCreativeItem& stored) {
  if (stored.IsDisguisedDelete()) return false;
  proposal->set_status(1);
  proposal->AddToFieldMask(RyxCreativeItem::kStatusField);
  proposal->set_state(PROPOSED_IS_EDIT);
  return true;
}
template <class Criterion>
bool AdjustProposedDelete(Criterion* proposal, const Criterion&) {
  proposal->set_state(PROPOSED_DELETED);
  return true;
}

// Whether |item| says it is deleted: a campaign or ad group of the deleted
// status. Other kinds carry no such status in an archive.
bool SaysDeleted(const RyxCampaignItem& item) { return item.status() == 4; }
bool SaysDeleted(const RyxAdGroupItem& item) { return item.status() == 2; }
template <class Item>
bool SaysDeleted(const Item&) {
  return false;
}

// Whether this copy holds the item of stored row |row| as deleted: deleted
// here, or of the deleted status.
template <class Item>
bool HeldDeleted(const Item* row) {
  return row && (row->state() == DELETED || SaysDeleted(*row));
}

// Whether this copy holds the item as deleted in any form: deleted here or
// on the service, or, for a text ad, disabled.
template <class Item>
bool HeldAsDeleted(const Item& base, const Item* annex) {
  return HeldDeleted(&base) || HeldDeleted(annex) || base.IsDisguisedDelete() ||
         (annex && annex->IsDisguisedDelete());
}

// The row |local_id| of the item's table, as the item model's partner
// look-ups give it: null for -1 or a row that cannot be read.
template <class Item>
std::unique_ptr<Item> RowById(Statements* statements, int32_t local_id) {
  if (local_id < 0) return nullptr;
  auto row = std::make_unique<Item>();
  row->set_local_id(local_id);
  if (!row->FillFromLocalId(statements)) return nullptr;
  return row;
}

}  // namespace

ArchiveImport::ArchiveImport(Database* db)
    : RyxImport(db), transaction_(db), new_rows_(statements()), stored_keywords_(statements()) {}

ArchiveImport::~ArchiveImport() = default;

nsresult ArchiveImport::StartAccount(ImportOperation, AccountItem*) {
  nsresult rv = transaction_.Begin();
  if (NS_SUCCEEDED(rv)) account_id_ = db()->account().local_id();
  return rv;
}

ExpectedRows* ArchiveImport::ExpectedSet(Container container) {
  switch (container) {
    case CONTAINER_CAMPAIGNS: return &campaigns_;
    case CONTAINER_AD_GROUPS: return &ad_groups_;
    default: return &leaves_;
  }
}

bool ArchiveImport::ParentPassedOver(Container container) const {
  switch (container) {
    case CONTAINER_CAMPAIGNS: return false;
    case CONTAINER_AD_GROUPS:
    case CONTAINER_CAMPAIGN_KEYWORDS:
    case CONTAINER_CAMPAIGN_WEBSITES: return campaign_id_ < 0;
    default: return ad_group_id_ < 0;
  }
}

nsresult ArchiveImport::StartContainer(Container container, bool incomplete) {
  if (container >= CONTAINER_CAMPAIGNS && container <= CONTAINER_WEBSITES) {
    complete_[container] = !incomplete && !ParentPassedOver(container);
  }
  if (ParentPassedOver(container)) {
    // No row of this copy stands for the parent: nothing of its is
    // expected, and nothing the copy holds elsewhere is taken for it.
    stored_keywords_.Clear();
    return NS_OK;
  }
  const bool keywords = container == CONTAINER_KEYWORDS || container == CONTAINER_NEGATIVE_KEYWORDS;
  if (!keywords) {
    stored_keywords_.Clear();
  } else if (stored_keywords_.Load(ad_group_id_, container == CONTAINER_NEGATIVE_KEYWORDS)) {
    // The rows read are those of the container's base list.
    if (!incomplete) stored_keywords_.AddIdsTo(&leaves_);
    return NS_OK;
  }
  if (incomplete) return NS_OK;
  std::vector<int32_t> ids;
  Statements* s = statements();
  switch (container) {
    case CONTAINER_CAMPAIGNS: s->GetBaseCampaignsList(account_id_, &ids); break;
    case CONTAINER_AD_GROUPS: s->GetBaseAdGroupsList(campaign_id_, &ids); break;
    case CONTAINER_CREATIVES: s->GetBaseCreativesList(ad_group_id_, &ids); break;
    case CONTAINER_CAMPAIGN_KEYWORDS: s->GetBaseCampaignKeywordsList(campaign_id_, &ids); break;
    case CONTAINER_CAMPAIGN_WEBSITES: s->GetBaseCampaignWebsitesList(campaign_id_, &ids); break;
    case CONTAINER_KEYWORDS: s->GetBaseKeywordsList(ad_group_id_, &ids); break;
    case CONTAINER_NEGATIVE_KEYWORDS: s->GetBaseNegativeKeywordsList(ad_group_id_, &ids); break;
    case CONTAINER_WEBSITES: s->GetBaseWebsitesList(ad_group_id_, &ids); break;
    default: return NS_ERROR_UNEXPECTED;
  }
  ExpectedSet(container)->Add(ids);
  return NS_OK;
}

template <class Item>
std::unique_ptr<Item> ArchiveImport::FindBase(const Item& item, StoredKeywordRows::Partners*,
                                              bool* read_ahead) {
  *read_ahead = false;
  return std::unique_ptr<Item>(static_cast<Item*>(item.ItemFromRemoteId(statements())));
}

std::unique_ptr<RyxKeywordItem> ArchiveImport::FindBase(const RyxKeywordItem& item,
                                                        StoredKeywordRows::Partners* partners,
                                                        bool* read_ahead) {
  *read_ahead = false;
  // A campaign negative is found by its content.
  if (item.is_campaign_negative()) {
    return std::unique_ptr<RyxKeywordItem>(
        static_cast<RyxKeywordItem*>(item.ItemFromRemoteId(statements())));
  }
  if (std::unique_ptr<RyxKeywordItem> row = stored_keywords_.Take(item, partners)) {
    *read_ahead = true;
    return row;
  }
  return RowById<RyxKeywordItem>(
      statements(), statements()->IdFromRemoteKeyword(item.ad_group_id(), item.criterion_id()));
}

template <class Item>
std::unique_ptr<Item> ArchiveImport::FindByIdentity(const Item& item, Container container,
                                                    const ExpectedRows& expected) {
  // This copy's own new rows were looked for already.
  std::unique_ptr<Item> row = ServiceRowByIdentity(statements(), item);
  if (!row) return nullptr;
  // Each row stands for one item of the file: in a complete container the
  // rows not yet named, elsewhere those without a proposal of this import.
  if (complete_[container] ? !expected.Contains(row->local_id()) : HasAdvisory(*row))
    return nullptr;
  return row;
}

template <class Item>
bool ArchiveImport::HasAdvisory(const Item& row) {
  return std::unique_ptr<RyxDbItem>(row.GetAdvisoryItem(statements())) != nullptr;
}

template <class Item>
void ArchiveImport::LinkProposal(Item* item, int32_t base_id, const Item* annex, int32_t proposal) {
  item->AddOrUpdateDelta(statements(), base_id, annex ? annex->local_id() : -1, proposal);
  // Their links changed: a later look-up must see the store's.
  if constexpr (std::is_same<Item, RyxKeywordItem>::value) {
    stored_keywords_.Forget(base_id);
    if (annex) stored_keywords_.Forget(annex->local_id());
  }
}

template <class Item>
nsresult ArchiveImport::ProcessDBItem(Item* item, FieldMask mask, int32_t parent_id,
                                      int32_t parent_service_id, Container container,
                                      ExpectedRows* expected, bool* gone) {
  Statements* s = statements();
  item->SetLocalParentId(parent_id);
  item->SetNonLocalParentId(parent_service_id);
  const bool parent_gone = *gone;
  *gone = parent_gone || SaysDeleted(*item);
  bool campaign_negative =
      container == CONTAINER_CAMPAIGN_KEYWORDS || container == CONTAINER_CAMPAIGN_WEBSITES;
  std::unique_ptr<Item> base;
  StoredKeywordRows::Partners partners;
  bool read_ahead = false;
  if (item->NonLocalId() > 0 || campaign_negative) base = FindBase(*item, &partners, &read_ahead);
  if (!base && !campaign_negative) {
    if (std::unique_ptr<Item> known = new_rows_.Match(*item)) {
      // A local new item the archive carries again (or another copy sent,
      // and the file's author downloaded) is that item. The store keeps no
      // proposals on new rows, so nothing is proposed for it; where the
      // two differ, the summary tells.
      summary()->NoteMatchedAddition(*item, *known, mask);
      item->set_local_id(known->local_id());
      return NS_OK;
    }
    // The file's author added what this copy holds from the service
    // (another copy sent it): it is that item, whose other fields are an
    // edit.
    if (item->NonLocalId() <= 0) {
      base = FindByIdentity(*item, container, *expected);
      if (base) item->SetNonLocalId(base->NonLocalId());
    }
  }
  if (!base && *gone) {
    // Proposed as new, it would be added again into what was deleted:
    // passed over, with everything under it.
    ++summary()->passed_over;
    item->set_local_id(-1);
    return NS_OK;
  }
  if (!base) {
    item->SetNonLocalId(-1);
    item->set_state(PROPOSED_NEW);
    int32_t row = item->Insert(s);
    if (row < 0) return kImportFailed;
    new_rows_.Take(*item);
    item->UpdateComment(s);
    item->NoteUpdates(s, &tracker_);
    return NS_OK;
  }
  std::unique_ptr<RyxDbItem> advisory;
  if (read_ahead) {
    advisory = RowById<Item>(s, partners.advisory_id);
  } else {
    advisory.reset(base->GetAdvisoryItem(s));
  }
  if (advisory) return kBadContent;  // the same item twice in the file
  expected->Name(base->local_id());
  // Only a text ad reads as a disguised delete, by its status.
  if (base->IsDisguisedDelete()) mask |= RyxCreativeItem::kStatusField;
  item->TransferFields(base.get(), ~mask);
  FieldMask diff = item->DifferingFieldsMask(base.get());
  std::unique_ptr<Item> annex(read_ahead ? RowById<Item>(s, partners.annex_id).release()
                                         : static_cast<Item*>(base->GetAnnexItem(s)));
  if (HeldDeleted(base.get()) || HeldDeleted(annex.get())) *gone = true;
  bool usable = annex && !IsMovedIn(*annex) && !annex->IsDisguisedDelete();
  const Item* reference = usable ? annex.get() : base.get();
  bool unchanged =
      diff == 0 && (item->comment().empty() || item->comment() == reference->comment());
  // What this copy holds deleted, the file live, was written before the
  // delete or without it: the file does not say to bring it back, and
  // accepting any change of it would.
  if (HeldAsDeleted(*base, annex.get()) && !SaysDeleted(*item)) unchanged = true;
  if (!unchanged) {
    if (item->comment().empty()) item->set_comment(reference->comment());
    if (usable) item->TransferFields(annex.get(), base->DifferingFieldsMask(annex.get()) & ~diff);
    item->set_state(PROPOSED_IS_EDIT);
    int32_t proposal = item->Insert(s);
    if (proposal < 0) return kImportFailed;
    item->UpdateComment(s);
    const_cast<Item*>(reference)->NoteUpdates(s, &tracker_);
    LinkProposal(item, base->local_id(), annex.get(), proposal);
  }
  item->set_local_id(usable ? annex->local_id() : base->local_id());
  return NS_OK;
}

nsresult ArchiveImport::OnCampaign(RyxCampaignItem* item, FieldMask, RyxCampaignItem*, FieldMask) {
  campaign_targeting_ = item->targeting();
  campaign_gone_ = false;
  nsresult rv = ProcessDBItem(item, kAllFieldsMask, account_id_, 0, CONTAINER_CAMPAIGNS,
                              &campaigns_, &campaign_gone_);
  campaign_id_ = item->local_id();
  campaign_service_id_ = static_cast<int32_t>(item->NonLocalId());
  return rv;
}

nsresult ArchiveImport::OnAdGroup(RyxAdGroupItem* item, FieldMask, RyxAdGroupItem*, FieldMask) {
  // A bid the file leaves out for its campaign's targeting is no zero bid.
  ad_group_gone_ = campaign_gone_;
  nsresult rv =
      ProcessDBItem(item, XMLFormatter::AdGroupFieldsCarried(campaign_targeting_), campaign_id_,
                    campaign_service_id_, CONTAINER_AD_GROUPS, &ad_groups_, &ad_group_gone_);
  ad_group_id_ = item->local_id();
  ad_group_service_id_ = static_cast<int32_t>(item->NonLocalId());
  return rv;
}

nsresult ArchiveImport::OnKeyword(RyxKeywordItem* item, FieldMask, RyxKeywordItem*, FieldMask) {
  if (item->is_campaign_negative()) {
    bool gone = campaign_gone_;
    return ProcessDBItem(item, kAllFieldsMask, campaign_id_, campaign_service_id_,
                         CONTAINER_CAMPAIGN_KEYWORDS, &leaves_, &gone);
  }
  bool gone = ad_group_gone_;
  return ProcessDBItem(item, kAllFieldsMask, ad_group_id_, ad_group_service_id_,
                       item->negative() ? CONTAINER_NEGATIVE_KEYWORDS : CONTAINER_KEYWORDS,
                       &leaves_, &gone);
}

nsresult ArchiveImport::OnWebsite(RyxWebsiteItem* item, FieldMask, RyxWebsiteItem*, FieldMask) {
  if (item->is_campaign_negative()) {
    bool gone = campaign_gone_;
    return ProcessDBItem(item, kAllFieldsMask, campaign_id_, campaign_service_id_,
                         CONTAINER_CAMPAIGN_WEBSITES, &leaves_, &gone);
  }
  bool gone = ad_group_gone_;
  return ProcessDBItem(item, kAllFieldsMask, ad_group_id_, ad_group_service_id_, CONTAINER_WEBSITES,
                       &leaves_, &gone);
}

nsresult ArchiveImport::OnTextAd(RyxCreativeItem* item, FieldMask mask, RyxCreativeItem*,
                                 FieldMask) {
  if (item->IsDisguisedDelete()) return kBadContent;
  FieldMask fields =
      (kAllFieldsMask & ~RyxCreativeItem::kStatusField) | (mask & RyxCreativeItem::kStatusField);
  bool gone = ad_group_gone_;
  return ProcessDBItem(item, fields, ad_group_id_, ad_group_service_id_, CONTAINER_CREATIVES,
                       &leaves_, &gone);
}

template <class Item>
void ArchiveImport::ProposeDeletes(Container container, ExpectedRows* expected) {
  Statements* s = statements();
  for (int32_t id : expected->Left()) {
    Item stored;
    stored.set_local_id(id);
    if (!stored.FillFromLocalId(s)) continue;
    std::unique_ptr<Item> annex(static_cast<Item*>(stored.GetAnnexItem(s)));
    bool use_annex = annex && !IsMovedIn(*annex);
    Item proposal = use_annex ? *annex : stored;
    proposal.set_field_mask(0);
    if constexpr (std::is_same<Item, RyxKeywordItem>::value ||
                  std::is_same<Item, RyxWebsiteItem>::value) {
      proposal = stored;
      proposal.set_field_mask(0);
    }
    if (!AdjustProposedDelete(&proposal, stored)) continue;
    if (proposal.comment().empty())
      proposal.set_comment(use_annex ? annex->comment() : stored.comment());
    (use_annex ? annex.get() : &stored)->NoteUpdates(s, &tracker_);
    int32_t row = proposal.Insert(s);
    if (row < 0) continue;
    proposal.UpdateComment(s);
    LinkProposal(&stored, stored.local_id(), annex.get(), row);
  }
  (void)container;
  expected->Clear();
}

nsresult ArchiveImport::EndContainer(Container container) {
  stored_keywords_.Clear();
  switch (container) {
    case CONTAINER_CAMPAIGNS: ProposeDeletes<RyxCampaignItem>(container, &campaigns_); break;
    case CONTAINER_AD_GROUPS: ProposeDeletes<RyxAdGroupItem>(container, &ad_groups_); break;
    case CONTAINER_CREATIVES: ProposeDeletes<RyxCreativeItem>(container, &leaves_); break;
    case CONTAINER_CAMPAIGN_KEYWORDS:
    case CONTAINER_KEYWORDS:
    case CONTAINER_NEGATIVE_KEYWORDS: ProposeDeletes<RyxKeywordItem>(container, &leaves_); break;
    case CONTAINER_CAMPAIGN_WEBSITES:
    case CONTAINER_WEBSITES: ProposeDeletes<RyxWebsiteItem>(container, &leaves_); break;
    default: return NS_ERROR_UNEXPECTED;
  }
  return NS_OK;
}

nsresult ArchiveImport::OnComplete(nsresult result) {
  return transaction_.Finish(result, tracker_);
}
