/*
 * Builds and reads the grid of text ads, where a row is three ids: the ad, its ad group and its
 * campaign. BuildQuery gives the SQL, RunQuery spreads each result row over three parallel
 * columns, and the item and row methods index those by grid row. The ad ids sit in TAB_TEXT_ADS, a
 * column that the keyword grid uses for separator flags instead, so code shared between grids
 * can't assume what it holds. Statistics come through the "crs" alias.
 */
#include <new>

#include "items/wryx_creative_item.h"
#include "store/base/string_printf.h"
#include "store/items/ryx_creative_item.h"
#include "store/sql/fixed_statements.h"
#include "views/multi_column_strategy_tab.h"

namespace {

// The status the tab shows, and excludes by, for an enabled ad the service
// disapproved; the stored statuses are RyxCreativeItem::Status.
constexpr int32_t kShownDisapproved = 3;

}  // namespace

template <>
RyxDbItem* MultiColumnStrategyCreative::MakeDbItem(const RowTables& rows, int32_t row) {
  // The text ad column decides how many rows there are. A row beyond it gives nullptr instead of
  // an item without an id.
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_TEXT_ADS].size()) return nullptr;
  RyxCreativeItem* item = new RyxCreativeItem();
  item->set_local_id(rows[TAB_TEXT_ADS][row]);
  return item;
}

template <>
nsISupports* MultiColumnStrategyCreative::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/,
                                                            bool has_proposal,
                                                            bool has_conflicting_proposal,
                                                            const nsIID** iid) {
  // |raw| must really be a creative item: the static_cast makes no check at run time.
  RyxCreativeItem* item = raw ? static_cast<RyxCreativeItem*>(raw) : new RyxCreativeItem();
  WRyxCreativeItem* wrapped =
      new (std::nothrow) WRyxCreativeItem(item, db_, has_proposal, has_conflicting_proposal);
  // After this failure |raw| is gone too, since |item| is the same object when one was passed in.
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxCreativeItem);
  return static_cast<WIRyxCreativeItem*>(wrapped);
}

template <>
nsresult MultiColumnStrategyCreative::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                             RowTables* rows, nsITreeBoxObject* tree) {
  // The ad comes first and the campaign last, the same order DeleteRows uses, while RunQuery reads
  // the campaign first.
  return AppendRow({TAB_TEXT_ADS, TAB_AD_GROUPS, TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

template <>
nsresult MultiColumnStrategyCreative::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                 nsITreeBoxObject* tree) {
  // Table 2 holds the text ad ids on this tab.
  for (int table : {TAB_TEXT_ADS, TAB_AD_GROUPS, TAB_CAMPAIGNS}) {
    // All three columns lose the same range. If one were skipped, later rows would pair an ad with
    // another ad's ad group or campaign.
    EraseRows(&(*rows)[table], first, last);
  }
  // |last| is itself removed, hence the extra -1: rows 0 to 2 give -3. The tree may be null, when
  // there is no view to tell.
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

template <>
nsCString MultiColumnStrategyCreative::BuildQuery() {
  static const ItemTabShape kShape = {"cr",
                                      "creatives",
                                      "creativedeltas",
                                      "creativestats",
                                      "crs",
                                      "localcreativeid",
                                      kGridCreativeSelect,
                                      kGridCreativeFrom,
                                      kGridContextCampaign,
                                      kGridContextAdGroup,
                                      true,
                                      true,
                                      kGridCreativeValidity};
  // No extra join is passed, unlike the keyword grid, which puts its duplicate join in the second
  // argument.
  return BuildItemTabQuery(kShape, nsCString(), request_->order_by);
}

template <>
void MultiColumnStrategyCreative::GetSearchFields(std::vector<int>* fields, bool money) {
  // Ads have no money field of their own here, so a money search leaves |fields| as it was.
  if (!money) fields->insert(fields->end(), {4, 5, 6, 7, 8});
}

template <>
nsCString MultiColumnStrategyCreative::GetSearchFieldName(int field) {
  switch (field) {
    // Campaign and ad group names can be resolved although GetSearchFields does not offer them for
    // this grid.
    case 1: return kGridCampaignName;
    case 2: return kGridAdGroupName;
    case 4: return kGridCreativeHeadline;
    case 5: return kGridCreativeDescription1;
    case 6: return kGridCreativeDescription2;
    case 7: return kGridCreativeDisplayUrl;
    case 8: return kGridCreativeDestinationUrl;
    default: return GetStatsSearchFieldName(field, "crs");
  }
}

template <>
nsCString MultiColumnStrategyCreative::GetExclusionClause(uint64_t exclusions) {
  // The stored ad status, or kShownDisapproved for an enabled ad that is
  // disapproved.
  const std::string values =
      ExcludedValues(exclusions, {{EXCLUDE_ACTIVE, RyxCreativeItem::STATUS_ENABLED},
                                  {EXCLUDE_DELETED, RyxCreativeItem::STATUS_DISABLED},
                                  {EXCLUDE_PAUSED, RyxCreativeItem::STATUS_PAUSED},
                                  {EXCLUDE_DISAPPROVED, kShownDisapproved}});
  // An empty list means that none of these four flags was set, and the query then needs no status
  // condition.
  if (values.empty()) return nsCString();
  return StringPrintf(kGridCreativeStatusExclusions, values.c_str());
}

template <>
void MultiColumnStrategyCreative::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                           StatsRequestMap* stats) {
  Statement query = Rows(stmt);
  while (query.Step()) {
    // The list follows the select's leading columns: campaign, ad group, ad. Swapping entries
    // would put ids into the wrong column without any error.
    AppendRowIds(query, {TAB_CAMPAIGNS, TAB_AD_GROUPS, TAB_TEXT_ADS}, rows);
    // Column 3 is the first after the three ids. The statistics columns 3 to 6 sit one place later
    // than on the ad group grid.
    NoteMissingStatistics(query, 3, query.ColumnInt(4), 5, 6, stats);
  }
  ReportStep(query, "Creative");
}

template <>
std::vector<std::pair<std::string, std::string>> MultiColumnStrategyCreative::JoinedTables() {
  // The creatives table is entered twice, as "cr" and "pr", and each alias in the query needs its
  // own entry.
  return {{"c", "campaigns"},
          {"ag", "adgroups"},
          {"cr", "creatives"},
          {"pr", "creatives"},
          {"crs", "creativestats"}};
}

template <>
nsCString MultiColumnStrategyCreative::ValidityExpression() {
  return FillAlias(kGridCreativeValidity, RowAlias("cr"));
}
