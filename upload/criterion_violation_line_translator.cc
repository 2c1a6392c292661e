/*
 * Translates the service's findings on keywords and websites into local codes and records them on
 * the rows, with one set of template methods for both kinds. What differs between the kinds sits
 * in a Rules table, reached through RulesOf, and in small overloads that pick the store call by
 * item class. GetDetails chooses the local code; SplatFailure later acts on that code, with a
 * special path for a criterion that is no longer on the service. The other Splat methods record a
 * pass, a refused call or a parent that was not added.
 */
#include "upload/criterion_violation_line_translator.h"

#include <cstdio>
#include <memory>

#include "service/error_codes.h"
#include "store/base/local_validation.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "upload/keyword_violation_line_translator.h"
#include "upload/website_violation_line_translator.h"

// The order is fixed by the switch in GetDetails: URL, bid, own text. A name put elsewhere would
// get another field's code.
const char* const KeywordViolationKind::kKeywordFields[] = {"destinationUrl", "maxCpc", "text"};
const int KeywordViolationKind::kKeywordFieldCount = 3;

// Same positions as the keyword table, so that one switch serves both kinds.
const char* const WebsiteViolationKind::kWebsiteFields[] = {"destinationUrl", "maxCpm", "url"};
const int WebsiteViolationKind::kWebsiteFieldCount = 3;

namespace {

// What sets one criterion kind apart in the translation. Fields by index:
// 0 the destination URL, 1 the bid, 2 the criterion's own text.
struct Rules {
  const char* const* fields;
  // Must match the length of |fields|, as it bounds the search.
  int field_count;
  const char* without_field_warning;
  const char* incorrect_field_warning;
  // GetDetails gives this code and SplatFailure compares against it to find the special path.
  int32_t not_on_server;
  int32_t passed;
  int32_t destination_url_rejected;
  // For the service codes 7 and 75 on the bid; other codes on that field give the next one.
  int32_t bid_fault_7_75;
  int32_t bid_fault_other;
  int32_t own_policy_violation;  // the service's policy code on field 2
  int32_t own_rejected;          // any other code on field 2
  int32_t call_refused;          // the call refused whole, naming no item
  int32_t parent_not_added;      // not sent: the ad group's add failed
  int32_t campaign_not_added;    // a campaign negative's: its campaign's
  // Takes a local code, not the service's, and decides whether the detail text is kept.
  bool (*is_policy_code)(int code);
};

// Has no general definition, so a kind needs its own specialization below before the translator
// can be built for it.
template <typename Kind>
const Rules& RulesOf();

template <>
const Rules& RulesOf<KeywordViolationKind>() {
  using K = KeywordViolationKind;
  // Filled by position, so the order must follow Rules exactly: two swapped codes would still
  // compile. Built once, on first use, which keeps the returned reference valid.
  static const Rules rules = {
      K::kKeywordFields,
      K::kKeywordFieldCount,
      "warning: keyword error detail element without field name received\n",
      "warning: keyword error detail element with incorrect field name received\n",
      RyxKeywordItem::KEYWORD_PROBABLY_NOT_ON_SERVER,
      RyxKeywordItem::KEYWORD_PASSED_PCF,
      K::KEYWORD_DESTINATION_URL_REJECTED,
      K::KEYWORD_MAX_CPC_FAULT_7_75,
      K::KEYWORD_MAX_CPC_FAULT_OTHER,
      K::KEYWORD_TEXT_POLICY_VIOLATION,
      K::KEYWORD_TEXT_REJECTED,
      RyxKeywordItem::KEYWORD_CALL_REFUSED,
      RyxKeywordItem::KEYWORD_PARENT_NOT_ADDED,
      RyxKeywordItem::CAMPAIGN_NEGATIVE_PARENT_NOT_ADDED,
      &IsKeywordPcfValidationCode,
  };
  return rules;
}

template <>
const Rules& RulesOf<WebsiteViolationKind>() {
  using K = WebsiteViolationKind;
  // Filled by position as for keywords; a member added to Rules needs a value in both tables.
  static const Rules rules = {
      K::kWebsiteFields,
      K::kWebsiteFieldCount,
      "warning: website error detail element without field name received\n",
      "warning: website error detail element with incorrect field name received\n",
      RyxWebsiteItem::WEBSITE_PROBABLY_NOT_ON_SERVER,
      RyxWebsiteItem::WEBSITE_PASSED_PCF,
      K::WEBSITE_DESTINATION_URL_REJECTED,
      K::WEBSITE_MAX_CPM_FAULT_7_75,
      K::WEBSITE_MAX_CPM_FAULT_OTHER,
      K::WEBSITE_URL_POLICY_VIOLATION,
      K::WEBSITE_URL_REJECTED,
      RyxWebsiteItem::WEBSITE_CALL_REFUSED,
      RyxWebsiteItem::WEBSITE_PARENT_NOT_ADDED,
      RyxWebsiteItem::CAMPAIGN_NEGATIVE_WEBSITE_PARENT_NOT_ADDED,
      &IsWebsitePcfValidationCode,
  };
  return rules;
}

// The store calls of each kind, chosen by the item's class.
void AddCode(Statements* statements, RyxKeywordItem* item, int32_t code) {
  statements->AddErrorCodeKeyword(item, code);
}
void AddCode(Statements* statements, RyxWebsiteItem* item, int32_t code) {
  statements->AddErrorCodeWebsite(item, code);
}
void AddCode(Statements* statements, RyxKeywordItem* item, int32_t code, const std::string& text) {
  statements->AddErrorCodeKeyword(item, code, text);
}
void AddCode(Statements* statements, RyxWebsiteItem* item, int32_t code, const std::string& text) {
  statements->AddErrorCodeWebsite(item, code, text);
}
void RemoveCode(Statements* statements, RyxKeywordItem* item, int32_t code) {
  statements->RemoveErrorCodeKeyword(item, code);
}
void RemoveCode(Statements* statements, RyxWebsiteItem* item, int32_t code) {
  statements->RemoveErrorCodeWebsite(item, code);
}
void NoteItem(DbCoordinationChecker* checker, const RyxKeywordItem* item) {
  checker->NoteKeywordItem(item);
}
void NoteItem(DbCoordinationChecker* checker, const RyxWebsiteItem* item) {
  checker->NoteWebsiteItem(item);
}

}  // namespace

