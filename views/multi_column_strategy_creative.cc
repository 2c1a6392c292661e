#include "views/multi_column_strategy_creative.h"

#include <sqlite3.h>

#include <new>

#include "items/wryx_creative_item.h"
#include "store/ryx_creative_item.h"
#include "store/string_printf.h"

namespace {

#define RYX_FIXED_SQL(name, text) constexpr char name[] = text;
#include "store/fixed_statements.inc"
#undef RYX_FIXED_SQL

}  // namespace

RyxDbItem* MultiColumnStrategyCreative::MakeDbItem(const RowTables& rows, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_TEXT_ADS].size()) return nullptr;
  RyxCreativeItem* item = new RyxCreativeItem();
  item->set_local_id(rows[TAB_TEXT_ADS][row]);
  return item;
}

nsISupports* MultiColumnStrategyCreative::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/, bool has_proposal,
                                    bool has_conflicting_proposal, const nsIID** iid) {
  RyxCreativeItem* item = raw ? static_cast<RyxCreativeItem*>(raw) : new RyxCreativeItem();
  WRyxCreativeItem* wrapped = new (std::nothrow) WRyxCreativeItem(item, db_, has_proposal, has_conflicting_proposal);
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxCreativeItem);
  return static_cast<WIRyxCreativeItem*>(wrapped);
}

nsresult MultiColumnStrategyCreative::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                            RowTables* rows, nsITreeBoxObject* tree) {
  return AppendRow({TAB_TEXT_ADS, TAB_AD_GROUPS, TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

nsresult MultiColumnStrategyCreative::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                nsITreeBoxObject* tree) {
  // Table 2 holds the text ad ids on this tab.
  for (int table : {TAB_TEXT_ADS, TAB_AD_GROUPS, TAB_CAMPAIGNS}) {
    EraseRows(&(*rows)[table], first, last);
  }
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

nsCString MultiColumnStrategyCreative::BuildQuery() {
  static const ItemTabShape kShape = {
      "cr", "creatives", "creativedeltas", "creativestats", "crs", "localcreativeid",
      kGridCreativeSelect, kGridCreativeFrom, kGridContextCampaign, kGridContextAdGroup,
      true, true, kGridCreativeValidity};
  return BuildItemTabQuery(kShape, nsCString(), request_->order_by);
}

void MultiColumnStrategyCreative::GetSearchFields(std::vector<int>* fields, bool money) {
  if (!money) fields->insert(fields->end(), {4, 5, 6, 7, 8});
}

nsCString MultiColumnStrategyCreative::GetSearchFieldName(int field) {
  switch (field) {
    case 1:
      return kGridCampaignName;
    case 2:
      return kGridAdGroupName;
    case 4:
      return kGridCreativeHeadline;
    case 5:
      return kGridCreativeDescription1;
    case 6:
      return kGridCreativeDescription2;
    case 7:
      return kGridCreativeDisplayUrl;
    case 8:
      return kGridCreativeDestinationUrl;
    default:
      return GetStatsSearchFieldName(field, "crs");
  }
}

nsCString MultiColumnStrategyCreative::GetExclusionClause(uint64_t exclusions) {
  // The stored ad status, or 3 for an enabled ad that is disapproved.
  std::string values;
  auto add = [&values](int value) {
    if (!values.empty()) values.push_back(',');
    StringAppendF(&values, "%d", value);
  };
  if (exclusions & 0x10) add(0);
  if (exclusions & 0x40) add(1);
  if (exclusions & 0x20) add(2);
  if (exclusions & 0x800) add(3);
  if (values.empty()) return nsCString();
  return StringPrintf(kGridCreativeStatusExclusions, values.c_str());
}

void MultiColumnStrategyCreative::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                          StatsRequestMap* stats) {
  int rc = SQLITE_MISUSE;
  while (stmt && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    (*rows)[TAB_CAMPAIGNS].push_back(sqlite3_column_int(stmt, 0));
    (*rows)[TAB_AD_GROUPS].push_back(sqlite3_column_int(stmt, 1));
    (*rows)[TAB_TEXT_ADS].push_back(sqlite3_column_int(stmt, 2));
    int32_t parent = sqlite3_column_int(stmt, 4);
    int64_t service_id = sqlite3_column_int64(stmt, 5);
    if (sqlite3_column_int(stmt, 3) && parent != -1 && service_id != -1 && UsesStatistics()) {
      stats->emplace(std::make_pair(parent, sqlite3_column_int(stmt, 6) != 0), service_id);
    }
  }
  ReportStep(rc, "Creative");
}

std::vector<std::pair<std::string, std::string>> MultiColumnStrategyCreative::JoinedTables() {
  return {{"c", "campaigns"},
          {"ag", "adgroups"},
          {"cr", "creatives"},
          {"pr", "creatives"},
          {"crs", "creativestats"}};
}

nsCString MultiColumnStrategyCreative::ValidityExpression() {
  return FillAlias(kGridCreativeValidity, RowAlias("cr"));
}
