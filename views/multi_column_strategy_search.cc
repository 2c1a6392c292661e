// The search and filter condition every tab appends to its where clause.
#include <cmath>

#include "store/base/string_printf.h"
#include "store/database.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"
#include "views/multi_column_strategy.h"

// Builds the condition in two layers: clauses added straight to |conjunction| must all hold, while
// the search term and its money pattern are gathered in |alternative| first, so that a row
// matching either one passes. A filter that yields an empty string adds nothing. With no condition
// at all the result is empty; otherwise it starts with the AND text, ready to follow an existing
// condition.
nsCString MultiColumnStrategy::SearchExpression() {
  nsCString conjunction;
  // A list that could not be loaded still filters: its condition then
  // matches what the table holds, never every row.
  if (!request_->text_list.empty()) {
    // The expression below only names the table, so the entries have to be in place by the time
    // the query runs.
    SetMultipleTextContents(text_table_name, request_->text_list);
    MaybeAppendClause(&conjunction,
                      SearchTextExpression(request_->text_list_field, request_->text_list_kind,
                                           nullptr, text_table_name));
  }
  if (!request_->text2_list.empty()) {
    SetMultipleTextContents(text_table_name2, request_->text2_list);
    MaybeAppendClause(&conjunction,
                      SearchTextExpression(request_->text2_list_field, request_->text2_list_kind,
                                           nullptr, text_table_name2));
  }
  if (!request_->scope_text.empty()) {
    MaybeAppendClause(&conjunction,
                      SearchTextExpression(request_->scope_field, TEXT_SEARCH_CONTAINS,
                                           kGridScopeValue, nullptr));
  }
  MaybeAppendClause(&conjunction, GetExclusionClause(request_->exclusions));
  if (request_->allowable_campaign_status != 0) {
    MaybeAppendClause(&conjunction,
                      SearchCampaignStatusExpression(request_->allowable_campaign_status));
  }
  // The filter's position is the index its comparison is written with, so a dropped filter does
  // not shift the numbers of those after it. SearchCurrencyExpression accepts 0 to 2; a comparison
  // at position 3 or later adds no condition.
  for (size_t i = 0; i < request_->numeric_filters.size(); ++i) {
    MaybeAppendClause(&conjunction,
                      SearchCurrencyExpression(request_->numeric_filters[i], static_cast<int>(i)));
  }
  nsCString alternative;
  if (!request_->search_term.empty()) {
    alternative = SearchTextExpression(SEARCH_FIELD_ALL_TEXT, TEXT_SEARCH_CONTAINS,
                                       kGridSearchValue, nullptr);
  }
  if (!request_->search_cpc_term.empty()) {
    NumericSearchSet pattern;
    pattern.field = SEARCH_FIELD_ANY_MONEY;
    pattern.type = NUMERIC_MONEY_PATTERN;
    // A pattern is not a comparison, so its index goes unused and -1 will do; false joins it as an
    // alternative to the text term.
    MaybeAppendClause(&alternative, SearchCurrencyExpression(pattern, -1), false);
  }
  MaybeAppendClause(&conjunction, alternative);
  if (conjunction.empty()) return conjunction;
  return kGridAndSpaced + conjunction;
}

