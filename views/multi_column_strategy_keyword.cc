/*
 * Builds and reads the keyword grid and, in duplicate view, marks where each clique of duplicates
 * begins. BuildQuery decides whether separators are drawn and must run before RunQuery, which
 * fills the id columns and a flag column kept in TAB_TEXT_ADS. AddRow and DeleteRows then keep the
 * flags and |separator_count_| in step with the ids, and GetRowProperties turns a flag into a tree
 * property. Without separators the flag column gets no entries from this class.
 */
#include "views/multi_column_strategy_keyword.h"

#include <new>

#include "items/wryx_keyword_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/sql/fixed_statements.h"

RyxDbItem* MultiColumnStrategyKeyword::MakeDbItem(const RowTables& rows, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_KEYWORDS].size()) return nullptr;
  RyxKeywordItem* item = new RyxKeywordItem();
  item->set_local_id(rows[TAB_KEYWORDS][row]);
  return item;
}

nsresult MultiColumnStrategyKeyword::GetRowProperties(int32_t row, nsISupportsArray* properties,
                                                      const RowTables& rows) {
  const std::vector<int32_t>& flags = rows[TAB_TEXT_ADS];
  // The flag column is empty when no separators are drawn, so its own size is checked and such
  // rows simply get no property.
  if (row >= 0 && static_cast<size_t>(row) < flags.size() && flags[row] &&
      NS_FAILED(AppendProperty(u"firstduplicatekeyword", properties))) {
    return NS_ERROR_FAILURE;
  }
  return NS_OK;
}

nsISupports* MultiColumnStrategyKeyword::MakeWrappedDbItem(RyxDbItem* raw, int32_t /*row*/,
                                                           bool has_proposal,
                                                           bool has_conflicting_proposal,
                                                           const nsIID** iid) {
  RyxKeywordItem* item = raw ? static_cast<RyxKeywordItem*>(raw) : new RyxKeywordItem();
  WRyxKeywordItem* wrapped =
      new (std::nothrow) WRyxKeywordItem(item, db_, has_proposal, has_conflicting_proposal);
  // Ownership of |raw| ends here on failure as well: it is deleted, not handed back.
  if (!wrapped) {
    delete item;
    return nullptr;
  }
  *iid = &NS_GET_IID(WIRyxKeywordItem);
  return static_cast<WIRyxKeywordItem*>(wrapped);
}

nsresult MultiColumnStrategyKeyword::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                            RowTables* rows, nsITreeBoxObject* tree) {
  // Checked before the flag is pushed; a refusal later on would leave the flag column one longer
  // than the id columns.
  if (!ids || count < 3) return NS_ERROR_INVALID_ARG;
  // Read before AppendRow grows the column, so this is the index the new row will have. After a
  // fill of 5 rows the first added row has index 5 and gets flag 1, the next has index 6 and gets
  // 0.
  int32_t index = static_cast<int32_t>((*rows)[TAB_KEYWORDS].size());
  // The first row added after a fill starts a group of its own.
  if (separators_) (*rows)[TAB_TEXT_ADS].push_back(index == separator_count_ ? 1 : 0);
  return AppendRow({TAB_KEYWORDS, TAB_AD_GROUPS, TAB_CAMPAIGNS}, count, ids, row, rows, tree);
}

