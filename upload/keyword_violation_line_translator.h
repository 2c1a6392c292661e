// Findings on keywords, campaign negative keywords included. Code 5 says
// the keyword seems no longer to be on the service. Stateless; the thread
// of the Statements it is given.
#ifndef UPLOAD_KEYWORD_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_KEYWORD_VIOLATION_LINE_TRANSLATOR_H_

#include "upload/violation_line_translator.h"

class KeywordViolationLineTranslator : public ViolationLineTranslator {
 public:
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

  Details GetDetails(int32_t code, const std::string* field,
                     const std::string* detail) const override;
  // Drops the passed mark and adds the code (with the detail for a policy
  // code). "Not on the service" deletes a local deletion (not failed), goes
  // to the local version of a row that has one (not failed), else stays on
  // the item (failed).
  bool SplatFailure(int32_t local_id, const ViolationInfo& finding,
                    Statements* statements) const override;
  // Adds the passed mark.
  void SplatSuccess(int32_t local_id, Statements* statements) const override;
};

#endif  // UPLOAD_KEYWORD_VIOLATION_LINE_TRANSLATOR_H_
