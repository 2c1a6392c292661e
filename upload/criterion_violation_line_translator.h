// Findings on criteria: keywords and websites, campaign negatives included.
// Both kinds follow one set of rules over their own item class, field table
// and local codes; |Kind| (keyword_violation_line_translator.h,
// website_violation_line_translator.h) names them, and the translator
// exposes its codes and field table as its own. Code 5 says the criterion
// seems no longer to be on the service. Stateless; the thread of the
// Statements it is given.
//
// Defined for the keyword and the website kinds only (explicitly
// instantiated beside the rules).
#ifndef UPLOAD_CRITERION_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_CRITERION_VIOLATION_LINE_TRANSLATOR_H_

#include "upload/violation_line_translator.h"

template <typename Kind>
class CriterionViolationLineTranslator : public ViolationLineTranslator, public Kind {
 public:
  // Code 5 gives the kind's "not on the service" code whatever the field;
  // else the field (destination URL, bid, the criterion's own text) and for
  // the bid and the text the service code decide. A policy code keeps the
  // service's detail as its text.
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
  // Drops the passed mark and adds the refused-call code with |error|.
  void SplatRefusedCall(int32_t local_id, const std::string& error,
                        Statements* statements) const override;
  // Adds the parent-not-added code naming the ad group, or a campaign
  // negative's naming the campaign; the passed mark stays, as nothing was
  // sent.
  void SplatParentNotAdded(int32_t local_id, Statements* statements) const override;
};

#endif  // UPLOAD_CRITERION_VIOLATION_LINE_TRANSLATOR_H_
