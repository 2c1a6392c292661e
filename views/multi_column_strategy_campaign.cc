#include "views/multi_column_strategy_campaign.h"

#include <sqlite3.h>

#include <new>

#include "items/wryx_campaign_item.h"
#include "store/ryx_campaign_item.h"
#include "store/string_printf.h"

namespace {

#define RYX_FIXED_SQL(name, text) constexpr char name[] = text;
#include "store/fixed_statements.inc"
#undef RYX_FIXED_SQL

}  // namespace

RyxDbItem* MultiColumnStrategyCampaign::MakeDbItem(const RowTables& rows, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_CAMPAIGNS].size()) return nullptr;
  RyxCampaignItem* item = new RyxCampaignItem();
  item->set_local_id(rows[TAB_CAMPAIGNS][row]);
  return item;
}

nsISupports* MultiColumnStrategyCampaign::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/, bool has_proposal,
                                    bool has_conflicting_proposal, const nsIID** iid) {
  RyxCampaignItem* item = raw ? static_cast<RyxCampaignItem*>(raw) : new RyxCampaignItem();
  WRyxCampaignItem* wrapped = new (std::nothrow) WRyxCampaignItem(item, db_, has_proposal, has_conflicting_proposal);
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxCampaignItem);
  return static_cast<WIRyxCampaignItem*>(wrapped);
}

nsresult MultiColumnStrategyCampaign::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                             RowTables* rows, nsITreeBoxObject* tree) {
  return AppendRow({TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

nsresult MultiColumnStrategyCampaign::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                 nsITreeBoxObject* tree) {
  EraseRows(&(*rows)[TAB_CAMPAIGNS], first, last);
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

nsCString MultiColumnStrategyCampaign::BuildQuery() {
  static const ItemTabShape kShape = {
      "c", "campaigns", "campaigndeltas", "campaignstats", "cs", "localcampaignid",
      kGridCampaignSelect, kGridCampaignFrom, kGridContextItem, kGridContextAdGroupCampaign,
      false, false, kGridCampaignValidity};
  return BuildItemTabQuery(kShape, nsCString(), request_->order_by);
}

void MultiColumnStrategyCampaign::GetSearchFields(std::vector<int>* fields, bool money) {
  fields->push_back(money ? 101 : 1);
}

nsCString MultiColumnStrategyCampaign::GetSearchFieldName(int field) {
  switch (field) {
    case 1:
      return kGridCampaignName;
    case 101:
      return kGridCampaignBudget;
    default:
      return GetStatsSearchFieldName(field, "cs");
  }
}

nsCString MultiColumnStrategyCampaign::GetExclusionClause(uint64_t exclusions) {
  // The effective status, so an active campaign past its end date counts as
  // ended.
  std::string values;
  auto add = [&values](int value) {
    if (!values.empty()) values.push_back(',');
    StringAppendF(&values, "%d", value);
  };
  if (exclusions & 0x10) {
    add(0);
    add(50);
  }
  if (exclusions & 0x20) add(3);
  if (exclusions & 0x40) add(4);
  if (exclusions & 0x80) add(1);
  if (exclusions & 0x100) add(2);
  if (exclusions & 0x200) add(5);
  if (values.empty()) return nsCString();
  return StringPrintf(kGridCampaignStatusExclusions, values.c_str());
}

void MultiColumnStrategyCampaign::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                           StatsRequestMap* stats) {
  int rc = SQLITE_MISUSE;
  while (stmt && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    int32_t id = sqlite3_column_int(stmt, 0);
    (*rows)[TAB_CAMPAIGNS].push_back(id);
    int64_t service_id = sqlite3_column_int64(stmt, 2);
    if (sqlite3_column_int(stmt, 1) && id != -1 && service_id != -1 && UsesStatistics()) {
      stats->emplace(std::make_pair(1, sqlite3_column_int(stmt, 3) != 0), service_id);
    }
  }
  ReportStep(rc, "Campaign");
}

std::vector<std::pair<std::string, std::string>> MultiColumnStrategyCampaign::JoinedTables() {
  return {{"c", "campaigns"}, {"pr", "campaigns"}, {"cs", "campaignstats"}};
}

nsCString MultiColumnStrategyCampaign::ValidityExpression() {
  return FillAlias(kGridCampaignValidity, RowAlias("c"));
}