// Fills formats from the inside out: the operand goes into the match, the match into the list
// wrapper or a plain %s, and last the field's name into what remains. A null |value| means that
// the operand is the list column of |table|, which then must not be null. Matches are joined with
// OR, so on the websites tab an all-text search gives one for field 9 and one for field 8.
nsCString MultiColumnStrategy::SearchTextExpression(int field, int kind, const char* value,
                                                    const char* table) {
  std::string wrapper = "%s";
  const char* operand = value;
  if (!value) {
    wrapper = StringPrintf(kGridListWrapper, table);
    operand = kGridListColumn;
  }
  // Equality is the fallback, with a format of its own for lists. TEXT_SEARCH_NOT_CONTAINS takes
  // the same match as TEXT_SEARCH_CONTAINS here and is negated at the end.
  const char* match_format = kGridEqualsMatch;
  if (kind == TEXT_SEARCH_CONTAINS_WORD) {
    match_format = kGridContainsWordMatch;
  } else if (kind == TEXT_SEARCH_CONTAINS || kind == TEXT_SEARCH_NOT_CONTAINS) {
    match_format = kGridContainsMatch;
  } else if (!value) {
    match_format = kGridListEqualsMatch;
  }
  // The match leaves one %s for the field name once put into the wrapper.
  std::string match = StringPrintf(match_format, operand);
  std::string wrapped = StringPrintfVector(wrapper.c_str(), {match});

  std::vector<int> fields;
  if (field != SEARCH_FIELD_ALL_TEXT) {
    fields.push_back(field);
  } else {
    GetSearchFields(&fields, false);
  }
  nsCString result;
  for (int f : fields) {
    nsCString name = GetSearchFieldName(f);
    // An empty name means that the tab cannot search this field; skipping it leaves the other
    // fields in force.
    if (name.empty()) continue;
    if (!result.empty()) result += kGridOrSpaced;
    result += StringPrintfVector(wrapped.c_str(), {name});
  }
  // The negation goes around the whole OR, so a row passes only if none of its fields matches.
  // Negating each match before joining would let a row through as soon as one field lacked the
  // text.
  if (kind == TEXT_SEARCH_NOT_CONTAINS && !result.empty()) {
    result = StringPrintfVector(kGridNot, {result});
  }
  return result;
}

nsCString MultiColumnStrategy::SearchCurrencyExpression(const NumericSearchSet& filter, int index) {
  // Indexed by the filter type itself, so the comparison types have to run from 0 to 4 in this
  // order.
  static const char* const kOperators[] = {"=", "<", ">", "<=", ">="};
  const bool compare = filter.type >= NUMERIC_EQUALS && filter.type <= NUMERIC_GREATER_OR_EQUAL;
  if (!compare && filter.type != NUMERIC_MONEY_PATTERN) return nsCString();
  // A comparison needs its bound value: NaN or an infinity compares with
  // nothing the user meant, so the filter is dropped.
  if (compare &&
      (index < 0 || index > 2 ||
       (NumericSearchSet::IsRealField(filter.field) && !std::isfinite(filter.real_value)))) {
    return nsCString();
  }
  std::vector<int> fields;
  if (filter.field == SEARCH_FIELD_ANY_MONEY) {
    GetSearchFields(&fields, true);
  } else {
    fields.push_back(filter.field);
  }
  nsCString result;
  for (int f : fields) {
    nsCString name = GetSearchFieldName(f);
    if (name.empty()) continue;
    // Without an interval the statistics alias has no such column, and no
    // row has a value that could match.
    if (LacksStatistics(f)) name = kGridNull;
    if (!result.empty()) result += kGridOrSpaced;
    if (compare) {
      StringAppendF(&result, kGridNumericCompare, name.c_str(), kOperators[filter.type], index);
    } else {
      StringAppendF(&result, kGridCurrencyPattern, name.c_str());
    }
  }
  return result;
}

// The scope is compared as a whole value, not bit by bit; a value other than these four gives no
// status condition.
nsCString MultiColumnStrategy::SearchCampaignStatusExpression(int allowable) {
  switch (allowable) {
    case SCOPE_ACTIVE:
      return StringPrintf(kGridCampaignStatusIn2, RyxCampaignItem::kStatusActive,
                          RyxCampaignItem::kStatusScratchpad);
    case SCOPE_PAUSED_PENDING_SUSPENDED:
      return StringPrintf(kGridCampaignStatusIn3, RyxCampaignItem::kStatusPaused,
                          RyxCampaignItem::kStatusPending, RyxCampaignItem::kStatusSuspended);
    case SCOPE_DELETED_OR_ENDED:
      return StringPrintf(kGridCampaignStatusIn2, RyxCampaignItem::kStatusDeleted,
                          RyxCampaignItem::kStatusEnded);
    case SCOPE_NOT_DELETED_OR_ENDED:
      // Built from the case above, so a status added there is left out here without a second edit.
      return kGridNotPrefix + SearchCampaignStatusExpression(SCOPE_DELETED_OR_ENDED);
    default: return nsCString();
  }
}

