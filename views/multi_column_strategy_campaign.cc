/*
 * Builds and reads the grid of campaigns, the simplest of the item tabs since a row is a single
 * campaign id. BuildQuery produces the SQL and RunQuery turns its result into the campaign column,
 * noting on the way which campaigns need statistics requested. MakeDbItem, AddRow and DeleteRows
 * then work on that one column by grid row. The aliases "c" and "cs" tie the query shape, the
 * search names and the joined tables together.
 */
#include <new>

#include "items/wryx_campaign_item.h"
#include "store/base/string_printf.h"
#include "store/items/ryx_campaign_item.h"
#include "store/sql/fixed_statements.h"
#include "views/multi_column_strategy_tab.h"

template <>
RyxDbItem* MultiColumnStrategyCampaign::MakeDbItem(const RowTables& rows, int32_t row) {
  // The sign is tested before the cast, since a negative row cast to size_t would become a huge
  // number. Rows out of range yield nullptr.
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_CAMPAIGNS].size()) return nullptr;
  RyxCampaignItem* item = new RyxCampaignItem();
  item->set_local_id(rows[TAB_CAMPAIGNS][row]);
  return item;
}

template <>
nsISupports* MultiColumnStrategyCampaign::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/,
                                                            bool has_proposal,
                                                            bool has_conflicting_proposal,
                                                            const nsIID** iid) {
  // Without a |raw| item the wrapper gets a blank one, so a row can be wrapped before it has an
  // item.
  RyxCampaignItem* item = raw ? static_cast<RyxCampaignItem*>(raw) : new RyxCampaignItem();
  WRyxCampaignItem* wrapped =
      new (std::nothrow) WRyxCampaignItem(item, db_, has_proposal, has_conflicting_proposal);
  // The nothrow form of new makes this test meaningful. |item| is freed here whether it was passed
  // in or made above, so a nullptr result also ends the life of |raw|.
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxCampaignItem);
  // The cast picks the interface that |*iid| names; both must change together.
  return static_cast<WIRyxCampaignItem*>(wrapped);
}

template <>
nsresult MultiColumnStrategyCampaign::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                             RowTables* rows, nsITreeBoxObject* tree) {
  return AppendRow({TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

template <>
nsresult MultiColumnStrategyCampaign::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                 nsITreeBoxObject* tree) {
  EraseRows(&(*rows)[TAB_CAMPAIGNS], first, last);
  // Told after the erase, so a tree that asks for rows in response finds the shortened column.
  // Removing row 5 alone reports 5 - 5 - 1 = -1.
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

template <>
nsCString MultiColumnStrategyCampaign::BuildQuery() {
  // A campaign is itself the item here, so the context slot that holds the campaign condition on
  // the ad group tab holds the item condition, and the next one works through the ad group's
  // campaign.
  static const ItemTabShape kShape = {"c",
                                      "campaigns",
                                      "campaigndeltas",
                                      "campaignstats",
                                      "cs",
                                      "localcampaignid",
                                      kGridCampaignSelect,
                                      kGridCampaignFrom,
                                      kGridContextItem,
                                      kGridContextAdGroupCampaign,
                                      false,
                                      false,
                                      kGridCampaignValidity};
  return BuildItemTabQuery(kShape, nsCString(), request_->order_by);
}

template <>
void MultiColumnStrategyCampaign::GetSearchFields(std::vector<int>* fields, bool money) {
  // One field per kind: the budget, 101, for money searches and the name, 1, for text. The number
  // is appended, so what |fields| already holds stays.
  fields->push_back(money ? 101 : 1);
}

template <>
nsCString MultiColumnStrategyCampaign::GetSearchFieldName(int field) {
  switch (field) {
    case 1: return kGridCampaignName;
    case 101: return kGridCampaignBudget;
    default: return GetStatsSearchFieldName(field, "cs");
  }
}

template <>
nsCString MultiColumnStrategyCampaign::GetExclusionClause(uint64_t exclusions) {
  // The effective status, so an active campaign past its end date counts as
  // ended.
  const std::string values =
      ExcludedValues(exclusions, {{EXCLUDE_ACTIVE, RyxCampaignItem::kStatusActive},
                                  {EXCLUDE_ACTIVE, RyxCampaignItem::kStatusScratchpad},
                                  {EXCLUDE_PAUSED, RyxCampaignItem::kStatusPaused},
                                  {EXCLUDE_DELETED, RyxCampaignItem::kStatusDeleted},
                                  {EXCLUDE_PENDING, RyxCampaignItem::kStatusPending},
                                  {EXCLUDE_ENDED, RyxCampaignItem::kStatusEnded},
                                  {EXCLUDE_SUSPENDED, RyxCampaignItem::kStatusSuspended}});
  if (values.empty()) return nsCString();
  return StringPrintf(kGridCampaignStatusExclusions, values.c_str());
}

template <>
void MultiColumnStrategyCampaign::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                           StatsRequestMap* stats) {
  Statement query = Rows(stmt);
  while (query.Step()) {
    // Column 0 is the local id. It goes into the grid whatever the statistics columns say.
    int32_t id = query.ColumnInt(0);
    (*rows)[TAB_CAMPAIGNS].push_back(id);
    int64_t service_id = query.ColumnInt64(2);
    // A request is noted when column 1 is set, neither id is -1 and statistics are in use. For
    // example, id 7 with columns 1, 5000 and 0 adds service id 5000 under the key (1, false).
    if (query.ColumnInt(1) && id != -1 && service_id != -1 && UsesStatistics()) {
      stats->emplace(std::make_pair(1, query.ColumnInt(3) != 0), service_id);
    }
  }
  ReportStep(query, "Campaign");
}

template <>
std::vector<std::pair<std::string, std::string>> MultiColumnStrategyCampaign::JoinedTables() {
  // "c" and "pr" both stand for the campaigns table, so an alias and not a table name identifies
  // an entry.
  return {{"c", "campaigns"}, {"pr", "campaigns"}, {"cs", "campaignstats"}};
}

template <>
nsCString MultiColumnStrategyCampaign::ValidityExpression() {
  return FillAlias(kGridCampaignValidity, RowAlias("c"));
}
