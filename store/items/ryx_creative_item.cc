/*
 * Keeps one creative (an advertisement under an ad group) in step with its stored row, its
 * validation codes and the change counts. The setters record edited fields in a mask. On an update
 * of a changed item, that mask picks the stored codes to remove, and local validation then writes
 * back the ones that still hold. Update, state change and delete read the stored state before they
 * write, since the counts move by the difference between old and new state. The same fields also
 * feed comparison, the upload report line and the service message.
 */
#include "store/items/ryx_creative_item.h"

#include <algorithm>
#include <iterator>

#include "crsH.h"
#include "platform/nsString.h"
#include "store/base/local_validation.h"
#include "store/base/xml_text.h"
#include "store/items/creative_columns.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/item_change_rules.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/statements.h"
#include "store/items/update_tracker.h"
#include "store/items/upload_report.h"

namespace {

// The three width limits are compared with what DisplayWidth returns for the UTF-16 form of a
// text, not with its byte count, so multi-byte characters are not charged per byte.
constexpr int kMaxHeadlineWidth = 25;
constexpr int kMaxDescriptionWidth = 35;
constexpr int kMaxDisplayUrlWidth = 35;
// Compared with std::string::size(), so this limit counts bytes: 1024 passes, 1025 is too long.
constexpr size_t kMaxDestinationUrlBytes = 1024;

// Codes that the service's policy check or the upload stored about a text;
// a change of the text makes them stale, the passed and violation codes of
// the whole creative included.
constexpr int kHeadlineCodes[] = {4000, 4001, 4002, 4020, 4021, 4026, 4031, 4029};
constexpr int kDescription1Codes[] = {4003, 4004, 4005, 4022, 4023, 4027, 4031, 4029};
constexpr int kDescription2Codes[] = {4006, 4007, 4008, 4024, 4025, 4028, 4031, 4029};
constexpr int kDisplayUrlCodes[] = {4009, 4010, 4011, 4012, 4013, 4014, 4031, 4029, 4032};
constexpr int kDestinationUrlCodes[] = {4015, 4016, 4017, 4018, 4019, 4030, 4031, 4029};

// Null for a null item as well as for one of another kind, so callers need a single check for
// both.
const RyxCreativeItem* AsCreative(const RyxDbItem* item) {
  return dynamic_cast<const RyxCreativeItem*>(item);
}

// The one code of an advertisement text that holds: empty, else a broken
// keyword insertion, else too wide; 0 when the text passes.
int TextCode(const std::string& text, int max_width, int empty_code, int malformed_code,
             int too_long_code) {
  // The order decides which code is reported, and a malformed insertion ends the check before its
  // width is used. With a limit of 25, width 25 gives 0 and width 26 gives the too-long code.
  if (text.empty()) return empty_code;
  bool malformed = false;
  int width = DisplayWidth(NS_ConvertUTF8toUTF16(text), &malformed);
  if (malformed) return malformed_code;
  if (width > max_width) return too_long_code;
  return 0;
}

}  // namespace

// The entries are matched to the members of ItemRowOps by position, so they must stay in the order
// of its declaration.
const ItemRowOps<RyxCreativeItem> RyxCreativeItem::kRowOps = {
    &Statements::FillCreative,
    &Statements::FillCreativeState,
    &Statements::UpdateCreativeComment,
    &Statements::GetBaseIdCreative,
    &Statements::GetAnnexIdCreative,
    &Statements::GetAdvisoryIdCreative,
    &Statements::AddDeltaCreative,
    &Statements::RemoveDeltaCreative,
    &Statements::GetValidationCodesCreative,
    &Statements::ClearAnnexOnlyErrorsCreative,
};

// The members are set directly instead of through the setters, so these defaults do not count as
// edits in the field mask. An id of -1 stands for none yet.
RyxCreativeItem::RyxCreativeItem()
    : creative_id_(-1),
      local_ad_group_id_(-1),
      ad_group_id_(-1),
      status_(STATUS_ENABLED),
      disapproved_(false) {}

