/*
 * Turns the command lines of tree, grid and duplicates into rows on the output stream. The option
 * readers fill one GridOptions, checking names against fixed tables, before an account is
 * selected. The sort is then resolved against that account's statistics, FillRequest writes the
 * options into a property bag, and ShowGrid has AccountGrid make the grid from it and prints it
 * row by row. The duplicates command shares this path and runs the keyword search just before
 * showing. The readers take their options out of one CommandArgs, so their order matters, and
 * words left over at the end are refused.
 */
#include "host/grid_commands.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "host/account_grid.h"
#include "host/command_support.h"
#include "host/host_runtime.h"
#include "host/output_text.h"
#include "host/proposal_sides.h"
#include "host/table_writer.h"
#include "host/validation_texts.h"
#include "interfaces/WIRyxAccountInfo.h"
#include "platform/nsCOMPtr.h"
#include "platform/property_bag.h"
#include "views/multi_column_property_names.h"

namespace {

using Names = MultiColumnPropertyNames;

// DuplicatesUsage cuts the grid's --scope entry out of this text by an exact match, so that entry
// and the space after it must stay spelled the same in both places.
const char kGridOptions[] =
    "[--context campaign:ID|adgroup:ID] [--columns A,B] [--search TEXT] "
    "[--search-cpc PATTERN] [--filter FIELD<OP>VALUE]... [--top|--bottom N[%] FIELD] "
    "[--list|--list2 FILE FIELD KIND] [--scope FIELD TEXT] [--exclude A,B] [--changes] "
    "[--updates] [--errors] [--comments] [--duplicates] [--sort COLUMN[:asc|:desc],...] "
    "[--properties] "
    "[--tsv] [--account ID|E-MAIL]";

std::string GridUsage() {
  return std::string("grid campaigns|adgroups|keywords|websites|textads|negatives ") + kGridOptions;
}

std::string DuplicatesUsage() {
  // Its own --scope takes the option: the grid's is not offered beside it.
  std::string grid_options = kGridOptions;
  // The trailing space belongs to the match, so that removing the entry leaves a single space
  // between its neighbours.
  const std::string grid_scope = "[--scope FIELD TEXT] ";
  // The entry has to be present: find would otherwise give npos, and erase throws
  // std::out_of_range for a position past the end.
  grid_options.erase(grid_options.find(grid_scope), grid_scope.size());
  return "duplicates [--scope account|campaign|adgroup] [--word-order] [--match-type] "
         "[--negatives-apart] " +
         grid_options;
}

const char kTreeUsage[] = "tree [--closed] [--tsv] [--account ID|E-MAIL]";

// One word of an option's vocabulary and the number the grid or the search takes for it. The
// tables hold 64-bit values so that one Lookup serves them all; callers narrow the result to the
// width they need.
struct NamedValue {
  const char* name;
  int64_t value;
};

// The grid's search fields (SearchField) by the names the options take.
const NamedValue kTextFields[] = {
    {"any", 0},   {"campaign", 1}, {"adgroup", 2},     {"text", 3}, {"headline", 4},
    {"line1", 5}, {"line2", 6},    {"display-url", 7}, {"url", 8},  {"site", 9},
};
// These numbers are also compared literally in IsRealField and ReadFilterValue, which decide how a
// value is parsed. Changing one here means changing it there, and a new field falls into the money
// case unless it is given another.
const NamedValue kNumericFields[] = {
    {"budget", 101},
    {"cpc", 102},
    {"min-cpc", 103},
    {"content-cpc", 104},
    {"cpm", 105},
    {"ctr", 120},
    {"avg-cpc", 121},
    {"avg-cpm", 122},
    {"position", 123},
    {"impressions", 124},
    {"clicks", 125},
    {"cost", 126},
    {"conversions", 127},
    {"cost-per-conversion", 128},
    {"conversion-rate", 129},
};
// TextSearchType.
const NamedValue kTextMatches[] = {
    {"equals", 0}, {"contains", 1}, {"word", 2}, {"not-contains", 3}};
// ViewExclusionBits.
const NamedValue kExclusions[] = {
    {"broad", 0x1},   {"phrase", 0x2},      {"exact", 0x4},     {"negatives", 0x8},
    {"active", 0x10}, {"paused", 0x20},     {"deleted", 0x40},  {"pending", 0x80},
    {"ended", 0x100}, {"suspended", 0x200}, {"on-hold", 0x400}, {"disapproved", 0x800},
};
// FindDuplicates::DuplicateScope.
const NamedValue kScopes[] = {{"account", 0}, {"campaign", 1}, {"adgroup", 2}};

// The match is exact and case-sensitive. On a miss |*value| is left as it was, so callers must go
// by the result and not by the value.
template <size_t N>
bool Lookup(const NamedValue (&table)[N], const std::string& name, int64_t* value) {
  for (const NamedValue& entry : table) {
    if (name == entry.name) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

// The words of |table| in table order with a space between them, for error messages that list what
// would have been accepted.
template <size_t N>
std::string NamesOf(const NamedValue (&table)[N]) {
  std::string names;
  for (const NamedValue& entry : table) names += std::string(names.empty() ? "" : " ") + entry.name;
  return names;
}

// What each tab's columns sort by: the expression of the tab's query that
// the column shows. A column missing here cannot be sorted by; the
// statistics columns only while the grid shows statistics.
struct SortColumn {
  // The full id with the tab's prefix, as in AccountGrid::Tab's columns.
  const char* column;
  // Goes into the order clause as it stands. What the user types only selects a row of this table
  // and is not itself copied into the clause.
  const char* expression;
  // True for a column that needs statistics; SortExpression hides it when the account has none.
  bool statistic;
};

const std::vector<SortColumn>& SortColumns() {
  // Built on the first call and kept, so the pointers SortExpression returns stay good. The
  // aliases belong to each tab's query: the n_ columns of the negatives use k. like the keywords
  // do. An expression such as k_maxcpc's takes the ad group's bid when the keyword's own is zero
  // or null, so such rows sort by the bid they inherit.
  static const std::vector<SortColumn> columns = {
      {"k_campaignname", "c.name", false},
      {"k_adgroupname", "ag.name", false},
      {"k_text", "k.text", false},
      {"k_matchtype", "k.matchtype", false},
      {"k_mincpc", "k.mincpc", false},
      {"k_maxcpc", "(case when k.maxcpc then k.maxcpc else ag.maxcpc end)", false},
      {"k_destinationurl", "k.destinationurl", false},
      {"k_status", "k.status", false},
      {"k_comment", "k.comment", false},
      {"k_clicks", "ks.clicks", true},
      {"k_impressions", "ks.impressions", true},
      {"k_ctr", "ks.ctr", true},
      {"k_averagecpc", "ks.averageCpc", true},
      {"k_cost", "ks.cost", true},
      {"k_averageposition", "ks.averagePosition", true},
      {"k_conversions", "ks.conversions", true},
      {"k_conversionrate", "ks.conversionRate", true},
      {"k_costperconversion", "ks.costPerConversion", true},

      {"w_campaignname", "c.name", false},
      {"w_adgroupname", "ag.name", false},
      {"w_site", "w.url", false},
      {"w_maxcpm", "(case when w.maxcpm then w.maxcpm else ag.maxcpm end)", false},
      {"w_destinationurl", "w.destinationurl", false},
      {"w_status", "w.status", false},
      {"w_comment", "w.comment", false},
      {"w_clicks", "ws.clicks", true},
      {"w_impressions", "ws.impressions", true},
      {"w_ctr", "ws.ctr", true},
      {"w_averagecpm", "ws.averageCpm", true},
      {"w_cost", "ws.cost", true},
      {"w_conversions", "ws.conversions", true},
      {"w_conversionrate", "ws.conversionRate", true},
      {"w_costperconversion", "ws.costPerConversion", true},

      {"cr_campaignname", "c.name", false},
      {"cr_adgroupname", "ag.name", false},
      {"cr_headline", "cr.headline", false},
      {"cr_description1", "cr.description1", false},
      {"cr_description2", "cr.description2", false},
      {"cr_displayurl", "cr.displayurl", false},
      {"cr_destinationurl", "cr.destinationurl", false},
      {"cr_comment", "cr.comment", false},
      {"cr_clicks", "crs.clicks", true},
      {"cr_impressions", "crs.impressions", true},
      {"cr_ctr", "crs.ctr", true},
      {"cr_averagecpc", "crs.averageCpc", true},
      {"cr_averagecpm", "crs.averageCpm", true},
      {"cr_cost", "crs.cost", true},
      {"cr_averageposition", "crs.averagePosition", true},
      {"cr_conversions", "crs.conversions", true},
      {"cr_conversionrate", "crs.conversionRate", true},
      {"cr_costperconversion", "crs.costPerConversion", true},

      {"n_campaignname", "c.name", false},
      {"n_adgroupname", "ag.name", false},
      {"n_text", "k.text", false},
      {"n_matchtype", "k.matchtype", false},
      {"n_status", "k.status", false},
      {"n_comment", "k.comment", false},

      {"ag_campaignname", "c.name", false},
      {"ag_name", "ag.name", false},
      {"ag_maxcpc", "(case when c.targeting then null else ag.maxcpc end)", false},
      {"ag_maxcontentcpc", "(case when c.targeting then null else ag.maxcontentcpc end)", false},
      {"ag_maxcpm", "(case when c.targeting then ag.maxcpm else null end)", false},
      {"ag_mixedstatus", "MixedStatusAdGroup(ag.localid)", false},
      {"ag_comment", "ag.comment", false},
      {"ag_clicks", "ags.clicks", true},
      {"ag_impressions", "ags.impressions", true},
      {"ag_ctr", "ags.ctr", true},
      {"ag_averagecpc", "ags.averageCpc", true},
      {"ag_averagecpm", "ags.averageCpm", true},
      {"ag_cost", "ags.cost", true},
      {"ag_averageposition", "ags.averagePosition", true},
      {"ag_conversions", "ags.conversions", true},
      {"ag_conversionrate", "ags.conversionRate", true},
      {"ag_costperconversion", "ags.costPerConversion", true},

      {"c_name", "c.name", false},
      {"c_dailybudget", "c.dailybudget", false},
      {"c_startdate", "c.startdate", false},
      {"c_enddate", "c.enddate", false},
      {"c_optincontent", "c.optincontent", false},
      {"c_contentbids", "c.enablecontentbids", false},
      {"c_optinsearch", "c.optinsearch", false},
      {"c_status", "CampaignStatus(c.status, c.startDate, c.endDate)", false},
      {"c_comment", "c.comment", false},
      {"c_clicks", "cs.clicks", true},
      {"c_impressions", "cs.impressions", true},
      {"c_ctr", "cs.ctr", true},
      {"c_averagecpc", "cs.averageCpc", true},
      {"c_averagecpm", "cs.averageCpm", true},
      {"c_cost", "cs.cost", true},
      {"c_averageposition", "cs.averagePosition", true},
      {"c_conversions", "cs.conversions", true},
      {"c_conversionrate", "cs.conversionRate", true},
      {"c_costperconversion", "cs.costPerConversion", true},
  };
  return columns;
}

// The sort expression of column |id|, null when it cannot be sorted by
// (with |statistics| false, no statistics column can).
const char* SortExpression(const std::string& id, bool statistics) {
  for (const SortColumn& column : SortColumns()) {
    // A statistics column is skipped rather than reported, so without statistics it looks the same
    // to the caller as an unknown one.
    if (id == column.column && (statistics || !column.statistic)) return column.expression;
  }
  // An empty id ends here too, which is how ReadSortColumns catches a name that ColumnId did not
  // find.
  return nullptr;
}

// The names, without the tab's prefix, of what |tab| sorts by.
std::string SortableNames(const AccountGrid::Tab& tab, bool statistics) {
  std::string names;
  for (const char* id : tab.columns) {
    if (!SortExpression(id, statistics)) continue;
    // With the prefix k_, the id k_clicks is listed as clicks, which ColumnId accepts back.
    names += (names.empty() ? "" : " ") + std::string(id).substr(strlen(tab.prefix));
  }
  return names;
}

// The column id of |name| on |tab| (with or without the prefix), or empty.
std::string ColumnId(const AccountGrid::Tab& tab, const std::string& name) {
  for (const char* known : tab.columns) {
    // Both spellings give the prefixed id, so the code after this can look columns up and strip
    // the prefix without asking how the name was typed.
    if (name == known || tab.prefix + name == known) return known;
  }
  return std::string();
}

// Follows std::getline at the edges: "a,,b" gives an empty middle part, which the callers then
// refuse as an unknown name, while "a," gives just "a" and an empty text gives no parts.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
  return parts;
}

// One numeric filter as the request keys of filter N hold it.
struct NumericFilter {
  int32_t field;
  // 0 to 4 are the comparisons ReadFilter sets, 5 to 8 the top and bottom limits ReadLimit sets.
  int32_t type;   // NumericSearchType
  int64_t count;  // the value, unless |real|
  double real;
  // Selects which of the two values FillRequest writes, and with it whether the request holds a
  // double or a 64-bit integer.
  bool is_real;
};

// Position (123) and conversion-rate (129) in kNumericFields.
bool IsRealField(int64_t field) { return field == 123 || field == 129; }

// A filter value of |field|: money in micros, a click-through rate in
// hundredths of a percent, average position and conversion rate as
// decimals, counts as integers.
bool ReadFilterValue(int64_t field, const std::string& text, NumericFilter* filter) {
  filter->is_real = IsRealField(field);
  if (filter->is_real) {
    char* end = nullptr;
    filter->real = std::strtod(text.c_str(), &end);
    // The parse must end at the terminator, so "1.5x" is refused. An empty text would end there as
    // well and needs its own test. The finite test refuses "inf", "nan" and a number too large for
    // a double, such as 1e999.
    return !text.empty() && *end == '\0' && std::isfinite(filter->real);
  }
  // The rate is typed as a percentage and read with the money parser to get exact decimals. 1.25
  // becomes 1250000 micros and is kept as 125. 1.234 becomes 1234000, which is no multiple of
  // 10000, and is refused instead of rounded.
  if (field == 120) {
    int64_t micros = 0;
    if (!ParseMoney(text, &micros) || micros % 10000 != 0) return false;
    filter->count = micros / 10000;
    return true;
  }
  // Impressions, clicks and conversions: whole numbers from 0 up.
  if (field == 124 || field == 125 || field == 127) {
    return ParseInteger(text, 0, INT64_MAX, &filter->count);
  }
  // The fields left are all amounts: the budget, the bids, the cost, the average CPC and CPM and
  // the cost per conversion.
  return ParseMoney(text, &filter->count);
}

// "clicks>=10": the field, the operator and the value.
bool ReadFilter(const std::string& text, NumericFilter* filter, std::string* error) {
  // "clicks<=10" matches "<=" at 6, which is also where the first operator character stands, so it
  // gives type 3 and the value "10". "clicks=>10" matches "=" at 6 and leaves ">10", which is then
  // refused as a value.
  static const struct {
    const char* op;
    int32_t type;
  } kOperators[] = {{"<=", 3}, {">=", 4}, {"=", 0}, {"<", 1}, {">", 2}};
  for (const auto& op : kOperators) {
    const size_t at = text.find(op.op);
    // An operator at the very start has no field before it, so "<5" passes through the whole table
    // and ends in the bad filter message.
    if (at == std::string::npos || at == 0) continue;
    // The first operator in the text decides; "<=" is looked for before "<".
    if (text.find_first_of("<>=") != at) continue;
    int64_t field = 0;
    const std::string name = text.substr(0, at);
    if (!Lookup(kNumericFields, name, &field)) {
      *error = "unknown filter field " + name + " (fields: " + NamesOf(kNumericFields) + ")";
      return false;
    }
    filter->field = static_cast<int32_t>(field);
    filter->type = op.type;
    if (!ReadFilterValue(field, text.substr(at + strlen(op.op)), filter)) {
      *error = "bad value in the filter " + text;
      return false;
    }
    return true;
  }
  *error = "bad filter " + text + " (expected FIELD<OP>VALUE, OP one of = < > <= >=)";
  return false;
}

// "--top 10 clicks", "--bottom 5% cost".
bool ReadLimit(bool top, const std::vector<std::string>& values, NumericFilter* filter,
               std::string* error) {
  // |values| must hold the count and the field name, which the caller gets by asking TakeValueList
  // for two values.
  std::string count = values[0];
  const bool percent = !count.empty() && count.back() == '%';
  if (percent) count.pop_back();
  int64_t field = 0;
  // A percentage may be at most 100, a plain count at most INT_MAX. The per cent sign is already
  // off: "5%" is parsed as "5".
  if (!ParseInteger(count, 0, percent ? 100 : INT_MAX, &filter->count)) {
    *error = "bad count " + values[0];
    return false;
  }
  if (!Lookup(kNumericFields, values[1], &field)) {
    *error = "unknown field " + values[1] + " (fields: " + NamesOf(kNumericFields) + ")";
    return false;
  }
  filter->field = static_cast<int32_t>(field);
  // "--bottom 5% cost" gives type 8 with the count 5, and "--top 10 clicks" gives type 5 with the
  // count 10.
  filter->type = top ? (percent ? 6 : 5) : (percent ? 8 : 7);
  // A count is a count, read as a decimal on the real fields.
  filter->is_real = IsRealField(field);
  // Both forms of the number are filled in, so FillRequest finds the right one whichever |is_real|
  // selects: "--top 10 position" is sent as 10.0.
  filter->real = static_cast<double>(filter->count);
  return true;
}

// A pasted list: the file's lines, its field and its match kind.
struct TextList {
  // Tells a list made from an empty file from no list at all; FillRequest goes by this and not by
  // the text.
  bool given = false;
  nsString lines;
  int32_t field = 0;
  int32_t match = 0;
};

// |values| holds FILE, FIELD and KIND in that order. The two names are checked before the file is
// opened, and |list| is changed only once everything has succeeded.
bool ReadList(const std::vector<std::string>& values, TextList* list, std::string* error) {
  int64_t field = 0, match = 0;
  if (!Lookup(kTextFields, values[1], &field)) {
    *error = "unknown list field " + values[1] + " (fields: " + NamesOf(kTextFields) + ")";
    return false;
  }
  if (!Lookup(kTextMatches, values[2], &match)) {
    *error = "unknown list match " + values[2] + " (matches: " + NamesOf(kTextMatches) + ")";
    return false;
  }
  std::ifstream file(values[0], std::ios::binary);
  if (!file) {
    *error = "cannot read the list " + values[0];
    return false;
  }
  std::stringstream text;
  // For an empty file this insertion sets the fail bit on |text|, but str() still gives the empty
  // string, so an empty list is accepted.
  text << file.rdbuf();
  list->given = true;
  list->lines = Utf16(text.str());
  list->field = static_cast<int32_t>(field);
  list->match = static_cast<int32_t>(match);
  return true;
}

// Everything the grid options say, read before anything is shown.
struct GridOptions {
  // Must be set before ReadGridOptions runs: reading the columns and the sort dereferences it.
  const AccountGrid::Tab* tab = nullptr;
  // 0 when no --context was given; ReadContext sets 1 for a campaign and 2 for an ad group.
  int16_t context_type = 0;
  int32_t context_id = 0;
  std::vector<std::string> columns;  // ids
  // |sort| is not what the user typed but the finished order clause, made by ResolveSort from
  // |sort_columns|.
  std::string search, search_cpc, sort;
  std::vector<NumericFilter> filters;
  TextList list, list2;
  // Kept apart from the text because the scope text itself may be empty.
  bool scope_given = false;
  int32_t scope_field = 0;
  std::string scope_text;
  // The kExclusions bits of the names given, combined with or; 0 leaves the key out of the
  // request.
  uint64_t exclusions = 0;
  // The columns to sort by, each with whether it sorts descending.
  std::vector<std::pair<std::string, bool>> sort_columns;
  // |duplicates| may already be true when the options are read, set by the duplicates command.
  bool changes = false, updates = false, errors = false, comments = false, duplicates = false,
       properties = false, tsv = false;
  std::string account;
};

// Steps of ReadGridOptions, in the order the options are taken: each takes
// its options out of |args| into |options|, or gives false and the error.
bool ReadContext(CommandArgs* args, GridOptions* options, std::string* error) {
  std::string value;
  if (!args->TakeValue("--context", &value)) return true;
  const size_t colon = value.find(':');
  const std::string type = value.substr(0, colon);
  int64_t id = 0;
  // The colon is tested first because without one colon + 1 wraps round to 0, and the whole value
  // would be passed on as the id. Ids start at 1 here.
  if (colon == std::string::npos || (type != "campaign" && type != "adgroup") ||
      !ParseInteger(value.substr(colon + 1), 1, INT32_MAX, &id)) {
    *error = "bad context " + value + " (expected campaign:ID or adgroup:ID)";
    return false;
  }
  options->context_type = type == "campaign" ? 1 : 2;
  options->context_id = static_cast<int32_t>(id);
  return true;
}

bool ReadColumns(CommandArgs* args, GridOptions* options, std::string* error) {
  const AccountGrid::Tab& tab = *options->tab;
  std::string value;
  if (!args->TakeValue("--columns", &value)) {
    // Without --columns the tab's default columns are shown. With it any of the tab's columns can
    // be named, including those outside this default.
    options->columns.assign(tab.shown.begin(), tab.shown.end());
    // The rows with comments, and what the comments say.
    if (options->comments) options->columns.push_back(tab.prefix + std::string("comment"));
    return true;
  }
  // The columns keep the order in which they were typed, and a name given twice is shown twice.
  for (const std::string& name : SplitCommas(value)) {
    const std::string id = ColumnId(tab, name);
    if (id.empty()) {
      // The names as they are typed: without the tab's prefix.
      std::string known;
      for (const char* column : tab.columns) {
        const std::string full = column;
        // An id that lacks the tab's prefix is listed whole instead of losing its first letters.
        const bool prefixed = full.compare(0, strlen(tab.prefix), tab.prefix) == 0;
        known += (known.empty() ? "" : ", ") + full.substr(prefixed ? strlen(tab.prefix) : 0);
      }
      *error = "unknown column " + name + " of the " + tab.name + " grid; its columns are " + known;
      return false;
    }
    options->columns.push_back(id);
  }
  return true;
}

bool ReadFilters(CommandArgs* args, GridOptions* options, std::string* error) {
  for (const std::string& text : args->TakeValues("--filter")) {
    // The braces zero every member, so the value that |is_real| does not select is still defined
    // when the filter is copied.
    NumericFilter filter{};
    if (!ReadFilter(text, &filter, error)) return false;
    options->filters.push_back(filter);
  }
  std::vector<std::string> values;
  // --top is read before --bottom and both after the --filter options. This order becomes the
  // number each one has in the request keys.
  for (bool top : {true, false}) {
    values.clear();
    if (args->TakeValueList(top ? "--top" : "--bottom", 2, &values)) {
      NumericFilter filter{};
      if (!ReadLimit(top, values, &filter, error)) return false;
      options->filters.push_back(filter);
    }
  }
  // The limit is on the sum: two --filter options with --top and --bottom make four and are
  // refused. What passes is numbered 0 to 2 by FillRequest.
  if (options->filters.size() > 3) {
    *error = "at most three of --filter, --top and --bottom together";
    return false;
  }
  return true;
}

bool ReadListsAndScope(CommandArgs* args, GridOptions* options, std::string* error) {
  std::vector<std::string> values;
  // When the option is absent the second half is not evaluated and reading goes on; an error comes
  // only from a list that was given and could not be read.
  if (args->TakeValueList("--list", 3, &values) && !ReadList(values, &options->list, error)) {
    return false;
  }
  // |values| is shared by the three options, and the code after each reads fixed positions from
  // its start, so it is emptied before each use.
  values.clear();
  if (args->TakeValueList("--list2", 3, &values) && !ReadList(values, &options->list2, error)) {
    return false;
  }
  values.clear();
  if (args->TakeValueList("--scope", 2, &values)) {
    int64_t field = 0;
    // "any" (0) is a valid field for the lists but not for the scope, which has to name one
    // particular field.
    if (!Lookup(kTextFields, values[0], &field) || field == 0) {
      *error = "unknown scope field " + values[0];
      return false;
    }
    options->scope_given = true;
    options->scope_field = static_cast<int32_t>(field);
    options->scope_text = values[1];
  }
  return true;
}

bool ReadExclusions(CommandArgs* args, GridOptions* options, std::string* error) {
  std::string value;
  if (!args->TakeValue("--exclude", &value)) return true;
  for (const std::string& name : SplitCommas(value)) {
    int64_t bit = 0;
    if (!Lookup(kExclusions, name, &bit)) {
      *error = "unknown exclusion " + name + " (exclusions: " + NamesOf(kExclusions) + ")";
      return false;
    }
    // "paused,deleted" gives 0x20 | 0x40 = 0x60. Naming the same one twice changes nothing.
    options->exclusions |= static_cast<uint64_t>(bit);
  }
  return true;
}

bool ReadSortColumns(CommandArgs* args, GridOptions* options, std::string* error) {
  const AccountGrid::Tab& tab = *options->tab;
  std::string value;
  if (!args->TakeValue("--sort", &value)) return true;
  for (const std::string& part : SplitCommas(value)) {
    const size_t colon = part.rfind(':');
    // "cost:" has an empty direction and is accepted like plain "cost", in ascending order.
    const std::string direction = colon == std::string::npos ? "" : part.substr(colon + 1);
    if (!direction.empty() && direction != "desc" && direction != "asc") {
      *error = "bad sort direction in " + part + " (expected COLUMN, COLUMN:asc or COLUMN:desc)";
      return false;
    }
    const std::string name = colon == std::string::npos ? part : part.substr(0, colon);
    const std::string id = ColumnId(tab, name);
    // Statistics columns are let through here because no account is selected yet; ResolveSort asks
    // again once it is known whether there are any. The column need not be among those shown.
    if (!SortExpression(id, true)) {
      *error = "cannot sort the " + std::string(tab.name) + " grid by " + name +
               " (it sorts by: " + SortableNames(tab, true) + ")";
      return false;
    }
    options->sort_columns.emplace_back(id, direction == "desc");
  }
  return true;
}

// Takes the grid options out of |args|. Returns 0, or the exit status after
// the error line.
int ReadGridOptions(CommandArgs* args, const std::string& usage, GridOptions* options) {
  // The flags are taken before ReadColumns because it looks at |comments| to decide whether to add
  // the comment column to the default ones.
  args->TakeValue("--account", &options->account);
  options->tsv = args->TakeFlag("--tsv");
  options->properties = args->TakeFlag("--properties");
  options->changes = args->TakeFlag("--changes");
  options->updates = args->TakeFlag("--updates");
  options->errors = args->TakeFlag("--errors");
  options->comments = args->TakeFlag("--comments");
  // TakeFlag stands on the left so that it runs even when |duplicates| is already set. The other
  // way round the short-circuit would skip it, and a --duplicates given to the duplicates command
  // would stay in |args|.
  options->duplicates = args->TakeFlag("--duplicates") || options->duplicates;
  std::string error;
  if (!ReadContext(args, options, &error) || !ReadColumns(args, options, &error)) {
    return CommandUsage(error, usage);
  }
  args->TakeValue("--search", &options->search);
  args->TakeValue("--search-cpc", &options->search_cpc);
  if (!ReadFilters(args, options, &error) || !ReadListsAndScope(args, options, &error) ||
      !ReadExclusions(args, options, &error) || !ReadSortColumns(args, options, &error)) {
    return CommandUsage(error, usage);
  }
  return 0;
}

// The order of |options|' sort columns for a grid that shows statistics
// when |statistics|. Returns 0, or 2 after the usage when a statistics
// column is asked for without statistics.
int ResolveSort(bool statistics, const std::string& usage, GridOptions* options) {
  // Runs after the account is selected and once per GridOptions, since it appends to |sort|. On
  // the keywords tab "cost:desc,text" gives "ks.cost DESC, k.text", the first column deciding
  // first.
  for (const auto& [id, descending] : options->sort_columns) {
    const char* expression = SortExpression(id, statistics);
    if (!expression) {
      return CommandUsage("cannot sort by " + id.substr(strlen(options->tab->prefix)) +
                              " before any statistics: run stats first (the " + options->tab->name +
                              " grid sorts by: " + SortableNames(*options->tab, false) + ")",
                          usage);
    }
    options->sort +=
        std::string(options->sort.empty() ? "" : ", ") + expression + (descending ? " DESC" : "");
  }
  return 0;
}

// Whether |account| has a current statistics interval, which its grids show.
bool HasStatistics(WIRyxAccountInfo* account) {
  // The preset -1 counts as no interval, and so does a failed call.
  int32_t start = -1;
  return NS_SUCCEEDED(account->GetCurrentIntervalStartDate(&start)) && start >= 0;
}

// The grid request of |options|, as the window's filter bar writes it.
void FillRequest(const GridOptions& options, nsIWritablePropertyBag2* request) {
  // The tab is written on every request. The other keys are set only for options that were given,
  // so one that was not is absent from the bag instead of being written as false or empty.
  request->SetPropertyAsInt32(Names::kTabType, options.tab->type);
  if (!options.sort.empty())
    request->SetPropertyAsACString(Names::kOrderBy, nsCString(options.sort));
  if (!options.search.empty())
    request->SetPropertyAsAUTF8String(Names::kSearchTerm, nsCString(options.search));
  if (!options.search_cpc.empty())
    request->SetPropertyAsAUTF8String(Names::kSearchCpcTerm, nsCString(options.search_cpc));
  if (options.changes) request->SetPropertyAsBool(Names::kViewChanges, true);
  if (options.updates) request->SetPropertyAsBool(Names::kViewUpdates, true);
  // VIEW_ERRORS_AND_WARNINGS.
  if (options.errors) request->SetPropertyAsInt32(Names::kViewErrorsOfType, 0);
  if (options.comments) request->SetPropertyAsBool(Names::kViewComments, true);
  if (options.duplicates) request->SetPropertyAsBool(Names::kViewDuplicates, true);
  // Lets both lists go through the same code, each with its own three keys. The members are
  // references to |options| and to the shared names, so the table is for use within this call
  // only.
  const struct {
    const TextList& list;
    const nsString& text_key;
    const nsString& on_key;
    const nsString& type_key;
  } lists[] = {
      {options.list, Names::kViewTextList, Names::kViewTextSearchOn, Names::kViewTextSearchType},
      {options.list2, Names::kViewText2List, Names::kViewText2SearchOn,
       Names::kViewText2SearchType}};
  for (const auto& entry : lists) {
    if (!entry.list.given) continue;
    request->SetPropertyAsAString(entry.text_key, entry.list.lines);
    request->SetPropertyAsInt32(entry.on_key, entry.list.field);
    request->SetPropertyAsInt32(entry.type_key, entry.list.match);
  }
  if (options.scope_given) {
    request->SetPropertyAsAUTF8String(Names::kViewScopeSearchText, nsCString(options.scope_text));
    request->SetPropertyAsInt32(Names::kViewScopeSearchOn, options.scope_field);
    // No campaign-status scope: the text alone.
    request->SetPropertyAsInt32(Names::kViewAllowableCampaignStatus, 0);
  }
  if (options.exclusions) request->SetPropertyAsUint64(Names::kViewExclusions, options.exclusions);
  // The position in |filters| is the digit ending the three keys of a filter: the second filter
  // writes its field, type and value under the base names followed by "1".
  for (size_t n = 0; n < options.filters.size(); ++n) {
    const NumericFilter& filter = options.filters[n];
    const nsString digit = Utf16(std::to_string(n));
    request->SetPropertyAsInt32(nsString(Names::kViewNumericSearchOnBase + digit), filter.field);
    request->SetPropertyAsInt32(nsString(Names::kViewNumericSearchTypeBase + digit), filter.type);
    // The value goes under the same key either way, but as a double for position and conversion
    // rate and as an integer for the rest, matching how ReadFilterValue read it.
    if (filter.is_real) {
      request->SetPropertyAsDouble(nsString(Names::kViewNumericSearchValueBase + digit),
                                   filter.real);
    } else {
      request->SetPropertyAsInt64(nsString(Names::kViewNumericSearchValueBase + digit),
                                  filter.count);
    }
  }
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// A column a listing shows: its tree column, found once for every row.
struct ShownColumn {
  nsCOMPtr<nsITreeColumn> column;
  std::string id;
  bool comment;  // the grid's cell is only its icon
};

// The text of |column|'s cell in grid row |row| into |*text|: the comment
// itself in a comment column, and for scripts the stored text without the
// grid's direction marks. |*scratch| holds the grid's text on the way.
void ShownCell(nsITreeView* grid, int32_t row, const ShownColumn& column, bool tsv,
               nsString* scratch, std::string* text) {
  // The comment comes from the row and not from the cell's text, so it returns before the
  // stripping of direction marks below, with --tsv as well.
  if (column.comment) {
    *text = AccountGrid::CommentText(grid, row);
    return;
  }
  AccountGrid::CellTextInto(grid, row, column.column, scratch, text);
  if (tsv) StripDirectionMarks(text);
}

// Shows the grid of |options| over the current account.
int ShowGrid(WIRyxApplication* application, FILE* out, const GridOptions& options) {
  nsCOMPtr<nsIWritablePropertyBag2> request;
  if (NS_FAILED(NS_NewHashPropertyBag(getter_AddRefs(request)))) {
    return CommandFailed("cannot make a grid request");
  }
  FillRequest(options, request);
  AccountGrid grids(application);
  // The short-circuit keeps SelectContext from running on grids that did not open. Without
  // --context it is given type 0 and id 0.
  if (!grids.Open(false) || !grids.SelectContext(options.context_type, options.context_id)) {
    return 1;
  }
  nsCOMPtr<nsITreeView> grid;
  if (!grids.Prepare(request, &grid)) return 1;

  const std::string prefix = options.tab->prefix;
  // What the next upload does to each row, beside the service's status.
  std::vector<std::string> header = {"id", "change"};
  // The header fixes the layout of every line. The row loop must fill its cells in this same order
  // and under the same conditions.
  for (const std::string& column : options.columns) {
    const std::string name = column.substr(prefix.size());
    header.push_back(name);
    if (options.properties) header.push_back(name + " properties");
  }
  // The red items with what their codes mean, as the tooltips tell it.
  if (options.errors) header.push_back("errors");
  // Beside each update, what it changes: this copy's value and the other's.
  if (options.updates) header.push_back("other side");
  AccountGrid::Listing listing(grid);
  // Stays 0 if the count cannot be read, which then shows as an empty grid.
  int32_t rows = 0;
  grid->GetRowCount(&rows);
  // Scripts still get the header line for an empty grid, while people get a sentence in place of
  // an empty table.
  if (rows == 0 && !options.tsv) {
    fprintf(out, options.duplicates ? "no duplicate %s\n" : "no %s\n", options.tab->name);
    return 0;
  }
  // Each row goes out as it is read, so that a reader that has seen
  // enough ends the listing.
  TableWriter table(out, options.tsv);
  // When Add gives false the output is no longer wanted, and the command ends at once with status
  // 0, without calling Finish.
  if (!table.Add(header)) return 0;
  std::vector<ShownColumn> shown;
  for (const std::string& column : options.columns) {
    shown.push_back({AccountGrid::Column(column), column, AccountGrid::IsCommentColumn(column)});
  }
  // What an update changes may lie outside the columns shown.
  const std::vector<std::string> every_column(options.tab->columns.begin(),
                                              options.tab->columns.end());
  // One line's cells, their strings kept from row to row.
  std::vector<std::string> line(header.size());
  nsString scratch;
  for (int32_t row = 0; row < rows; ++row) {
    // The id and the change come from one read of the row's item.
    int32_t id = -1;
    line[1] = grids.RowChange(grid, row, *options.tab, &id);
    // A row without an id gets an empty cell and not "-1". The cell has to be cleared because
    // |line| still holds the previous row's text.
    if (id < 0) {
      line[0].clear();
    } else {
      line[0] = std::to_string(id);
    }
    // Cells 0 and 1 are the id and the change. One column with --properties and --errors makes
    // five headings, and |at| goes from 2 to 5. If this loop and the header fell out of step,
    // cells would land under the wrong heading or past the end of |line|.
    size_t at = 2;
    for (const ShownColumn& column : shown) {
      ShownCell(grid, row, column, options.tsv, &scratch, &line[at++]);
      if (options.properties)
        line[at++] = Joined(AccountGrid::CellProperties(grid, row, column.id));
    }
    if (options.errors) line[at++] = ValidationTexts(application, grid, row);
    if (options.updates) line[at++] = SidesText(RowSides(grid, row, *options.tab, every_column));
    if (!table.Add(line)) return 0;
  }
  table.Finish();
  return 0;
}

}  // namespace

bool GridCommands::Handles(const std::string& command) {
  return command == "tree" || command == "grid" || command == "duplicates";
}

// Whatever is neither tree nor grid gets the text of duplicates, so callers should ask Handles
// first.
std::string GridCommands::UsageOf(const std::string& command) {
  if (command == "tree") return kTreeUsage;
  return command == "grid" ? GridUsage() : DuplicatesUsage();
}

// Like UsageOf, treats any other command as duplicates and relies on Handles having accepted it.
int GridCommands::Run(const std::string& command, const std::vector<std::string>& args) {
  if (command == "tree") return Tree(args);
  if (command == "grid") return Grid(args);
  return Duplicates(args);
}

int GridCommands::Tree(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string account_name;
  options.TakeValue("--account", &account_name);
  const bool closed = options.TakeFlag("--closed");
  const bool tsv = options.TakeFlag("--tsv");
  std::vector<std::string> words;
  std::string error;
  // Comes after all options have been taken: what is left is either an error or the stray words
  // refused on the next line.
  if (!options.Finish(&words, &error)) return CommandUsage(error, kTreeUsage);
  if (!words.empty()) return CommandUsage("tree takes no " + words[0], kTreeUsage);

  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectAccount(application_, account_name, &account);
  if (status != 0) return status;
  AccountGrid grids(application_);
  if (!grids.Open(closed)) return 1;
  AccountGrid::Listing listing(grids.tree());
  static const char* const kTypes[] = {"account", "campaign", "adgroup"};
  TableWriter table(out_, tsv);
  if (!table.Add({"level", "type", "id", "name", "properties"})) return 0;
  int32_t rows = 0;
  grids.tree()->GetRowCount(&rows);
  for (int32_t row = 0; row < rows; ++row) {
    // Set anew for each row, so that a getter that fails leaves the defaults and not the values of
    // the row before.
    int32_t level = 0, id = -1;
    int16_t type = 0;
    grids.tree()->GetLevel(row, &level);
    grids.account_view()->GetContextType(row, &type);
    grids.account_view()->GetLocalId(row, &id);
    std::string name = AccountGrid::CellText(grids.tree(), row, "name");
    // Scripts read the depth from the level column, so their names get no indentation. For people
    // an ad group at level 2 is moved in by four spaces.
    if (tsv) name = WithoutDirectionMarks(name);
    // People read the levels from the indentation.
    if (!tsv) name.insert(0, 2 * static_cast<size_t>(level), ' ');
    // kTypes has entries for 0 to 2 only; the range test shows another type as "?" instead of
    // reading outside the array.
    if (!table.Add({std::to_string(level), type >= 0 && type <= 2 ? kTypes[type] : "?",
                    std::to_string(id), name,
                    Joined(AccountGrid::CellProperties(grids.tree(), row, "name"))})) {
      return 0;
    }
  }
  table.Finish();
  return 0;
}

int GridCommands::Grid(const std::vector<std::string>& args) {
  const std::string usage = GridUsage();
  // The tab must come first: "grid --tsv keywords" is refused here, before any option is read.
  if (args.empty() || args[0].compare(0, 2, "--") == 0) {
    return CommandUsage("grid needs a tab", usage);
  }
  GridOptions grid;
  grid.tab = AccountGrid::FindTab(args[0]);
  if (!grid.tab) return CommandUsage("unknown tab " + args[0], usage);
  // The tab's name is left out, so that any plain word remaining at the end is an extra one.
  CommandArgs options(std::vector<std::string>(args.begin() + 1, args.end()));
  int status = ReadGridOptions(&options, usage, &grid);
  if (status != 0) return status;
  std::vector<std::string> words;
  std::string error;
  if (!options.Finish(&words, &error)) return CommandUsage(error, usage);
  if (!words.empty()) return CommandUsage("grid takes no " + words[0], usage);

  nsCOMPtr<WIRyxAccountInfo> account;
  // An account is selected only after the whole command line has been accepted, so a mistyped
  // option is reported without one being opened for it.
  if ((status = SelectAccount(application_, grid.account, &account)) != 0) return status;
  // Needs the selected account, so a statistics column in --sort can still end in the usage line
  // at this point.
  if ((status = ResolveSort(HasStatistics(account), usage, &grid)) != 0) return status;
  return ShowGrid(application_, out_, grid);
}

int GridCommands::Duplicates(const std::vector<std::string>& args) {
  const std::string usage = DuplicatesUsage();
  CommandArgs options(args);
  std::string scope_name = "account";
  // Taken before ReadGridOptions, which would otherwise read --scope as the grid's own option with
  // a field and a text. Without the option the search covers the account.
  options.TakeValue("--scope", &scope_name);
  int64_t scope = 0;
  if (!Lookup(kScopes, scope_name, &scope)) {
    return CommandUsage("unknown scope " + scope_name + " (scopes: " + NamesOf(kScopes) + ")",
                        usage);
  }
  const bool word_order = options.TakeFlag("--word-order");
  const bool match_type = options.TakeFlag("--match-type");
  const bool negatives_apart = options.TakeFlag("--negatives-apart");
  GridOptions grid;
  grid.tab = AccountGrid::FindTab("keywords");
  // Set before the options are read, and kept by ReadGridOptions. It makes FillRequest ask for the
  // duplicates view and ShowGrid say "no duplicate" when there are no rows.
  grid.duplicates = true;
  int status = ReadGridOptions(&options, usage, &grid);
  if (status != 0) return status;
  std::vector<std::string> words;
  std::string error;
  if (!options.Finish(&words, &error)) return CommandUsage(error, usage);
  if (!words.empty()) return CommandUsage("duplicates takes no " + words[0], usage);

  nsCOMPtr<WIRyxAccountInfo> account;
  if ((status = SelectAccount(application_, grid.account, &account)) != 0) return status;
  // The groups found are stored in the account file.
  if ((status = RequireWritableAccount(account)) != 0) return status;
  // Checked before the search, so that a sort that cannot be done is refused before any newly
  // found groups are stored.
  if ((status = ResolveSort(HasStatistics(account), usage, &grid)) != 0) return status;
  // Has to succeed before ShowGrid, whose request asks for the duplicates this search stores. The
  // scope is 0 to 2 from kScopes, so narrowing it loses nothing.
  nsresult rv = application_->FindDuplicateKeywords(static_cast<int16_t>(scope), word_order,
                                                    match_type, negatives_apart);
  if (NS_FAILED(rv)) {
    return CommandFailed("cannot search for duplicates: " + HostRuntime::DescribeFailure(rv));
  }
  return ShowGrid(application_, out_, grid);
}
