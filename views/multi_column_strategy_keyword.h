// The keywords tab's query builder: its query, search fields, exclusions, rows
// and items. User-interface thread only; failures as the base says.
#ifndef VIEWS_MULTI_COLUMN_STRATEGY_KEYWORD_H_
#define VIEWS_MULTI_COLUMN_STRATEGY_KEYWORD_H_

#include "views/multi_column_strategy.h"

class MultiColumnStrategyKeyword : public MultiColumnStrategy {
 public:
  explicit MultiColumnStrategyKeyword(const MultiColumnPropertyBag* request)
      : MultiColumnStrategy(request) {}

  RyxDbItem* MakeDbItem(const RowTables& rows, int32_t row) override;
  nsISupports* MakeWrappedDbItem(RyxDbItem* raw, int32_t row, bool has_proposal,
                                 bool has_conflicting_proposal, const nsIID** iid) override;
  // "firstduplicatekeyword" on a row that starts a clique in duplicate view.
  nsresult GetRowProperties(int32_t row, nsISupportsArray* properties,
                            const RowTables& rows) override;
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
  bool JoinsCliques() const override { return true; }
  nsCString ValidityExpression() override;

 private:
  // Whether rows carry duplicate separator flags in table 2: duplicate view
  // without a sort order of the user's; set by BuildQuery.
  bool separators_ = false;
  // The number of separator flags the fill produced; -1 before a fill.
  int32_t separator_count_ = -1;
};

#endif  // VIEWS_MULTI_COLUMN_STRATEGY_KEYWORD_H_
