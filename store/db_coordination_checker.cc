#include "store/db_coordination_checker.h"

DbCoordinationChecker::DbCoordinationChecker() : enabled_(true), campaigns_touched_(0) {}

void DbCoordinationChecker::Clear() {
  campaigns_touched_ = 0;
  ad_group_campaigns_.clear();
  negative_keyword_campaigns_.clear();
  negative_website_campaigns_.clear();
  keyword_ad_groups_.clear();
  website_ad_groups_.clear();
  creative_ad_groups_.clear();
}

void DbCoordinationChecker::DoPostProcessing(Statements* /*statements*/) {
  if (!enabled_) return;
  // The recomputation of the codes joins here with the item writes that
  // note their parents.
}
