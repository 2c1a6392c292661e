// Findings on websites, campaign negative websites included: the rules of
// criterion_violation_line_translator.h over the website's item, fields and
// codes. Stateless; the thread of the Statements it is given.
#ifndef UPLOAD_WEBSITE_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_WEBSITE_VIOLATION_LINE_TRANSLATOR_H_

#include <cstdint>

#include "upload/criterion_violation_line_translator.h"

class RyxWebsiteItem;

struct WebsiteViolationKind {
  using Item = RyxWebsiteItem;

  static const char* const kWebsiteFields[];
  static const int kWebsiteFieldCount;

  // The local codes this translator gives besides the website's own.
  enum Code : int32_t {
    WEBSITE_URL_REJECTED = 5005,
    WEBSITE_URL_POLICY_VIOLATION = 5006,
    WEBSITE_DESTINATION_URL_REJECTED = 5009,
    WEBSITE_MAX_CPM_FAULT_7_75 = 5012,
    WEBSITE_MAX_CPM_FAULT_OTHER = 5013,
  };
};

using WebsiteViolationLineTranslator = CriterionViolationLineTranslator<WebsiteViolationKind>;

#endif  // UPLOAD_WEBSITE_VIOLATION_LINE_TRANSLATOR_H_
