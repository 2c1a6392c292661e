/*
 * Holds what keyword and website criteria share: parent ids, change tracking, report line types
 * and conversion to and from service messages. The campaign-negative flag decides which parent the
 * accessors, NoteUpdates and AcceptAncestors work on, so it must be set before any of them is
 * used. Items made from a message start with an empty field mask, and the setters here that mark a
 * field add to it afterwards. Outgoing messages carry heap copies of the values, which
 * CommonDeleteSoap frees.
 */
#include "store/items/abstract_criterion_item.h"

#include <memory>

#include "critsH.h"
#include "csH.h"
#include "store/items/download_job.h"
#include "store/items/item_change_rules.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/items/update_tracker.h"

// The generated message types of one service, so that one body reads the
// criterion messages of both services that carry them.
struct CritsBundle {
  using Criterion = crits::ns1__Criterion;
  using Keyword = crits::ns1__Keyword;
  using Website = crits::ns1__Website;
};

// Uses the same member names as CritsBundle, which is what lets MakeFromSoapImpl compile for
// either service.
struct CsBundle {
  using Criterion = cs::ns1__Criterion;
  using Keyword = cs::ns1__Keyword;
  using Website = cs::ns1__Website;
};

namespace {

const char kKeywordCriterionType[] = "Keyword";

std::string TextOrEmpty(const std::string* text) { return text ? *text : std::string(); }

template <class T>
T ValueOr(const T* value, T fallback) {
  // Optional message fields are pointers, and null means the service sent no value.
  return value ? *value : fallback;
}

// Whether a message that has no derived class of its own reads as a
// keyword.
template <class Criterion>
bool NamesKeyword(const Criterion* criterion) {
  // The match is exact and case-sensitive; a missing type does not count as a keyword, so the
  // callers then make a website.
  return criterion->criterionType && *criterion->criterionType == kKeywordCriterionType;
}

}  // namespace

// An id of -1 means none is known yet, and the empty flag makes a new item an ad group's
// criterion.
AbstractCriterionItem::AbstractCriterionItem()
    : criterion_id_(-1),
      campaign_negative_(false),
      local_ad_group_id_(-1),
      ad_group_id_(-1),
      local_campaign_id_(-1),
      campaign_id_(-1),
      negative_(false),
      paused_(false),
      status_(STATUS_NORMAL) {}

AbstractCriterionItem::~AbstractCriterionItem() = default;

int32_t AbstractCriterionItem::LocalParentId() const {
  return campaign_negative_ ? local_campaign_id_ : local_ad_group_id_;
}

// Writes only the id the flag selects, and changing the flag later carries nothing across: with ad
// group 7 set and the flag then turned on, LocalParentId gives the campaign id, still -1 unless it
// was set too.
void AbstractCriterionItem::SetLocalParentId(int32_t id) {
  if (campaign_negative_)
    local_campaign_id_ = id;
  else
    local_ad_group_id_ = id;
}

int32_t AbstractCriterionItem::NonLocalParentId() const {
  return campaign_negative_ ? campaign_id_ : ad_group_id_;
}

void AbstractCriterionItem::SetNonLocalParentId(int32_t id) {
  if (campaign_negative_)
    campaign_id_ = id;
  else
    ad_group_id_ = id;
}

// Marks the field even when the new value equals the old one; set_paused and set_exemption_request
// do the same, while set_negative and set_status leave the mask alone.
void AbstractCriterionItem::set_destination_url(const std::string& url) {
  destination_url_ = url;
  AddToFieldMask(kDestinationUrlField);
}

void AbstractCriterionItem::set_paused(bool paused) {
  paused_ = paused;
  AddToFieldMask(kPausedField);
}

void AbstractCriterionItem::set_exemption_request(const std::string& request) {
  exemption_request_ = request;
  AddToFieldMask(kExemptionRequestField);
}

void AbstractCriterionItem::LogicalDelete(Statements* statements) { Delete(statements); }

void AbstractCriterionItem::SetChildrensRemoteParent(Statements* /*statements*/) {}

void AbstractCriterionItem::CopyChildren(ItemChangeRules* /*db*/, Statements* /*statements*/,
                                         RyxDbItem* /*source*/) {}

bool AbstractCriterionItem::ExtraDownloadWork(Statements* statements, DownloadJob* manager) {
  // Only a refresh marked rows not found; a first download has nothing to
  // note.
  if (!statements || !manager || !manager->refresh()) return false;
  NoteFoundHelper(statements);
  ClearProbablyNot(statements);
  return false;
}

