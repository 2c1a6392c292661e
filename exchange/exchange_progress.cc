/*
 * Sorts each stored item into the progress count it belongs to. The item's type picks the
 * overload; only keywords and websites look at the item itself.
 */
#include "exchange/exchange_progress.h"

#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"

ExchangeProgress::Kind ExchangeProgress::KindOf(const RyxCampaignItem&) { return kCampaigns; }

ExchangeProgress::Kind ExchangeProgress::KindOf(const RyxAdGroupItem&) { return kAdGroups; }

ExchangeProgress::Kind ExchangeProgress::KindOf(const RyxCreativeItem&) { return kTextAds; }

ExchangeProgress::Kind ExchangeProgress::KindOf(const RyxKeywordItem& item) {
  // Either flag is enough, so a campaign-level negative lands here even when negative() is not set
  // on it.
  return item.negative() || item.is_campaign_negative() ? kNegativeKeywords : kKeywords;
}

ExchangeProgress::Kind ExchangeProgress::KindOf(const RyxWebsiteItem& item) {
  return item.negative() || item.is_campaign_negative() ? kNegativeWebsites : kWebsites;
}
