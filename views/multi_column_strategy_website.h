// The websites tab's query builder: its query, search fields, exclusions, rows
// and items. User-interface thread only; failures as the base says.
#ifndef VIEWS_MULTI_COLUMN_STRATEGY_WEBSITE_H_
#define VIEWS_MULTI_COLUMN_STRATEGY_WEBSITE_H_

#include "views/multi_column_strategy.h"

// The methods depend on one another through the row tables and the query's columns. RunQuery reads
// the columns by position as BuildQuery selects them, and fills the tables from which MakeDbItem
// takes a row's id. AddRow and DeleteRows must keep those tables equally long, or a row would pair
// a website with another one's ad group or campaign.
class MultiColumnStrategyWebsite : public MultiColumnStrategy {
 public:
  explicit MultiColumnStrategyWebsite(const MultiColumnPropertyBag* request)
      : MultiColumnStrategy(request) {}

  RyxDbItem* MakeDbItem(const RowTables& rows, int32_t row) override;
  nsISupports* MakeWrappedDbItem(RyxDbItem* raw, int32_t row, bool has_proposal,
                                 bool has_conflicting_proposal, const nsIID** iid) override;
  nsresult AddRow(uint32_t count, const int32_t* ids, int32_t* row, RowTables* rows,
                  nsITreeBoxObject* tree) override;
  // |first| and |last| are both deleted; |tree| may be null, and then no view is told.
  nsresult DeleteRows(int32_t first, int32_t last, RowTables* rows,
                      nsITreeBoxObject* tree) override;
  nsCString BuildQuery() override;
  void GetSearchFields(std::vector<int>* fields, bool money) override;
  nsCString GetSearchFieldName(int field) override;
  nsCString GetExclusionClause(uint64_t exclusions) override;
  void RunQuery(sqlite3_stmt* stmt, RowTables* rows, StatsRequestMap* stats) override;

 protected:
  std::vector<std::pair<std::string, std::string>> JoinedTables() override;
  nsCString ValidityExpression() override;
};

#endif  // VIEWS_MULTI_COLUMN_STRATEGY_WEBSITE_H_