RyxCreativeItem::~RyxCreativeItem() = default;

// Like the other text and status setters, this marks the field as edited even when the value is
// the same. UpdateImpl relies on the text bits to know which stored codes have become stale, so a
// text assigned without its setter would keep its old codes.
void RyxCreativeItem::set_status(int32_t status) {
  status_ = status;
  AddToFieldMask(kStatusField);
}

void RyxCreativeItem::set_headline(const std::string& text) {
  headline_ = text;
  AddToFieldMask(kHeadlineField);
}

void RyxCreativeItem::set_description1(const std::string& text) {
  description1_ = text;
  AddToFieldMask(kDescription1Field);
}

void RyxCreativeItem::set_description2(const std::string& text) {
  description2_ = text;
  AddToFieldMask(kDescription2Field);
}

void RyxCreativeItem::set_display_url(const std::string& url) {
  display_url_ = url;
  AddToFieldMask(kDisplayUrlField);
}

void RyxCreativeItem::set_destination_url(const std::string& url) {
  destination_url_ = url;
  AddToFieldMask(kDestinationUrlField);
}

void RyxCreativeItem::set_exemption_request(const std::string& request) {
  exemption_request_ = request;
  AddToFieldMask(kExemptionRequestField);
}

// The row stays stored as a disabled creative instead of being removed. State and status must both
// be set before Update, which writes them together.
void RyxCreativeItem::LogicalDelete(Statements* statements) {
  set_state(NORMAL);
  set_status(STATUS_DISABLED);
  Update(statements);
}

// Goes through the local id: the service's id is first mapped to a local one, and the row is then
// loaded by that.
RyxDbItem* RyxCreativeItem::ItemFromRemoteId(Statements* statements) const {
  return GetItemById<RyxCreativeItem>(statements, statements->IdFromRemoteCreative(creative_id_),
                                      &Statements::FillCreative);
}

RyxDbItem* RyxCreativeItem::ItemFromAttributes(Statements* statements) const {
  return GetItemById<RyxCreativeItem>(statements, statements->IdFromCreativeAttributes(this),
                                      &Statements::FillCreative);
}

void RyxCreativeItem::SetChildrensRemoteParent(Statements* /*statements*/) {}

void RyxCreativeItem::CopyChildren(ItemChangeRules* /*db*/, Statements* /*statements*/,
                                   RyxDbItem* /*source*/) {}

// The compared fields: the creative table's columns that have a bit.
static_assert(item_columns::ColumnBits(creative_columns::kCreativeColumns) ==
                  RyxCreativeItem::kAllCreativeFields,
              "every field bit of a creative has its column in the table");

// An item that is null or of another kind counts as different in every field. Columns without a
// bit are passed over, so a difference in them does not show in the result. If only headline and
// status differ, the result is kHeadlineField | kStatusField.
FieldMask RyxCreativeItem::DifferingFieldsMask(const RyxDbItem* other) const {
  const RyxCreativeItem* creative = AsCreative(other);
  if (!creative) return kAllCreativeFields;
  FieldMask mask = 0;
  for (const ItemColumn<RyxCreativeItem>& column : creative_columns::kCreativeColumns) {
    if (column.bit && !column.same(*this, *creative)) mask |= column.bit;
  }
  return mask;
}

// The disapproved flag is compared separately because DifferingFieldsMask does not report it.
bool RyxCreativeItem::HasSameFields(const RyxDbItem* other) const {
  const RyxCreativeItem* creative = AsCreative(other);
  return creative && DifferingFieldsMask(creative) == 0 && disapproved_ == creative->disapproved_;
}

// The exemption request stays behind even when the mask asks for it, while the disapproved flag is
// taken over whatever the mask says. A source of another kind changes nothing.
void RyxCreativeItem::TransferFields(const RyxDbItem* source, FieldMask mask) {
  const RyxCreativeItem* creative = AsCreative(source);
  if (!creative) return;
  mask &= ~kExemptionRequestField;
  for (const ItemColumn<RyxCreativeItem>& column : creative_columns::kCreativeColumns) {
    if (column.bit & mask) column.copy(*creative, this);
  }
  disapproved_ = creative->disapproved_;
}

