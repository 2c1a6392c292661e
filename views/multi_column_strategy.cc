/*
 * Builds and runs the SQL query that fills one grid tab. CreateStrategy picks the tab's strategy;
 * FillView then has it build the query text, binds the request's values by parameter name and lets
 * RunQuery collect row ids and statistics requests. The text is put together from shared
 * fragments, mostly in BuildItemTabQuery, with BuildWithOrderBy adding sort and limit last. Sort
 * text cannot be bound as a value, so it is checked part by part against a vocabulary of the tab's
 * own expressions and columns. The helpers at the end keep the row lists parallel and adjust row
 * indexes after a deletion.
 */
#include "views/multi_column_strategy.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/nsCOMPtr.h"
#include "platform/nsIAtomService.h"
#include "platform/nsIPrefBranch.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "store/base/sql_result.h"
#include "store/base/string_printf.h"
#include "store/database.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/page_cache_bound.h"
#include "store/rows/item_state.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"
#include "views/multi_column_strategy_keyword.h"
#include "views/multi_column_strategy_negative.h"
#include "views/multi_column_strategy_tab.h"

namespace {

constexpr char kSettingsBranch[] = "application.settings.";

// Validation classes the fragments name.
constexpr int kValidationYellow = 2;
constexpr int kValidationRedExemptable = 3;
constexpr int kValidationRed = 4;

// Collations a sort part may name: ours and SQLite's built-in ones.
bool IsRegisteredCollation(const std::string& name) {
  // Compared without regard to case, as SQLite itself looks up collation names.
  static const char* const kNames[] = {"_UTF8_INSENSITIVE", "BINARY", "NOCASE", "RTRIM"};
  for (const char* known : kNames) {
    if (strcasecmp(known, name.c_str()) == 0) return true;
  }
  return false;
}

// A letter or underscore, then letters, digits or underscores. The casts matter because isalpha
// and isalnum are undefined for negative char values.
bool IsIdentifier(const std::string& text) {
  if (text.empty() || !(isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
    return false;
  for (char c : text) {
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// Where the modifiers of one sort part begin, as the splitting defines it:
// the first " collate", " DESC" or " ASC", case as written.
size_t ModifierStart(const std::string& piece) {
  // The earliest marker wins, whatever the order of the list: "fd.cliqueid DESC" gives 11, the
  // length of the expression. Without a marker the result is the piece's size, so its modifiers
  // are empty.
  size_t m = piece.size();
  for (const char* marker : {" collate", " DESC", " ASC"}) {
    size_t at = piece.find(marker);
    if (at != std::string::npos && at < m) m = at;
  }
  return m;
}

// Modifiers: nothing, or " collate NAME" with a registered NAME, then
// optionally " ASC" or " DESC", and nothing else.
bool IsAllowedModifier(const std::string& modifiers) {
  std::string rest = modifiers;
  static const std::string kCollate = " collate ";
  if (rest.compare(0, kCollate.size(), kCollate) == 0) {
    size_t end = rest.find(' ', kCollate.size());
    std::string name = rest.substr(
        kCollate.size(), end == std::string::npos ? std::string::npos : end - kCollate.size());
    if (!IsRegisteredCollation(name)) return false;
    // The space before the next word stays in the rest, so " collate NOCASE DESC" leaves " DESC"
    // for the exact comparison below.
    rest = end == std::string::npos ? std::string() : rest.substr(end);
  }
  // Whole-string comparison: anything after the direction, such as a further keyword, makes the
  // part refused.
  return rest.empty() || rest == " ASC" || rest == " DESC";
}

}  // namespace

// Cuts the text at top-level commas into pairs of expression and modifiers.
// "CampaignStatus(c.status, c.startDate, c.endDate) DESC,fd.cliqueid" gives two pairs, the first
// with " DESC" and the second with empty modifiers. Spaces after a comma stay at the front of the
// next expression.
std::vector<std::pair<std::string, std::string>> MultiColumnStrategy::SplitOrderParts(
    const std::string& order) {
  std::vector<std::pair<std::string, std::string>> parts;
  if (order.empty()) return parts;
  // Commas inside parentheses belong to a function's arguments.
  int depth = 0;
  size_t start = 0;
  // Runs one step past the end so that the last part, which no comma closes, is stored too.
  for (size_t i = 0; i <= order.size(); ++i) {
    if (i < order.size()) {
      if (order[i] == '(') ++depth;
      if (order[i] == ')') --depth;
      if (order[i] != ',' || depth > 0) continue;
    }
    std::string piece = order.substr(start, i - start);
    size_t m = ModifierStart(piece);
    parts.emplace_back(piece.substr(0, m), piece.substr(m));
    start = i + 1;
  }
  return parts;
}

// The result is newly allocated and passes to the caller. A null request or a tab type without a
// case, such as the default -1, gives null, which the caller has to expect.
MultiColumnStrategy* MultiColumnStrategy::CreateStrategy(const MultiColumnPropertyBag* request) {
  if (!request) return nullptr;
  switch (request->tab_type) {
    case TAB_KEYWORDS: return new MultiColumnStrategyKeyword(request);
    case TAB_WEBSITES: return new MultiColumnStrategyWebsite(request);
    case TAB_TEXT_ADS: return new MultiColumnStrategyCreative(request);
    case TAB_NEGATIVES: return new MultiColumnStrategyNegative(request);
    case TAB_AD_GROUPS: return new MultiColumnStrategyAdGroup(request);
    case TAB_CAMPAIGNS: return new MultiColumnStrategyCampaign(request);
    default: return nullptr;
  }
}

nsresult MultiColumnStrategy::GetRowProperties(int32_t /*row*/, nsISupportsArray* /*properties*/,
                                               const RowTables& /*rows*/) {
  return NS_OK;
}

int MultiColumnStrategy::FillView(Database* db, RowTables* rows, StatsRequestMap* stats) {
  // Must be set before BuildQuery: the check of sort columns asks the account's schema through it,
  // and without a database no column is accepted as a sort key.
  db_ = db;
  // The fill reads every row of the grid once: a cache of them all would
  // only hold the file.
  PageCacheBound bound(db ? db->statements() : nullptr);
  nsCString query = BuildQuery();
  // Six lists, so table numbers 0 to 5 can index them. Old rows and statistics requests go before
  // the query runs, so a failed fill leaves an empty grid rather than stale rows.
  rows->assign(6, std::vector<int32_t>());
  stats->clear();
  sqlite3_stmt* stmt = nullptr;
  const int prepared = PrepareAndBind(query, &stmt);
  // Finalized on every way out of the fill; its steps keep a failure of
  // the file as the store's.
  const Statement statement = Statement::Adopt(stmt, db ? db->statements() : nullptr);
  // Cleared for each run because ReportStep writes it only on a failure; an error of an earlier
  // fill would otherwise be returned again.
  step_result_ = sql_result::kOk;
  RunQuery(statement.raw(), rows, stats);
  // A failed prepare shows as a misused step; its own result says why.
  return prepared != sql_result::kOk ? prepared : step_result_;
}

// On success the caller owns the handle in |out| and must finalize it, as FillView does by
// adopting it. On failure |out| stays null and the prepare result is returned.
int MultiColumnStrategy::PrepareAndBind(const nsCString& query, sqlite3_stmt** out) {
  *out = nullptr;
  // A failed prepare is told by the fill, in its own words.
  Statement statement(db_ ? db_->statements() : nullptr, query.c_str(),
                      Statement::OnPrepareFailure::kQuiet);
  if (!statement.is_valid()) return statement.prepare_result();
  BindRequest(&statement);
  *out = statement.TakeHandle();
  return sql_result::kOk;
}

// Wrapped and not adopted: the statement FillView holds finalizes the handle, so the wrapper must
// not be used after the fill.
Statement MultiColumnStrategy::Rows(sqlite3_stmt* stmt) const {
  return Statement::Wrap(stmt, db_ ? db_->statements() : nullptr);
}

// A parameter the query does not name has index 0 and is skipped, so one routine serves every
// combination of fragments. The texts are bound without a copy: the request's strings must stay
// alive and unchanged until the statement is done.
void MultiColumnStrategy::BindRequest(Statement* statement) const {
  if (!statement->is_valid()) return;
  auto index_of = [statement](const char* name) { return statement->ParameterIndex(name); };
  if (const int index = index_of(":ctx")) statement->BindInt(index, request_->context_id);
  if (const int index = index_of(":row")) statement->BindInt(index, request_->local_id);
  if (const int index = index_of(":stat")) statement->BindInt(index, request_->stats_interval);
  if (const int index = index_of(":search"))
    statement->BindTextUncopied(index, request_->search_term);
  if (const int index = index_of(":search_cpc")) {
    statement->BindTextUncopied(index, request_->search_cpc_term);
  }
  if (const int index = index_of(":search_scope")) {
    statement->BindTextUncopied(index, request_->scope_text);
  }
  // The number in :numN is the position in numeric_filters, not the digit of the request's key. If
  // the request's filters 0 and 2 were kept, they are bound as :num0 and :num1, so fragments must
  // count the same way.
  for (size_t i = 0; i < request_->numeric_filters.size() && i < 3; ++i) {
    const NumericSearchSet& filter = request_->numeric_filters[i];
    const int index = index_of(StringPrintf(":num%d", static_cast<int>(i)).c_str());
    if (index <= 0) continue;
    if (NumericSearchSet::IsRealField(filter.field)) {
      statement->BindDouble(index, filter.real_value);
    } else {
      statement->BindInt64(index, filter.value);
    }
  }
}

// The answer starts as true, so deleted items are hidden when the preference service or its branch
// cannot be had.
bool MultiColumnStrategy::HidePreference(const char* name) {
  bool hide = true;
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  if (!prefs) return hide;
  nsCOMPtr<nsIPrefBranch> branch;
  if (NS_FAILED(prefs->GetBranch(kSettingsBranch, getter_AddRefs(branch))) || !branch) return hide;
  branch->GetBoolPref(name, &hide);
  return hide;
}

// A negative local id means every row, so no clause is added; the :row parameter is then absent
// and BindRequest passes over it.
nsCString MultiColumnStrategy::OneItemClause(const char* alias) const {
  if (request_->local_id < 0) return nsCString();
  return FillAlias(kGridOneItem, alias);
}

// While proposals are blended in, the listed row is read through "pr", so fragments about the
// row's own values need this alias. Pieces that concern the stored item keep the usual one.
const char* MultiColumnStrategy::RowAlias(const char* usual) const {
  return BlendsProposals() ? "pr" : usual;
}

// The arguments follow the conversions of the format one by one; a change to the fragment's order
// of states, tables or aliases has to be made here too.
nsCString MultiColumnStrategy::ViewTableJoin(const char* alias, const char* item_table,
                                             const char* deltas_table) {
  // A moved item's proposal is blended into its moved row, not its old
  // place.
  return StringPrintf(kGridViewTableJoin, deltas_table, MOVED_FROM, MOVED_FROM_EDITED, deltas_table,
                      IS_EDIT, MOVED_TO, MOVED_TO_IS_EDIT, item_table, alias, alias);
}

nsCString MultiColumnStrategy::WhereState(const char* alias) {
  return StringPrintf(kGridWhereState, alias, NORMAL, IS_EDIT, DELETED, NEW, MOVED_FROM, MOVED_TO,
                      MOVED_FROM_EDITED, MOVED_TO_IS_EDIT, NO_LONGER_ON_SERVER, PROPOSED_NEW);
}

// Without statistics the fragment gets only the alias and no table or key. That is why sorting and
// ranking by statistics fields are ruled out separately in TabOrderVocabulary and
// BuildWithOrderBy.
nsCString MultiColumnStrategy::StatsJoin(const char* item_alias, const char* stats_table,
                                         const char* stats_alias, const char* key_column) {
  if (!UsesStatistics()) return StringPrintf(kGridNoStatsJoin, stats_alias);
  return StringPrintf(kGridStatsJoin, stats_table, stats_alias, stats_alias, key_column, item_alias,
                      stats_alias);
}

// Gives a piece for the end of the WHERE conditions, or an empty string when the preference is
// off, so callers can append the result unconditionally. The two methods below work alike.
nsCString MultiColumnStrategy::HideDeletedCampaigns() {
  if (!HidePreference("hideDeletedCampaigns")) return nsCString();
  return StringPrintf(kGridHideDeletedCampaigns, RyxCampaignItem::kStatusDeleted,
                      RyxCampaignItem::kStatusEnded, NORMAL);
}

nsCString MultiColumnStrategy::HideDeletedAdGroups() {
  if (!HidePreference("hideDeletedAdGroups")) return nsCString();
  return StringPrintf(kGridHideDeletedAdGroups, RyxAdGroupItem::kStatusDeleted, NORMAL);
}

nsCString MultiColumnStrategy::HideDeletedCreatives() {
  if (!HidePreference("hideDeletedCreatives")) return nsCString();
  return StringPrintf(kGridHideDeletedCreatives, NORMAL);
}

// Each view option adds its own fragment, so several options set together all end up in the query.
// |validity| is SQL text, already filled with the row's alias, and is pasted into the error
// fragments.
nsCString MultiColumnStrategy::ViewExpression(const char* state_alias, const char* comment_alias,
                                              const char* deltas_table, const nsCString& validity) {
  nsCString result;
  if (request_->view_changes) {
    StringAppendF(&result, kGridViewChanges, state_alias, NORMAL, state_alias, OLD);
  }
  if (request_->view_updates) {
    // A moved item's proposal is shown on the row the user has now, the
    // moved one, which accept and reject take; its old place shares it.
    StringAppendF(&result, kGridViewUpdates, state_alias, OLD, state_alias, MOVED_FROM,
                  MOVED_FROM_EDITED, deltas_table, state_alias, deltas_table, state_alias);
  }
  // 0 shows errors and warnings, 1 errors only and 2 warnings only. Any other value, such as the
  // default -1, adds no condition.
  switch (request_->errors_of_type) {
    case 0:
      StringAppendF(&result, kGridErrorsAndWarnings, validity.c_str(), kValidationRed,
                    kValidationRedExemptable, kValidationYellow);
      break;
    case 1:
      StringAppendF(&result, kGridErrorsOnly, validity.c_str(), kValidationRed,
                    kValidationRedExemptable);
      break;
    case 2: StringAppendF(&result, kGridWarningsOnly, validity.c_str(), kValidationYellow); break;
    default: break;
  }
  if (request_->view_comments) StringAppendF(&result, kGridViewComments, comment_alias);
  return result;
}

// Collects what a sort part may say on this tab. Entries in |codes| may also stand inside one of
// the priority functions; entries in |expressions| are accepted only as they are.
MultiColumnStrategy::OrderVocabulary MultiColumnStrategy::TabOrderVocabulary() {
  // The tab's own expressions: search fields, validity, the status
  // functions, the clique; and the columns of its tables.
  OrderVocabulary vocabulary;
  // Numbers without a search field give an empty name and are skipped. Fields from 120 on are
  // statistics, so the loop can stop there when no statistics are joined.
  for (int field = 1; field <= 129; ++field) {
    // Without an interval the statistics alias has no columns to sort by.
    if (field >= 120 && !UsesStatistics()) break;
    nsCString name = GetSearchFieldName(field);
    if (!name.empty()) vocabulary.expressions.push_back(name);
  }
  vocabulary.codes.push_back(ValidityExpression());
  vocabulary.codes.push_back("CampaignStatus(c.status, c.startDate, c.endDate)");
  if (JoinsCliques()) vocabulary.codes.push_back("fd.cliqueid");
  for (const auto& [alias, table] : JoinedTables()) {
    // Only a tab with ad groups has their status.
    if (alias == "ag") vocabulary.codes.push_back("MixedStatusAdGroup(ag.localid)");
    // "pr" names the listed row only while proposals are blended in.
    if (alias == "pr" && !BlendsProposals()) continue;
    // Tables whose names end in "stats" are left out when no statistics are joined, since their
    // alias then has no columns to name.
    if (!UsesStatistics() && table.size() > 5 && table.compare(table.size() - 5, 5, "stats") == 0) {
      continue;
    }
    vocabulary.tables.emplace_back(alias, table);
  }
  return vocabulary;
}

// Accepts a code, a column of a joined table, a listed expression, or a priority function around a
// code. Matching is by exact text apart from leading spaces, so a trailing space or another
// spelling is refused.
bool MultiColumnStrategy::IsOrderExpressionIn(const std::string& expression,
                                              const OrderVocabulary& vocabulary) const {
  size_t begin = expression.find_first_not_of(' ');
  const std::string expr = begin == std::string::npos ? std::string() : expression.substr(begin);
  Statements* statements = db_ ? db_->statements() : nullptr;

  // Splits at the first dot; a second dot lands in the column name and fails the identifier test.
  // The search goes on after a table without the column, so an alias listed with several tables is
  // tried with each.
  auto is_column = [&](const std::string& text) {
    size_t dot = text.find('.');
    if (dot == std::string::npos || !statements) return false;
    std::string alias = text.substr(0, dot);
    std::string column = text.substr(dot + 1);
    if (!IsIdentifier(alias) || !IsIdentifier(column)) return false;
    for (const auto& [known_alias, table] : vocabulary.tables) {
      if (known_alias != alias) continue;
      // Asks the schema, not SQL: the column must exist in that table.
      if (statements->AccountTableHasColumn(table, column)) return true;
    }
    return false;
  };
  auto is_code = [&](const std::string& text) {
    const std::string state = ".state";
    // A state column counts as a code under any joined alias, provided the schema has it, so it
    // can be wrapped in a priority function.
    if (text.size() > state.size() &&
        text.compare(text.size() - state.size(), state.size(), state) == 0 && is_column(text)) {
      return true;
    }
    return std::find(vocabulary.codes.begin(), vocabulary.codes.end(), text) !=
           vocabulary.codes.end();
  };
  if (is_code(expr) || is_column(expr) ||
      std::find(vocabulary.expressions.begin(), vocabulary.expressions.end(), expr) !=
          vocabulary.expressions.end()) {
    return true;
  }
  for (const char* wrapper : {"StatePriority(", "ValidationPriority(", "MixedStatusPriority("}) {
    size_t length = strlen(wrapper);
    // For "StatePriority(pr.state)" the prefix is 14 characters of 23, so the 8 characters
    // "pr.state" are tested. The size test demands at least one character between the parentheses.
    if (expr.size() > length + 1 && expr.compare(0, length, wrapper) == 0 && expr.back() == ')' &&
        is_code(expr.substr(length, expr.size() - length - 1))) {
      return true;
    }
  }
  return false;
}

// All or nothing: one refused part refuses the whole text, and BuildWithOrderBy then builds the
// query without the requested sort.
bool MultiColumnStrategy::IsAllowedOrderText(const nsCString& order) {
  if (order.empty()) return true;
  const OrderVocabulary vocabulary = TabOrderVocabulary();
  for (const auto& [expression, modifiers] : SplitOrderParts(order)) {
    if (!IsOrderExpressionIn(expression, vocabulary) || !IsAllowedModifier(modifiers)) {
      return false;
    }
  }
  return true;
}

// Without a usable limit this is select, rest and sort. With a limit, the ranking decides which
// rows are kept, and a requested sort moves to an outer query, because sorting by it directly
// would change which rows the limit cuts off.
nsCString MultiColumnStrategy::BuildWithOrderBy(const nsCString& select, const nsCString& rest,
                                                const nsCString& order) {
  const nsCString order_text = IsAllowedOrderText(order) ? order : nsCString();
  const NumericSearchSet& limit = request_->top_or_bottom;
  nsCString field_name;
  // A count outside what an int holds is no filter at all.
  const bool limits = limit.type >= NUMERIC_TOP_N && limit.type <= NUMERIC_BOTTOM_PERCENT &&
                      limit.value >= 0 && limit.value <= INT_MAX;
  // An empty name, from a field unknown to the tab or from no limit at all, switches the limit off
  // for the rest of the method.
  if (limits) field_name = GetSearchFieldName(limit.field);
  if (!field_name.empty() && LacksStatistics(limit.field)) {
    // No row has a value to rank by: no row is among the top or bottom.
    return select + " " + rest + kGridAndSpaced + kGridNothing +
           (order_text.empty() ? nsCString() : kGridOrderBy + order_text);
  }
  nsCString limit_order = order_text;
  nsCString outer_columns;
  nsCString outer_order;
  if (!field_name.empty()) {
    const int count = static_cast<int>(limit.value);
    limit_order = field_name + " ";
    if (limit.type == NUMERIC_TOP_N || limit.type == NUMERIC_TOP_PERCENT) {
      limit_order += kGridDescending;
    }
    if (limit.type == NUMERIC_TOP_N || limit.type == NUMERIC_BOTTOM_N) {
      StringAppendF(&limit_order, kGridLimit, count);
    } else {
      // The percent fragment repeats |rest|, so its parameters occur twice in the text. SQLite
      // gives equal names one index, and BindRequest's single bind covers both.
      StringAppendF(&limit_order, kGridPercentLimit, rest.c_str(), count);
    }
    if (!order_text.empty()) {
      std::vector<std::pair<std::string, std::string>> parts = SplitOrderParts(order_text);
      for (size_t i = 0; i < parts.size(); ++i) {
        // Each sort part becomes an extra inner column that the outer query can name. "fd.cliqueid
        // DESC" adds fd.cliqueid under the alias ob0 and gives the outer order "ob0 DESC".
        std::string alias = StringPrintf("ob%d", static_cast<int>(i));
        outer_columns += ", " + parts[i].first + kGridAsAlias + alias;
        if (i > 0) outer_order += ", ";
        outer_order += alias + parts[i].second;
      }
    }
  }
  // Needed only for a limit together with a sort. A limit alone leaves the rows in rank order
  // through the plain query below.
  if (!outer_order.empty()) {
    return StringPrintf(kGridOrderedSubquery, select.c_str(), outer_columns.c_str(), rest.c_str(),
                        limit_order.c_str(), outer_order.c_str());
  }
  nsCString query = select + " " + rest;
  if (!limit_order.empty()) query += kGridOrderBy + limit_order;
  return query;
}

nsresult MultiColumnStrategy::AppendProperty(const PRUnichar* name, nsISupportsArray* properties) {
  if (!properties) return NS_ERROR_INVALID_ARG;
  nsresult rv = NS_OK;
  nsCOMPtr<nsIAtomService> atoms = do_GetService<nsIAtomService>(NS_ATOMSERVICE_CONTRACTID, &rv);
  // A missing service is an error even if the lookup left a success code in |rv|; returning that
  // code would report a property that was not added.
  if (!atoms) return NS_FAILED(rv) ? rv : NS_ERROR_FAILURE;
  nsCOMPtr<nsIAtom> atom;
  rv = atoms->GetAtom(name, getter_AddRefs(atom));
  if (NS_FAILED(rv)) return rv;
  return properties->AppendElement(atom);
}

// Fills every "%s" with the same alias, however many the fragment has, where a printf call would
// need one argument for each. "%s.localid" with "pr" becomes "pr.localid". The search resumes
// after the inserted text, so the alias itself is not scanned.
nsCString MultiColumnStrategy::FillAlias(const char* format, const char* alias) {
  nsCString result(format);
  const std::string placeholder = "%s";
  for (size_t at = result.find(placeholder); at != std::string::npos;
       at = result.find(placeholder, at + strlen(alias))) {
    result.replace(at, placeholder.size(), alias);
  }
  return result;
}

// Joins must all be added before kGridWhere. One context condition, or kGridAll for the whole
// account, then follows it directly, so that the later pieces extend a condition that is already
// there.
nsCString MultiColumnStrategy::BuildItemTabQuery(const ItemTabShape& shape,
                                                 const nsCString& extra_join,
                                                 const nsCString& order) {
  const char* a = RowAlias(shape.usual_alias);
  nsCString select = FillAlias(shape.select, a);
  nsCString rest = FillAlias(shape.from, a);
  if (BlendsProposals())
    rest += ViewTableJoin(shape.usual_alias, shape.item_table, shape.deltas_table);
  rest += StatsJoin(a, shape.stats_table, shape.stats_alias, shape.stats_key);
  rest += extra_join;
  rest += kGridWhere;
  switch (request_->context_type) {
    case 1: rest += FillAlias(shape.context_campaign, a); break;
    case 2: rest += FillAlias(shape.context_ad_group, a); break;
    default: rest += kGridAll; break;
  }
  rest += OneItemClause(a);
  rest += WhereState(a);
  rest += HideDeletedCampaigns();
  if (shape.hide_ad_groups) rest += HideDeletedAdGroups();
  if (shape.hide_creatives) rest += HideDeletedCreatives();
  // State and validity are read through the row's alias, which may be "pr", while comments are
  // looked up under the usual alias of the stored item.
  rest += ViewExpression(a, shape.usual_alias, shape.deltas_table, FillAlias(shape.validity, a));
  rest += SearchExpression();
  return BuildWithOrderBy(select, rest, order);
}

// Adds one id to each listed table's row list, so the lists stay equally long and one index means
// the same row in all of them. |tables| must not be empty; ids beyond its size are ignored.
nsresult MultiColumnStrategy::AppendRow(const std::vector<int>& tables, uint32_t count,
                                        const int32_t* ids, int32_t* row, RowTables* rows,
                                        nsITreeBoxObject* tree) {
  if (!ids || count < tables.size()) return NS_ERROR_INVALID_ARG;
  int32_t index = static_cast<int32_t>((*rows)[tables[0]].size());
  for (size_t i = 0; i < tables.size(); ++i) (*rows)[tables[i]].push_back(ids[i]);
  // The tree is told only after the lists have grown, since it may ask for the new row at once.
  if (tree) tree->RowCountChanged(index, 1);
  if (row) *row = index;
  return NS_OK;
}

// |last| is inclusive and cut to the list's end: with 5 entries, first 3 and last 9 remove entries
// 3 and 4. A negative, reversed or too high start removes nothing.
void MultiColumnStrategy::EraseRows(std::vector<int32_t>* list, int32_t first, int32_t last) {
  if (first < 0 || first > last || static_cast<size_t>(first) >= list->size()) return;
  size_t end = std::min(list->size(), static_cast<size_t>(last) + 1);
  list->erase(list->begin() + first, list->begin() + end);
}

// The query's leading columns must be the ids in the order of |tables|: column 0 goes to the first
// table, column 1 to the next.
void MultiColumnStrategy::AppendRowIds(const Statement& query, std::initializer_list<int> tables,
                                       RowTables* rows) {
  int column = 0;
  for (int table : tables) (*rows)[table].push_back(query.ColumnInt(column++));
}

// Requests statistics for a parent only when the row lacks them, both ids are known (neither is
// -1) and statistics are in use. The key includes whether the targeting column is nonzero, so one
// parent can be requested under both values.
void MultiColumnStrategy::NoteMissingStatistics(const Statement& query, int lacks_column,
                                                int32_t parent, int service_id_column,
                                                int targeting_column,
                                                StatsRequestMap* stats) const {
  const int64_t service_id = query.ColumnInt64(service_id_column);
  if (query.ColumnInt(lacks_column) && parent != -1 && service_id != -1 && UsesStatistics()) {
    stats->emplace(std::make_pair(parent, query.ColumnInt(targeting_column) != 0), service_id);
  }
}

// Meant for the end of a stepping loop: a statement that ran to its end is no error. Otherwise the
// result is kept in step_result_, which FillView returns.
void MultiColumnStrategy::ReportStep(const Statement& query, const char* suffix) {
  if (query.done()) return;
  fprintf(stderr, "Query error in MultiColumnStrategy%s::RunQuery\n", suffix);
  step_result_ = query.result();
}

bool MultiColumnStrategy::LacksStatistics(int field) const {
  // The statistics fields are the search fields from 120 on.
  return field >= 120 && !UsesStatistics();
}

// An empty clause adds no connective, and the first clause gets none either. The parentheses keep
// an OR inside one clause from joining with its neighbours.
void MaybeAppendClause(nsCString* target, const nsCString& clause, bool and_flag) {
  if (clause.empty()) return;
  if (!target->empty()) *target += and_flag ? kGridAnd : kGridOr;
  *target += " (" + clause + ")";
}

// |end| is exclusive here, unlike |last| in EraseRows. With first 2 and end 5, rows 2 to 4 are
// gone: index 7 becomes 4, index 5 becomes 2, a removed index 3 also becomes 2, and index 1 stays.
int32_t AdjustRowIndexForDeletion(int32_t index, int32_t first, int32_t end) {
  if (first >= index) return index;
  if (index > end) return index - (end - first);
  return first;
}
