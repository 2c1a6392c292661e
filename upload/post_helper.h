// The upload's passes in their order: campaigns, campaign negatives, ad
// groups, daily-budget decreases, text ads (with the commit-time checks on,
// so that the ad groups' creative codes are current for the keywords),
// keywords, websites.
// A stop code or a pause makes every later pass return at once.
//
// Execute runs on the upload thread; GetCounts on the thread that owns the
// Statements given.
#ifndef UPLOAD_POST_HELPER_H_
#define UPLOAD_POST_HELPER_H_

#include "upload/abstract_post_helper.h"

class PostHelper : public AbstractPostHelper {
 public:
  using AbstractPostHelper::AbstractPostHelper;

  void Execute(Statements* statements) override;
  // The preview of the upload (UploadReport::FillUploadReport).
  void GetCounts(Statements* statements) override;
};

#endif  // UPLOAD_POST_HELPER_H_
