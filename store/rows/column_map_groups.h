// The column map's cell queries grouped by the row they read. A query of
// the form "select EXPR from SOURCE" with one SOURCE (the same table and
// condition: a row of one table by its local id, or a statistics row by its
// item's id and the interval) reads the same row as every other query of
// that SOURCE, so one statement "select EXPR1, EXPR2, ... from SOURCE",
// bound as each of them is, gives all their cells of a row in one step.
// Queries of another form ("select 0;") form no group.
//
// Owned by the Statements of the column map, which finalizes the group
// statements with its own. Failures: a group statement that cannot be
// prepared is null, and its cells are read by their own queries. Threads:
// the thread of the Statements.
#ifndef STORE_COLUMN_MAP_GROUPS_H_
#define STORE_COLUMN_MAP_GROUPS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/rows/column_map_entry.h"

struct sqlite3;
struct sqlite3_stmt;

class ColumnMapGroups {
 public:
  // |rows| and |entries| are the column map's |count| rows and their
  // run-time entries, in row order; |entries| must outlive this object.
  // |substitute| is the catalogue's replacement of the #TOKEN#
  // placeholders in the rows' texts.
  ColumnMapGroups(const ColumnMapInitRow* rows, const ColumnMapEntry* entries, int count,
                  std::string (*substitute)(const char* text));
  ~ColumnMapGroups();

  ColumnMapGroups(const ColumnMapGroups&) = delete;
  ColumnMapGroups& operator=(const ColumnMapGroups&) = delete;

  // The group of |entry|, -1 for one in none (or not of the map).
  int GroupOf(const ColumnMapEntry* entry) const;

  // The statement that reads the cells of |entries|, all of one group, in
  // that order as its result columns, prepared on |db| on first use and
  // kept, reset, until Finalize; null when it cannot be prepared or the
  // entries are not all of one group.
  sqlite3_stmt* StatementFor(sqlite3* db, const std::vector<const ColumnMapEntry*>& entries);

  // The run form of the statement for |entries| (RowRun): the same
  // expressions, then the group's key as column |*key_column|, over the
  // rows of keys from ?1 on in the key's order (with ?2 bound as the
  // query's second parameter when |*has_second|). Made only for a source
  // "from TABLE [[as] ALIAS] where KEY = ? [and COLUMN = ?]" whose KEY (and
  // COLUMN) a unique index of TABLE (or its integer primary key) covers,
  // so that a key has one row; null otherwise, and when it cannot be
  // prepared. Kept as StatementFor's are.
  sqlite3_stmt* RunStatementFor(sqlite3* db, const std::vector<const ColumnMapEntry*>& entries,
                                int* key_column, bool* has_second);

  // Resets every kept statement, so that none holds its connection's read
  // lock; called when the store's held read ends.
  void ResetAll();

  // Finalizes the group statements; called before their connection closes.
  void Finalize();
  // Counts the Finalize calls: a statement StatementFor gave is valid while
  // this stays as it was then.
  uint64_t generation() const { return generation_; }

  // Splits |sql|, a cell query, into its selected expression and its
  // source (from "from" on, without the closing ';'); false when it has
  // no "from" outside parentheses and quotes, or a parameter before it.
  static bool Split(const std::string& sql, std::string* expression, std::string* source);

 private:
  // The most group statements kept at once; more are made only when the
  // columns asked change, and the kept ones all go then.
  static constexpr size_t kMaxKept = 64;

  // A group's source taken apart for its run form; |table| empty when the
  // source has another form.
  struct RunSource {
    std::string table;
    std::string alias;   // as written, empty for none
    std::string key;     // the first condition's column, as written
    std::string second;  // the second one's, empty for none
    int unique = -1;     // whether the table's keys are unique: -1 not yet asked
  };
  // Parses |source| into |run| (left with an empty table when it is not of
  // the run's form).
  static void ParseRunSource(const std::string& source, RunSource* run);
  // Whether a unique index of |run|'s table, or its integer primary key,
  // is its key (and second column) alone.
  static bool KeysUnique(sqlite3* db, const RunSource& run);
  // The prepared statement of |sql|, kept by its text.
  sqlite3_stmt* Kept(sqlite3* db, const std::string& sql);
  // The expressions of |entries|, of group |group|, joined; false when one
  // is of another group.
  bool ExpressionsOf(const std::vector<const ColumnMapEntry*>& entries, int group,
                     std::string* sql) const;

  const ColumnMapEntry* entries_;
  int count_;
  std::vector<int> group_of_row_;
  std::vector<std::string> expression_of_row_;
  std::vector<std::string> source_of_group_;
  std::vector<RunSource> run_of_group_;
  // By their text; null for a text that could not be prepared.
  std::map<std::string, sqlite3_stmt*> kept_;
  uint64_t generation_ = 0;
};

#endif  // STORE_COLUMN_MAP_GROUPS_H_
