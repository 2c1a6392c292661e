// The query builder behind one grid tab: chooses the tab's subclass, builds
// the tab's one SQL query from the grid request, runs it into the grid's row
// tables and the statistics request map, and keeps the rows in step when the
// user adds or deletes items.
//
// Every value from the request is bound or loaded into the temporary text
// lists; the sort order reaches the query only when every part of it is one
// of the tab's own expressions (see IsAllowedOrderText).
//
// User-interface thread only, on that thread's Database. A strategy holds no
// statement outside FillView. Failures are reported as each operation says;
// nothing throws.
#ifndef VIEWS_MULTI_COLUMN_STRATEGY_H_
#define VIEWS_MULTI_COLUMN_STRATEGY_H_

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/nsID.h"
#include "platform/nsISupports.h"
#include "platform/nsISupportsArray.h"
#include "platform/nsITreeBoxObject.h"
#include "platform/nsString.h"
#include "store/sql/statement.h"
#include "views/multi_column_property_bag.h"

class Database;
class RyxDbItem;
struct sqlite3_stmt;

// TabType: also the index of the grid's row tables.
enum TabType : int32_t {
  TAB_KEYWORDS = 0,
  TAB_WEBSITES = 1,
  TAB_TEXT_ADS = 2,
  TAB_NEGATIVES = 3,
  TAB_AD_GROUPS = 4,
  TAB_CAMPAIGNS = 5,
};

// TextSearchType: the match kind of a text search; any other value is Equals.
enum TextSearchType : int32_t {
  TEXT_SEARCH_EQUALS = 0,
  TEXT_SEARCH_CONTAINS = 1,
  TEXT_SEARCH_CONTAINS_WORD = 2,
  TEXT_SEARCH_NOT_CONTAINS = 3,
};

// ViewExclusionBits: what the request's exclusions leave out; each tab
// turns the bits it knows into its own condition.
enum ViewExclusionBits : uint64_t {
  EXCLUDE_BROAD = 0x1,      // keywords of match type Broad
  EXCLUDE_PHRASE = 0x2,     // keywords of match type Phrase
  EXCLUDE_EXACT = 0x4,      // keywords of match type Exact
  EXCLUDE_NEGATIVES = 0x8,  // every row of the negatives tab
  EXCLUDE_ACTIVE = 0x10,
  EXCLUDE_PAUSED = 0x20,
  EXCLUDE_DELETED = 0x40,       // deleted items, and disabled text ads
  EXCLUDE_PENDING = 0x80,       // campaigns
  EXCLUDE_ENDED = 0x100,        // campaigns
  EXCLUDE_SUSPENDED = 0x200,    // campaigns
  EXCLUDE_ON_HOLD = 0x400,      // keywords and websites
  EXCLUDE_DISAPPROVED = 0x800,  // text ads enabled but disapproved
};

// Six lists of local ids, indexed by TabType; grid row r is entry r of each
// list the tab fills.
using RowTables = std::vector<std::vector<int32_t>>;
// The statistics request map, the type the statistics controller takes:
// (parent service id or 1 for campaigns, site-targeted) to the service id.
using StatsRequestMap = std::multimap<std::pair<int32_t, bool>, int64_t>;

class MultiColumnStrategy {
 public:
  static constexpr char text_table_name[] = "MultipleTextList";
  static constexpr char text_table_name2[] = "MultipleTextList2";

  // A new strategy for the request's tab, owned by the caller; null for a
  // tab type that names none. |request| must outlive the strategy.
  static MultiColumnStrategy* CreateStrategy(const MultiColumnPropertyBag* request);

  virtual ~MultiColumnStrategy() = default;

  // A new raw item of the row's kind carrying the row's local id (not yet
  // filled), owned by the caller; null for a row outside the tables.
  virtual RyxDbItem* MakeDbItem(const RowTables& rows, int32_t row) = 0;

  // A new scriptable object of the row's kind owning |raw| (a new default
  // item when null), with the strategy's database and the proposal flags;
  // |*iid| names the interface to hand out. Null, with |raw| deleted, when
  // the object cannot be made.
  virtual nsISupports* MakeWrappedDbItem(RyxDbItem* raw, int32_t row, bool has_proposal,
                                         bool has_conflicting_proposal, const nsIID** iid) = 0;

  // Appends the row's style atoms. The base appends nothing: NS_OK.
  virtual nsresult GetRowProperties(int32_t row, nsISupportsArray* properties,
                                    const RowTables& rows);

  // Inserts a row for a new item from |count| ids in the tab's order, tells
  // |tree| (which may be null) and gives the new row's index.
  // NS_ERROR_INVALID_ARG, changing nothing, when |count| is too small.
  virtual nsresult AddRow(uint32_t count, const int32_t* ids, int32_t* row, RowTables* rows,
                          nsITreeBoxObject* tree) = 0;
  // Removes rows |first| to |last| inclusive (the caller checks the range)
  // and tells |tree| (which may be null). NS_OK.
  virtual nsresult DeleteRows(int32_t first, int32_t last, RowTables* rows,
                              nsITreeBoxObject* tree) = 0;

