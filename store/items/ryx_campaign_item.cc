/*
 * Stores, compares, validates and converts campaigns, the items that hold ad groups and
 * campaign-level negative keywords and websites. Row access goes through Statements, while
 * copying, reverting and dropping children reuse scratch items that are filled from one row after
 * another. Inserts and updates of a changed campaign run DoLocalValidation, which works out the
 * problems that hold now and reconciles them with the stored codes. An update can also change the
 * codes of the ad groups below, because whether their content bids make sense depends on the
 * campaign's setting after posting. ToSoapCampaign and SetTargetingFromSOAP translate to and from
 * the service's message, with Split and Join turning comma-separated text into lists and back.
 */
#include "store/items/ryx_campaign_item.h"

#include <algorithm>
#include <memory>

#include "csH.h"
#include "store/base/date_utils.h"
#include "store/base/local_validation.h"
#include "store/base/xml_text.h"
#include "store/items/campaign_columns.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/item_change_rules.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/items/update_tracker.h"

namespace {

// Compared with what StoredValidity reads. An IS_EDIT campaign at this validity is treated as one
// that will not be posted, so its base's settings stay in force on the service.
constexpr int kValidityRed = 4;

// Pending and Ended are the dates speaking, not a choice of the user.
int32_t ComparableStatus(int32_t status) {
  // Folding both into Active keeps a campaign from showing a status edit merely because a date
  // went by: Pending against Ended compares equal, while Pending against Deleted still differs.
  return status == RyxCampaignItem::kStatusPending || status == RyxCampaignItem::kStatusEnded
             ? RyxCampaignItem::kStatusActive
             : status;
}

// Language and country lists are sets: a download stores them sorted, the
// user's edit keeps the order typed, so two lists are the same when their
// pieces are, in whatever order.
bool SameList(const std::string& a, const std::string& b) {
  // Join sorts its pieces, so "fr,en" and "en,fr" both become "en,fr" and match. Repeats are kept,
  // so "en,en" and "en" differ. Split gives null for empty text, which Join accepts.
  if (a == b) return true;
  std::unique_ptr<std::vector<std::string>> pieces_a(RyxCampaignItem::Split(a));
  std::unique_ptr<std::vector<std::string>> pieces_b(RyxCampaignItem::Split(b));
  return RyxCampaignItem::Join(pieces_a.get()) == RyxCampaignItem::Join(pieces_b.get());
}

bool Contains(const std::string& text, const char* piece) {
  return text.find(piece) != std::string::npos;
}

// Scratch rows for the campaign's negatives; filling one sets its
// campaign-level flag from the row.
RyxDbItem* NewKeywordScratch() { return new RyxKeywordItem(); }
RyxDbItem* NewWebsiteScratch() { return new RyxWebsiteItem(); }

}  // namespace

// The entries are matched to the members of ItemRowOps by position, so their order must follow
// that struct.
const ItemRowOps<RyxCampaignItem> RyxCampaignItem::kRowOps = {
    &Statements::FillCampaign,
    &Statements::FillCampaignState,
    &Statements::UpdateCampaignComment,
    &Statements::GetBaseIdCampaign,
    &Statements::GetAnnexIdCampaign,
    &Statements::GetAdvisoryIdCampaign,
    &Statements::AddDeltaCampaign,
    &Statements::RemoveDeltaCampaign,
    &Statements::GetValidationCodesCampaign,
    &Statements::ClearAnnexOnlyErrorsCampaign,
};

// A start date of 0 means "at once". kNetworkContent in opt_in_search_ stands for no search
// network, so a fresh campaign takes part in no network at all and DoLocalValidation reports
// kCodeNoNetwork until one is chosen.
RyxCampaignItem::RyxCampaignItem()
    : campaign_id_(-1),
      daily_budget_(0),
      start_date_(0),
      end_date_(kNoEndDate),
      opt_in_search_(kNetworkContent),
      opt_in_content_(false),
      enable_content_bids_(false),
      status_(kStatusActive),
      complex_geo_target_(false),
      targeting_(0) {}

