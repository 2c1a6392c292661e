// Findings on campaigns: the field alone decides the local code.
// Stateless; the thread of the Statements it is given.
#ifndef UPLOAD_CAMPAIGN_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_CAMPAIGN_VIOLATION_LINE_TRANSLATOR_H_

#include "upload/violation_line_translator.h"

class CampaignViolationLineTranslator : public ViolationLineTranslator {
 public:
  static const char* const kCampaignFields[];
  static const int kCampaignFieldCount;

  Details GetDetails(int32_t code, const std::string* field,
                     const std::string* detail) const override;
  // Adds the code to the campaign; always failed.
  bool SplatFailure(int32_t local_id, const ViolationInfo& finding,
                    Statements* statements) const override;
  // Adds the refused-call code; a campaign keeps no detail.
  void SplatRefusedCall(int32_t local_id, const std::string& error,
                        Statements* statements) const override;
};

#endif  // UPLOAD_CAMPAIGN_VIOLATION_LINE_TRANSLATOR_H_
