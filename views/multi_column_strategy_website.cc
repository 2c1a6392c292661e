/*
 * Builds and runs the query for rows that are websites and turns those rows into items. BuildQuery
 * describes the tables and aliases to the shared builder, RunQuery stores each result row's
 * campaign, ad group and website ids in three row tables, and the item methods work from there.
 * The three tables are parallel, so adding or deleting a row has to touch them all. The search and
 * exclusion methods name columns through the same aliases as the query.
 */
#include <new>

#include "items/wryx_website_item.h"
#include "store/items/ryx_website_item.h"
#include "store/sql/fixed_statements.h"
#include "views/multi_column_strategy_tab.h"

// Sets only the local id on the new item and reads nothing from the database. A row outside the
// website table gives null.
template <>
RyxDbItem* MultiColumnStrategyWebsite::MakeDbItem(const RowTables& rows, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_WEBSITES].size()) return nullptr;
  RyxWebsiteItem* item = new RyxWebsiteItem();
  item->set_local_id(rows[TAB_WEBSITES][row]);
  return item;
}

// |raw| must be a website item, since the cast is unchecked; null stands for a new, blank one. If
// the wrapper cannot be allocated the item is deleted, even one passed in, so the caller must not
// use |raw| after a null result. |iid| is set on success alone.
template <>
nsISupports* MultiColumnStrategyWebsite::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/,
                                                           bool has_proposal,
                                                           bool has_conflicting_proposal,
                                                           const nsIID** iid) {
  RyxWebsiteItem* item = raw ? static_cast<RyxWebsiteItem*>(raw) : new RyxWebsiteItem();
  WRyxWebsiteItem* wrapped =
      new (std::nothrow) WRyxWebsiteItem(item, db_, has_proposal, has_conflicting_proposal);
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxWebsiteItem);
  return static_cast<WIRyxWebsiteItem*>(wrapped);
}

template <>
nsresult MultiColumnStrategyWebsite::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                            RowTables* rows, nsITreeBoxObject* tree) {
  return AppendRow({TAB_WEBSITES, TAB_AD_GROUPS, TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

template <>
nsresult MultiColumnStrategyWebsite::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                nsITreeBoxObject* tree) {
  for (int table : {TAB_WEBSITES, TAB_AD_GROUPS, TAB_CAMPAIGNS}) {
    EraseRows(&(*rows)[table], first, last);
  }
  // Both ends are included, and a negative count reports removal: rows 2 to 4 give 2 - 4 - 1 = -3.
  // The tree is told after the tables have shrunk, so that they already agree with the new count.
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

template <>
nsCString MultiColumnStrategyWebsite::BuildQuery() {
  // The aliases "w" and "ws" are written out again in the search, exclusion and join methods
  // below; rename them together.
  static const ItemTabShape kShape = {"w",
                                      "websites",
                                      "websitedeltas",
                                      "websitestats",
                                      "ws",
                                      "localwebsiteid",
                                      kGridWebsiteSelect,
                                      kGridWebsiteFrom,
                                      kGridContextCampaign,
                                      kGridContextAdGroup,
                                      true,
                                      false,
                                      kGridWebsiteValidity};
  return BuildItemTabQuery(kShape, nsCString(), request_->order_by);
}

template <>
void MultiColumnStrategyWebsite::GetSearchFields(std::vector<int>* fields, bool money) {
  if (money) {
    fields->push_back(105);
  } else {
    fields->insert(fields->end(), {9, 8});
  }
}

template <>
nsCString MultiColumnStrategyWebsite::GetSearchFieldName(int field) {
  switch (field) {
    case 1: return kGridCampaignName;
    case 2: return kGridAdGroupName;
    case 9: return kGridWebsiteUrl;
    case 8: return kGridWebsiteDestinationUrl;
    case 105: return kGridWebsiteMaxCpm;
    // Must be caught before the default, which would turn 121 into the averageCpc column. The
    // empty name makes the search skip the field.
    case 121:  // sites have no average CPC
      return nsCString();
    default: return GetStatsSearchFieldName(field, "ws");
  }
}

template <>
nsCString MultiColumnStrategyWebsite::GetExclusionClause(uint64_t exclusions) {
  return GetCriterionStatusExclusions(exclusions, "w");
}

template <>
void MultiColumnStrategyWebsite::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                          StatsRequestMap* stats) {
  // Columns are read by position, so a change to the select list has to be matched here: ids come
  // first, and 3 to 6 serve the statistics check.
  Statement query = Rows(stmt);
  while (query.Step()) {
    AppendRowIds(query, {TAB_CAMPAIGNS, TAB_AD_GROUPS, TAB_WEBSITES}, rows);
    NoteMissingStatistics(query, 3, query.ColumnInt(4), 5, 6, stats);
  }
  ReportStep(query, "Website");
}

template <>
std::vector<std::pair<std::string, std::string>> MultiColumnStrategyWebsite::JoinedTables() {
  return {{"c", "campaigns"},
          {"ag", "adgroups"},
          {"w", "websites"},
          {"pr", "websites"},
          {"ws", "websitestats"}};
}

template <>
nsCString MultiColumnStrategyWebsite::ValidityExpression() {
  return FillAlias(kGridWebsiteValidity, RowAlias("w"));
}
