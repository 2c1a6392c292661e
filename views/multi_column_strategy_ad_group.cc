#include "views/multi_column_strategy_ad_group.h"

#include <sqlite3.h>

#include <new>

#include "items/wryx_ad_group_item.h"
#include "store/ryx_ad_group_item.h"
#include "store/string_printf.h"

namespace {

#define RYX_FIXED_SQL(name, text) constexpr char name[] = text;
#include "store/fixed_statements.inc"
#undef RYX_FIXED_SQL

}  // namespace

RyxDbItem* MultiColumnStrategyAdGroup::MakeDbItem(const RowTables& rows, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_AD_GROUPS].size()) return nullptr;
  RyxAdGroupItem* item = new RyxAdGroupItem();
  item->set_local_id(rows[TAB_AD_GROUPS][row]);
  return item;
}

nsISupports* MultiColumnStrategyAdGroup::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/, bool has_proposal,
                                    bool has_conflicting_proposal, const nsIID** iid) {
  RyxAdGroupItem* item = raw ? static_cast<RyxAdGroupItem*>(raw) : new RyxAdGroupItem();
  WRyxAdGroupItem* wrapped = new (std::nothrow) WRyxAdGroupItem(item, db_, has_proposal, has_conflicting_proposal);
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxAdGroupItem);
  return static_cast<WIRyxAdGroupItem*>(wrapped);
}

nsresult MultiColumnStrategyAdGroup::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                            RowTables* rows, nsITreeBoxObject* tree) {
  return AppendRow({TAB_AD_GROUPS, TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

nsresult MultiColumnStrategyAdGroup::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                nsITreeBoxObject* tree) {
  for (int table : {TAB_AD_GROUPS, TAB_CAMPAIGNS}) EraseRows(&(*rows)[table], first, last);
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

nsCString MultiColumnStrategyAdGroup::BuildQuery() {
  static const ItemTabShape kShape = {
      "ag", "adgroups", "adgroupdeltas", "adgroupstats", "ags", "localadgroupid",
      kGridAdGroupSelect, kGridAdGroupFrom, kGridContextCampaign, kGridContextItem,
      true, false, kGridAdGroupValidity};
  return BuildItemTabQuery(kShape, nsCString(), request_->order_by);
}

void MultiColumnStrategyAdGroup::GetSearchFields(std::vector<int>* fields, bool money) {
  if (money) {
    fields->insert(fields->end(), {102, 104, 105});
  } else {
    fields->push_back(2);
  }
}

nsCString MultiColumnStrategyAdGroup::GetSearchFieldName(int field) {
  switch (field) {
    case 1:
      return kGridCampaignName;
    case 2:
      return kGridAdGroupName;
    case 102:
      return kGridAdGroupMaxCpc;
    case 104:
      return kGridAdGroupMaxContentCpc;
    case 105:
      return kGridAdGroupMaxCpm;
    default:
      return GetStatsSearchFieldName(field, "ags");
  }
}

nsCString MultiColumnStrategyAdGroup::GetExclusionClause(uint64_t exclusions) {
  std::string values;
  auto add = [&values](int value) {
    if (!values.empty()) values.push_back(',');
    StringAppendF(&values, "%d", value);
  };
  if (exclusions & 0x10) add(0);
  if (exclusions & 0x20) add(1);
  if (exclusions & 0x40) add(2);
  if (values.empty()) return nsCString();
  return StringPrintf(kGridAdGroupStatusExclusions, values.c_str());
}

void MultiColumnStrategyAdGroup::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                          StatsRequestMap* stats) {
  int rc = SQLITE_MISUSE;
  while (stmt && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    (*rows)[TAB_CAMPAIGNS].push_back(sqlite3_column_int(stmt, 0));
    (*rows)[TAB_AD_GROUPS].push_back(sqlite3_column_int(stmt, 1));
    int32_t parent = sqlite3_column_int(stmt, 3);
    int64_t service_id = sqlite3_column_int64(stmt, 4);
    if (sqlite3_column_int(stmt, 2) && parent != -1 && service_id != -1 && UsesStatistics()) {
      stats->emplace(std::make_pair(parent, sqlite3_column_int(stmt, 5) != 0), service_id);
    }
  }
  ReportStep(rc, "AdGroup");
}

std::vector<std::pair<std::string, std::string>> MultiColumnStrategyAdGroup::JoinedTables() {
  return {{"c", "campaigns"}, {"ag", "adgroups"}, {"pr", "adgroups"}, {"ags", "adgroupstats"}};
}

nsCString MultiColumnStrategyAdGroup::ValidityExpression() {
  return FillAlias(kGridAdGroupValidity, RowAlias("ag"));
}
