/*
 * Stores, compares, validates and converts one website placement. Insert, update, state change and
 * delete all go through Statements. Where a row already exists, its former state is read before
 * the write, so that the change counts move by the difference between old and new state. Inserts
 * and updates in a changed state also run the local validation, which turns the field values into
 * codes kept beside the row. The field mask ties this together: it says which stored codes an edit
 * has made stale and which fields a transfer copies.
 */
#include "store/items/ryx_website_item.h"

#include <algorithm>
#include <iterator>

#include "critsH.h"
#include "store/base/local_validation.h"
#include "store/base/xml_text.h"
#include "store/items/criterion_columns.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"

namespace {

// Counts bytes, not characters, of the placement without the scheme: 250 bytes pass and 251 are
// too long.
constexpr size_t kMaxUrlBytes = 250;
constexpr size_t kMaxDestinationUrlBytes = 1024;
// A placement is a bare host and path; it is tested as an address.
const char kUrlScheme[] = "http://";

// Codes that the service's policy check or the upload stored about a field;
// a change of the field makes them stale.
constexpr int kUrlCodes[] = {5002, 5003, 5004, 5005, 5006, RyxWebsiteItem::WEBSITE_PASSED_PCF};
constexpr int kMaxCpmCodes[] = {5011, 5012, 5013};
constexpr int kDestinationUrlCodes[] = {5007, 5008, 5009, 5010};

// Gives null for a null item as well as for an item of another kind, so each caller that reads
// through the result tests it first.
const RyxWebsiteItem* AsWebsite(const RyxDbItem* item) {
  return dynamic_cast<const RyxWebsiteItem*>(item);
}

}  // namespace

// Filled by position, so the order must follow the members of ItemRowOps.
const ItemRowOps<RyxWebsiteItem> RyxWebsiteItem::kRowOps = {
    &Statements::FillWebsite,
    &Statements::FillWebsiteState,
    &Statements::UpdateWebsiteComment,
    &Statements::GetBaseIdWebsite,
    &Statements::GetAnnexIdWebsite,
    &Statements::GetAdvisoryIdWebsite,
    &Statements::AddDeltaWebsite,
    &Statements::RemoveDeltaWebsite,
    &Statements::GetValidationCodesWebsite,
    &Statements::ClearAnnexOnlyErrorsWebsite,
};

// The compared fields: the website table's columns that have a bit.
static_assert(item_columns::ColumnBits(criterion_columns::kWebsiteColumns) ==
                  RyxWebsiteItem::kAllWebsiteFields,
              "every field bit of a website has its column in the table");

const CriterionTable<RyxWebsiteItem> RyxWebsiteItem::kCriterionTable = {
    &Statements::IdFromCampaignNegativeWebsiteAttributes,
    &Statements::IdFromRemoteWebsite,
    &Statements::IdFromWebsiteAttributes,
    criterion_columns::kWebsiteFields.data(),
    criterion_columns::kWebsiteFields.size(),
};

RyxWebsiteItem::RyxWebsiteItem() : max_cpm_(0) {}

RyxWebsiteItem::~RyxWebsiteItem() = default;

bool RyxWebsiteItem::HasSameFields(const RyxDbItem* other) const {
  const RyxWebsiteItem* website = AsWebsite(other);
  return website && DifferingFieldsMask(website) == 0 && negative() == website->negative() &&
         status() == website->status();
}

// A source of another kind leaves this item untouched, its status included.
void RyxWebsiteItem::TransferFields(const RyxDbItem* source, FieldMask mask) {
  const RyxWebsiteItem* website = AsWebsite(source);
  if (!website) return;
  TransferTableFields(*website, mask);
  set_status(website->status());
}

bool RyxWebsiteItem::CanUpdateInPlace(const RyxDbItem* edited) const {
  const RyxWebsiteItem* website = AsWebsite(edited);
  if (!website || is_campaign_negative() || website->is_campaign_negative()) return false;
  return url_ == website->url_ && ad_group_id() == website->ad_group_id();
}

int RyxWebsiteItem::GetUploadReportLineType(const RyxDbItem* base) const {
  static const LineTypes kTypes = {
      kMaxCpmField,
      kUrlField,
      LINE_WEBSITE_BID_CHANGED,
      LINE_WEBSITE_DESTINATION_URL_CHANGED,
      LINE_WEBSITE_PAUSED,
      LINE_WEBSITE_RESUMED,
      LINE_WEBSITE_URL_CHANGED,
      LINE_WEBSITE_EDITED,
      LINE_WEBSITE_ADDED,
      LINE_WEBSITE_DELETED,
  };
  return LineTypeFor(kTypes, AsWebsite(base));
}