void AbstractCriterionItem::NoteUpdates(Statements* statements, UpdateTracker* tracker) {
  if (!tracker) return;
  if (campaign_negative_) {
    tracker->NoteCampaignUpdate(local_campaign_id_);
    return;
  }
  tracker->NoteAdGroupUpdate(local_ad_group_id_);
  // The campaign is looked up through the ad group's row because the item's own local_campaign_id_
  // may be -1, as MakeFromSoapImpl leaves it.
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(local_ad_group_id_);
  // An ad group that cannot be read has no campaign to count on.
  if (statements && ad_group.FillFromLocalId(statements))
    tracker->NoteCampaignUpdate(ad_group.local_campaign_id());
}

void AbstractCriterionItem::AcceptAncestors(ItemChangeRules* db, Statements* statements) {
  if (!db || !statements) return;
  std::unique_ptr<RyxDbItem> parent;
  if (campaign_negative_)
    parent.reset(new RyxCampaignItem());
  else
    parent.reset(new RyxAdGroupItem());
  parent->set_local_id(LocalParentId());
  // The state means something only once the row has been read, so the read comes first. The parent
  // is destroyed when this method returns, so Accept gets it on loan.
  if (parent->FillFromLocalId(statements) && parent->state() == PROPOSED_NEW)
    db->Accept(parent.get());
}

void AbstractCriterionItem::ApplyChangeCounts(Statements* statements, int32_t from, int32_t to) {
  int change = ChangeDelta(from, to);
  int update = UpdateDelta(from, to);
  // Either delta alone is enough to write; when both are 0 the parents' rows are not touched and
  // |statements| is not used.
  if (change != 0 || update != 0) statements->UpdateChangeCountCriterion(this, change, update);
}

// Only IS_EDIT goes on to the comparison with the base. The single-field tests need the whole mask
// to match, while the identity test needs one shared bit. A pause alone is 0x4 and gives paused or
// resumed; a pause with a new destination URL is 0x5, fails those tests and gives edited. A
// changed text together with a changed bid gives identity_changed.
int32_t AbstractCriterionItem::LineTypeFor(const LineTypes& types, const RyxDbItem* base) const {
  switch (state()) {
    case DELETED:
    case MOVED_FROM:
    case MOVED_FROM_EDITED: return types.deleted;
    case NEW:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: return types.added;
    case IS_EDIT: break;
    default: return 0;
  }
  if (!base) return types.edited;
  FieldMask mask = DifferingFieldsMask(base);
  if (mask == types.bid_bit) return types.bid_changed;
  if (mask == kDestinationUrlField) return types.destination_url_changed;
  if (mask == kPausedField) return paused_ ? types.paused : types.resumed;
  if (mask & types.identity_bits) return types.identity_changed;
  return types.edited;
}

// Expects a message whose optional pointers are still unset, since they are overwritten without
// being freed.
void AbstractCriterionItem::CommonToSoap(crits::ns1__Criterion* message) const {
  message->id = criterion_id_;
  message->adGroupId = ad_group_id_;
  if (!negative_) {
    // Sent even when empty, unlike the exemption request, which is left null when there is none.
    message->destinationUrl = new std::string(destination_url_);
    if (!exemption_request_.empty())
      message->exemptionRequest = new std::string(exemption_request_);
  }
  message->negative = new bool(negative_);
  message->paused = new bool(paused_);
}

// The pointers must have come from new, as CommonToSoap makes them. Each is nulled after its
// delete, so a second call finds nothing to free.
void AbstractCriterionItem::CommonDeleteSoap(crits::ns1__Criterion* message) {
  if (!message) return;
  delete message->destinationUrl;
  message->destinationUrl = nullptr;
  delete message->exemptionRequest;
  message->exemptionRequest = nullptr;
  delete message->negative;
  message->negative = nullptr;
  delete message->paused;
  message->paused = nullptr;
}