RyxCampaignItem::~RyxCampaignItem() = default;

// Keeps the row and marks it deleted. State and status must both be set before Update, since
// UpdateImpl decides by the state what it checks and writes.
void RyxCampaignItem::LogicalDelete(Statements* statements) {
  set_state(NORMAL);
  set_status(kStatusDeleted);
  Update(statements);
}

RyxDbItem* RyxCampaignItem::ItemFromRemoteId(Statements* statements) const {
  return GetItemById(statements, statements->IdFromRemoteCampaign(campaign_id_),
                     &Statements::FillCampaign);
}

RyxDbItem* RyxCampaignItem::ItemFromAttributes(Statements* statements) const {
  return GetItemById(statements, statements->IdFromCampaignAttributes(this),
                     &Statements::FillCampaign);
}

// Children are found by the campaign's local id and given its service id, so both ids must be set
// on this item before the call.
void RyxCampaignItem::SetChildrensRemoteParent(Statements* statements) {
  statements->SetRemoteParentsAdGroup(campaign_id_, local_id());
  statements->SetRemoteParentsCampaignNegative(campaign_id_, local_id());
  statements->SetRemoteParentsCampaignNegativeWebsite(campaign_id_, local_id());
}

// Copies ad groups, then negative keywords, then negative websites from the source campaign. Each
// kind has a pair of scratch items, one for the old row and one for the new, which serve for the
// whole list of ids.
void RyxCampaignItem::CopyChildren(ItemChangeRules* db, Statements* statements, RyxDbItem* source) {
  if (!source) return;
  std::vector<int32_t> ids;
  statements->GetContainedIdsAdGroup(source->local_id(), &ids, true);
  {
    RyxAdGroupItem old_child;
    RyxAdGroupItem new_child;
    DoCopyChildrenWork(db, statements, ids, &old_child, &new_child);
  }
  statements->GetContainedIdsCampaignNegative(source->local_id(), &ids, true);
  if (!ids.empty()) {
    RyxDbItem* old_child = NewKeywordScratch();
    RyxDbItem* new_child = NewKeywordScratch();
    DoCopyChildrenWork(db, statements, ids, old_child, new_child);
    delete old_child;
    delete new_child;
  }
  statements->GetContainedIdsCampaignNegativeWebsite(source->local_id(), &ids, true);
  if (!ids.empty()) {
    RyxDbItem* old_child = NewWebsiteScratch();
    RyxDbItem* new_child = NewWebsiteScratch();
    DoCopyChildrenWork(db, statements, ids, old_child, new_child);
    delete old_child;
    delete new_child;
  }
}

// Walks the same three kinds of children as CopyChildren, but under this campaign itself, and
// hands the reject choice on unchanged. A new kind of child has to be added in both methods.
void RyxCampaignItem::RevertChildren(ItemChangeRules* db, Statements* statements, bool reject) {
  std::vector<int32_t> ids;
  statements->GetContainedIdsAdGroup(local_id(), &ids, true);
  {
    RyxAdGroupItem scratch;
    RevertChildList(db, statements, ids, &scratch, reject);
  }
  statements->GetContainedIdsCampaignNegative(local_id(), &ids, true);
  if (!ids.empty()) {
    RyxDbItem* scratch = NewKeywordScratch();
    RevertChildList(db, statements, ids, scratch, reject);
    delete scratch;
  }
  statements->GetContainedIdsCampaignNegativeWebsite(local_id(), &ids, true);
  if (!ids.empty()) {
    RyxDbItem* scratch = NewWebsiteScratch();
    RevertChildList(db, statements, ids, scratch, reject);
    delete scratch;
  }
}

