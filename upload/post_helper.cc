/*
 * Runs the posting passes in sequence on one Statements, parents before children. Two sets carry
 * what the run added from the campaign and ad group passes to the passes below them, and the
 * resume flag goes to the managers that can adopt items already applied. Errors travel through the
 * shared report, which PostChanges checks before it starts.
 */
#include "upload/post_helper.h"

#include <cstdint>
#include <set>

#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "upload/ad_group_post_manager.h"
#include "upload/campaign_negative_post_manager.h"
#include "upload/campaign_post_manager.h"
#include "upload/creative_post_manager.h"
#include "upload/keyword_post_manager.h"
#include "upload/website_post_manager.h"

void PostHelper::Execute(Statements* statements) {
  statements->SetCoordination(false);
  // What this run adds is not looked for on the service before its
  // children are sent: it holds nothing yet.
  const std::set<int64_t> account_level;
  std::set<int64_t> campaigns_added;
  std::set<int64_t> ad_groups_added;
  // Serves both campaign passes: its kept_as_edit_ makes the budget pass skip campaigns that the
  // first pass kept as edits.
  CampaignPostManager campaigns(statements, header(), report());
  campaigns.set_adopt_applied(resume());
  campaigns.set_adopt_equal(&account_level, &campaigns_added);
  campaigns.PostChanges(Statements::kSelectCampaignsToPost);
  CampaignNegativePostManager negatives(statements, header(), report());
  negatives.PostChanges();
  AdGroupPostManager ad_groups(statements, header(), report());
  ad_groups.set_adopt_applied(resume());
  // Needs the campaign pass finished, as it reads that pass's set and fills the one for text ads,
  // keywords and websites.
  ad_groups.set_adopt_equal(&campaigns_added, &ad_groups_added);
  ad_groups.PostChanges(Statements::kSelectAdGroupsToPost);
  // Budget decreases go after the ad groups, whose bids they may limit.
  campaigns.PostChanges(Statements::kSelectCampaignBudgetDecreasesToPost);
  statements->SetCoordination(true);
  CreativePostManager creatives(statements, header(), report());
  creatives.set_adopt_applied(resume());
  // Null because no later pass posts anything beneath a text ad.
  creatives.set_adopt_equal(&ad_groups_added, nullptr);
  creatives.PostChanges(Statements::kSelectCreativesToPost);
  // PostChanges commits before it returns, so the text ads' commits have already run with the
  // checks on.
  statements->SetCoordination(false);
  KeywordPostManager keywords(statements, header(), report());
  keywords.set_adopt_applied(resume());
  keywords.set_adopt_equal(&ad_groups_added, nullptr);
  keywords.PostChanges(Statements::kSelectKeywordsToPost);
  WebsitePostManager websites(statements, header(), report());
  websites.set_adopt_applied(resume());
  websites.set_adopt_equal(&ad_groups_added, nullptr);
  websites.PostChanges(Statements::kSelectWebsitesToPost);
}

int PostHelper::GetCounts(Statements* statements) { return report()->FillUploadReport(statements); }