  // The tab's query text. May fill the temporary text lists, which opens and
  // ends a transaction level on the database of the last FillView.
  virtual nsCString BuildQuery() = 0;
  // Appends the SearchField codes that a search over all fields covers: the
  // money fields when |money|, else the text fields.
  virtual void GetSearchFields(std::vector<int>* fields, bool money) = 0;
  // The SQL expression of |field| on this tab, or empty.
  virtual nsCString GetSearchFieldName(int field) = 0;
  // The condition that leaves out what |exclusions| ask, or empty.
  virtual nsCString GetExclusionClause(uint64_t exclusions) = 0;
  // Steps |stmt| (which may be null: a failed step) into the tables and map.
  virtual void RunQuery(sqlite3_stmt* stmt, RowTables* rows, StatsRequestMap* stats) = 0;

  // Empties |rows| (six tables) and |stats|, then builds, prepares and runs
  // the query on |db|'s account connection. A query that cannot be prepared
  // runs as a failed step. sql_result::kOk, or SQLite's result of the failed
  // prepare or step (after the "Query error" line), so that the caller can
  // tell an empty grid from a failed one.
  int FillView(Database* db, RowTables* rows, StatsRequestMap* stats);

  // Prepares |query| on the account connection and binds the parameters it
  // names from the request. SQLite's result; |*out| is null on failure,
  // else the caller's to finalize.
  int PrepareAndBind(const nsCString& query, sqlite3_stmt** out);

  // ---- Shared fragments -------------------------------------------------
  // The join that shows a pending proposal in place of the row.
  nsCString ViewTableJoin(const char* alias, const char* item_table, const char* deltas_table);
  // The states that are rows of their own.
  nsCString WhereState(const char* alias);
  nsCString StatsJoin(const char* item_alias, const char* stats_table, const char* stats_alias,
                      const char* key_column);
  // Whether the settings branch's preference |name| hides deleted rows;
  // true when it cannot be read (a missing preference or service hides).
  // The account tree reads the same preferences.
  static bool HidePreference(const char* name);
  // Each empty when its preference is false; a missing preference hides.
  nsCString HideDeletedCampaigns();
  nsCString HideDeletedAdGroups();
  nsCString HideDeletedCreatives();
  // The change, update, error and comment filters of the request.
  nsCString ViewExpression(const char* state_alias, const char* comment_alias,
                           const char* deltas_table, const nsCString& validity);
  // The whole query from its select part, the rest and the order text, with
  // the request's top or bottom rows. An order text that fails
  // IsAllowedOrderText is left out.
  nsCString BuildWithOrderBy(const nsCString& select, const nsCString& rest,
                             const nsCString& order);
  // Appends the atom of |name| to |properties|: the atom service's failure,
  // or the array's result.
  static nsresult AppendProperty(const PRUnichar* name, nsISupportsArray* properties);

  // ---- Search and filter expressions ----------------------------------
  // The request's whole filter condition, beginning with " and ", or empty.
  nsCString SearchExpression();
  // |value| is ":search" or ":search_scope", or null to match |table|'s rows.
  nsCString SearchTextExpression(int field, int kind, const char* value, const char* table);
  // |index| names the bound value :num<index>; -1 for the money pattern.
  nsCString SearchCurrencyExpression(const NumericSearchSet& filter, int index);
  static nsCString SearchCampaignStatusExpression(int allowable);
  static nsCString GetStatsSearchFieldName(int field, const char* stats_alias);
  static nsCString GetKeywordTypeExclusions(uint64_t exclusions);
  // One stored value an exclusion bit leaves out.
  struct ExcludedValue {
    uint64_t bit;
    int32_t value;
  };
  // The comma-separated values of |table| whose bit |exclusions| has, in
  // the table's order; empty when it has none.
  static std::string ExcludedValues(uint64_t exclusions,
                                    std::initializer_list<ExcludedValue> table);
  static nsCString GetCriterionStatusExclusions(uint64_t exclusions, const char* alias);
  // Refills |table| with the lines of |list|. False when the table could not
  // be filled.
  bool SetMultipleTextContents(const char* table, const nsString& list);

  // The parts of an order text, split at the commas outside parentheses:
  // each part's expression and its modifiers (from the first " collate",
  // " DESC" or " ASC", case as written).
  static std::vector<std::pair<std::string, std::string>> SplitOrderParts(const std::string& order);

  // Whether every comma-separated part of |order| is one of the tab's
  // expressions (see TabOrderVocabulary), with an optional collation and
  // direction.
  bool IsAllowedOrderText(const nsCString& order);

