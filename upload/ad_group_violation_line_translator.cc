/*
 * Chooses the local error code for a service error on an ad group and adds it to the stored row.
 * GetDetails makes the choice; the refused-call and parent-not-added paths bring a fixed code
 * instead, and both go through SplatFailure to reach the row.
 */
#include "upload/ad_group_violation_line_translator.h"

#include <cstdio>

#include "store/items/ryx_ad_group_item.h"
#include "store/items/statements.h"

// The order matters: GetDetails switches on the position, 0 for maxCpc, 1 for name, 2 for maxCpm.
// A new field needs a case there and a higher count.
const char* const AdGroupViolationLineTranslator::kAdGroupFields[] = {"maxCpc", "name", "maxCpm"};
const int AdGroupViolationLineTranslator::kAdGroupFieldCount = 3;

ViolationLineTranslator::Details AdGroupViolationLineTranslator::GetDetails(
    int32_t code, const std::string* field, const std::string* /*detail*/) const {
  Details result = unrecognized_error();
  if (!field) {
    fputs("warning: ad group error detail element without field name received\n", stderr);
    return result;
  }
  switch (FindIndexOf(kAdGroupFields, kAdGroupFieldCount, field->c_str())) {
    case 0:
      // Code 7 counts as special only here: 7 or 75 on maxCpc gives kCodeMaxCpcFault775, while 7
      // on maxCpm falls to kCodeMaxCpmFaultOther.
      result.first = (code == 7 || code == 75) ? RyxAdGroupItem::kCodeMaxCpcFault775
                                               : RyxAdGroupItem::kCodeMaxCpcFaultOther;
      break;
    case 1: result.first = RyxAdGroupItem::kCodeNameRejected; break;
    case 2:
      result.first =
          code == 75 ? RyxAdGroupItem::kCodeMaxCpmFault75 : RyxAdGroupItem::kCodeMaxCpmFaultOther;
      break;
    default:
      fputs("warning: ad group error detail element with incorrect field name received\n", stderr);
      break;
  }
  return result;
}

bool AdGroupViolationLineTranslator::SplatFailure(int32_t local_id, const ViolationInfo& finding,
                                                  Statements* statements) const {
  RyxAdGroupItem item;
  item.set_local_id(local_id);
  // A row that cannot be loaded gets no code, yet the item is still reported as failed.
  if (item.FillFromLocalId(statements)) statements->AddErrorCodeAdGroup(&item, finding.code);
  return true;
}

void AdGroupViolationLineTranslator::SplatRefusedCall(int32_t local_id,
                                                      const std::string& /*error*/,
                                                      Statements* statements) const {
  ViolationInfo refused;
  refused.code = RyxAdGroupItem::kCodeCallRefused;
  SplatFailure(local_id, refused, statements);
}

void AdGroupViolationLineTranslator::SplatParentNotAdded(int32_t local_id,
                                                         Statements* statements) const {
  ViolationInfo waiting;
  waiting.code = RyxAdGroupItem::kCodeParentNotAdded;
  SplatFailure(local_id, waiting, statements);
}
