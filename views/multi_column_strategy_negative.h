// The negatives tab's query builder: campaign negative sites, campaign
// negative keywords and ad-group negative keywords, in that order, in one
// union, each part sorted by what it has of the order; remembers where
// each group begins so that separators are drawn and
// new items land in their group. User-interface thread only; failures as
// the base says.
#ifndef VIEWS_MULTI_COLUMN_STRATEGY_NEGATIVE_H_
#define VIEWS_MULTI_COLUMN_STRATEGY_NEGATIVE_H_

#include "views/multi_column_strategy.h"

class MultiColumnStrategyNegative : public MultiColumnStrategy {
 public:
  explicit MultiColumnStrategyNegative(const MultiColumnPropertyBag* request)
      : MultiColumnStrategy(request) {}

  // A keyword item when the row has a keyword, else a website item.
  RyxDbItem* MakeDbItem(const RowTables& rows, int32_t row) override;
  // By the raw item's kind, or by the row's group when |raw| is null; both
  // hand out the criterion interface.
  nsISupports* MakeWrappedDbItem(RyxDbItem* raw, int32_t row, bool has_proposal,
                                 bool has_conflicting_proposal, const nsIID** iid) override;
  // "firstagnegativerow" on the first row of a later group, else
  // "firstduplicatekeyword" on a row that starts a clique.
  nsresult GetRowProperties(int32_t row, nsISupportsArray* properties,
                            const RowTables& rows) override;
  // Ids: keyword, website, ad group, campaign (0 or less where absent).
  nsresult AddRow(uint32_t count, const int32_t* ids, int32_t* row, RowTables* rows,
                  nsITreeBoxObject* tree) override;
  nsresult DeleteRows(int32_t first, int32_t last, RowTables* rows,
                      nsITreeBoxObject* tree) override;
  nsCString BuildQuery() override;
  void GetSearchFields(std::vector<int>* fields, bool money) override;
  nsCString GetSearchFieldName(int field) override;
  nsCString GetExclusionClause(uint64_t exclusions) override;
  void RunQuery(sqlite3_stmt* stmt, RowTables* rows, StatsRequestMap* stats) override;

  int32_t first_campaign_keyword_row() const { return first_campaign_keyword_row_; }
  int32_t first_ad_group_row() const { return first_ad_group_row_; }

 protected:
  std::vector<std::pair<std::string, std::string>> JoinedTables() override;
  bool JoinsCliques() const override { return true; }
  nsCString ValidityExpression() override;

 private:
  // The parts of an order: each expression with its modifiers.
  using OrderParts = std::vector<std::pair<std::string, std::string>>;
  struct UnionParts;

  // The steps of BuildQuery, in order: what each part sorts by; its select,
  // from and joins; its conditions; its order; the union of the parts.
  void SortPartsBy(const nsCString& order, UnionParts* parts);
  void SelectParts(bool duplicates, UnionParts* parts);
  void AppendPartConditions(UnionParts* parts);
  void AppendPartOrders(const nsCString& order, bool duplicates, UnionParts* parts);
  static nsCString UnionQuery(const UnionParts& parts, bool duplicates);

  // What the sites part can sort by: its rows are websites, its ad group
  // has a name alone, and it has no cliques.
  OrderVocabulary SiteOrderVocabulary();
  // |parts| of an accepted order as one part of the union sorts: each
  // expression (mapped to a site's when |sites|) when |vocabulary| has it,
  // else NULL; the modifiers stay.
  std::vector<std::pair<std::string, std::string>> PartOrder(
      const std::vector<std::pair<std::string, std::string>>& parts,
      const OrderVocabulary& vocabulary, bool sites);

  int32_t first_campaign_keyword_row_ = -1;
  int32_t first_ad_group_row_ = -1;
  int32_t separator_flag_count_ = -1;
  int32_t ad_group_boundary_ = -1;
  // Set while the sites part is built: field names and exclusions differ.
  bool website_pass_ = false;
  // Duplicate view without a sort order of the user's; set by BuildQuery.
  bool separators_ = false;
};

#endif  // VIEWS_MULTI_COLUMN_STRATEGY_NEGATIVE_H_
