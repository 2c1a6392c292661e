/*
 * Maps a service error on a website to a local code, then writes that code to the website's row.
 * GetDetails chooses by service code first and field name second. SplatFailure loads the row,
 * takes off the passed mark and adds the code, or lets SettleNotFound decide when the service does
 * not hold the item. Its return value tells the caller whether to count a failure; SplatSuccess
 * sets the passed mark.
 */
#include "upload/website_violation_line_translator.h"

#include <cstdio>
#include <memory>

#include "service/error_codes.h"
#include "store/db_coordination_checker.h"
#include "store/local_validation.h"
#include "store/ryx_website_item.h"
#include "store/statements.h"

// The order is tied to the case numbers in GetDetails: an entry added or moved here needs the
// switch and kWebsiteFieldCount changed with it.
const char* const WebsiteViolationLineTranslator::kWebsiteFields[] = {"destinationUrl", "maxCpm",
                                                                      "url"};
const int WebsiteViolationLineTranslator::kWebsiteFieldCount = 3;

ViolationLineTranslator::Details WebsiteViolationLineTranslator::GetDetails(
    int32_t code, const std::string* field, const std::string* detail) const {
  Details result = unrecognized_error();
  // Tested before the field, so this finding is translated even when it names none.
  if (code == ErrorCodes::kItemNotOnServer) {
    result.first = RyxWebsiteItem::WEBSITE_PROBABLY_NOT_ON_SERVER;
    return result;
  }
  if (!field) {
    fputs("warning: website error detail element without field name received\n", stderr);
    return result;
  }
  switch (FindIndexOf(kWebsiteFields, kWebsiteFieldCount, field->c_str())) {
    case 0:
      result.first = WEBSITE_DESTINATION_URL_REJECTED;
      break;
    case 1:
      // Service code 7 on "maxCpm" gives index 1 and so 5012; code 8 there gives 5013.
      result.first =
          (code == 7 || code == 75) ? WEBSITE_MAX_CPM_FAULT_7_75 : WEBSITE_MAX_CPM_FAULT_OTHER;
      break;
    case 2:
      result.first = code == ErrorCodes::kPolicyViolation ? WEBSITE_URL_POLICY_VIOLATION
                                                          : WEBSITE_URL_REJECTED;
      break;
    default:
      fputs("warning: website error detail element with incorrect field name received\n",
            stderr);
      break;
  }
  if (IsWebsitePcfValidationCode(result.first) && detail) result.second = *detail;
  return result;
}

bool WebsiteViolationLineTranslator::SplatFailure(int32_t local_id, const ViolationInfo& finding,
                                                  Statements* statements) const {
  RyxWebsiteItem item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements)) return true;
  statements->RemoveErrorCodeWebsite(&item, RyxWebsiteItem::WEBSITE_PASSED_PCF);
  bool failed = true;
  if (finding.code == RyxWebsiteItem::WEBSITE_PROBABLY_NOT_ON_SERVER) {
    std::unique_ptr<RyxDbItem> partner;
    NotFound settled = SettleNotFound(&item, statements, &partner);
    if (settled == NotFound::kSelf) {
      statements->AddErrorCodeWebsite(&item, finding.code);
    } else {
      // |partner| is empty for kDone and for a move without a moved row; then no code is written,
      // and the result is still not a failure.
      auto* moved = static_cast<RyxWebsiteItem*>(partner.get());
      if (moved) {
        statements->RemoveErrorCodeWebsite(moved, RyxWebsiteItem::WEBSITE_PASSED_PCF);
        statements->AddErrorCodeWebsite(moved, finding.code);
      }
      failed = false;
    }
  } else if (IsWebsitePcfValidationCode(finding.code)) {
    statements->AddErrorCodeWebsite(&item, finding.code, finding.text);
  } else {
    statements->AddErrorCodeWebsite(&item, finding.code);
  }
  if (statements->coordination()) statements->coordination()->NoteWebsiteItem(&item);
  return failed;
}

void WebsiteViolationLineTranslator::SplatSuccess(int32_t local_id, Statements* statements) const {
  RyxWebsiteItem item;
  item.set_local_id(local_id);
  if (item.FillFromLocalId(statements))
    statements->AddErrorCodeWebsite(&item, RyxWebsiteItem::WEBSITE_PASSED_PCF);
}
