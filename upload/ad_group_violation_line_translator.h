// Findings on ad groups: the field, and for the bids the service code,
// decide the local code. Stateless; the thread of the Statements it is
// given.
#ifndef UPLOAD_AD_GROUP_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_AD_GROUP_VIOLATION_LINE_TRANSLATOR_H_

#include "upload/violation_line_translator.h"

class AdGroupViolationLineTranslator : public ViolationLineTranslator {
 public:
  static const char* const kAdGroupFields[];
  static const int kAdGroupFieldCount;

  Details GetDetails(int32_t code, const std::string* field,
                     const std::string* detail) const override;
  // Adds the code to the ad group; always failed.
  bool SplatFailure(int32_t local_id, const ViolationInfo& finding,
                    Statements* statements) const override;
  // Adds the refused-call code; a ad group keeps no detail.
  void SplatRefusedCall(int32_t local_id, const std::string& error,
                        Statements* statements) const override;
  // Adds the parent-not-added code.
  void SplatParentNotAdded(int32_t local_id, Statements* statements) const override;
};

#endif  // UPLOAD_AD_GROUP_VIOLATION_LINE_TRANSLATOR_H_
