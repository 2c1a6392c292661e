#include "store/items/ryx_keyword_item.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <tuple>
#include <vector>

#include "critsH.h"
#include "platform/nsString.h"
#include "store/base/local_validation.h"
#include "store/base/xml_text.h"
#include "store/items/criterion_columns.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/find_duplicates.h"
#include "store/items/item_change_rules.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "store/rows/duplicate_keyword.h"

namespace {

constexpr size_t kMaxTextUnits = 80;
constexpr int kMaxBlanks = 9;
constexpr size_t kMaxDestinationUrlBytes = 1024;

// Codes that the service's policy check or the upload stored about a field;
// a change of the field makes them stale.
constexpr int kTextCodes[] = {3000, 3001, 3002, 3003,
                              3004, 3005, 3006, RyxKeywordItem::KEYWORD_PASSED_PCF};
constexpr int kMaxCpcCodes[] = {3007, 3008, 3009, 3010};
constexpr int kDestinationUrlCodes[] = {3011, 3012, 3013, 3014};

const RyxKeywordItem* AsKeyword(const RyxDbItem* item) {
  return dynamic_cast<const RyxKeywordItem*>(item);
}

// The duplicate finder of the statements' store, once a duplicate search
// has run; null before.
FindDuplicates* DuplicateFinder(Statements* statements) {
  ItemChangeRules* db = statements->change_rules();
  return db ? db->duplicate_finder() : nullptr;
}

DuplicateKeyword AsDuplicate(const RyxKeywordItem& keyword) {
  DuplicateKeyword duplicate;
  duplicate.local_id = keyword.local_id();
  duplicate.local_ad_group_id = keyword.is_campaign_negative() ? -1 : keyword.local_ad_group_id();
  duplicate.local_campaign_id = keyword.is_campaign_negative() ? keyword.local_campaign_id() : -1;
  duplicate.text = keyword.text();
  duplicate.match_type = keyword.match_type();
  duplicate.negative = keyword.negative();
  duplicate.state = keyword.state();
  return duplicate;
}

// The parent columns a rewrite of |keyword| writes: a campaign negative
// has no ad group, any other keyword no campaign.
std::tuple<int32_t, int32_t, int32_t, int32_t> ParentColumns(const RyxKeywordItem& keyword) {
  const bool campaign_level = keyword.is_campaign_negative();
  return {campaign_level ? -1 : keyword.local_ad_group_id(),
          campaign_level ? -1 : keyword.ad_group_id(),
          campaign_level ? keyword.local_campaign_id() : -1,
          campaign_level ? keyword.campaign_id() : -1};
}

// The columns that the service decides for an added keyword (its id,
// status and minimum bid), and the state: what
// Statements::UpdateKeywordServiceFields writes.
bool IsServiceColumn(const char* name) {
  for (const char* service : {"keywordId", "status", "state", "minCpc"}) {
    if (std::strcmp(name, service) == 0) return true;
  }
  return false;
}

// The parent columns, which hold what the item's level makes of its ids.
bool IsParentColumn(const char* name) {
  for (const char* parent : {"localAdGroupId", "adGroupId", "localCampaignId", "campaignId"}) {
    if (std::strcmp(name, parent) == 0) return true;
  }
  return false;
}

// How HoldsAllButServiceFields takes each column of the keyword table, in
// the table's order: worked out from the names once, not for every row.
enum class ColumnCheck { kSkipped, kCompared, kParent, kChanged };

const std::vector<ColumnCheck>& ColumnChecks() {
  static const std::vector<ColumnCheck> checks = [] {
    std::vector<ColumnCheck> out;
    for (const ItemColumn<RyxKeywordItem>& column : criterion_columns::kKeywordColumns) {
      if (!Writes(column.write, true) || IsServiceColumn(column.name))
        out.push_back(ColumnCheck::kSkipped);
      else if (column.same)
        out.push_back(ColumnCheck::kCompared);
      else
        out.push_back(IsParentColumn(column.name) ? ColumnCheck::kParent : ColumnCheck::kChanged);
    }
    return out;
  }();
  return checks;
}

// Whether the row that |stored| was read from holds what a rewrite of
// |keyword| would write in every column the rewrite writes other than the
// service's: each field column of the keyword table compared as the table
// compares it, so that a column added there is compared too (one without
// a comparison of its own is taken as changed).
bool HoldsAllButServiceFields(const RyxKeywordItem& keyword, const RyxKeywordItem& stored) {
  const std::vector<ColumnCheck>& checks = ColumnChecks();
  size_t i = 0;
  for (const ItemColumn<RyxKeywordItem>& column : criterion_columns::kKeywordColumns) {
    switch (checks[i++]) {
      case ColumnCheck::kSkipped:
      case ColumnCheck::kParent: break;
      case ColumnCheck::kCompared:
        if (!column.same(keyword, stored)) return false;
        break;
      case ColumnCheck::kChanged: return false;
    }
  }
  return std::make_tuple(stored.local_ad_group_id(), stored.ad_group_id(),
                         stored.local_campaign_id(),
                         stored.campaign_id()) == ParentColumns(keyword);
}

}  // namespace