nsresult MultiColumnStrategyKeyword::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                nsITreeBoxObject* tree) {
  for (int table : {TAB_KEYWORDS, TAB_AD_GROUPS, TAB_CAMPAIGNS}) {
    EraseRows(&(*rows)[table], first, last);
  }
  if (separators_) {
    // A deleted row that started a clique hands its separator to the row
    // after the block.
    std::vector<int32_t>& flags = (*rows)[TAB_TEXT_ADS];
    // A block that starts at row 0 hands nothing on, as the row after it becomes the top row with
    // no clique above. Nor does a block that reaches the end.
    if (first > 0 && static_cast<size_t>(last) + 1 < flags.size()) {
      for (int32_t r = first; r <= last; ++r) {
        if (flags[r]) {
          flags[last + 1] = 1;
          break;
        }
      }
    }
    // Erased after the hand-over, which uses the old indexes. With flags 0, 0, 1, 0, deleting row
    // 2 first sets row 3 and then leaves 0, 0, 1.
    EraseRows(&flags, first, last);
    separator_count_ = AdjustRowIndexForDeletion(separator_count_, first, last + 1);
  }
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

nsCString MultiColumnStrategyKeyword::BuildQuery() {
  static const ItemTabShape kShape = {"k",
                                      "keywords",
                                      "keyworddeltas",
                                      "keywordstats",
                                      "ks",
                                      "localkeywordid",
                                      kGridKeywordSelect,
                                      kGridKeywordFrom,
                                      kGridContextCampaign,
                                      kGridContextAdGroup,
                                      true,
                                      false,
                                      kGridKeywordValidity};
  // The duplicate join depends on the view alone, so a user's sort order keeps the duplicates and
  // loses just the separators.
  const nsCString join = request_->view_duplicates ? FillAlias(kGridDuplicateJoin, RowAlias("k"))
                                                   : nsCString(kGridNoDuplicateJoin);
  // A refused sort order counts as none, so duplicate view still sorts by
  // clique and draws its separators.
  nsCString order = IsAllowedOrderText(request_->order_by) ? request_->order_by : nsCString();
  // Saved for RunQuery, AddRow and DeleteRows. Flags make sense while cliques are contiguous,
  // which a user's sort order does not ensure.
  separators_ = request_->view_duplicates && order.empty();
  if (separators_) order = kGridCliqueOrder;
  return BuildItemTabQuery(kShape, join, order);
}

void MultiColumnStrategyKeyword::GetSearchFields(std::vector<int>* fields, bool money) {
  if (money) {
    fields->insert(fields->end(), {102, 103});
  } else {
    fields->insert(fields->end(), {3, 8});
  }
}

nsCString MultiColumnStrategyKeyword::GetSearchFieldName(int field) {
  switch (field) {
    case 1: return kGridCampaignName;
    case 2: return kGridAdGroupName;
    case 3: return kGridKeywordText;
    case 8: return kGridKeywordDestinationUrl;
    case 102: return kGridKeywordMaxCpc;
    case 103: return kGridKeywordMinCpc;
    case 122:  // keywords have no average CPM
      return nsCString();
    default: return GetStatsSearchFieldName(field, "ks");
  }
}

nsCString MultiColumnStrategyKeyword::GetExclusionClause(uint64_t exclusions) {
  nsCString result = GetCriterionStatusExclusions(exclusions, "k");
  // The brackets keep the status conditions together when the keyword type clause is joined on. An
  // empty result stays empty, since "()" would not be valid SQL.
  if (!result.empty()) result = "(" + result + ")";
  MaybeAppendClause(&result, GetKeywordTypeExclusions(exclusions));
  return result;
}

void MultiColumnStrategyKeyword::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                          StatsRequestMap* stats) {
  Statement query = Rows(stmt);
  int32_t previous_clique = -1;
  while (query.Step()) {
    AppendRowIds(query, {TAB_CAMPAIGNS, TAB_AD_GROUPS, TAB_KEYWORDS}, rows);
    NoteMissingStatistics(query, 3, query.ColumnInt(4), 5, 6, stats);
    if (separators_) {
      // The clique number follows three ids and four statistics columns. Cliques 4, 4, 9 give
      // flags 0, 0, 1: the first row has no predecessor and gets no separator.
      int32_t clique = query.ColumnInt(7);
      (*rows)[TAB_TEXT_ADS].push_back(clique != previous_clique && previous_clique >= 0 ? 1 : 0);
      previous_clique = clique;
    }
  }
  // Equal to the row count when flags were pushed. AddRow compares against it to find the first
  // row added after the fill.
  separator_count_ = static_cast<int32_t>((*rows)[TAB_TEXT_ADS].size());
  ReportStep(query, "Keyword");
}

std::vector<std::pair<std::string, std::string>> MultiColumnStrategyKeyword::JoinedTables() {
  return {{"c", "campaigns"},
          {"ag", "adgroups"},
          {"k", "keywords"},
          {"pr", "keywords"},
          {"ks", "keywordstats"}};
}

nsCString MultiColumnStrategyKeyword::ValidityExpression() {
  return FillAlias(kGridKeywordValidity, RowAlias("k"));
}