// Status, exemption request and the disapproved flag are left out on purpose of the comparison:
// CanUpdateInPlace may then accept a creative that differs in those alone.
bool RyxCreativeItem::HasSameTexts(const RyxCreativeItem& other) const {
  return headline_ == other.headline_ && description1_ == other.description1_ &&
         description2_ == other.description2_ && display_url_ == other.display_url_ &&
         destination_url_ == other.destination_url_;
}

// A disapproval belongs to the texts it was given for. An edit that changes, say, only the status
// inherits the flag; one that changes any text keeps the flag it came with.
void RyxCreativeItem::NormalizeProposedEdit(RyxDbItem* proposed_edit) const {
  auto* creative = dynamic_cast<RyxCreativeItem*>(proposed_edit);
  if (creative && HasSameTexts(*creative)) creative->disapproved_ = disapproved_;
}

// Any change of text or of the service's ad group id rules out an update in place, whereas a
// change of status does not.
bool RyxCreativeItem::CanUpdateInPlace(const RyxDbItem* edited) const {
  const RyxCreativeItem* creative = AsCreative(edited);
  return creative && ad_group_id_ == creative->ad_group_id_ && HasSameTexts(*creative);
}

// New and moved-in states count as added, deleted and moved-away ones as deleted, whatever the
// base is. Only an edit needs the base, to tell a pure status change from a change of content.
int RyxCreativeItem::GetUploadReportLineType(const RyxDbItem* base) const {
  switch (state()) {
    case NEW:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: return LINE_CREATIVE_ADDED;
    // A plain delete counts as one too: the preview must show it.
    case DELETED:
    case MOVED_FROM:
    case MOVED_FROM_EDITED: return LINE_CREATIVE_DELETED;
    case IS_EDIT: break;
    default: return 0;
  }
  const RyxCreativeItem* creative = AsCreative(base);
  // The mask must equal the status bit exactly: pausing a creative reports a pause, but pausing it
  // and changing its headline reports an edit. Without a usable base it is an edit too.
  if (!creative || DifferingFieldsMask(creative) != kStatusField) return LINE_CREATIVE_EDITED;
  switch (status_) {
    case STATUS_DISABLED: return LINE_CREATIVE_DELETED;
    case STATUS_PAUSED: return LINE_CREATIVE_PAUSED;
    default: return LINE_CREATIVE_ENABLED;
  }
}

// Both checks come before the drop because the drop removes the row and its history. True means
// the creative was really dropped; an unreadable ad group, local work or a failed drop gives
// false.
bool RyxCreativeItem::DropLeftoversOfDelete(Statements* statements) {
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(local_ad_group_id_);
  if (!ad_group.FillFromLocalId(statements) || !ad_group.ContentNotDownloaded(statements))
    return false;
  if (!HoldsNoLocalWork(statements)) return false;
  return DropWithHistory(statements) == 0;
}

bool RyxCreativeItem::IsDisguisedDelete() const { return status_ == STATUS_DISABLED; }

void RyxCreativeItem::GetValidationDetails(Statements* statements, int code,
                                           std::vector<std::string>* details) const {
  statements->GetValidationDetailsCreative(local_id(), code, details);
}

// The ad group is noted from the id held here, so that happens even if its row cannot be read. The
// campaign id is known only from the ad group's row.
void RyxCreativeItem::NoteUpdates(Statements* statements, UpdateTracker* tracker) {
  if (!tracker) return;
  tracker->NoteAdGroupUpdate(local_ad_group_id_);
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(local_ad_group_id_);
  // An ad group that cannot be read has no campaign to count on.
  if (statements && ad_group.FillFromLocalId(statements))
    tracker->NoteCampaignUpdate(ad_group.local_campaign_id());
}