// The campaign compares its fields itself (a status as the service shows
// it, lists in any order, the countries with the complex geo target), over
// the bits of its table.
static_assert(item_columns::ColumnBits(campaign_columns::kCampaignColumns) ==
                  (RyxCampaignItem::kNameBit | RyxCampaignItem::kDailyBudgetBit |
                   RyxCampaignItem::kStartDateBit | RyxCampaignItem::kEndDateBit |
                   RyxCampaignItem::kOptInContentBit | RyxCampaignItem::kOptInSearchBit |
                   RyxCampaignItem::kStatusBit | RyxCampaignItem::kLanguagesBit |
                   RyxCampaignItem::kCountriesBit | RyxCampaignItem::kEnableContentBidsBit),
              "every field bit of a campaign has its column in the table");

// A missing or differently typed item yields every field bit of the table, so that nothing is
// taken as equal when there is nothing to compare with.
FieldMask RyxCampaignItem::DifferingFieldsMask(const RyxDbItem* other_item) const {
  const RyxCampaignItem* other = dynamic_cast<const RyxCampaignItem*>(other_item);
  if (!other) return item_columns::ColumnBits(campaign_columns::kCampaignColumns);
  FieldMask mask = 0;
  if (name_ != other->name_) mask |= kNameBit;
  if (daily_budget_ != other->daily_budget_) mask |= kDailyBudgetBit;
  if (start_date_ != other->start_date_) mask |= kStartDateBit;
  if (end_date_ != other->end_date_) mask |= kEndDateBit;
  if (opt_in_content_ != other->opt_in_content_) mask |= kOptInContentBit;
  if (opt_in_search_ != other->opt_in_search_) mask |= kOptInSearchBit;
  if (enable_content_bids_ != other->enable_content_bids_) mask |= kEnableContentBidsBit;
  if (ComparableStatus(status_) != ComparableStatus(other->status_)) mask |= kStatusBit;
  if (!SameList(languages_, other->languages_)) mask |= kLanguagesBit;
  // The complex geo target flag has no bit of its own and shares the countries' bit. Two campaigns
  // with equal country lists therefore still differ when only one of them has regions, metros or
  // cities.
  if (!SameList(countries_, other->countries_) ||
      complex_geo_target_ != other->complex_geo_target_) {
    mask |= kCountriesBit;
  }
  return mask;
}

// Copies just the fields whose bits are set; a null or differently typed source changes nothing.
// Passing it the result of DifferingFieldsMask brings over the fields that differ.
void RyxCampaignItem::TransferFields(const RyxDbItem* source_item, FieldMask mask) {
  const RyxCampaignItem* source = dynamic_cast<const RyxCampaignItem*>(source_item);
  if (!source) return;
  if (mask & kNameBit) set_name(source->name_);
  if (mask & kDailyBudgetBit) set_daily_budget(source->daily_budget_);
  if (mask & kStartDateBit) set_start_date(source->start_date_);
  if (mask & kEndDateBit) set_end_date(source->end_date_);
  if (mask & kOptInContentBit) set_opt_in_content(source->opt_in_content_);
  if (mask & kEnableContentBidsBit) set_enable_content_bids(source->enable_content_bids_);
  if (mask & kOptInSearchBit) set_opt_in_search(source->opt_in_search_);
  if (mask & kStatusBit) set_status(source->status_);
  if (mask & kLanguagesBit) set_languages(source->languages_);
  if (mask & kCountriesBit) {
    set_countries(source->countries_);
    // Travels with the countries because both share one bit. Left behind, it would make
    // ToSoapCampaign send or withhold the geo targets by the wrong campaign's flag.
    complex_geo_target_ = source->complex_geo_target_;
  }
}

bool RyxCampaignItem::CanUpdateInPlace(const RyxDbItem* /*edited*/) const { return true; }

namespace {

// An ad group under a deleted campaign goes once nothing stays under it.
bool AdGroupEmptied(Statements* statements, RyxDbItem* ad_group) {
  // DropUnchangedChildren returns how many children stay, so an ad group with even one child
  // holding the user's work is kept as that child's parent.
  return static_cast<RyxAdGroupItem*>(ad_group)->DropUnchangedChildren(statements) == 0;
}

}  // namespace

