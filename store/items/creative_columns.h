// The column table of the text ad rows (creatives) and the texts, binds and
// reads made from it (store/items/item_columns.h). A column of a row is added
// here, in the schema (store/schema/db_creator.cc) and in the item; the
// catalogue's insert, update and fill follow.
//
// Failures and threads: as store/item_columns.h.
#ifndef STORE_CREATIVE_COLUMNS_H_
#define STORE_CREATIVE_COLUMNS_H_

#include "store/items/item_columns.h"
#include "store/items/ryx_creative_item.h"
#include "store/sql/fixed_statements.h"

namespace creative_columns {

using Creative = RyxCreativeItem;

inline constexpr char kCreativeTable[] = "Creatives";

// The status is stored in the deleted column. The exemption request is
// written by an update only.
inline constexpr ItemColumn<Creative> kCreativeColumns[] = {
    FieldColumn<Creative, &Creative::creative_id, &Creative::set_creative_id>("creativeId",
                                                                              "integer"),
    FieldColumn<Creative, &Creative::local_ad_group_id, &Creative::set_local_ad_group_id>(
        "localAdGroupId", "integer"),
    FieldColumn<Creative, &Creative::ad_group_id, &Creative::set_ad_group_id>("adGroupId",
                                                                              "integer"),
    FieldColumn<Creative, &Creative::status, &Creative::set_status>("deleted", "integer",
                                                                    Creative::kStatusField),
    FieldColumn<Creative, &Creative::disapproved, &Creative::set_disapproved>("disapproved",
                                                                              "integer"),
    FieldColumn<Creative, &Creative::headline, &Creative::set_headline>("headline", "",
                                                                        Creative::kHeadlineField),
    FieldColumn<Creative, &Creative::description1, &Creative::set_description1>(
        "description1", "", Creative::kDescription1Field),
    FieldColumn<Creative, &Creative::description2, &Creative::set_description2>(
        "description2", "", Creative::kDescription2Field),
    FieldColumn<Creative, &Creative::display_url, &Creative::set_display_url>(
        "displayUrl", "", Creative::kDisplayUrlField),
    FieldColumn<Creative, &Creative::destination_url, &Creative::set_destination_url>(
        "destinationUrl", "", Creative::kDestinationUrlField),
    FieldColumn<Creative, &Creative::state, &Creative::set_state>("state", "integer"),
    UpdateOnlyColumn<Creative, &Creative::exemption_request, &Creative::set_exemption_request>(
        "exemptionRequest", "", Creative::kExemptionRequestField),
    ReadOnlyColumn<Creative, &Creative::comment, &Creative::set_comment>("comment", ""),
};

inline constexpr auto kInsertCreativeSql =
    item_columns::InsertSql<kCreativeTable, kCreativeColumns>();
inline constexpr auto kUpdateCreativeSql =
    item_columns::UpdateSql<kCreativeTable, kCreativeColumns>();
inline constexpr auto kFillCreativeSql =
    item_columns::SelectSql<item_columns::kNoAlias, kCreativeColumns, kFillCreativeRest>();

}  // namespace creative_columns

#endif  // STORE_CREATIVE_COLUMNS_H_