template <typename Kind>
ViolationLineTranslator::Details CriterionViolationLineTranslator<Kind>::GetDetails(
    int32_t code, const std::string* field, const std::string* detail) const {
  const Rules& rules = RulesOf<Kind>();
  Details result = unrecognized_error();
  // Checked before the field, so this code needs no field name and causes no warning without one.
  if (code == ErrorCodes::kItemNotOnServer) {
    result.first = rules.not_on_server;
    return result;
  }
  // Without a field even a policy code stays unrecognized, as the rules hold no policy code for
  // the criterion as a whole.
  if (!field) {
    fputs(rules.without_field_warning, stderr);
    return result;
  }
  // For a keyword, "maxCpc" is found at 1: code 75 gives the 7/75 fault and code 8 the other one.
  // "text" is found at 2, where only the service's policy code gives the policy violation.
  switch (FindIndexOf(rules.fields, rules.field_count, field->c_str())) {
    case 0: result.first = rules.destination_url_rejected; break;
    case 1:
      result.first = (code == 7 || code == 75) ? rules.bid_fault_7_75 : rules.bid_fault_other;
      break;
    case 2:
      result.first =
          code == ErrorCodes::kPolicyViolation ? rules.own_policy_violation : rules.own_rejected;
      break;
    default: fputs(rules.incorrect_field_warning, stderr); break;
  }
  // A null detail leaves the text that came with the default.
  if (rules.is_policy_code(result.first) && detail) result.second = *detail;
  return result;
}

