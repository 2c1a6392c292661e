/*
 * Maps each kind of item to the store's look-up of new rows by their attributes, for the loop in
 * Match. Passing |after| resumes the search beyond a row already taken: with candidates 4 and 9
 * and 4 taken, Match asks with -1, then with 4, and gets 9.
 */
#include "exchange/new_row_matcher.h"

#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"

int32_t NewRowMatcher::Find(const RyxCampaignItem& item, int32_t after) {
  return statements_->IdFromNewCampaignAttributes(&item, after);
}

int32_t NewRowMatcher::Find(const RyxAdGroupItem& item, int32_t after) {
  return statements_->IdFromNewAdGroupAttributes(&item, after);
}

int32_t NewRowMatcher::Find(const RyxKeywordItem& item, int32_t after) {
  return statements_->IdFromNewKeywordAttributes(&item, after);
}

int32_t NewRowMatcher::Find(const RyxWebsiteItem& item, int32_t after) {
  return statements_->IdFromNewWebsiteAttributes(&item, after);
}

int32_t NewRowMatcher::Find(const RyxCreativeItem& item, int32_t after) {
  return statements_->IdFromNewCreativeAttributes(&item, after);
}
