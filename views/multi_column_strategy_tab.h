// The query builder of a tab whose rows are items of one kind, the tab's
// own: campaigns, ad groups, websites and text ads. Each instance supplies
// its tab's query, search fields, exclusions, rows and items; its members
// are specialised in the tab's own source (multi_column_strategy_<kind>.cc).
// The keywords and negatives tabs add state and have classes of their own.
// User-interface thread only; failures as the base says.
#ifndef VIEWS_MULTI_COLUMN_STRATEGY_TAB_H_
#define VIEWS_MULTI_COLUMN_STRATEGY_TAB_H_

#include "views/multi_column_strategy.h"

template <TabType kTab>
class MultiColumnStrategyTab : public MultiColumnStrategy {
 public:
  explicit MultiColumnStrategyTab(const MultiColumnPropertyBag* request)
      : MultiColumnStrategy(request) {}

  RyxDbItem* MakeDbItem(const RowTables& rows, int32_t row) override;
  nsISupports* MakeWrappedDbItem(RyxDbItem* raw, int32_t row, bool has_proposal,
                                 bool has_conflicting_proposal, const nsIID** iid) override;
  nsresult AddRow(uint32_t count, const int32_t* ids, int32_t* row, RowTables* rows,
                  nsITreeBoxObject* tree) override;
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

using MultiColumnStrategyCampaign = MultiColumnStrategyTab<TAB_CAMPAIGNS>;
using MultiColumnStrategyAdGroup = MultiColumnStrategyTab<TAB_AD_GROUPS>;
using MultiColumnStrategyWebsite = MultiColumnStrategyTab<TAB_WEBSITES>;
using MultiColumnStrategyCreative = MultiColumnStrategyTab<TAB_TEXT_ADS>;

#endif  // VIEWS_MULTI_COLUMN_STRATEGY_TAB_H_