// Negatives are dropped without a further condition from here, ad groups only when AdGroupEmptied
// agrees. The result is false in every case, and the campaign's own row is not dropped here.
bool RyxCampaignItem::DropLeftoversOfDelete(Statements* statements) {
  std::vector<int32_t> ids;
  RyxKeywordItem keyword;
  statements->GetContainedIdsCampaignNegative(local_id(), &ids, true);
  DropChildList(statements, ids, &keyword, nullptr);
  RyxWebsiteItem website;
  statements->GetContainedIdsCampaignNegativeWebsite(local_id(), &ids, true);
  DropChildList(statements, ids, &website, nullptr);
  RyxAdGroupItem ad_group;
  statements->GetContainedIdsAdGroup(local_id(), &ids, true);
  DropChildList(statements, ids, &ad_group, &AdGroupEmptied);
  return false;
}

int RyxCampaignItem::GetUploadReportLineType(const RyxDbItem* base_item) const {
  switch (state()) {
    case NEW:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: return 100;
    // A plain delete counts as one too: the preview must show the most
    // destructive change before it is sent.
    case DELETED:
    case MOVED_FROM:
    case MOVED_FROM_EDITED: return 102;
    // An edit that sets the deleted status is reported as a delete, 102, but only if the base was
    // not deleted already. Without a base it counts as a plain edit, 101.
    case IS_EDIT: {
      const RyxCampaignItem* base = dynamic_cast<const RyxCampaignItem*>(base_item);
      if (base && status_ == kStatusDeleted && base->status_ != kStatusDeleted) return 102;
      return 101;
    }
    default: return 0;
  }
}

void RyxCampaignItem::NoteUpdates(Statements* /*statements*/, UpdateTracker* tracker) {
  if (tracker) tracker->NoteCampaignUpdate(local_id());
}

void RyxCampaignItem::AcceptAncestors(ItemChangeRules* /*db*/, Statements* /*statements*/) {}

void RyxCampaignItem::DecrementContainsUpdate(Statements* statements) {
  statements->UpdateContainsUpdateCampaign(this, -1);
}

int32_t RyxCampaignItem::InsertImpl(Statements* statements) {
  int32_t id = statements->InsertCampaign(this);
  // The id must be on the item before validation, because the codes are stored against it. A
  // negative id means the insert failed, and then no codes are written.
  set_local_id(id);
  if (id >= 0 && IsChangedState(state())) DoLocalValidation(statements);
  return id;
}

