// Findings on text ads: policy findings (code 121) on a text field carry
// the service's detail. Stateless; the thread of the Statements it is
// given.
#ifndef UPLOAD_CREATIVE_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_CREATIVE_VIOLATION_LINE_TRANSLATOR_H_

#include "upload/violation_line_translator.h"

class CreativeViolationLineTranslator : public ViolationLineTranslator {
 public:
  static const char* const kCreativeFields[];
  static const int kCreativeFieldCount;

  // The local codes this translator gives besides the creative's own.
  enum Code : int32_t {
    CREATIVE_HEADLINE_POLICY_VIOLATION = 4002,
    CREATIVE_DESCRIPTION1_POLICY_VIOLATION = 4005,
    CREATIVE_DESCRIPTION2_POLICY_VIOLATION = 4008,
    CREATIVE_DISPLAY_URL_POLICY_VIOLATION = 4013,
    CREATIVE_DISPLAY_URL_REJECTED = 4014,
    CREATIVE_DESTINATION_URL_REJECTED = 4019,
    CREATIVE_DESTINATION_URL_POLICY_VIOLATION = 4030,
  };

  Details GetDetails(int32_t code, const std::string* field,
                     const std::string* detail) const override;
  // Drops the passed mark and adds the code (with the detail for a policy
  // code); always failed.
  bool SplatFailure(int32_t local_id, const ViolationInfo& finding,
                    Statements* statements) const override;
  // Adds the passed mark.
  void SplatSuccess(int32_t local_id, Statements* statements) const override;
  // Drops the passed mark and adds the refused-call code with |error|.
  void SplatRefusedCall(int32_t local_id, const std::string& error,
                        Statements* statements) const override;
  // Adds the parent-not-added code naming the ad group; the passed mark
  // stays, as nothing was sent.
  void SplatParentNotAdded(int32_t local_id, Statements* statements) const override;
};

#endif  // UPLOAD_CREATIVE_VIOLATION_LINE_TRANSLATOR_H_
