// The column table of the campaign rows and the texts, binds and reads
// made from it (store/items/item_columns.h). A column of a row is added here, in
// the schema (store/schema/db_creator.cc) and in the item; the catalogue's insert,
// update and fill follow.
//
// Failures and threads: as store/item_columns.h.
#ifndef STORE_CAMPAIGN_COLUMNS_H_
#define STORE_CAMPAIGN_COLUMNS_H_

#include "store/items/item_columns.h"
#include "store/items/ryx_campaign_item.h"
#include "store/sql/fixed_statements.h"

namespace campaign_columns {

using Campaign = RyxCampaignItem;

inline constexpr char kCampaignTable[] = "Campaigns";

// The fill reads the status as the service shows it over the dates; the
// targeting is written by an insert and otherwise by a statement of its
// own. The countries' bit covers the complex geo target too (the item
// compares and copies the two together).
inline constexpr ItemColumn<Campaign> kCampaignColumns[] = {
    FieldColumn<Campaign, &Campaign::campaign_id, &Campaign::set_campaign_id>("campaignId",
                                                                              "integer"),
    FieldColumn<Campaign, &Campaign::name, &Campaign::set_name>("name", "", Campaign::kNameBit),
    FieldColumn<Campaign, &Campaign::daily_budget, &Campaign::set_daily_budget>(
        "dailyBudget", "integer", Campaign::kDailyBudgetBit),
    FieldColumn<Campaign, &Campaign::start_date, &Campaign::set_start_date>(
        "startDate", "integer", Campaign::kStartDateBit),
    FieldColumn<Campaign, &Campaign::end_date, &Campaign::set_end_date>("endDate", "integer",
                                                                        Campaign::kEndDateBit),
    FieldColumn<Campaign, &Campaign::opt_in_content, &Campaign::set_opt_in_content>(
        "optInContent", "integer", Campaign::kOptInContentBit),
    FieldColumn<Campaign, &Campaign::opt_in_search, &Campaign::set_opt_in_search>(
        "optInSearch", "integer", Campaign::kOptInSearchBit),
    DerivedReadColumn<Campaign, &Campaign::status, &Campaign::set_status>(
        "status", "integer", Campaign::kStatusBit, "CampaignStatus(status, startDate, endDate)"),
    FieldColumn<Campaign, &Campaign::state, &Campaign::set_state>("state", "integer"),
    FieldColumn<Campaign, &Campaign::languages, &Campaign::set_languages>("languages", "",
                                                                          Campaign::kLanguagesBit),
    FieldColumn<Campaign, &Campaign::countries, &Campaign::set_countries>("countries", "",
                                                                          Campaign::kCountriesBit),
    FieldColumn<Campaign, &Campaign::complex_geo_target, &Campaign::set_complex_geo_target>(
        "complexGeoTarget", "integer"),
    FieldColumn<Campaign, &Campaign::enable_content_bids, &Campaign::set_enable_content_bids>(
        "enableContentBids", "integer", Campaign::kEnableContentBidsBit),
    InsertOnlyColumn<Campaign, &Campaign::targeting, &Campaign::set_targeting>("targeting",
                                                                               "integer"),
    ReadOnlyColumn<Campaign, &Campaign::comment, &Campaign::set_comment>("comment", ""),
};

inline constexpr auto kInsertCampaignSql =
    item_columns::InsertSql<kCampaignTable, kCampaignColumns>();
inline constexpr auto kUpdateCampaignSql =
    item_columns::UpdateSql<kCampaignTable, kCampaignColumns>();
inline constexpr auto kFillCampaignSql =
    item_columns::SelectSql<item_columns::kNoAlias, kCampaignColumns, kFillCampaignRest>();

}  // namespace campaign_columns

#endif  // STORE_CAMPAIGN_COLUMNS_H_
