/*
 * Turns SOAP records into newly allocated store items, copying field by field and replacing absent
 * optional values with defaults. Each builder sets the state to NORMAL and clears the field mask
 * as its last step, after the other setters, so that a downloaded item carries no local change.
 * Campaign and ad group records have a builder each, while the creative records of two services
 * share one template.
 */
#include "store/items/downloaded_items.h"

#include <string>

#include "agsH.h"
#include "crsH.h"
#include "csH.h"
#include "store/base/date_utils.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/rows/item_state.h"

namespace {

// Both parameters take part in deducing T, so a call with a plain 0 for a LONG64 field has to name
// the type.
template <class T>
T ValueOr(const T* value, T fallback) {
  return value ? *value : fallback;
}

// The empty string is static because a reference is returned; it must outlive the call.
const std::string& TextOr(const std::string* text) {
  static const std::string empty;
  return text ? *text : empty;
}

// The two services' creative records share these members.
template <class Record>
RyxCreativeItem* MakeCreative(const Record& record, int32_t local_ad_group_id) {
  auto* creative = new RyxCreativeItem();
  creative->set_creative_id(record.id);
  creative->set_ad_group_id(record.adGroupId);
  creative->set_local_ad_group_id(local_ad_group_id);
  // An absent status becomes 0 here, whereas campaigns and ad groups fall back to a named status.
  creative->set_status(record.status ? static_cast<int32_t>(*record.status) : 0);
  creative->set_disapproved(record.disapproved);
  creative->set_headline(TextOr(record.headline));
  creative->set_description1(TextOr(record.description1));
  creative->set_description2(TextOr(record.description2));
  creative->set_display_url(record.displayUrl);
  creative->set_destination_url(record.destinationUrl);
  creative->set_exemption_request(TextOr(record.exemptionRequest));
  creative->set_state(NORMAL);
  creative->set_field_mask(0);
  return creative;
}

}  // namespace

RyxCampaignItem* DownloadedItems::Campaign(const cs::ns1__Campaign& record) {
  auto* campaign = new RyxCampaignItem();
  campaign->set_campaign_id(record.id);
  campaign->set_name(TextOr(record.name));
  campaign->set_daily_budget(ValueOr<LONG64>(record.dailyBudget, 0));
  campaign->set_start_date(record.startDay ? DateUtils::FromSoapDate(*record.startDay) : 0);
  // A campaign without an end date runs on; stored as 0 it would read as
  // ended.
  const int32_t end_date = record.endDay ? DateUtils::FromSoapDate(*record.endDay) : 0;
  // Tests the converted value, so a date that converts to 0 or less also becomes kNoEndDate, not
  // just an absent one.
  campaign->set_end_date(end_date > 0 ? end_date : RyxCampaignItem::kNoEndDate);
  campaign->set_enable_content_bids(ValueOr(record.enableSeparateContentBids, false));
  campaign->set_status(record.status ? static_cast<int32_t>(*record.status)
                                     : RyxCampaignItem::kStatusActive);
  // Neither network nor target until the record says otherwise.
  campaign->set_opt_in_search(RyxCampaignItem::kNetworkContent);
  campaign->set_opt_in_content(false);
  campaign->set_languages("");
  campaign->set_countries("");
  campaign->set_complex_geo_target(false);
  campaign->set_targeting(TARGETING_KEYWORDS);
  // Has to come after the defaults above, which would otherwise overwrite the networks and targets
  // it reads from the record.
  campaign->SetTargetingFromSOAP(&record);
  campaign->set_state(NORMAL);
  // What the service sends is no local change.
  campaign->set_field_mask(0);
  return campaign;
}

// Only the first ad group is looked at, so the order of the service's list matters. A max CPM of
// 250000 gives TARGETING_WEBSITES; 0 or an absent value gives TARGETING_KEYWORDS.
DownloadedItems::Targeting DownloadedItems::CampaignTargeting(const ags::ns1__AdGroup& first) {
  return ValueOr<LONG64>(first.maxCpm, 0) != 0 ? TARGETING_WEBSITES : TARGETING_KEYWORDS;
}

RyxAdGroupItem* DownloadedItems::AdGroup(const ags::ns1__AdGroup& record,
                                         int32_t local_campaign_id) {
  auto* ad_group = new RyxAdGroupItem();
  ad_group->set_ad_group_id(record.id);
  ad_group->set_campaign_id(record.campaignId);
  ad_group->set_local_campaign_id(local_campaign_id);
  // After this an absent bid and a bid of 0 look the same in the item.
  ad_group->set_max_cpc(ValueOr<LONG64>(record.maxCpc, 0));
  ad_group->set_max_content_cpc(ValueOr<LONG64>(record.maxContentCpc, 0));
  ad_group->set_max_cpm(ValueOr<LONG64>(record.maxCpm, 0));
  ad_group->set_name(TextOr(record.name));
  ad_group->set_status(record.status ? static_cast<int32_t>(*record.status)
                                     : RyxAdGroupItem::kStatusEnabled);
  ad_group->set_state(NORMAL);
  ad_group->set_field_mask(0);
  return ad_group;
}

// The record's type picks the overload; a field added to MakeCreative must exist in both record
// types.
RyxCreativeItem* DownloadedItems::Creative(const crs::ns1__Creative& record,
                                           int32_t local_ad_group_id) {
  return MakeCreative(record, local_ad_group_id);
}

RyxCreativeItem* DownloadedItems::Creative(const cs::ns1__Creative& record,
                                           int32_t local_ad_group_id) {
  return MakeCreative(record, local_ad_group_id);
}