// Removes the codes that the edited fields may have cured, validates again, then re-judges the ad
// groups' content bids where needed and writes the row last. Returns 0 on success and -1 when the
// row could not be written.
int RyxCampaignItem::UpdateImpl(Statements* statements) {
  const FieldMask mask = field_mask();
  if (IsChangedState(state())) {
    struct BitCodes {
      FieldMask bits;
      int codes[4];
    };
    // Ties codes to the fields whose edit makes them stale. One matching bit is enough: an edit of
    // the languages alone removes kCodeTargetsChina but leaves kCodeGeoTargetingRejected, which
    // needs the countries' bit. Zeros only fill up the array and are skipped.
    static const BitCodes kTied[] = {
        {kNameBit, {1000, 1001, kCodeNameRejected, 0}},
        {kDailyBudgetBit, {kCodeBudgetNotPositive, kCodeBudgetRejected, 0, 0}},
        {kDailyBudgetBit | kEnableContentBidsBit, {kCodeBudgetDecreasedWithContentBids, 0, 0, 0}},
        {kStartDateBit,
         {kCodeStartDatePassed, kCodeStartDateRejected, kCodeStartAfterEnd,
          kCodeStartedDateChanged}},
        {kEndDateBit, {kCodeEndDatePassed, kCodeEndDateRejected, kCodeStatusRejected, 0}},
        {kCountriesBit, {kCodeGeoTargetingRejected, 0, 0, 0}},
        {kLanguagesBit | kCountriesBit, {kCodeTargetsChina, 0, 0, 0}},
    };
    for (const BitCodes& tied : kTied) {
      if (!(mask & tied.bits)) continue;
      for (int code : tied.codes) {
        if (code) statements->RemoveErrorCodeCampaign(this, code);
      }
    }
    // A call refused whole told nothing of this item's own: any edit may
    // be what it needs, and sends it again.
    if (mask) statements->RemoveErrorCodeCampaign(this, kCodeCallRefused);
    // Must come after the removals above, so that a code whose cause still holds is put back. A
    // budget edited from 0 to -5 loses kCodeBudgetNotPositive in the loop and gets it again here.
    DoLocalValidation(statements);
  }
  // Read after the code changes above, not before them, so that the decision follows this edit's
  // own validation.
  bool unposted = state() == IS_EDIT && StoredValidity(statements) == kValidityRed;
  // The short way out, for a campaign that is not held back, is not NORMAL and has its content-bid
  // setting untouched. A NORMAL campaign goes on to the ad groups whatever its mask.
  if (!unposted && state() != NORMAL && !(mask & kEnableContentBidsBit)) {
    return statements->UpdateCampaign(this) ? 0 : -1;
  }
  // The content-bid setting, or whether it will be posted at all, changed:
  // the ad groups' content bids are judged against the new outcome.
  std::vector<int32_t> ids;
  statements->GetContainedIdsAdGroup(local_id(), &ids, false);
  // Passing the flag spares a second read of the stored validity and makes both decisions rest on
  // the same value.
  const bool enabled = AfterPostContentBiddingEnabled(statements, &unposted);
  for (int32_t id : ids) {
    RyxAdGroupItem ad_group;
    ad_group.set_local_id(id);
    if (!statements->FillAdGroup(&ad_group)) continue;
    // Only a content bid that the ad group itself changes is flagged. With content bids off, a NEW
    // ad group bidding 50 gets the code, while one bidding 0 has it removed; with them on, it is
    // removed from both.
    if (!enabled && ad_group.IsMaxContentCpcEdit(statements)) {
      statements->AddErrorCodeAdGroup(&ad_group, RyxAdGroupItem::kCodeContentCpcWithoutContentBids);
    } else {
      statements->RemoveErrorCodeAdGroup(&ad_group,
                                         RyxAdGroupItem::kCodeContentCpcWithoutContentBids);
    }
  }
  return statements->UpdateCampaign(this) ? 0 : -1;
}

int RyxCampaignItem::UpdateStateImpl(Statements* statements, State state) {
  set_state(state);
  return statements->UpdateCampaignState(this);
}

// The codes are cleared even when the delete reports a failure, and the field mask is emptied so
// that no edit stays noted on the item. The caller gets the result of the row delete alone.
int RyxCampaignItem::DeleteImpl(Statements* statements) {
  int rc = statements->DeleteCampaign(local_id());
  statements->ClearAllErrorsCampaign(this);
  set_field_mask(0);
  return rc;
}

void RyxCampaignItem::SetUpPostProcessing(Statements* statements) {
  if (statements->coordination()) statements->coordination()->NoteCampaignItem(this);
}

bool RyxCampaignItem::HoldsUnsendableText() const {
  return !IsSendableText(name_) || !IsSendableText(languages_) || !IsSendableText(countries_);
}

// Adds the code without running the other checks, and only if it is not stored yet. It never
// removes the code; DoLocalValidation does that once the text can be sent. An item without a row
// is left alone, having nothing to attach a code to.
void RyxCampaignItem::FlagUnsendableText(Statements* statements) {
  if (local_id() < 0 || !HoldsUnsendableText()) return;
  std::vector<int> codes;
  GetValidationCodes(statements, &codes);
  if (std::find(codes.begin(), codes.end(), kCodeTextNotSendable) == codes.end()) {
    statements->AddErrorCodeCampaign(this, kCodeTextNotSendable);
  }
}