const ItemRowOps<RyxKeywordItem> RyxKeywordItem::kRowOps = {
    &Statements::FillKeyword,
    &Statements::FillKeywordState,
    &Statements::UpdateKeywordComment,
    &Statements::GetBaseIdKeyword,
    &Statements::GetAnnexIdKeyword,
    &Statements::GetAdvisoryIdKeyword,
    &Statements::AddDeltaKeyword,
    &Statements::RemoveDeltaKeyword,
    &Statements::GetValidationCodesKeyword,
    &Statements::ClearAnnexOnlyErrorsKeyword,
};

// The compared fields: the keyword table's columns that have a bit.
static_assert(item_columns::ColumnBits(criterion_columns::kKeywordColumns) ==
                  RyxKeywordItem::kAllKeywordFields,
              "every field bit of a keyword has its column in the table");

const CriterionTable<RyxKeywordItem> RyxKeywordItem::kCriterionTable = {
    &Statements::IdFromCampaignNegativeAttributes, &Statements::IdFromRemoteKeyword,
    &Statements::IdFromKeywordAttributes,          criterion_columns::kKeywordFields.data(),
    criterion_columns::kKeywordFields.size(),
};

RyxKeywordItem::RyxKeywordItem() : max_cpc_(0), match_type_(MATCH_BROAD), min_cpc_(0) {}

RyxKeywordItem::~RyxKeywordItem() = default;

bool RyxKeywordItem::HasSameFields(const RyxDbItem* other) const {
  const RyxKeywordItem* keyword = AsKeyword(other);
  return keyword && DifferingFieldsMask(keyword) == 0 && negative() == keyword->negative() &&
         status() == keyword->status() && min_cpc_ == keyword->min_cpc_;
}

void RyxKeywordItem::TransferFields(const RyxDbItem* source, FieldMask mask) {
  const RyxKeywordItem* keyword = AsKeyword(source);
  if (!keyword) return;
  TransferTableFields(*keyword, mask);
  set_status(keyword->status());
  min_cpc_ = keyword->min_cpc_;
}

bool RyxKeywordItem::CanUpdateInPlace(const RyxDbItem* edited) const {
  const RyxKeywordItem* keyword = AsKeyword(edited);
  if (!keyword || is_campaign_negative() || keyword->is_campaign_negative()) return false;
  return text_ == keyword->text_ && match_type_ == keyword->match_type_ &&
         ad_group_id() == keyword->ad_group_id();
}

int RyxKeywordItem::GetUploadReportLineType(const RyxDbItem* base) const {
  static const LineTypes kTypes = {
      kMaxCpcField,
      kTextField | kMatchTypeField,
      LINE_KEYWORD_BID_CHANGED,
      LINE_KEYWORD_DESTINATION_URL_CHANGED,
      LINE_KEYWORD_PAUSED,
      LINE_KEYWORD_RESUMED,
      LINE_KEYWORD_TEXT_CHANGED,
      LINE_KEYWORD_EDITED,
      LINE_KEYWORD_ADDED,
      LINE_KEYWORD_DELETED,
  };
  return LineTypeFor(kTypes, AsKeyword(base));
}

void RyxKeywordItem::GetValidationDetails(Statements* statements, int code,
                                          std::vector<std::string>* details) const {
  statements->GetValidationDetailsKeyword(local_id(), code, details);
}

int32_t RyxKeywordItem::InsertImpl(Statements* statements) {
  int32_t id = statements->InsertKeyword(this);
  if (id == -1) return -1;
  set_local_id(id);
  if (IsChangedState(state())) {
    statements->UpdateChangeCountCriterion(this, 1, 0);
    DoLocalValidation(statements);
  }
  return id;
}

int RyxKeywordItem::UpdateImpl(Statements* statements) {
  PrepareUpdate(statements);
  RyxKeywordItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillKeyword(&stored);
  return WriteUpdate(statements, had_row ? &stored : nullptr);
}