nsCString MultiColumnStrategy::GetStatsSearchFieldName(int field, const char* stats_alias) {
  static const char* const kColumns[] = {
      "ctr",    "averageCpc", "averageCpm",  "averagePosition",  "impressions",
      "clicks", "cost",       "conversions", "costPerConversion"};
  // The array follows the field numbers from 120 on: 125 gives index 5, the clicks column.
  // Inserting a column in the middle would shift the fields after it.
  if (field >= 120 && field <= 128) {
    return StringPrintf(kGridStatsColumn, stats_alias, kColumns[field - 120]);
  }
  if (field == 129) return StringPrintf(kGridStatsConversionRate, stats_alias);
  return nsCString();
}

// Lists the values whose bit is set, in the order of |table|: with the broad and exact bits set,
// GetKeywordTypeExclusions gets those two with one comma between them. An empty result tells the
// callers that there is no value list to write.
std::string MultiColumnStrategy::ExcludedValues(uint64_t exclusions,
                                                std::initializer_list<ExcludedValue> table) {
  std::string values;
  for (const ExcludedValue& excluded : table) {
    if (!(exclusions & excluded.bit)) continue;
    if (!values.empty()) values.push_back(',');
    StringAppendF(&values, "%d", static_cast<int>(excluded.value));
  }
  return values;
}

nsCString MultiColumnStrategy::GetKeywordTypeExclusions(uint64_t exclusions) {
  const std::string values =
      ExcludedValues(exclusions, {{EXCLUDE_BROAD, RyxKeywordItem::MATCH_BROAD},
                                  {EXCLUDE_PHRASE, RyxKeywordItem::MATCH_PHRASE},
                                  {EXCLUDE_EXACT, RyxKeywordItem::MATCH_EXACT}});
  if (values.empty()) return nsCString();
  return StringPrintf(kGridKeywordTypeExclusions, values.c_str());
}

// Paused is handled apart from the two status values. EXCLUDE_ACTIVE alone gives the status
// condition or paused; adding EXCLUDE_PAUSED drops that alternative. EXCLUDE_PAUSED alone gives
// the not-paused condition, and none of the three bits gives an empty string.
nsCString MultiColumnStrategy::GetCriterionStatusExclusions(uint64_t exclusions,
                                                            const char* alias) {
  const std::string values =
      ExcludedValues(exclusions, {{EXCLUDE_ACTIVE, AbstractCriterionItem::STATUS_NORMAL},
                                  {EXCLUDE_ON_HOLD, AbstractCriterionItem::STATUS_ON_HOLD}});
  if (values.empty()) {
    return (exclusions & EXCLUDE_PAUSED) ? StringPrintf(kGridNotPaused, alias) : nsCString();
  }
  nsCString result = StringPrintf(kGridCriterionStatusExclusions, alias, alias, values.c_str());
  // A paused criterion shows unless paused ones are excluded too.
  if (!(exclusions & EXCLUDE_PAUSED))
    MaybeAppendClause(&result, StringPrintf(kGridPaused, alias), false);
  return result;
}

// Replaces the contents of |table| with one entry per line of |list|. Two lines that each end in a
// line feed give two entries, while an empty line between others is added as an empty entry.
// Returns false without a database or when a step fails.
bool MultiColumnStrategy::SetMultipleTextContents(const char* table, const nsString& list) {
  if (!db_) return false;
  Statements* statements = db_->statements();
  db_->BeginTemporary();
  // The calls that add entries name no table, so this reset, which does, has to come first.
  bool ok = statements->ResetMultipleTextList(table) == 0;
  size_t start = 0;
  while (ok) {
    size_t feed = list.find(u'\n', start);
    if (feed == nsString::npos) {
      // The piece after the last line feed only when not empty.
      if (start < list.size()) {
        ok = statements->AddToMultipleTextList(NS_ConvertUTF16toUTF8(list.substr(start)).c_str()) ==
             0;
      }
      break;
    }
    ok = statements->AddToMultipleTextList(
             NS_ConvertUTF16toUTF8(list.substr(start, feed - start)).c_str()) == 0;
    start = feed + 1;
  }
  // TryEnd stands on the left so that it runs even after a failed insert; the other way round, &&
  // would skip it and leave BeginTemporary without its end.
  return db_->TryEnd(true) && ok;
}
