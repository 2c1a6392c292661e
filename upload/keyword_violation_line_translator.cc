/*
 * Turns the service's findings on keywords into local codes and stores them on the keyword rows.
 * GetDetails maps an error code and field name to a local code, with a text where that code keeps
 * one. SplatFailure then writes such a finding to the row, or to its partner, and SplatSuccess
 * marks a row as passed.
 */
#include "upload/keyword_violation_line_translator.h"

#include <cstdio>
#include <memory>

#include "service/error_codes.h"
#include "store/db_coordination_checker.h"
#include "store/local_validation.h"
#include "store/ryx_keyword_item.h"
#include "store/statements.h"

// GetDetails switches on positions in this array, so its order, its count and the case numbers
// must change together.
const char* const KeywordViolationLineTranslator::kKeywordFields[] = {"destinationUrl", "maxCpc",
                                                                      "text"};
const int KeywordViolationLineTranslator::kKeywordFieldCount = 3;

ViolationLineTranslator::Details KeywordViolationLineTranslator::GetDetails(
    int32_t code, const std::string* field, const std::string* detail) const {
  Details result = unrecognized_error();
  // Tested before the field, since this error needs no field name.
  if (code == ErrorCodes::kItemNotOnServer) {
    result.first = RyxKeywordItem::KEYWORD_PROBABLY_NOT_ON_SERVER;
    return result;
  }
  if (!field) {
    fputs("warning: keyword error detail element without field name received\n", stderr);
    return result;
  }
  switch (FindIndexOf(kKeywordFields, kKeywordFieldCount, field->c_str())) {
    case 0:
      result.first = KEYWORD_DESTINATION_URL_REJECTED;
      break;
    case 1:
      // On maxCpc, code 7 or 75 gives 3008 and any other code that gets here gives 3010.
      result.first =
          (code == 7 || code == 75) ? KEYWORD_MAX_CPC_FAULT_7_75 : KEYWORD_MAX_CPC_FAULT_OTHER;
      break;
    case 2:
      result.first = code == ErrorCodes::kPolicyViolation ? KEYWORD_TEXT_POLICY_VIOLATION
                                                          : KEYWORD_TEXT_REJECTED;
      break;
    default:
      fputs("warning: keyword error detail element with incorrect field name received\n",
            stderr);
      break;
  }
  if (IsKeywordPcfValidationCode(result.first) && detail) result.second = *detail;
  return result;
}

bool KeywordViolationLineTranslator::SplatFailure(int32_t local_id, const ViolationInfo& finding,
                                                  Statements* statements) const {
  RyxKeywordItem item;
  item.set_local_id(local_id);
  // With no row to write to, nothing is recorded and the item still counts as failed.
  if (!item.FillFromLocalId(statements)) return true;
  // A leftover pass mark would make QueuePrevalidate skip this keyword.
  statements->RemoveErrorCodeKeyword(&item, RyxKeywordItem::KEYWORD_PASSED_PCF);
  bool failed = true;
  if (finding.code == RyxKeywordItem::KEYWORD_PROBABLY_NOT_ON_SERVER) {
    std::unique_ptr<RyxDbItem> partner;
    NotFound settled = SettleNotFound(&item, statements, &partner);
    // Only kSelf keeps the finding on this row as a failure; otherwise it goes to the partner, if
    // there is one, and this item is not reported failed.
    if (settled == NotFound::kSelf) {
      statements->AddErrorCodeKeyword(&item, finding.code);
    } else {
      auto* moved = static_cast<RyxKeywordItem*>(partner.get());
      if (moved) {
        statements->RemoveErrorCodeKeyword(moved, RyxKeywordItem::KEYWORD_PASSED_PCF);
        statements->AddErrorCodeKeyword(moved, finding.code);
      }
      failed = false;
    }
  } else if (IsKeywordPcfValidationCode(finding.code)) {
    statements->AddErrorCodeKeyword(&item, finding.code, finding.text);
  } else {
    statements->AddErrorCodeKeyword(&item, finding.code);
  }
  if (statements->coordination()) statements->coordination()->NoteKeywordItem(&item);
  return failed;
}

void KeywordViolationLineTranslator::SplatSuccess(int32_t local_id, Statements* statements) const {
  RyxKeywordItem item;
  item.set_local_id(local_id);
  // QueuePrevalidate later skips a keyword that carries this mark.
  if (item.FillFromLocalId(statements))
    statements->AddErrorCodeKeyword(&item, RyxKeywordItem::KEYWORD_PASSED_PCF);
}