void RyxWebsiteItem::GetValidationDetails(Statements* statements, int code,
                                          std::vector<std::string>* details) const {
  statements->GetValidationDetailsWebsite(local_id(), code, details);
}

// The row goes in first, because the counts and the validation codes need the id it gets. A failed
// insert returns -1 before either is touched. The new row counts as one change; the second delta,
// which DeleteImpl lowers for update states, stays 0.
int32_t RyxWebsiteItem::InsertImpl(Statements* statements) {
  int32_t id = statements->InsertWebsite(this);
  if (id == -1) return -1;
  set_local_id(id);
  if (IsChangedState(state())) {
    statements->UpdateChangeCountCriterion(this, 1, 0);
    DoLocalValidation(statements);
  }
  return id;
}

// Works in a fixed order: stale codes go, the fields are validated again, the former state is
// read, and only then is the row rewritten. Returns 0, or -1 when the rewrite failed.
int RyxWebsiteItem::UpdateImpl(Statements* statements) {
  if (IsChangedState(state())) {
    FieldMask mask = field_mask();
    // Each block drops only the codes of its own field. A mask of 0x30, url (0x20) and max cpm
    // (0x10), clears both of those lists and leaves the destination URL's codes stored.
    if (mask & kUrlField)
      for (int code : kUrlCodes) statements->RemoveErrorCodeWebsite(this, code);
    if (mask & kMaxCpmField)
      for (int code : kMaxCpmCodes) statements->RemoveErrorCodeWebsite(this, code);
    if (mask & kDestinationUrlField)
      for (int code : kDestinationUrlCodes) statements->RemoveErrorCodeWebsite(this, code);
    // A call refused whole told nothing of this item's own, nor did a
    // parent that could not be added: any edit may be what it needs, and
    // sends it again (a parent still missing writes its warning again).
    if (mask) {
      statements->RemoveErrorCodeWebsite(this, WEBSITE_CALL_REFUSED);
      statements->RemoveErrorCodeWebsite(this, WEBSITE_PARENT_NOT_ADDED);
      statements->RemoveErrorCodeWebsite(this, CAMPAIGN_NEGATIVE_WEBSITE_PARENT_NOT_ADDED);
    }
    // Asked after the removals above, so that the look-up sees only the codes that are left. It
    // must also come before the validation, which reads the exemption request, and before the
    // rewrite, which stores the item.
    if (!statements->HasPcfCodeWebsite(local_id())) set_exemption_request(std::string());
    DoLocalValidation(statements);
  }
  // A second item takes the former state from the row. Once UpdateWebsite has run, that state is
  // gone and the counts could not be moved by the difference.
  RyxWebsiteItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillWebsiteState(&stored);
  const bool done = statements->UpdateWebsite(this);
  // The counts follow the row only when it was really rewritten.
  if (had_row && done && statements->RowsChanged(0) > 0)
    ApplyChangeCounts(statements, stored.state(), state());
  return done ? 0 : -1;
}

// The state is set on this item before the statement runs, because the statement is handed the
// item itself. The former state comes from the row and not from the item, which no longer has it
// by then.
int RyxWebsiteItem::UpdateStateImpl(Statements* statements, State new_state) {
  RyxWebsiteItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillWebsiteState(&stored);
  set_state(new_state);
  int rc = statements->UpdateWebsiteState(this);
  if (had_row && statements->RowsChanged(rc) > 0)
    ApplyChangeCounts(statements, stored.state(), new_state);
  return rc;
}

int RyxWebsiteItem::DeleteImpl(Statements* statements) {
  RyxWebsiteItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillWebsiteState(&stored);
  int rc = statements->DeleteWebsite(local_id());
  // Takes back what the row added to the counts. A row in a changed state that is no update state
  // gives -1 and 0; an unchanged one gives 0 and 0. If no row was there or none was removed, the
  // counts stay.
  if (had_row && statements->RowsChanged(rc) > 0) {
    int32_t was = stored.state();
    statements->UpdateChangeCountCriterion(this, IsChangedState(was) ? -1 : 0,
                                           IsUpdateState(was) ? -1 : 0);
  }
  statements->ClearAllErrorsWebsite(this);
  set_field_mask(0);
  return rc;
}

// What is noted here waits in the checker until Statements::EndTransaction runs its
// post-processing, ahead of the commit.
void RyxWebsiteItem::SetUpPostProcessing(Statements* statements) {
  if (statements->coordination()) statements->coordination()->NoteWebsiteItem(this);
}

