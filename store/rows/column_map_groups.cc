/*
 * Turns the column map's one-cell queries into statements that read several cells at once. The
 * constructor splits each row's SQL and gives rows with the same level, statistics flag and source
 * text a common group number. StatementFor and RunStatementFor join the expressions of the entries
 * asked for with that group's source, and both go through Kept, which shares a prepared statement
 * by its exact text. Finalize drops them all and moves the generation on, so a changed generation
 * tells that an earlier pointer is gone.
 */
#include "store/rows/column_map_groups.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// For "select name from Keywords where localId = ?;" the expression becomes "name" and the source
// "from Keywords where localId = ?". The outputs are written only once an outer "from" is reached,
// but a source without a parameter then still returns false.
bool ColumnMapGroups::Split(const std::string& sql, std::string* expression, std::string* source) {
  std::string text = Trimmed(sql);
  while (!text.empty() && text.back() == ';') text = Trimmed(text.substr(0, text.size() - 1));
  constexpr char kSelect[] = "select";
  const size_t select_size = strlen(kSelect);
  if (text.size() <= select_size || Lowered(text.substr(0, select_size)) != kSelect ||
      IsWordChar(text[select_size])) {
    return false;
  }
  int depth = 0;
  char quote = 0;
  // The scan starts after the six letters of "select", so text[i - 1] exists, and ends when fewer
  // than four characters remain to compare.
  for (size_t i = select_size; i + 4 <= text.size(); ++i) {
    const char c = text[i];
    // A doubled quote inside a literal closes it and at once reopens it, so the scan is still
    // inside afterwards.
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '?') {
      // The source's parameters would no longer be the first ones.
      return false;
    } else if (depth == 0 && Lowered(text.substr(i, 4)) == "from" && !IsWordChar(text[i - 1]) &&
               (i + 4 == text.size() || !IsWordChar(text[i + 4]))) {
      *expression = Trimmed(text.substr(select_size, i - select_size));
      *source = text.substr(i);
      return !expression->empty() && source->find('?') != std::string::npos;
    }
  }
  return false;
}

ColumnMapGroups::ColumnMapGroups(const ColumnMapInitRow* rows, const ColumnMapEntry* entries,
                                 int count, std::string (*substitute)(const char* text))
    : entries_(entries), count_(count), group_of_row_(count, -1), expression_of_row_(count) {
  std::map<std::string, int> groups;  // by level, binding and lowered source
  for (int r = 0; r < count; ++r) {
    std::string expression, source;
    if (!Split(substitute(rows[r].sql), &expression, &source)) continue;
    // A statistics query binds the interval as its second parameter.
    const std::string key = std::to_string(rows[r].level) + " " +
                            std::to_string(rows[r].flags & COLUMN_FLAG_STATISTIC) + " " +
                            Lowered(source);
    // A group number indexes both source_of_group_ and run_of_group_, so the two must grow
    // together; the first row's spelling of the source stands for the whole group.
    auto found = groups.find(key);
    if (found == groups.end()) {
      found = groups.emplace(key, static_cast<int>(source_of_group_.size())).first;
      source_of_group_.push_back(source);
      run_of_group_.emplace_back();
      ParseRunSource(source, &run_of_group_.back());
    }
    group_of_row_[r] = found->second;
    expression_of_row_[r] = expression;
  }
}

ColumnMapGroups::~ColumnMapGroups() { Finalize(); }

int ColumnMapGroups::GroupOf(const ColumnMapEntry* entry) const {
  if (!entry || entry < entries_ || entry >= entries_ + count_) return -1;
  return group_of_row_[entry - entries_];
}

bool ColumnMapGroups::ExpressionsOf(const std::vector<const ColumnMapEntry*>& entries, int group,
                                    std::string* sql) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    // On a mismatch |sql| may already hold earlier expressions, so callers drop the text.
    if (GroupOf(entries[i]) != group) return false;
    if (i > 0) *sql += ", ";
    *sql += expression_of_row_[entries[i] - entries_];
  }
  return true;
}

sqlite3_stmt* ColumnMapGroups::StatementFor(sqlite3* db,
                                            const std::vector<const ColumnMapEntry*>& entries) {
  if (!db || entries.empty()) return nullptr;
  const int group = GroupOf(entries[0]);
  if (group < 0) return nullptr;
  std::string sql = "select ";
  if (!ExpressionsOf(entries, group, &sql)) return nullptr;
  sql += " " + source_of_group_[group] + ";";
  return Kept(db, sql);
}

// For the expressions clicks and cost over "from KeywordStats where localKeywordId = ? and
// intervalId = ?", the text is "select clicks, cost, localKeywordId from KeywordStats where
// intervalId = ?2 and localKeywordId >= ?1 order by 3;". |*key_column| is then 2, because result
// columns count from 0 and "order by" counts from 1.
sqlite3_stmt* ColumnMapGroups::RunStatementFor(sqlite3* db,
                                               const std::vector<const ColumnMapEntry*>& entries,
                                               int* key_column, bool* has_second) {
  if (!db || entries.empty()) return nullptr;
  const int group = GroupOf(entries[0]);
  if (group < 0) return nullptr;
  RunSource& run = run_of_group_[group];
  if (run.table.empty()) return nullptr;
  // The schema is asked once per group and the answer kept until Finalize; a group refused here
  // can still be read through StatementFor.
  if (run.unique < 0) run.unique = KeysUnique(db, run) ? 1 : 0;
  if (!run.unique) return nullptr;
  std::string sql = "select ";
  if (!ExpressionsOf(entries, group, &sql)) return nullptr;
  *key_column = static_cast<int>(entries.size());
  *has_second = !run.second.empty();
  // The key is ordered by its place among the results, which no
  // expression's name can take.
  sql += ", " + run.key + " from " + run.table + (run.alias.empty() ? "" : " as " + run.alias) +
         " where " + (run.second.empty() ? "" : run.second + " = ?2 and ") + run.key +
         " >= ?1 order by " + std::to_string(*key_column + 1) + ";";
  return Kept(db, sql);
}

