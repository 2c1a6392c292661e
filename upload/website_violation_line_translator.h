// Findings on websites, campaign negative websites included. Code 5 says
// the website seems no longer to be on the service. Stateless; the thread
// of the Statements it is given.
#ifndef UPLOAD_WEBSITE_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_WEBSITE_VIOLATION_LINE_TRANSLATOR_H_

#include "upload/violation_line_translator.h"

class WebsiteViolationLineTranslator : public ViolationLineTranslator {
 public:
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

#endif  // UPLOAD_WEBSITE_VIOLATION_LINE_TRANSLATOR_H_