// Holds exactly the codes that ComputeValidationCodes can push, so a new check there needs its
// code here too. Codes set from elsewhere, such as WEBSITE_CALL_REFUSED, stay out of the list.
const std::vector<int>& RyxWebsiteItem::CheckedCodes() {
  static const std::vector<int> kCodes = {
      WEBSITE_URL_INVALID,
      WEBSITE_URL_TOO_LONG,
      WEBSITE_URL_EMPTY,
      WEBSITE_DESTINATION_URL_INVALID,
      WEBSITE_DESTINATION_URL_TOO_LONG,
      WEBSITE_MAX_CPM_NEGATIVE,
      WEBSITE_TEXT_NOT_SENDABLE,
  };
  return kCodes;
}

// An empty URL yields its own code alone, while an empty destination URL is allowed. The checks
// are otherwise independent: a well-formed, sendable URL of 300 bytes with a max cpm of -1 gives
// 5003 and 5011.
std::vector<int> RyxWebsiteItem::ComputeValidationCodes(const UrlValidator& validator) const {
  std::vector<int> codes;
  if (url_.empty()) {
    codes.push_back(WEBSITE_URL_EMPTY);
  } else {
    if (url_.size() > kMaxUrlBytes) codes.push_back(WEBSITE_URL_TOO_LONG);
    if (!validator.IsValid(kUrlScheme + url_, false)) codes.push_back(WEBSITE_URL_INVALID);
  }
  if (!destination_url().empty()) {
    if (destination_url().size() > kMaxDestinationUrlBytes)
      codes.push_back(WEBSITE_DESTINATION_URL_TOO_LONG);
    if (!validator.IsValid(destination_url(), false))
      codes.push_back(WEBSITE_DESTINATION_URL_INVALID);
  }
  if (max_cpm_ < 0) codes.push_back(WEBSITE_MAX_CPM_NEGATIVE);
  if (HoldsUnsendableText()) codes.push_back(WEBSITE_TEXT_NOT_SENDABLE);
  return codes;
}

bool RyxWebsiteItem::HoldsUnsendableText() const {
  return !IsSendableText(url_) || !IsSendableText(destination_url()) ||
         !IsSendableText(exemption_request());
}

// Needs a stored row, since the code hangs on its id. The stored codes are read first so that a
// repeated call adds no second entry. This only adds the code; taking it away is left to the local
// validation, which manages it.
void RyxWebsiteItem::FlagUnsendableText(Statements* statements) {
  if (local_id() < 0 || !HoldsUnsendableText()) return;
  std::vector<int> codes;
  GetValidationCodes(statements, &codes);
  if (std::find(codes.begin(), codes.end(), WEBSITE_TEXT_NOT_SENDABLE) == codes.end()) {
    statements->AddErrorCodeWebsite(this, WEBSITE_TEXT_NOT_SENDABLE);
  }
}

// With local validation switched off, the stored codes stay as they are.
void RyxWebsiteItem::DoLocalValidation(Statements* statements) {
  if (!IsDoLocalValidation()) return;
  UrlValidator validator;
  ReconcileCodes(
      statements, ComputeValidationCodes(validator), CheckedCodes(),
      [&](int code) { statements->AddErrorCodeWebsite(this, code); },
      [&](int code) { statements->RemoveErrorCodeWebsite(this, code); });
}

void RyxWebsiteItem::ClearProbablyNot(Statements* statements) {
  statements->RemoveErrorCodeWebsite(this, WEBSITE_PROBABLY_NOT_ON_SERVER);
}

// A row with a base is noted under the base's id; -1 means that it has none, and its own id is
// used.
void RyxWebsiteItem::NoteFoundHelper(Statements* statements) {
  int32_t base_id = statements->GetBaseIdWebsite(local_id());
  statements->NoteWebsiteFound(base_id != -1 ? base_id : local_id());
}

// The whole criterion is built whatever the mask. A negative website carries no bid, so its maxCpm
// is not set. The caller owns the message and the values it points to, and frees them with
// DeleteSoapWebsiteCriterion.
crits::ns1__Criterion* RyxWebsiteItem::ToSoapCriterion(FieldMask /*mask*/) const {
  auto* message = new crits::ns1__Website();
  CommonToSoap(message);
  if (!negative()) message->maxCpm = new LONG64(max_cpm_);
  message->url = new std::string(url_);
  return message;
}

// Mirrors ToSoapCriterion: the website's own values, then what CommonToSoap added, then the
// message. The pointers are set to null once freed, so that nothing later in the teardown frees
// them again.
void RyxWebsiteItem::DeleteSoapWebsiteCriterion(crits::ns1__Criterion* message) {
  if (!message) return;
  if (auto* website = dynamic_cast<crits::ns1__Website*>(message)) {
    delete website->maxCpm;
    website->maxCpm = nullptr;
    delete website->url;
    website->url = nullptr;
  }
  CommonDeleteSoap(message);
  delete message;
}
