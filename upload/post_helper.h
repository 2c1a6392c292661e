// The upload's passes in their order: campaigns, campaign negatives, ad
// groups, daily-budget decreases, text ads (with the commit-time checks on,
// so that the ad groups' creative codes are current for the keywords),
// keywords, websites.
// A stop code or a pause makes every later pass return at once. Adds and
// edits under a deleted campaign or ad group are held back (counted in the
// report, left unsent); before new items or moved copies go under a parent
// that was on the service before this run, the parent is listed and an
// equal item there is taken as the add.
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
  int GetCounts(Statements* statements) override;
};

#endif  // UPLOAD_POST_HELPER_H_