  // What one query can sort by: fixed expressions, the integer codes (the
  // only expressions, besides the tables' state columns, that the priority
  // functions take) and the columns of its tables by alias.
  struct OrderVocabulary {
    std::vector<std::string> expressions;
    std::vector<std::string> codes;
    std::vector<std::pair<std::string, std::string>> tables;
  };
  // The tab's: its search fields; validity, the status functions and the
  // clique as codes; and JoinedTables (statistics only with an interval,
  // "pr" only while proposals are blended in).
  OrderVocabulary TabOrderVocabulary();

  Database* database() const { return db_; }
  const MultiColumnPropertyBag* request() const { return request_; }

 protected:
  explicit MultiColumnStrategy(const MultiColumnPropertyBag* request) : request_(request) {}

  // Tables joined into the tab's query as (alias, table) pairs, for the
  // sort-order check; the tab's validity expression, filled with its alias.
  virtual std::vector<std::pair<std::string, std::string>> JoinedTables() = 0;
  virtual nsCString ValidityExpression() = 0;
  // Whether the tab's query joins the duplicate cliques (alias "fd").
  virtual bool JoinsCliques() const { return false; }

  // Whether |expression| (leading blanks ignored) is in |vocabulary|, or is
  // a priority form (StatePriority, ValidationPriority, MixedStatusPriority)
  // of one of its codes or of a state column of its tables: the priority
  // functions fail the query on any other value.
  bool IsOrderExpressionIn(const std::string& expression, const OrderVocabulary& vocabulary) const;

  // What an item tab's query is made of (the negatives tab builds its own).
  // Formats take the row alias for every %s.
  struct ItemTabShape {
    const char* usual_alias;
    const char* item_table;
    const char* deltas_table;
    const char* stats_table;
    const char* stats_alias;
    const char* stats_key;
    const char* select;
    const char* from;
    const char* context_campaign;  // context 1
    const char* context_ad_group;  // context 2
    bool hide_ad_groups;
    bool hide_creatives;
    const char* validity;
  };
  // The item tab's whole query; |extra_join| follows the statistics join.
  nsCString BuildItemTabQuery(const ItemTabShape& shape, const nsCString& extra_join,
                              const nsCString& order);
  // |format| with every %s replaced by |alias|.
  static nsCString FillAlias(const char* format, const char* alias);

  // Appends |ids| (at least |tables|.size()) to |tables| in order, tells the
  // tree and gives the new index; NS_ERROR_INVALID_ARG for too few ids.
  static nsresult AppendRow(const std::vector<int>& tables, uint32_t count, const int32_t* ids,
                            int32_t* row, RowTables* rows, nsITreeBoxObject* tree);
  // Erases entries |first| to |last| of |list| where it has them.
  static void EraseRows(std::vector<int32_t>* list, int32_t first, int32_t last);
  // Writes "Query error in MultiColumnStrategy<suffix>::RunQuery\n" unless
  // the last step of |query| finished it, and keeps that step's result for
  // FillView.
  void ReportStep(const Statement& query, const char* suffix);
  // The query RunQuery was given, stepped through the store's catalogue so
  // that a failure of the file is kept as the store's; the fill keeps the
  // handle.
  Statement Rows(sqlite3_stmt* stmt) const;
  // Binds the parameters |statement| names from the request; nothing on an
  // inert statement.
  void BindRequest(Statement* statement) const;
  // Appends the ids of the current row of |query|, from column 0 on, to
  // |tables| in order.
  static void AppendRowIds(const Statement& query, std::initializer_list<int> tables,
                           RowTables* rows);
  // Puts the current row's service id (column |service_id_column|) into
  // |stats| under (|parent|, the targeting column not 0) when column
  // |lacks_column| says that it has no statistics for the interval.
  void NoteMissingStatistics(const Statement& query, int lacks_column, int32_t parent,
                             int service_id_column, int targeting_column,
                             StatsRequestMap* stats) const;

  // The condition that keeps only the rows of the request's one item (the
  // stored row |alias| names), or empty when the request asks for every
  // row.
  nsCString OneItemClause(const char* alias) const;
  // "pr" while proposals are blended in, else |usual|.
  const char* RowAlias(const char* usual) const;
  bool BlendsProposals() const { return request_->has_updates == 2; }
  bool UsesStatistics() const { return request_->stats_interval >= 0; }

  // Whether |field| is a statistics field that this grid cannot show now:
  // a filter on it matches no row.
  bool LacksStatistics(int field) const;

  Database* db_ = nullptr;
  const MultiColumnPropertyBag* request_;
  int step_result_ = 0;  // sql_result::kOk, or the last RunQuery's failed step
};

// Joins |clause| to |target| with " and" (|and_flag|) or " or", in
// parentheses; nothing for an empty clause.
void MaybeAppendClause(nsCString* target, const nsCString& clause, bool and_flag = true);

// |index| after rows first to end - 1 were deleted.
int32_t AdjustRowIndexForDeletion(int32_t index, int32_t first, int32_t end);

#endif  // VIEWS_MULTI_COLUMN_STRATEGY_H_
