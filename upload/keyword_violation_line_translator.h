// Findings on keywords, campaign negative keywords included: the rules of
// criterion_violation_line_translator.h over the keyword's item, fields and
// codes. Stateless; the thread of the Statements it is given.
#ifndef UPLOAD_KEYWORD_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_KEYWORD_VIOLATION_LINE_TRANSLATOR_H_

#include <cstdint>

#include "upload/criterion_violation_line_translator.h"

class RyxKeywordItem;

struct KeywordViolationKind {
  using Item = RyxKeywordItem;

  static const char* const kKeywordFields[];
  static const int kKeywordFieldCount;

  // The local codes this translator gives besides the keyword's own.
  enum Code : int32_t {
    KEYWORD_TEXT_POLICY_VIOLATION = 3005,
    KEYWORD_TEXT_REJECTED = 3006,
    KEYWORD_MAX_CPC_FAULT_7_75 = 3008,
    KEYWORD_MAX_CPC_FAULT_OTHER = 3010,
    KEYWORD_DESTINATION_URL_REJECTED = 3014,
  };
};

using KeywordViolationLineTranslator = CriterionViolationLineTranslator<KeywordViolationKind>;

#endif  // UPLOAD_KEYWORD_VIOLATION_LINE_TRANSLATOR_H_
