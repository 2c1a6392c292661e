/*
 * Turns the service's findings on text ads into local error codes and records them on the
 * creatives' rows. GetDetails maps a service code and field name to a local code with an optional
 * text. The Splat methods load a row by its local id, change its marks and, except for success,
 * notify the coordination checker when there is one. A row that cannot be loaded gets no mark.
 */
#include "upload/creative_violation_line_translator.h"

#include <cstdio>

#include "service/error_codes.h"
#include "store/base/local_validation.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/statements.h"

// GetDetails switches on the position in this table, so a reordered or inserted name needs its
// case moved too.
const char* const CreativeViolationLineTranslator::kCreativeFields[] = {
    "headline", "description1", "description2", "displayUrl", "destinationUrl"};
// Must equal the number of names above, as it bounds the search through the table.
const int CreativeViolationLineTranslator::kCreativeFieldCount = 5;

ViolationLineTranslator::Details CreativeViolationLineTranslator::GetDetails(
    int32_t code, const std::string* field, const std::string* detail) const {
  // This default stands wherever no case below assigns a code, such as for a non-policy code on a
  // headline.
  Details result = unrecognized_error();
  bool policy = code == ErrorCodes::kPolicyViolation;
  if (!field) {
    if (policy) {
      result.first = RyxCreativeItem::CREATIVE_POLICY_VIOLATION;
    } else {
      fputs("warning: creative error detail element without field name received\n", stderr);
    }
  } else {
    // With code 121, "description2" is found at 2 and gives 4008; with another code the default
    // stays.
    switch (FindIndexOf(kCreativeFields, kCreativeFieldCount, field->c_str())) {
      case 0:
        if (policy) result.first = CREATIVE_HEADLINE_POLICY_VIOLATION;
        break;
      case 1:
        if (policy) result.first = CREATIVE_DESCRIPTION1_POLICY_VIOLATION;
        break;
      case 2:
        if (policy) result.first = CREATIVE_DESCRIPTION2_POLICY_VIOLATION;
        break;
      // Unlike the text fields, the URLs also have a code for non-policy findings: "displayUrl"
      // gives 4013 for a policy code, else 4014.
      case 3:
        result.first =
            policy ? CREATIVE_DISPLAY_URL_POLICY_VIOLATION : CREATIVE_DISPLAY_URL_REJECTED;
        break;
      case 4:
        result.first =
            policy ? CREATIVE_DESTINATION_URL_POLICY_VIOLATION : CREATIVE_DESTINATION_URL_REJECTED;
        break;
      default:
        fputs("warning: creative error detail element with incorrect field name received\n",
              stderr);
        break;
    }
  }
  // Tests the local code chosen above, not the service's; a null detail leaves the default text.
  if (IsCreativePcfValidationCode(result.first) && detail) result.second = *detail;
  return result;
}

bool CreativeViolationLineTranslator::SplatFailure(int32_t local_id, const ViolationInfo& finding,
                                                   Statements* statements) const {
  RyxCreativeItem item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements)) return true;
  statements->RemoveErrorCodeCreative(&item, RyxCreativeItem::CREATIVE_PASSED_PCF);
  if (IsCreativePcfValidationCode(finding.code)) {
    statements->AddErrorCodeCreative(&item, finding.code, finding.text);
  } else {
    statements->AddErrorCodeCreative(&item, finding.code);
  }
  if (statements->coordination()) statements->coordination()->NoteCreativeItem(&item);
  return true;
}

void CreativeViolationLineTranslator::SplatRefusedCall(int32_t local_id, const std::string& error,
                                                       Statements* statements) const {
  RyxCreativeItem item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements)) return;
  statements->RemoveErrorCodeCreative(&item, RyxCreativeItem::CREATIVE_PASSED_PCF);
  statements->AddErrorCodeCreative(&item, RyxCreativeItem::CREATIVE_CALL_REFUSED, error);
  if (statements->coordination()) statements->coordination()->NoteCreativeItem(&item);
}

void CreativeViolationLineTranslator::SplatParentNotAdded(int32_t local_id,
                                                          Statements* statements) const {
  RyxCreativeItem item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements)) return;
  // The parent's id comes from the loaded row, so the name can be looked up only after
  // FillFromLocalId.
  statements->AddErrorCodeCreative(&item, RyxCreativeItem::CREATIVE_PARENT_NOT_ADDED,
                                   AdGroupNamed(item.LocalParentId()));
  if (statements->coordination()) statements->coordination()->NoteCreativeItem(&item);
}

void CreativeViolationLineTranslator::SplatSuccess(int32_t local_id, Statements* statements) const {
  RyxCreativeItem item;
  item.set_local_id(local_id);
  if (item.FillFromLocalId(statements))
    statements->AddErrorCodeCreative(&item, RyxCreativeItem::CREATIVE_PASSED_PCF);
}