template <typename Kind>
bool CriterionViolationLineTranslator<Kind>::SplatFailure(int32_t local_id,
                                                          const ViolationInfo& finding,
                                                          Statements* statements) const {
  using Item = typename Kind::Item;
  const Rules& rules = RulesOf<Kind>();
  Item item;
  item.set_local_id(local_id);
  // A row that cannot be loaded still counts as failed, though nothing is written.
  if (!item.FillFromLocalId(statements)) return true;
  RemoveCode(statements, &item, rules.passed);
  bool failed = true;
  // The finding holds the local code here, already translated by GetDetails.
  if (finding.code == rules.not_on_server) {
    std::unique_ptr<RyxDbItem> partner;
    // Decides where the finding belongs and may hand back a second item in |partner|. Only kSelf
    // keeps the code on this item and the result failed.
    NotFound settled = SettleNotFound(&item, statements, &partner);
    if (settled == NotFound::kSelf) {
      AddCode(statements, &item, finding.code);
    } else {
      // The cast relies on the partner being of the same kind as the item. |partner| keeps
      // ownership, so |moved| is valid only within this block. It is null when there is no other
      // row to carry the code.
      auto* moved = static_cast<Item*>(partner.get());
      if (moved) {
        // The partner may carry a passed mark of its own, which must not stand beside the new
        // code.
        RemoveCode(statements, moved, rules.passed);
        AddCode(statements, moved, finding.code);
      }
      failed = false;
    }
  } else if (rules.is_policy_code(finding.code)) {
    AddCode(statements, &item, finding.code, finding.text);
  } else {
    AddCode(statements, &item, finding.code);
  }
  if (statements->coordination()) NoteItem(statements->coordination(), &item);
  return failed;
}

template <typename Kind>
void CriterionViolationLineTranslator<Kind>::SplatRefusedCall(int32_t local_id,
                                                              const std::string& error,
                                                              Statements* statements) const {
  typename Kind::Item item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements)) return;
  RemoveCode(statements, &item, RulesOf<Kind>().passed);
  // The text is the error of the call as a whole, so it is stored without asking is_policy_code.
  AddCode(statements, &item, RulesOf<Kind>().call_refused, error);
  if (statements->coordination()) NoteItem(statements->coordination(), &item);
}

template <typename Kind>
void CriterionViolationLineTranslator<Kind>::SplatParentNotAdded(int32_t local_id,
                                                                 Statements* statements) const {
  typename Kind::Item item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements)) return;
  // The parent id means a campaign for a campaign negative and an ad group otherwise. Parent 12
  // could be either, so the flag must pick both the code and the name lookup.
  if (item.is_campaign_negative()) {
    AddCode(statements, &item, RulesOf<Kind>().campaign_not_added,
            CampaignNamed(item.LocalParentId()));
  } else {
    AddCode(statements, &item, RulesOf<Kind>().parent_not_added,
            AdGroupNamed(item.LocalParentId()));
  }
  if (statements->coordination()) NoteItem(statements->coordination(), &item);
}

template <typename Kind>
void CriterionViolationLineTranslator<Kind>::SplatSuccess(int32_t local_id,
                                                          Statements* statements) const {
  typename Kind::Item item;
  item.set_local_id(local_id);
  // Only adds the mark: other codes on the row are left, and the coordination checker is not told.
  if (item.FillFromLocalId(statements)) AddCode(statements, &item, RulesOf<Kind>().passed);
}

// The member definitions are in this source file, so other sources can link only against the kinds
// instantiated here. A further kind needs a line here, its own RulesOf, and overloads of AddCode,
// RemoveCode and NoteItem for its item class.
template class CriterionViolationLineTranslator<KeywordViolationKind>;
template class CriterionViolationLineTranslator<WebsiteViolationKind>;