template <class Bundle>
AbstractCriterionItem* AbstractCriterionItem::MakeFromSoapImpl(
    const typename Bundle::Criterion* criterion, State state, int32_t local_ad_group_id) {
  if (!criterion) return nullptr;
  // The message's own class decides; the type text only names the kind of a
  // message read as the base class, which carries no kind values.
  auto* keyword_message = dynamic_cast<const typename Bundle::Keyword*>(criterion);
  auto* website_message = dynamic_cast<const typename Bundle::Website*>(criterion);
  // A website message stays a website even when its type text says Keyword.
  bool is_keyword = keyword_message || (!website_message && NamesKeyword(criterion));

  AbstractCriterionItem* item;
  if (is_keyword) {
    auto* keyword = new RyxKeywordItem();
    if (keyword_message) {
      // A bid missing from the message becomes 0, which stands for the ad group's default bid.
      keyword->set_max_cpc(ValueOr<LONG64>(keyword_message->maxCpc, 0));
      keyword->set_min_cpc(ValueOr<LONG64>(keyword_message->minCpc, 0));
      // The enum is carried over by number, not mapped, so both services' values have to agree
      // with the match types of RyxKeywordItem.
      keyword->set_match_type(keyword_message->type ? static_cast<int32_t>(*keyword_message->type)
                                                    : RyxKeywordItem::MATCH_BROAD);
      keyword->set_text(TextOrEmpty(keyword_message->text));
    }
    item = keyword;
  } else {
    auto* website = new RyxWebsiteItem();
    if (website_message) {
      website->set_max_cpm(ValueOr<LONG64>(website_message->maxCpm, 0));
      website->set_url(TextOrEmpty(website_message->url));
    }
    item = website;
  }
  item->criterion_id_ = criterion->id;
  item->campaign_negative_ = false;
  item->local_ad_group_id_ = local_ad_group_id;
  item->ad_group_id_ = criterion->adGroupId;
  // The message names only its ad group, so no campaign is known here.
  item->local_campaign_id_ = -1;
  item->campaign_id_ = -1;
  item->destination_url_ = TextOrEmpty(criterion->destinationUrl);
  item->exemption_request_ = TextOrEmpty(criterion->exemptionRequest);
  item->negative_ = ValueOr(criterion->negative, false);
  item->paused_ = ValueOr(criterion->paused, false);
  // Also carried over by number: a 5 becomes STATUS_DELETED, which DeletedOnService looks for in a
  // NORMAL row.
  item->status_ = criterion->status ? static_cast<int32_t>(*criterion->status) : STATUS_NORMAL;
  item->set_state(state);
  // A message is not a change.
  item->set_field_mask(0);
  return item;
}

AbstractCriterionItem* AbstractCriterionItem::MakeFromSoap(const crits::ns1__Criterion* criterion,
                                                           State state, int32_t local_ad_group_id) {
  return MakeFromSoapImpl<CritsBundle>(criterion, state, local_ad_group_id);
}

AbstractCriterionItem* AbstractCriterionItem::MakeFromSoap(const cs::ns1__Criterion* criterion,
                                                           State state, int32_t local_ad_group_id) {
  return MakeFromSoapImpl<CsBundle>(criterion, state, local_ad_group_id);
}

AbstractCriterionItem* AbstractCriterionItem::MakeCampaignNegativeFromSoap(
    const crits::ns1__Criterion* criterion, State state, int32_t local_campaign_id,
    int32_t campaign_id) {
  if (!criterion) return nullptr;
  // The kind is chosen by the same rule as in MakeFromSoapImpl; a change to one belongs in both.
  auto* keyword_message = dynamic_cast<const crits::ns1__Keyword*>(criterion);
  auto* website_message = dynamic_cast<const crits::ns1__Website*>(criterion);
  bool is_keyword = keyword_message || (!website_message && NamesKeyword(criterion));

  AbstractCriterionItem* item;
  if (is_keyword) {
    auto* keyword = new RyxKeywordItem();
    if (keyword_message) {
      keyword->set_match_type(keyword_message->type ? static_cast<int32_t>(*keyword_message->type)
                                                    : RyxKeywordItem::MATCH_BROAD);
      keyword->set_text(TextOrEmpty(keyword_message->text));
    }
    item = keyword;
  } else {
    auto* website = new RyxWebsiteItem();
    // The bid is not read, so it keeps what the website's constructor gave it.
    if (website_message) website->set_url(TextOrEmpty(website_message->url));
    item = website;
  }
  item->criterion_id_ = criterion->id;
  // The flag goes together with the ids: both ad group ids are -1 and both campaign ids come from
  // the caller, so the parent accessors answer with the campaign. The message's own adGroupId is
  // ignored.
  item->campaign_negative_ = true;
  item->local_ad_group_id_ = -1;
  item->ad_group_id_ = -1;
  item->local_campaign_id_ = local_campaign_id;
  item->campaign_id_ = campaign_id;
  item->negative_ = true;
  item->paused_ = ValueOr(criterion->paused, false);
  item->set_state(state);
  // Cleared last, because the kind's setters above may have marked fields.
  item->set_field_mask(0);
  return item;
}