int RyxKeywordItem::UpdateOverImpl(Statements* statements, const RyxDbItem& stored) {
  const RyxKeywordItem* keyword = AsKeyword(&stored);
  if (!keyword || keyword->local_id() != local_id()) return UpdateImpl(statements);
  PrepareUpdate(statements);
  return WriteUpdate(statements, keyword);
}

void RyxKeywordItem::PrepareUpdate(Statements* statements) {
  if (!IsChangedState(state())) return;
  FieldMask mask = field_mask();
  if (mask & kTextField)
    for (int code : kTextCodes) statements->RemoveErrorCodeKeyword(this, code);
  if (mask & kMaxCpcField)
    for (int code : kMaxCpcCodes) statements->RemoveErrorCodeKeyword(this, code);
  if (mask & kDestinationUrlField)
    for (int code : kDestinationUrlCodes) statements->RemoveErrorCodeKeyword(this, code);
  // A call refused whole told nothing of this item's own, nor did a
  // parent that could not be added: any edit may be what it needs, and
  // sends it again (a parent still missing writes its warning again).
  if (mask) {
    statements->RemoveErrorCodeKeyword(this, KEYWORD_CALL_REFUSED);
    statements->RemoveErrorCodeKeyword(this, KEYWORD_PARENT_NOT_ADDED);
    statements->RemoveErrorCodeKeyword(this, CAMPAIGN_NEGATIVE_PARENT_NOT_ADDED);
  }
  if (!statements->HasPcfCodeKeyword(local_id())) set_exemption_request(std::string());
  DoLocalValidation(statements);
}

int RyxKeywordItem::WriteUpdate(Statements* statements, const RyxKeywordItem* stored) {
  FindDuplicates* finder = DuplicateFinder(statements);
  // Whatever the new state: a row that leaves the current states for a
  // historical or proposed one leaves its clique as well.
  if (finder && stored)
    finder->OnKeywordUpdate(statements, AsDuplicate(*this), AsDuplicate(*stored));
  // A row that keeps its text and parents (an add's answer, a re-read)
  // is written without touching their indexes.
  const bool done = stored && HoldsAllButServiceFields(*this, *stored)
                        ? statements->UpdateKeywordServiceFields(this)
                        : statements->UpdateKeyword(this);
  // The counts follow the row only when it was really rewritten.
  if (stored && done && statements->RowsChanged(0) > 0)
    ApplyChangeCounts(statements, stored->state(), state());
  return done ? 0 : -1;
}

int RyxKeywordItem::UpdateStateImpl(Statements* statements, State new_state) {
  RyxKeywordItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillKeywordState(&stored);
  FindDuplicates* finder = DuplicateFinder(statements);
  // Any state outside the current ones takes the keyword out of its clique,
  // historical and proposed states included.
  if (finder && IsLiveState(state()) && !IsLiveState(new_state))
    finder->OnKeywordDelete(statements, local_id());
  set_state(new_state);
  int rc = statements->UpdateKeywordState(this);
  if (had_row && statements->RowsChanged(rc) > 0)
    ApplyChangeCounts(statements, stored.state(), new_state);
  return rc;
}

int RyxKeywordItem::DeleteImpl(Statements* statements) {
  if (FindDuplicates* finder = DuplicateFinder(statements))
    finder->OnKeywordDelete(statements, local_id());
  RyxKeywordItem stored;
  stored.set_local_id(local_id());
  bool had_row = statements->FillKeywordState(&stored);
  int rc = statements->DeleteKeyword(local_id());
  if (had_row && statements->RowsChanged(rc) > 0) {
    int32_t was = stored.state();
    statements->UpdateChangeCountCriterion(this, IsChangedState(was) ? -1 : 0,
                                           IsUpdateState(was) ? -1 : 0);
  }
  statements->ClearAllErrorsKeyword(this);
  set_field_mask(0);
  return rc;
}

void RyxKeywordItem::SetUpPostProcessing(Statements* statements) {
  if (statements->coordination()) statements->coordination()->NoteKeywordItem(this);
}

const std::vector<int>& RyxKeywordItem::CheckedCodes() {
  static const std::vector<int> kCodes = {
      KEYWORD_TEXT_TOO_LONG,
      KEYWORD_TOO_MANY_WORDS,
      KEYWORD_TEXT_BAD_FIRST_CHARACTER,
      KEYWORD_TEXT_EMPTY,
      KEYWORD_MAX_CPC_NEGATIVE,
      KEYWORD_MAX_CPC_BELOW_MIN_CPC,
      KEYWORD_DESTINATION_URL_INVALID,
      KEYWORD_DESTINATION_URL_TOO_LONG,
      KEYWORD_TEXT_NOT_SENDABLE,
  };
  return kCodes;
}