// Collects the codes that hold now and lets ReconcileCodes bring the stored ones into line. A
// campaign without a base is judged by its own values alone. When local validation is switched
// off, the stored codes stay as they are.
void RyxCampaignItem::DoLocalValidation(Statements* statements) {
  if (!IsDoLocalValidation()) return;
  // Names the same codes that the checks below can push, so a new check needs its code here as
  // well. Others, such as kCodeBudgetRejected, are left out: no check here can tell whether they
  // still hold, and UpdateImpl removes them when their field is edited.
  static const std::vector<int> kManaged = {kCodeBudgetNotPositive,
                                            kCodeNameEmpty,
                                            kCodeStartDatePassed,
                                            kCodeEndDatePassed,
                                            kCodeNoNetwork,
                                            kCodeTargetsChina,
                                            kCodeBudgetDecreasedWithContentBids,
                                            kCodeStartAfterEnd,
                                            kCodeStartedDateChanged,
                                            kCodeTextNotSendable};
  RyxDbItem* base_item = GetBaseItem(statements);
  const RyxCampaignItem* base = dynamic_cast<const RyxCampaignItem*>(base_item);
  const int32_t today = DateUtils::XDaysAgoAsInt(0);
  const int32_t start = start_date_ == 0 ? today : start_date_;
  std::vector<int> holding;
  if (daily_budget_ <= 0) {
    // A budget that is not positive hides the comparison with the base. Otherwise, turning content
    // bids on while lowering the budget from 500 to 400 is flagged; either change alone is not.
    holding.push_back(kCodeBudgetNotPositive);
  } else if (base && state() == IS_EDIT && enable_content_bids_ && !base->enable_content_bids_ &&
             daily_budget_ < base->daily_budget_) {
    holding.push_back(kCodeBudgetDecreasedWithContentBids);
  }
  if (name_.empty()) holding.push_back(kCodeNameEmpty);
  // A start date of 0 means "at once" on both sides, or an untouched start
  // would count as changed.
  const int32_t base_start = base && base->start_date_ != 0 ? base->start_date_ : today;
  // Once the base has started, the only question is whether the start was moved: a campaign begun
  // three days ago and edited to start tomorrow gets kCodeStartedDateChanged and no other start
  // code. The two checks below are for new campaigns and those whose base has yet to start, and at
  // most one of the three codes is given.
  if (base && today >= base_start) {
    if (start != base_start) holding.push_back(kCodeStartedDateChanged);
  } else if (start > end_date_) {
    holding.push_back(kCodeStartAfterEnd);
  } else if (start < today) {
    holding.push_back(kCodeStartDatePassed);
  }
  // The end date is itself still a valid day, so a campaign ending today passes and one that ended
  // yesterday does not.
  if (today > end_date_) holding.push_back(kCodeEndDatePassed);
  if (opt_in_search_ == kNetworkContent && !opt_in_content_) holding.push_back(kCodeNoNetwork);
  // Raised only when this version brings the targeting in; a base that already had it keeps later
  // edits free of the code.
  if (TargetsChina() && !(base && base->TargetsChina())) holding.push_back(kCodeTargetsChina);
  // A row from elsewhere (an import, an older file) may hold what the
  // setters now refuse.
  if (HoldsUnsendableText()) holding.push_back(kCodeTextNotSendable);
  // The item from GetBaseItem is owned here. It can go only now, as the China check above still
  // reads it through base.
  delete base_item;
  ReconcileCodes(
      statements, holding, kManaged,
      [&](int code) { statements->AddErrorCodeCampaign(this, code); },
      [&](int code) { statements->RemoveErrorCodeCampaign(this, code); });
}

