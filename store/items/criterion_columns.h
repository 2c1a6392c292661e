// The column tables of the criterion rows: keywords and websites (with the
// campaign negatives, which the same tables hold under a campaign) and the
// texts, binds, reads and compared fields made from them
// (store/items/item_columns.h). A column of a row is added here, in the schema
// (store/schema/db_creator.cc) and in the item; the catalogue's insert, update and
// fill and every query that reads the kind's columns follow.
//
// Failures and threads: as store/item_columns.h.
#ifndef STORE_CRITERION_COLUMNS_H_
#define STORE_CRITERION_COLUMNS_H_

#include <array>
#include <cstddef>

#include "store/items/criterion_kind.h"
#include "store/items/item_columns.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/sql/fixed_statements.h"

namespace criterion_columns {

// The parent columns: a campaign-level criterion has no ad group (-1 in
// both ad group columns), any other no campaign; the localCampaignId read
// back tells which it is.
template <class Item>
void BindLocalAdGroupId(sqlite3_stmt* stmt, int index, const Item& item) {
  // The flag decides, not the stored id: an item flagged as a campaign negative that still holds
  // local ad group 12 writes -1, so a leftover parent does not reach the row.
  item_columns::BindInt(stmt, index, item.is_campaign_negative() ? -1 : item.local_ad_group_id());
}
template <class Item>
void BindAdGroupId(sqlite3_stmt* stmt, int index, const Item& item) {
  // Uses the same flag as the local id, so both ad group columns switch to -1 together.
  item_columns::BindInt(stmt, index, item.is_campaign_negative() ? -1 : item.ad_group_id());
}
template <class Item>
void BindLocalCampaignId(sqlite3_stmt* stmt, int index, const Item& item) {
  // The mirror of BindLocalAdGroupId. An ad group item that also knows its local campaign, say 7,
  // must still write -1: if 7 were stored, ReadLocalCampaignId would bring the row back as a
  // campaign negative.
  item_columns::BindInt(stmt, index, item.is_campaign_negative() ? item.local_campaign_id() : -1);
}
template <class Item>
void BindCampaignId(sqlite3_stmt* stmt, int index, const Item& item) {
  // Follows the flag as well, which keeps a row from naming a campaign beside its ad group.
  item_columns::BindInt(stmt, index, item.is_campaign_negative() ? item.campaign_id() : -1);
}
template <class Item>
void ReadLocalAdGroupId(sqlite3_stmt* stmt, int index, Item* item) {
  // Takes the column as it stands, so a campaign-level row leaves -1 in the item; the flag is not
  // derived from this side.
  item->set_local_ad_group_id(item_columns::ColumnInt(stmt, index));
}
template <class Item>
void ReadAdGroupId(sqlite3_stmt* stmt, int index, Item* item) {
  item->set_ad_group_id(item_columns::ColumnInt(stmt, index));
}
template <class Item>
void ReadLocalCampaignId(sqlite3_stmt* stmt, int index, Item* item) {
  int32_t id = item_columns::ColumnInt(stmt, index);
  item->set_local_campaign_id(id);
  // The flag has no column of its own and is rebuilt here from the parent. The test is against -1
  // alone: 7 gives true, -1 gives false, and 0 would also count as campaign-level. The binders
  // choose their values by this flag, so an item read and written back keeps its level.
  item->set_campaign_negative(id != -1);
}
template <class Item>
void ReadCampaignId(sqlite3_stmt* stmt, int index, Item* item) {
  // Sets the id only; the level was settled by the local campaign column.
  item->set_campaign_id(item_columns::ColumnInt(stmt, index));
}

// The four parent columns of |Item|, in the schema's order.
template <class Item>
constexpr ItemColumn<Item> kLocalAdGroupIdColumn = CustomColumn<Item>("localAdGroupId", "integer",
                                                                      &BindLocalAdGroupId<Item>,
                                                                      &ReadLocalAdGroupId<Item>);
// A custom column, because the value written depends on the item's level as well as on its getter.
// As a variable template it serves keywords and websites alike, provided the item type has the
// same accessors.
template <class Item>
constexpr ItemColumn<Item> kAdGroupIdColumn = CustomColumn<Item>("adGroupId", "integer",
                                                                 &BindAdGroupId<Item>,
                                                                 &ReadAdGroupId<Item>);
// Both item tables need this column for reading, since its reader is what restores the campaign
// negative flag.
template <class Item>
constexpr ItemColumn<Item> kLocalCampaignIdColumn = CustomColumn<Item>("localCampaignId", "integer",
                                                                       &BindLocalCampaignId<Item>,
                                                                       &ReadLocalCampaignId<Item>);
// Like the other three parent columns it is given no bit, so moving a criterion to another parent
// does not show up as a changed field.
template <class Item>
constexpr ItemColumn<Item> kCampaignIdColumn = CustomColumn<Item>("campaignId", "integer",
                                                                  &BindCampaignId<Item>,
                                                                  &ReadCampaignId<Item>);

// The compared fields of a table: its columns that have a bit, in its
// order.
template <const auto& kColumns>
constexpr auto FieldsOf() {
  using Item =
      typename std::remove_extent_t<std::remove_reference_t<decltype(kColumns)>>::item_type;
  // An array size must be a constant, so the columns are counted in a first pass and copied in a
  // second. The keyword table gives 6 of its 16 columns a bit, which makes an array of 6.
  constexpr size_t count = [] {
    size_t n = 0;
    for (const ItemColumn<Item>& column : kColumns) n += column.bit ? 1 : 0;
    return n;
  }();
  std::array<ItemField<Item>, count> fields{};
  size_t next = 0;
  for (const ItemColumn<Item>& column : kColumns) {
    // The condition must stay the same as in the count above: a looser one would run past the end,
    // a stricter one would leave empty entries. The comparison and copy functions come from the
    // column itself, so they act on the same member as its bind and read.
    if (column.bit) fields[next++] = ItemField<Item>{column.bit, column.same, column.copy};
  }
  return fields;
}

// ---- Keywords -------------------------------------------------------------

using Keyword = RyxKeywordItem;

// A named array because a string literal cannot be a template argument.
inline constexpr char kKeywordTable[] = "Keywords";
// Used by the two base keyword selects; the fill passes kNoAlias instead.
inline constexpr char kKeywordAlias[] = "k";

// Giving a column a bit also makes it a compared field. The ids, negative, status, state and
// minCpc have none, so a difference in those alone is not reported through kKeywordFields. The
// comment is declared read-only and takes no part in the insert and update made from this table.
inline constexpr ItemColumn<Keyword> kKeywordColumns[] = {
    FieldColumn<Keyword, &Keyword::criterion_id, &Keyword::set_criterion_id>("keywordId",
                                                                             "integer"),
    kLocalAdGroupIdColumn<Keyword>,
    kAdGroupIdColumn<Keyword>,
    kLocalCampaignIdColumn<Keyword>,
    kCampaignIdColumn<Keyword>,
    FieldColumn<Keyword, &Keyword::destination_url, &Keyword::set_destination_url>(
        "destinationUrl", "", Keyword::kDestinationUrlField),
    FieldColumn<Keyword, &Keyword::max_cpc, &Keyword::set_max_cpc>("maxCpc", "integer",
                                                                   Keyword::kMaxCpcField),
    FieldColumn<Keyword, &Keyword::match_type, &Keyword::set_match_type>("matchType", "integer",
                                                                         Keyword::kMatchTypeField),
    FieldColumn<Keyword, &Keyword::negative, &Keyword::set_negative>("negative", "integer"),
    FieldColumn<Keyword, &Keyword::paused, &Keyword::set_paused>("paused", "integer",
                                                                 Keyword::kPausedField),
    FieldColumn<Keyword, &Keyword::status, &Keyword::set_status>("status", "integer"),
    FieldColumn<Keyword, &Keyword::text, &Keyword::set_text>("text", "", Keyword::kTextField),
    FieldColumn<Keyword, &Keyword::state, &Keyword::set_state>("state", "integer"),
    FieldColumn<Keyword, &Keyword::exemption_request, &Keyword::set_exemption_request>(
        "exemptionRequest", "", Keyword::kExemptionRequestField),
    FieldColumn<Keyword, &Keyword::min_cpc, &Keyword::set_min_cpc>("minCpc", "integer"),
    ReadOnlyColumn<Keyword, &Keyword::comment, &Keyword::set_comment>("comment", ""),
};

inline constexpr auto kInsertKeywordSql = item_columns::InsertSql<kKeywordTable, kKeywordColumns>();
inline constexpr auto kUpdateKeywordSql = item_columns::UpdateSql<kKeywordTable, kKeywordColumns>();
// This select and the two below share one column list and differ in alias and closing text, so a
// column added to the table reaches all three reads.
inline constexpr auto kFillKeywordSql =
    item_columns::SelectSql<item_columns::kNoAlias, kKeywordColumns, kFillKeywordRest>();
inline constexpr auto kBaseKeywordsOfAdGroupSql =
    item_columns::SelectSql<kKeywordAlias, kKeywordColumns, kBaseKeywordsOfAdGroupRest>();
// Has the same columns and alias as the select above; only the closing text differs.
inline constexpr auto kBaseKeywordsOfAdGroupInSpanSql =
    item_columns::SelectSql<kKeywordAlias, kKeywordColumns, kBaseKeywordsOfAdGroupInSpanRest>();

// Holds six entries in table order: destinationUrl, maxCpc, matchType, paused, text and
// exemptionRequest.
inline constexpr auto kKeywordFields = FieldsOf<kKeywordColumns>();

// ---- Websites -------------------------------------------------------------

using Website = RyxWebsiteItem;

inline constexpr char kWebsiteTable[] = "Websites";

// Shares the parent columns with keywords, so the level rules above hold here unchanged. A website
// has a url and maxCpm where a keyword has text and maxCpc, and it has no match type or minCpc.
inline constexpr ItemColumn<Website> kWebsiteColumns[] = {
    FieldColumn<Website, &Website::criterion_id, &Website::set_criterion_id>("websiteId",
                                                                             "integer"),
    kLocalAdGroupIdColumn<Website>,
    kAdGroupIdColumn<Website>,
    kLocalCampaignIdColumn<Website>,
    kCampaignIdColumn<Website>,
    FieldColumn<Website, &Website::destination_url, &Website::set_destination_url>(
        "destinationUrl", "", Website::kDestinationUrlField),
    FieldColumn<Website, &Website::max_cpm, &Website::set_max_cpm>("maxCpm", "integer",
                                                                   Website::kMaxCpmField),
    FieldColumn<Website, &Website::negative, &Website::set_negative>("negative", "integer"),
    FieldColumn<Website, &Website::paused, &Website::set_paused>("paused", "integer",
                                                                 Website::kPausedField),
    FieldColumn<Website, &Website::status, &Website::set_status>("status", "integer"),
    FieldColumn<Website, &Website::url, &Website::set_url>("url", "", Website::kUrlField),
    FieldColumn<Website, &Website::state, &Website::set_state>("state", "integer"),
    FieldColumn<Website, &Website::exemption_request, &Website::set_exemption_request>(
        "exemptionRequest", "", Website::kExemptionRequestField),
    ReadOnlyColumn<Website, &Website::comment, &Website::set_comment>("comment", ""),
};

// Insert and update are built from the same table as the fill, so a renamed column changes in all
// three at once.
inline constexpr auto kInsertWebsiteSql = item_columns::InsertSql<kWebsiteTable, kWebsiteColumns>();
inline constexpr auto kUpdateWebsiteSql = item_columns::UpdateSql<kWebsiteTable, kWebsiteColumns>();
inline constexpr auto kFillWebsiteSql =
    item_columns::SelectSql<item_columns::kNoAlias, kWebsiteColumns, kFillWebsiteRest>();

// Holds five entries in table order: destinationUrl, maxCpm, paused, url and exemptionRequest.
inline constexpr auto kWebsiteFields = FieldsOf<kWebsiteColumns>();

}  // namespace criterion_columns

#endif  // STORE_CRITERION_COLUMNS_H_