std::vector<int> RyxKeywordItem::ComputeValidationCodes(const UrlValidator& validator) const {
  std::vector<int> codes;
  if (text_.empty()) {
    codes.push_back(KEYWORD_TEXT_EMPTY);
  } else {
    NS_ConvertUTF8toUTF16 text(text_);
    if (text.size() > kMaxTextUnits) codes.push_back(KEYWORD_TEXT_TOO_LONG);
    int blanks = 0;
    for (char16_t unit : text) blanks += unit == u' ' ? 1 : 0;
    if (blanks > kMaxBlanks) codes.push_back(KEYWORD_TOO_MANY_WORDS);
    char first = text_[0];
    if (first == '-' || first == '[' || first == '"')
      codes.push_back(KEYWORD_TEXT_BAD_FIRST_CHARACTER);
  }
  if (!destination_url().empty()) {
    if (destination_url().size() > kMaxDestinationUrlBytes)
      codes.push_back(KEYWORD_DESTINATION_URL_TOO_LONG);
    if (!validator.IsValid(destination_url(), true))
      codes.push_back(KEYWORD_DESTINATION_URL_INVALID);
  }
  if (max_cpc_ < 0) codes.push_back(KEYWORD_MAX_CPC_NEGATIVE);
  if (max_cpc_ > 0 && max_cpc_ < min_cpc_) codes.push_back(KEYWORD_MAX_CPC_BELOW_MIN_CPC);
  // A row from elsewhere (an import, an older file) may hold what the
  // setters now refuse.
  if (HoldsUnsendableText()) codes.push_back(KEYWORD_TEXT_NOT_SENDABLE);
  return codes;
}

bool RyxKeywordItem::HoldsUnsendableText() const {
  return !IsSendableText(text_) || !IsSendableText(destination_url()) ||
         !IsSendableText(exemption_request());
}

void RyxKeywordItem::FlagUnsendableText(Statements* statements) {
  if (local_id() < 0 || !HoldsUnsendableText()) return;
  std::vector<int> codes;
  GetValidationCodes(statements, &codes);
  if (std::find(codes.begin(), codes.end(), KEYWORD_TEXT_NOT_SENDABLE) == codes.end()) {
    statements->AddErrorCodeKeyword(this, KEYWORD_TEXT_NOT_SENDABLE);
  }
}

void RyxKeywordItem::DoLocalValidation(Statements* statements) {
  if (!IsDoLocalValidation()) return;
  UrlValidator validator;
  ReconcileCodes(
      statements, ComputeValidationCodes(validator), CheckedCodes(),
      [&](int code) { statements->AddErrorCodeKeyword(this, code); },
      [&](int code) { statements->RemoveErrorCodeKeyword(this, code); });
}

void RyxKeywordItem::ClearProbablyNot(Statements* statements) {
  statements->RemoveErrorCodeKeyword(this, KEYWORD_PROBABLY_NOT_ON_SERVER);
}

void RyxKeywordItem::NoteFoundHelper(Statements* statements) {
  int32_t base_id = statements->GetBaseIdKeyword(local_id());
  statements->NoteKeywordFound(base_id != -1 ? base_id : local_id());
}

crits::ns1__Criterion* RyxKeywordItem::BuildMessage(bool with_bid) const {
  auto* message = new crits::ns1__Keyword();
  CommonToSoap(message);
  if (with_bid) message->maxCpc = new LONG64(max_cpc_);
  message->text = new std::string(text_);
  message->type = new crits::ns1__KeywordType(static_cast<crits::ns1__KeywordType>(match_type_));
  return message;
}

crits::ns1__Criterion* RyxKeywordItem::ToSoapCriterion(FieldMask /*mask*/) const {
  return BuildMessage(true);
}

crits::ns1__Criterion* RyxKeywordItem::ToSoapCampaignNegative(FieldMask /*mask*/) const {
  return BuildMessage(false);
}

void RyxKeywordItem::DeleteSoapKeywordCriterion(crits::ns1__Criterion* message) {
  if (!message) return;
  if (auto* keyword = dynamic_cast<crits::ns1__Keyword*>(message)) {
    delete keyword->maxCpc;
    keyword->maxCpc = nullptr;
    delete keyword->text;
    keyword->text = nullptr;
    delete keyword->type;
    keyword->type = nullptr;
  }
  CommonDeleteSoap(message);
  delete message;
}