// Builds a message owned by the caller, to be freed with DeleteSoapCampaign. The mask affects only
// the start day and the geo targets; name, budget, languages and networks are filled in whatever
// it holds.
cs::ns1__Campaign* RyxCampaignItem::ToSoapCampaign(FieldMask mask) const {
  cs::ns1__Campaign* campaign = new cs::ns1__Campaign();
  campaign->id = campaign_id_;
  campaign->name = new std::string(name_);
  campaign->dailyBudget = new LONG64(daily_budget_);
  // An ended campaign is sent without dates and status: Ended comes from the dates and is not a
  // choice to send.
  if (status_ != kStatusEnded) {
    int32_t start = start_date_;
    // A start of 0 is left out of the message under kAllFieldsMask, but is sent as today's date
    // with any other mask.
    if (start == 0 && mask != kAllFieldsMask) start = DateUtils::XDaysAgoAsInt(0);
    if (start != 0) campaign->startDay = new std::string(DateUtils::ToSoapDate(start));
    campaign->endDay = new std::string(DateUtils::ToSoapDate(end_date_));
    int32_t status = status_;
    // Pending and Scratchpad are not sent as such; both go out as Active.
    if (status == kStatusPending || status == kStatusScratchpad) status = kStatusActive;
    campaign->status = new cs::ns1__CampaignStatus(static_cast<cs::ns1__CampaignStatus>(status));
  }
  campaign->languageTargeting = new cs::ns1__LanguageTarget();
  campaign->languageTargeting->languages = Split(languages_);
  // Only countries are held here, so for a complex target the whole element is left out rather
  // than sent without its regions, metros or cities.
  if (!complex_geo_target_ && (mask & kCountriesBit)) {
    campaign->geoTargeting = new cs::ns1__GeoTarget();
    campaign->geoTargeting->countries = Split(countries_);
  }
  campaign->enableSeparateContentBids = new bool(enable_content_bids_);
  campaign->networkTargeting = new cs::ns1__NetworkTarget();
  campaign->networkTargeting->networkTypes = new std::vector<cs::ns1__NetworkType>();
  // Apart from kNetworkContent, which means no search network, the stored value is cast straight
  // to the service's type, so the constants must keep the service's numbers.
  if (opt_in_search_ != kNetworkContent) {
    campaign->networkTargeting->networkTypes->push_back(
        static_cast<cs::ns1__NetworkType>(opt_in_search_));
  }
  if (opt_in_content_) {
    campaign->networkTargeting->networkTypes->push_back(cs::ns1__NetworkType__ContentNetwork);
  }
  return campaign;
}

// Frees the lists and optional values one by one, then the parts that hold them, then the message.
// Each must be null or separately allocated with new. A pointer field newly filled in
// ToSoapCampaign has to be freed here too.
void RyxCampaignItem::DeleteSoapCampaign(cs::ns1__Campaign* campaign) {
  if (!campaign) return;
  delete campaign->name;
  delete campaign->dailyBudget;
  delete campaign->startDay;
  delete campaign->endDay;
  delete campaign->status;
  delete campaign->enableSeparateContentBids;
  if (campaign->languageTargeting) {
    delete campaign->languageTargeting->languages;
    delete campaign->languageTargeting;
  }
  if (campaign->geoTargeting) {
    delete campaign->geoTargeting->cities;
    delete campaign->geoTargeting->countries;
    delete campaign->geoTargeting->metros;
    delete campaign->geoTargeting->regions;
    delete campaign->geoTargeting;
  }
  if (campaign->networkTargeting) {
    delete campaign->networkTargeting->networkTypes;
    delete campaign->networkTargeting;
  }
  delete campaign;
}

// Writes the members directly instead of through the setters, so what the service reports is not
// noted as an edit. Missing languages or countries become empty text, which TargetsChina reads as
// no restriction.
void RyxCampaignItem::SetTargetingFromSOAP(const cs::ns1__Campaign* campaign) {
  if (!campaign) return;
  const cs::ns1__LanguageTarget* languages = campaign->languageTargeting;
  languages_ = Join(languages ? languages->languages : nullptr);
  const cs::ns1__GeoTarget* geo = campaign->geoTargeting;
  countries_ = Join(geo ? geo->countries : nullptr);
  // Any finer target makes the targeting complex, whichever list comes
  // first: an update of a simple campaign sends countries only and would
  // replace the service's metros or cities.
  auto holds = [](const std::vector<std::string>* list) { return list && !list->empty(); };
  complex_geo_target_ = geo && (holds(geo->regions) || holds(geo->metros) || holds(geo->cities));
  const cs::ns1__NetworkTarget* network = campaign->networkTargeting;
  // Networks are only switched on here, never off, so the item should come in with the
  // constructor's defaults for the message alone to decide the outcome.
  if (network && network->networkTypes) {
    for (cs::ns1__NetworkType type : *network->networkTypes) {
      switch (type) {
        case cs::ns1__NetworkType__ZorvanSearch:
          // Keeps the result independent of the order of the list: the wider kNetworkSearch wins
          // whether it comes before or after the service's own search.
          if (opt_in_search_ != kNetworkSearch) opt_in_search_ = kNetworkOwnSearch;
          break;
        case cs::ns1__NetworkType__SearchNetwork: opt_in_search_ = kNetworkSearch; break;
        case cs::ns1__NetworkType__ContentNetwork: opt_in_content_ = true; break;
      }
    }
  }
}

