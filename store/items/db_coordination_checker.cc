/*
 * Recomputes the codes that depend on siblings, working from the sets of parent ids that the Note
 * methods fill during a transaction. Each parent is handled once however many of its children were
 * written. DoPostProcessing leaves the sets filled, so without a Clear before the next transaction
 * the old parents would be recomputed again.
 */
#include "store/items/db_coordination_checker.h"

#include "store/items/statements.h"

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

void DbCoordinationChecker::DoPostProcessing(Statements* statements) {
  if (!enabled_ || !statements) return;
  if (campaigns_touched_) statements->UpdateDuplicateCodesCampaign(0);
  for (int32_t campaign : ad_group_campaigns_) statements->UpdateDuplicateCodesAdGroup(campaign);
  for (int32_t ad_group : keyword_ad_groups_) {
    statements->UpdateDuplicateCodesKeyword(ad_group);
    // A keyword change can leave an ad group without anything to serve, or
    // give it something again.
    creative_ad_groups_.insert(ad_group);
  }
  for (int32_t campaign : negative_keyword_campaigns_) {
    statements->UpdateDuplicateCodesCampaignNegative(campaign);
  }
  // Must follow the keyword loop, which adds its ad groups to this set. An ad group 7 with both
  // keywords and creatives written still gets one call.
  for (int32_t ad_group : creative_ad_groups_) statements->AdGroupHasActiveCreative(ad_group);
  for (int32_t ad_group : website_ad_groups_) statements->UpdateDuplicateCodesWebsite(ad_group);
  for (int32_t campaign : negative_website_campaigns_) {
    statements->UpdateDuplicateCodesCampaignNegativeWebsite(campaign);
  }
}