// Accepts the ad group only while it is still a proposed new one; in any other state it is left as
// it is.
void RyxCreativeItem::AcceptAncestors(ItemChangeRules* db, Statements* statements) {
  if (!db || !statements) return;
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(local_ad_group_id_);
  if (ad_group.FillFromLocalId(statements) && ad_group.state() == PROPOSED_NEW)
    db->Accept(&ad_group);
}

// Takes the state the row had and the state it has now. When both deltas are 0, as when the state
// stays the same, nothing is written.
void RyxCreativeItem::ApplyChangeCounts(Statements* statements, int32_t from, int32_t to) {
  int change = ChangeDelta(from, to);
  int update = UpdateDelta(from, to);
  if (change != 0 || update != 0) statements->UpdateChangeCountCreative(this, change, update);
}

// The local id must be set before the counts and the validation, which use this object to find the
// row. A failed insert returns -1 and leaves the id, the counts and the codes untouched.
int32_t RyxCreativeItem::InsertImpl(Statements* statements) {
  int32_t id = statements->InsertCreative(this);
  if (id == -1) return -1;
  set_local_id(id);
  if (IsChangedState(state())) {
    statements->UpdateChangeCountCreative(this, 1, 0);
    DoLocalValidation(statements);
  }
  return id;
}

int RyxCreativeItem::UpdateImpl(Statements* statements) {
  if (IsChangedState(state())) {
    // Read once up front, because clearing the exemption request below adds a bit of its own that
    // must not be taken for an edit by the user.
    FieldMask mask = field_mask();
    auto remove = [&](const int* codes, size_t count) {
      for (size_t i = 0; i < count; ++i) statements->RemoveErrorCodeCreative(this, codes[i]);
    };
    if (mask & kHeadlineField) remove(kHeadlineCodes, std::size(kHeadlineCodes));
    if (mask & kDescription1Field) remove(kDescription1Codes, std::size(kDescription1Codes));
    if (mask & kDescription2Field) remove(kDescription2Codes, std::size(kDescription2Codes));
    if (mask & kDisplayUrlField) remove(kDisplayUrlCodes, std::size(kDisplayUrlCodes));
    if (mask & kDestinationUrlField) remove(kDestinationUrlCodes, std::size(kDestinationUrlCodes));
    // A call refused whole told nothing of this item's own, nor did a
    // parent that could not be added: any edit may be what it needs, and
    // sends it again (a parent still missing writes its warning again).
    if (mask) {
      statements->RemoveErrorCodeCreative(this, CREATIVE_CALL_REFUSED);
      statements->RemoveErrorCodeCreative(this, CREATIVE_PARENT_NOT_ADDED);
    }
    // Asked after the removals above, so a code that the edit has just made stale no longer keeps
    // the exemption request alive.
    if (!statements->HasPcfCodeCreative(local_id())) set_exemption_request(std::string());
    DoLocalValidation(statements);
  }
  // The old state has to be read before UpdateCreative overwrites it; afterwards the change from
  // old to new could not be worked out. A separate object is used so that the edited fields here
  // are not disturbed.
  RyxCreativeItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillCreativeState(&stored);
  const bool done = statements->UpdateCreative(this);
  // The counts follow the row only when it was really rewritten.
  if (had_row && done && statements->RowsChanged(0) > 0)
    ApplyChangeCounts(statements, stored.state(), state());
  return done ? 0 : -1;
}

int RyxCreativeItem::UpdateStateImpl(Statements* statements, State new_state) {
  RyxCreativeItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillCreativeState(&stored);
  // The write takes the state from this object, so it is set first, but only after the old one has
  // been read into a separate object.
  set_state(new_state);
  int rc = statements->UpdateCreativeState(this);
  if (had_row && statements->RowsChanged(rc) > 0)
    ApplyChangeCounts(statements, stored.state(), new_state);
  return rc;
}

