// The column table of the ad group rows and the texts, binds and reads
// made from it (store/items/item_columns.h). A column of a row is added here, in
// the schema (store/schema/db_creator.cc) and in the item; the catalogue's insert,
// update and fill follow.
//
// Failures and threads: as store/item_columns.h.
#ifndef STORE_AD_GROUP_COLUMNS_H_
#define STORE_AD_GROUP_COLUMNS_H_

#include "store/items/item_columns.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/sql/fixed_statements.h"

namespace ad_group_columns {

using AdGroup = RyxAdGroupItem;

inline constexpr char kAdGroupTable[] = "AdGroups";

inline constexpr ItemColumn<AdGroup> kAdGroupColumns[] = {
    FieldColumn<AdGroup, &AdGroup::ad_group_id, &AdGroup::set_ad_group_id>("adGroupId", "integer"),
    FieldColumn<AdGroup, &AdGroup::local_campaign_id, &AdGroup::set_local_campaign_id>(
        "localCampaignId", "integer"),
    FieldColumn<AdGroup, &AdGroup::campaign_id, &AdGroup::set_campaign_id>("campaignId", "integer"),
    FieldColumn<AdGroup, &AdGroup::max_cpc, &AdGroup::set_max_cpc>("maxCpc", "integer",
                                                                   AdGroup::kMaxCpcBit),
    FieldColumn<AdGroup, &AdGroup::max_cpm, &AdGroup::set_max_cpm>("maxCpm", "integer",
                                                                   AdGroup::kMaxCpmBit),
    FieldColumn<AdGroup, &AdGroup::name, &AdGroup::set_name>("name", "", AdGroup::kNameBit),
    FieldColumn<AdGroup, &AdGroup::status, &AdGroup::set_status>("status", "integer",
                                                                 AdGroup::kStatusBit),
    FieldColumn<AdGroup, &AdGroup::state, &AdGroup::set_state>("state", "integer"),
    FieldColumn<AdGroup, &AdGroup::max_content_cpc, &AdGroup::set_max_content_cpc>(
        "maxContentCpc", "integer", AdGroup::kMaxContentCpcBit),
    ReadOnlyColumn<AdGroup, &AdGroup::comment, &AdGroup::set_comment>("comment", ""),
};

inline constexpr auto kInsertAdGroupSql = item_columns::InsertSql<kAdGroupTable, kAdGroupColumns>();
inline constexpr auto kUpdateAdGroupSql = item_columns::UpdateSql<kAdGroupTable, kAdGroupColumns>();
inline constexpr auto kFillAdGroupSql =
    item_columns::SelectSql<item_columns::kNoAlias, kAdGroupColumns, kFillAdGroupRest>();

}  // namespace ad_group_columns

#endif  // STORE_AD_GROUP_COLUMNS_H_
