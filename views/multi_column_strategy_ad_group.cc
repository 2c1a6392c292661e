/*
 * Builds the SQL for a grid of ad groups, reads its result into parallel id columns, and makes
 * items from those columns. BuildQuery gives the text, RunQuery fills the campaign and ad group
 * columns of |rows| from the statement, and the row methods then index them by grid row. Both
 * columns must keep the same length, so rows join and leave them together. The table aliases in
 * the query shape, the search names and JoinedTables have to agree.
 */
#include <new>

#include "items/wryx_ad_group_item.h"
#include "store/base/string_printf.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/sql/fixed_statements.h"
#include "views/multi_column_strategy_tab.h"

template <>
RyxDbItem* MultiColumnStrategyAdGroup::MakeDbItem(const RowTables& rows, int32_t row) {
  // A row outside the ad group column gives nullptr. Otherwise the new item gets just its local id
  // here, and the caller receives it as a bare pointer.
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_AD_GROUPS].size()) return nullptr;
  RyxAdGroupItem* item = new RyxAdGroupItem();
  item->set_local_id(rows[TAB_AD_GROUPS][row]);
  return item;
}

template <>
nsISupports* MultiColumnStrategyAdGroup::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/,
                                                           bool has_proposal,
                                                           bool has_conflicting_proposal,
                                                           const nsIID** iid) {
  RyxAdGroupItem* item = raw ? static_cast<RyxAdGroupItem*>(raw) : new RyxAdGroupItem();
  WRyxAdGroupItem* wrapped =
      new (std::nothrow) WRyxAdGroupItem(item, db_, has_proposal, has_conflicting_proposal);
  // On a failed allocation |item| is deleted even if it came in as |raw|, so the caller must not
  // touch |raw| after a nullptr; |*iid| is then left as it was.
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxAdGroupItem);
  return static_cast<WIRyxAdGroupItem*>(wrapped);
}

template <>
nsresult MultiColumnStrategyAdGroup::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                            RowTables* rows, nsITreeBoxObject* tree) {
  // Ad group first, then campaign: the reverse of the column order RunQuery reads.
  return AppendRow({TAB_AD_GROUPS, TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

template <>
nsresult MultiColumnStrategyAdGroup::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                nsITreeBoxObject* tree) {
  for (int table : {TAB_AD_GROUPS, TAB_CAMPAIGNS}) EraseRows(&(*rows)[table], first, last);
  // Both ends of the range are included and the tree takes removals as a negative count: rows 2 to
  // 4 give 2 - 4 - 1 = -3.
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

template <>
nsCString MultiColumnStrategyAdGroup::BuildQuery() {
  static const ItemTabShape kShape = {"ag",
                                      "adgroups",
                                      "adgroupdeltas",
                                      "adgroupstats",
                                      "ags",
                                      "localadgroupid",
                                      kGridAdGroupSelect,
                                      kGridAdGroupFrom,
                                      kGridContextCampaign,
                                      kGridContextItem,
                                      true,
                                      false,
                                      kGridAdGroupValidity};
  // The shape holds constants and can be shared by all calls; the sort order is what varies with
  // the request. The empty second argument is the extra join, which this grid does without.
  return BuildItemTabQuery(kShape, nsCString(), request_->order_by);
}

template <>
void MultiColumnStrategyAdGroup::GetSearchFields(std::vector<int>* fields, bool money) {
  if (money) {
    fields->insert(fields->end(), {102, 104, 105});
  } else {
    fields->push_back(2);
  }
}

template <>
nsCString MultiColumnStrategyAdGroup::GetSearchFieldName(int field) {
  switch (field) {
    case 1: return kGridCampaignName;
    case 2: return kGridAdGroupName;
    case 102: return kGridAdGroupMaxCpc;
    case 104: return kGridAdGroupMaxContentCpc;
    case 105: return kGridAdGroupMaxCpm;
    // Other numbers are looked up as statistics under "ags", the alias the shape gives to
    // adgroupstats.
    default: return GetStatsSearchFieldName(field, "ags");
  }
}

template <>
nsCString MultiColumnStrategyAdGroup::GetExclusionClause(uint64_t exclusions) {
  const std::string values =
      ExcludedValues(exclusions, {{EXCLUDE_ACTIVE, RyxAdGroupItem::kStatusEnabled},
                                  {EXCLUDE_PAUSED, RyxAdGroupItem::kStatusPaused},
                                  {EXCLUDE_DELETED, RyxAdGroupItem::kStatusDeleted}});
  // With no matching status excluded there is no clause at all, rather than one with an empty
  // list.
  if (values.empty()) return nsCString();
  return StringPrintf(kGridAdGroupStatusExclusions, values.c_str());
}

template <>
void MultiColumnStrategyAdGroup::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                          StatsRequestMap* stats) {
  Statement query = Rows(stmt);
  while (query.Step()) {
    AppendRowIds(query, {TAB_CAMPAIGNS, TAB_AD_GROUPS}, rows);
    // Two ids take columns 0 and 1, so the statistics columns run from 2 to 5; a further id in the
    // select would shift them all.
    NoteMissingStatistics(query, 2, query.ColumnInt(3), 4, 5, stats);
  }
  ReportStep(query, "AdGroup");
}

template <>
std::vector<std::pair<std::string, std::string>> MultiColumnStrategyAdGroup::JoinedTables() {
  return {{"c", "campaigns"}, {"ag", "adgroups"}, {"pr", "adgroups"}, {"ags", "adgroupstats"}};
}

template <>
nsCString MultiColumnStrategyAdGroup::ValidityExpression() {
  return FillAlias(kGridAdGroupValidity, RowAlias("ag"));
}