int RyxCreativeItem::DeleteImpl(Statements* statements) {
  RyxCreativeItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillCreativeState(&stored);
  int rc = statements->DeleteCreative(local_id());
  // The deltas come from the stored state, not from this object's, which may have been changed
  // since it was loaded. A row that counted as changed but not as an update gives -1 and 0; if no
  // row went, the counts stay.
  if (had_row && statements->RowsChanged(rc) > 0) {
    int32_t was = stored.state();
    statements->UpdateChangeCountCreative(this, IsChangedState(was) ? -1 : 0,
                                          IsUpdateState(was) ? -1 : 0);
  }
  statements->ClearAllErrorsCreative(this);
  set_field_mask(0);
  return rc;
}

void RyxCreativeItem::SetUpPostProcessing(Statements* statements) {
  if (statements->coordination()) statements->coordination()->NoteCreativeItem(this);
}

// The codes that local validation owns. Every code ComputeValidationCodes can return must be
// listed here, so that it can be taken away once it no longer holds; codes from the service stay
// out of the list.
const std::vector<int>& RyxCreativeItem::CheckedCodes() {
  static const std::vector<int> kCodes = {
      CREATIVE_HEADLINE_EMPTY,
      CREATIVE_HEADLINE_TOO_LONG,
      CREATIVE_DESCRIPTION1_EMPTY,
      CREATIVE_DESCRIPTION1_TOO_LONG,
      CREATIVE_DESCRIPTION2_EMPTY,
      CREATIVE_DESCRIPTION2_TOO_LONG,
      CREATIVE_DISPLAY_URL_EMPTY,
      CREATIVE_DISPLAY_URL_TOO_LONG,
      CREATIVE_DISPLAY_URL_HAS_SCHEME,
      CREATIVE_DISPLAY_URL_INVALID,
      CREATIVE_DESTINATION_URL_EMPTY,
      CREATIVE_DESTINATION_URL_TOO_LONG,
      CREATIVE_DESTINATION_URL_INVALID,
      CREATIVE_HEADLINE_BAD_KEYWORD_INSERTION,
      CREATIVE_DESCRIPTION1_BAD_KEYWORD_INSERTION,
      CREATIVE_DESCRIPTION2_BAD_KEYWORD_INSERTION,
      CREATIVE_DISPLAY_URL_BAD_KEYWORD_INSERTION,
      CREATIVE_TEXT_NOT_SENDABLE,
  };
  return kCodes;
}

// Works on the fields alone and writes nothing. Each text yields at most one code of its own, so a
// creative with an empty headline and an overlong description gives two.
std::vector<int> RyxCreativeItem::ComputeValidationCodes(const UrlValidator& validator) const {
  std::vector<int> codes;
  auto add = [&codes](int code) {
    if (code != 0) codes.push_back(code);
  };
  add(TextCode(headline_, kMaxHeadlineWidth, CREATIVE_HEADLINE_EMPTY,
               CREATIVE_HEADLINE_BAD_KEYWORD_INSERTION, CREATIVE_HEADLINE_TOO_LONG));
  add(TextCode(description1_, kMaxDescriptionWidth, CREATIVE_DESCRIPTION1_EMPTY,
               CREATIVE_DESCRIPTION1_BAD_KEYWORD_INSERTION, CREATIVE_DESCRIPTION1_TOO_LONG));
  add(TextCode(description2_, kMaxDescriptionWidth, CREATIVE_DESCRIPTION2_EMPTY,
               CREATIVE_DESCRIPTION2_BAD_KEYWORD_INSERTION, CREATIVE_DESCRIPTION2_TOO_LONG));
  int display_code =
      TextCode(display_url_, kMaxDisplayUrlWidth, CREATIVE_DISPLAY_URL_EMPTY,
               CREATIVE_DISPLAY_URL_BAD_KEYWORD_INSERTION, CREATIVE_DISPLAY_URL_TOO_LONG);
  add(display_code);
  // The URL checks run only on a text that passed, so an empty or overlong display URL is not also
  // called invalid. The scheme is looked at last, once the URL is known to be valid.
  if (display_code == 0) {
    if (!validator.IsValidDisplayUrl(display_url_))
      add(CREATIVE_DISPLAY_URL_INVALID);
    else if (validator.UrlHasScheme(display_url_))
      add(CREATIVE_DISPLAY_URL_HAS_SCHEME);
  }
  if (destination_url_.empty())
    add(CREATIVE_DESTINATION_URL_EMPTY);
  else if (destination_url_.size() > kMaxDestinationUrlBytes)
    add(CREATIVE_DESTINATION_URL_TOO_LONG);
  else if (!validator.IsValid(destination_url_, true))
    add(CREATIVE_DESTINATION_URL_INVALID);
  // Independent of the checks above, so this code can come in addition to one about the same text.
  // It appears once however many texts are affected.
  if (HoldsUnsendableText()) add(CREATIVE_TEXT_NOT_SENDABLE);
  return codes;
}

