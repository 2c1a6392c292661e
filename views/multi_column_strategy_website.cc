#include "views/multi_column_strategy_website.h"

#include <sqlite3.h>

#include <new>

#include "items/wryx_website_item.h"
#include "store/ryx_website_item.h"

namespace {

#define RYX_FIXED_SQL(name, text) constexpr char name[] = text;
#include "store/fixed_statements.inc"
#undef RYX_FIXED_SQL

}  // namespace

RyxDbItem* MultiColumnStrategyWebsite::MakeDbItem(const RowTables& rows, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_WEBSITES].size()) return nullptr;
  RyxWebsiteItem* item = new RyxWebsiteItem();
  item->set_local_id(rows[TAB_WEBSITES][row]);
  return item;
}

nsISupports* MultiColumnStrategyWebsite::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/, bool has_proposal,
                                    bool has_conflicting_proposal, const nsIID** iid) {
  RyxWebsiteItem* item = raw ? static_cast<RyxWebsiteItem*>(raw) : new RyxWebsiteItem();
  WRyxWebsiteItem* wrapped = new (std::nothrow) WRyxWebsiteItem(item, db_, has_proposal, has_conflicting_proposal);
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxWebsiteItem);
  return static_cast<WIRyxWebsiteItem*>(wrapped);
}

nsresult MultiColumnStrategyWebsite::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                            RowTables* rows, nsITreeBoxObject* tree) {
  return AppendRow({TAB_WEBSITES, TAB_AD_GROUPS, TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

nsresult MultiColumnStrategyWebsite::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                nsITreeBoxObject* tree) {
  for (int table : {TAB_WEBSITES, TAB_AD_GROUPS, TAB_CAMPAIGNS}) {
    EraseRows(&(*rows)[table], first, last);
  }
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

nsCString MultiColumnStrategyWebsite::BuildQuery() {
  static const ItemTabShape kShape = {
      "w", "websites", "websitedeltas", "websitestats", "ws", "localwebsiteid",
      kGridWebsiteSelect, kGridWebsiteFrom, kGridContextCampaign, kGridContextAdGroup,
      true, false, kGridWebsiteValidity};
  return BuildItemTabQuery(kShape, nsCString(), request_->order_by);
}

void MultiColumnStrategyWebsite::GetSearchFields(std::vector<int>* fields, bool money) {
  if (money) {
    fields->push_back(105);
  } else {
    fields->insert(fields->end(), {9, 8});
  }
}

nsCString MultiColumnStrategyWebsite::GetSearchFieldName(int field) {
  switch (field) {
    case 1:
      return kGridCampaignName;
    case 2:
      return kGridAdGroupName;
    case 9:
      return kGridWebsiteUrl;
    case 8:
      return kGridWebsiteDestinationUrl;
    case 105:
      return kGridWebsiteMaxCpm;
    case 121:  // sites have no average CPC
      return nsCString();
    default:
      return GetStatsSearchFieldName(field, "ws");
  }
}

nsCString MultiColumnStrategyWebsite::GetExclusionClause(uint64_t exclusions) {
  return GetCriterionStatusExclusions(exclusions, "w");
}

void MultiColumnStrategyWebsite::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                          StatsRequestMap* stats) {
  int rc = SQLITE_MISUSE;
  while (stmt && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    (*rows)[TAB_CAMPAIGNS].push_back(sqlite3_column_int(stmt, 0));
    (*rows)[TAB_AD_GROUPS].push_back(sqlite3_column_int(stmt, 1));
    (*rows)[TAB_WEBSITES].push_back(sqlite3_column_int(stmt, 2));
    int32_t parent = sqlite3_column_int(stmt, 4);
    int64_t service_id = sqlite3_column_int64(stmt, 5);
    if (sqlite3_column_int(stmt, 3) && parent != -1 && service_id != -1 && UsesStatistics()) {
      stats->emplace(std::make_pair(parent, sqlite3_column_int(stmt, 6) != 0), service_id);
    }
  }
  ReportStep(rc, "Website");
}

std::vector<std::pair<std::string, std::string>> MultiColumnStrategyWebsite::JoinedTables() {
  return {{"c", "campaigns"},
          {"ag", "adgroups"},
          {"w", "websites"},
          {"pr", "websites"},
          {"ws", "websitestats"}};
}

nsCString MultiColumnStrategyWebsite::ValidityExpression() {
  return FillAlias(kGridWebsiteValidity, RowAlias("w"));
}