sqlite3_stmt* ColumnMapGroups::Kept(sqlite3* db, const std::string& sql) {
  auto kept = kept_.find(sql);
  if (kept != kept_.end()) return kept->second;
  // With 64 texts kept, a new one first drops them all, including statements handed out earlier.
  if (kept_.size() >= kMaxKept) Finalize();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  // A text that failed is kept as null, so later requests get null at once instead of preparing it
  // again, until Finalize.
  kept_.emplace(sql, stmt);
  return stmt;
}

// |run| is filled only at the very end, so a source that fails at any point leaves the table
// empty. A numbered parameter fails too: "?1" becomes the words "?" and "1", and the leftover "1"
// is refused.
void ColumnMapGroups::ParseRunSource(const std::string& source, RunSource* run) {
  *run = RunSource();
  // Words (names, possibly qualified), '=' and '?'; anything else is
  // another form.
  std::vector<std::string> words;
  for (size_t i = 0; i < source.size();) {
    const char c = source[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
      ++i;
    } else if (c == '=' || c == '?') {
      words.emplace_back(1, c);
      ++i;
    } else if (IsWordChar(c) || c == '.') {
      size_t end = i;
      while (end < source.size() && (IsWordChar(source[end]) || source[end] == '.')) ++end;
      words.push_back(source.substr(i, end - i));
      i = end;
    } else {
      return;
    }
  }
  // Past the last word both helpers answer false, so the parser can step ahead with at++ on a
  // source that ends early.
  auto is = [&words](size_t at, const char* word) {
    return at < words.size() && Lowered(words[at]) == word;
  };
  auto is_name = [&words](size_t at) {
    return at < words.size() && (IsWordChar(words[at][0]) || words[at][0] == '.') &&
           Lowered(words[at]) != "where" && Lowered(words[at]) != "and";
  };
  size_t at = 0;
  if (!is(at++, "from") || !is_name(at)) return;
  RunSource parsed;
  parsed.table = words[at++];
  if (is(at, "as")) ++at;
  if (is_name(at)) parsed.alias = words[at++];
  if (!is(at++, "where") || !is_name(at)) return;
  parsed.key = words[at++];
  if (!is(at++, "=") || !is(at++, "?")) return;
  if (is(at, "and")) {
    ++at;
    if (!is_name(at)) return;
    parsed.second = words[at++];
    if (!is(at++, "=") || !is(at++, "?")) return;
  }
  if (at != words.size() || parsed.table.find('.') != std::string::npos) return;
  *run = parsed;
}

// With one key column, a unique index of just that column or a sole integer primary key qualifies;
// with two, only a unique index of exactly those two columns, in either order.
bool ColumnMapGroups::KeysUnique(sqlite3* db, const RunSource& run) {
  // The columns' names without the alias or table that qualifies them.
  auto bare = [&run](const std::string& name) -> std::string {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return name;
    const std::string qualifier = Lowered(name.substr(0, dot));
    // A qualifier that names neither the alias nor the table gives an empty name, which refuses
    // the run form.
    if (qualifier != Lowered(run.alias) && qualifier != Lowered(run.table)) return std::string();
    return name.substr(dot + 1);
  };
  const std::string key = bare(run.key);
  const std::string second = run.second.empty() ? std::string() : bare(run.second);
  if (key.empty() || (!run.second.empty() && second.empty())) return false;
  // Partial indexes are left out because they enforce uniqueness only among the rows they cover.
  static const char kUniqueKeys[] =
      "select 1 from pragma_index_list(?1) as l"
      " where l.\"unique\" = 1 and l.partial = 0"
      " and (select count(*) from pragma_index_info(l.name)) = (case when ?3 is null then 1 else 2 "
      "end)"
      " and exists (select 1 from pragma_index_info(l.name) as i where i.name = ?2 collate nocase)"
      " and (?3 is null or exists (select 1 from pragma_index_info(l.name) as i"
      " where i.name = ?3 collate nocase))"
      " union all select 1 from pragma_table_info(?1) as c"
      " where ?3 is null and c.pk = 1 and c.name = ?2 collate nocase and lower(c.type) = 'integer'"
      " and (select count(*) from pragma_table_info(?1) where pk > 0) = 1"
      " limit 1;";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, kUniqueKeys, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return false;
  }
  sqlite3_bind_text(stmt, 1, run.table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
  // Left unbound, ?3 is null, which switches the query to its one-column form.
  if (!second.empty()) sqlite3_bind_text(stmt, 3, second.c_str(), -1, SQLITE_TRANSIENT);
  const bool unique = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return unique;
}

void ColumnMapGroups::ResetAll() {
  for (auto& kept : kept_) {
    if (kept.second) sqlite3_reset(kept.second);
  }
}

void ColumnMapGroups::Finalize() {
  for (auto& kept : kept_) sqlite3_finalize(kept.second);
  kept_.clear();
  // The next connection is asked again.
  for (RunSource& run : run_of_group_) run.unique = -1;
  ++generation_;
}