// Returns a new list owned by the caller, or null for empty text. Pieces are neither trimmed nor
// sorted.
std::vector<std::string>* RyxCampaignItem::Split(const std::string& text) {
  if (text.empty()) return nullptr;
  std::vector<std::string>* pieces = new std::vector<std::string>();
  size_t begin = 0;
  // For "en,fr" the first pass takes "en" and moves to position 3, and the second finds no comma
  // and takes the rest. A trailing comma adds no piece, but two commas in a row give an empty one.
  while (begin < text.size()) {
    size_t comma = text.find(',', begin);
    if (comma == std::string::npos) {
      pieces->push_back(text.substr(begin));
      break;
    }
    pieces->push_back(text.substr(begin, comma - begin));
    begin = comma + 1;
  }
  return pieces;
}

std::string RyxCampaignItem::Join(const std::vector<std::string>* pieces) {
  std::string text;
  if (!pieces || pieces->empty()) return text;
  // Sorts a copy, leaving the caller's list in its order. The sorted text is what lets SameList
  // compare two lists as plain strings.
  std::vector<std::string> sorted(*pieces);
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i) text += ',';
    text += sorted[i];
  }
  return text;
}

bool RyxCampaignItem::HasSameTargeting(const RyxCampaignItem& other) const {
  return complex_geo_target_ == other.complex_geo_target_ &&
         SameList(languages_, other.languages_) && SameList(countries_, other.countries_);
}

// Ended counts as deleted here, although DifferingFieldsMask treats it as Active; the two answer
// different questions and should not be merged.
bool RyxCampaignItem::StatusSimilarToDeleted() const {
  return status_ == kStatusEnded || status_ == kStatusDeleted;
}

bool RyxCampaignItem::TargetsChina() const {
  // An empty list restricts nothing, so it includes China. Languages "en" give false whatever the
  // countries; languages "en,zh_CN" with no countries give true, and with countries "US" false.
  if (!languages_.empty() && !Contains(languages_, "zh")) return false;
  return countries_.empty() || Contains(countries_, "CN");
}

// Tells whether content bids count once the upload is done. The caller may pass a flag it has
// already worked out; with null, the stored validity is read for an IS_EDIT campaign, and any
// other state counts as posted.
bool RyxCampaignItem::AfterPostContentBiddingEnabled(Statements* statements,
                                                     const bool* unposted_flag) const {
  bool unposted = false;
  if (unposted_flag) {
    unposted = *unposted_flag;
  } else if (state() == IS_EDIT) {
    unposted = StoredValidity(statements) == kValidityRed;
  }
  if (!enable_content_bids_) return false;
  if (!unposted) return true;
  // An edit that is not posted leaves the base in force, so turning content bids on in such an
  // edit yields true only if the base had them on too. Without a base the answer is false.
  RyxDbItem* base_item = GetBaseItem(statements);
  const RyxCampaignItem* base = dynamic_cast<const RyxCampaignItem*>(base_item);
  bool enabled = base && base->enable_content_bids_;
  delete base_item;
  return enabled;
}

// Reads the validity of the stored row by local id, so changes held only in this object do not
// show in it.
int32_t RyxCampaignItem::StoredValidity(Statements* statements) const {
  return statements->BindOneReturnIntHelper(Statements::kGetCampaignValidity, local_id());
}
