/*
 * Turns the field name in a campaign error into a local code and writes that code to the
 * campaign's row. GetDetails finds the name's position in a table and switches on it; SplatFailure
 * loads the row and adds the code, and a refused call takes the same way with a fixed code.
 */
#include "upload/campaign_violation_line_translator.h"

#include <cstdio>

#include "store/items/ryx_campaign_item.h"
#include "store/items/statements.h"

// The order is bound to the case numbers in GetDetails: "name" is at index 2, and case 2 gives
// kCodeNameRejected. An entry put in the middle would shift the codes of those after it.
const char* const CampaignViolationLineTranslator::kCampaignFields[] = {
    "dailyBudget", "endDay", "name", "startDay", "status", "geoTargeting.", "budget"};
// Handed to the lookup as the table's length, so it has to change with the table.
const int CampaignViolationLineTranslator::kCampaignFieldCount = 7;

ViolationLineTranslator::Details CampaignViolationLineTranslator::GetDetails(
    int32_t /*code*/, const std::string* field, const std::string* /*detail*/) const {
  // Stands as the answer when the field is missing or not in the table.
  Details result = unrecognized_error();
  if (!field) {
    fputs("warning: campaign error detail element without field name received\n", stderr);
    return result;
  }
  switch (FindIndexOf(kCampaignFields, kCampaignFieldCount, field->c_str())) {
    case 0:
    case 6: result.first = RyxCampaignItem::kCodeBudgetRejected; break;
    case 1: result.first = RyxCampaignItem::kCodeEndDateRejected; break;
    case 2: result.first = RyxCampaignItem::kCodeNameRejected; break;
    case 3: result.first = RyxCampaignItem::kCodeStartDateRejected; break;
    case 4: result.first = RyxCampaignItem::kCodeStatusRejected; break;
    case 5: result.first = RyxCampaignItem::kCodeGeoTargetingRejected; break;
    default:
      fputs("warning: campaign error detail element with incorrect field name received\n", stderr);
      break;
  }
  return result;
}

bool CampaignViolationLineTranslator::SplatFailure(int32_t local_id, const ViolationInfo& finding,
                                                   Statements* statements) const {
  RyxCampaignItem item;
  item.set_local_id(local_id);
  // A row that cannot be loaded gets no code, yet the item still counts as failed.
  if (item.FillFromLocalId(statements)) statements->AddErrorCodeCampaign(&item, finding.code);
  return true;
}

void CampaignViolationLineTranslator::SplatRefusedCall(int32_t local_id,
                                                       const std::string& /*error*/,
                                                       Statements* statements) const {
  ViolationInfo refused;
  refused.code = RyxCampaignItem::kCodeCallRefused;
  SplatFailure(local_id, refused, statements);
}