// Includes the exemption request, which has no length check of its own but travels in the same
// message.
bool RyxCreativeItem::HoldsUnsendableText() const {
  for (const std::string* text : {&headline_, &description1_, &description2_, &display_url_,
                                  &destination_url_, &exemption_request_}) {
    if (!IsSendableText(*text)) return true;
  }
  return false;
}

// Adds the code without a full validation, so it works for disabled creatives and with local
// validation off. An item without a stored row is skipped, and a code already present is not added
// twice. It does not remove the code when the texts are fine.
void RyxCreativeItem::FlagUnsendableText(Statements* statements) {
  if (local_id() < 0 || !HoldsUnsendableText()) return;
  std::vector<int> codes;
  GetValidationCodes(statements, &codes);
  if (std::find(codes.begin(), codes.end(), CREATIVE_TEXT_NOT_SENDABLE) == codes.end()) {
    statements->AddErrorCodeCreative(this, CREATIVE_TEXT_NOT_SENDABLE);
  }
}

// For a disabled creative, or with validation off, the stored codes are left as they are rather
// than cleared. Otherwise the freshly computed codes are reconciled with the stored ones within
// CheckedCodes.
void RyxCreativeItem::DoLocalValidation(Statements* statements) {
  if (status_ == STATUS_DISABLED || !IsDoLocalValidation()) return;
  UrlValidator validator;
  ReconcileCodes(
      statements, ComputeValidationCodes(validator), CheckedCodes(),
      [&](int code) { statements->AddErrorCodeCreative(this, code); },
      [&](int code) { statements->RemoveErrorCodeCreative(this, code); });
}

// The mask plays no part: the message carries the full creative each time. The caller owns it and
// must free it with DeleteSoapCreative, since a plain delete would not show that the pointer
// members are separate allocations.
crs::ns1__Creative* RyxCreativeItem::ToSoapCreative(FieldMask /*mask*/) const {
  auto* message = new crs::ns1__Creative();
  message->id = creative_id_;
  message->adGroupId = ad_group_id_;
  // The cast keeps the number, so the local status values must match those of the service's
  // enumeration.
  message->status = new crs::ns1__AdStatus(static_cast<crs::ns1__AdStatus>(status_));
  message->disapproved = disapproved_;
  message->headline = new std::string(headline_);
  message->description1 = new std::string(description1_);
  message->description2 = new std::string(description2_);
  message->displayUrl = display_url_;
  message->destinationUrl = destination_url_;
  // An empty request is left out of the message instead of being sent as an empty text.
  if (!exemption_request_.empty()) message->exemptionRequest = new std::string(exemption_request_);
  return message;
}

// Frees the members that ToSoapCreative allocates, before the message that holds their pointers. A
// pointer member added there needs its delete here.
void RyxCreativeItem::DeleteSoapCreative(crs::ns1__Creative* message) {
  if (!message) return;
  delete message->headline;
  delete message->description1;
  delete message->description2;
  delete message->exemptionRequest;
  delete message->status;
  // The display and destination texts are the message's own members.
  delete message;
}
