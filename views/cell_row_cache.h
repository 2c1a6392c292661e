// What a grid read during a listing (WIRyxListing), kept so that the cell
// calls of one row read the row once: the row's item and its versions,
// and the cells' values by the row of the store they come from, each group
// of the column map's queries (ColumnMapGroups) in one step. A parent's
// values (the ad group and campaign of keyword rows) serve the next rows
// with the same parent.
//
// It serves only while a listing holds the store's read (Statements'
// held read) and nothing can have changed what it holds: a new held read
// transaction (after a run of rows, or a write of the store's own) or a
// row this connection wrote drops it all, and so does every change of the
// grid's rows (Clear). Values of other connections cannot change under a
// held read: they wait for its end to commit.
//
// Failures: an item or a value that cannot be read is kept as absent, as
// an uncached read would have found it. Threads: the grid's, the
// user-interface thread.
#ifndef VIEWS_CELL_ROW_CACHE_H_
#define VIEWS_CELL_ROW_CACHE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

#include "store/rows/column_map_entry.h"
#include "store/sql/cell_value.h"
#include "store/sql/row_run.h"
#include "store/sql/statement.h"

class RyxDbItem;
class Statements;

class CellRowCache {
 public:
  explicit CellRowCache(Statements* statements) : statements_(statements) {}
  ~CellRowCache();

  CellRowCache(const CellRowCache&) = delete;
  CellRowCache& operator=(const CellRowCache&) = delete;

  // The listing's levels; the first begins the store's held read, the
  // last ends it and drops what is kept.
  void BeginListing();
  void EndListing();

  // Whether a listing is open.
  bool listing() const { return levels_ > 0; }

  // Ends the held read's run now (what was read under it goes too); the
  // next read begins the next run.
  void Yield();

  // Whether kept values may answer a call now: a listing is open and the
  // store's held read is. Drops what was kept under another read or
  // before this connection's last write.
  bool Serving();
  // Drops everything (the grid's rows changed).
  void Clear();

  // Moves to grid row |row|: another row than the last counts a row of
  // the held read's run and drops the last row's items.
  void AtRow(int32_t row);
  // Whether the current row's item was kept, and the item (null for a row
  // without one); KeepPrimary keeps it (owned, may be null).
  bool has_primary() const { return primary_kept_; }
  const RyxDbItem* primary() const { return primary_.get(); }
  void KeepPrimary(RyxDbItem* item);
  // Whether version |version| (base 0, annex 1, advisory 2) of |item|, an
  // item of the current row in its stored state, was kept, and the
  // version (null for none); KeepVersion keeps it (owned, may be null).
  bool FindVersion(const RyxDbItem* item, int version, const RyxDbItem** found) const;
  void KeepVersion(const RyxDbItem* item, int version, RyxDbItem* found);
  // Whether an item of |item|'s kind may have a base, annex or advisory
  // partner: whether its kind's Deltas table held a row when first asked
  // under the held read. Only while Serving.
  bool KindMayHavePartners(const RyxDbItem* item);
  // A new copy of |item| of the same kind, owned by the caller; null for
  // null or a kind this cannot copy.
  static RyxDbItem* Copy(const RyxDbItem* item);

  // The value of |entry|'s query bound to |id| (and |interval| in a
  // statistics column), read with the other columns of its group asked in
  // this listing; null when the query gives no row. Only while Serving.
  const CellValue* Value(const ColumnMapEntry* entry, int32_t id, int32_t interval);

 private:
  // The values of one group's asked entries (asked_) for the row of |id|:
  // the latest row read of the group, which the next rows of the same
  // parent read again.
  struct GroupRow {
    int32_t id = 0;
    bool read = false;
    // By asked entry: whether its query gave a row, and the value.
    std::vector<bool> found;
    std::vector<CellValue> values;
    // The group statement of the asked entries, for |statement_entries| of
    // them, while the groups' generation is |statement_generation|.
    // Kept by the column map's groups, which reset and finalize it.
    Statement statement;
    size_t statement_entries = 0;
    uint64_t statement_generation = 0;
    // The same read as a run of rows in the order of their ids, for a
    // group whose source has one row an id (no statement for another).
    std::unique_ptr<RowRun> run;
  };
  // A version by its item's kind, local id, stored state and version.
  using VersionKey = std::tuple<std::type_index, int32_t, int32_t, int>;

  // Reads the group's asked entries bound to |id| (and |interval|) into
  // |row|.
  void ReadGroup(int group, int32_t id, int32_t interval, GroupRow* row);
  // Steps |stmt| bound to |id| (and |interval| where |entry|, one of its
  // entries, is a statistics column) and keeps its first |count| columns
  // in |values| when it gives a row; the step's result. Resets it.
  static int StepAndKeep(Statement* stmt, const ColumnMapEntry* entry, int32_t id, int32_t interval,
                         size_t count, std::vector<CellValue>* values);
  // StepAndKeep of the column map's own statement of |entry|.
  int StepEntry(const ColumnMapEntry* entry, int32_t id, int32_t interval, size_t count,
                std::vector<CellValue>* values);
  // Reads the row of |id| (and |interval|) from |row|'s run into its
  // values; false when the run cannot tell (the row is then read by its
  // group statement).
  static bool ReadFromRun(int32_t id, int32_t interval, size_t count, GroupRow* row);
  void DropRow();

  Statements* statements_;
  int levels_ = 0;
  // What the kept values were read under: the held read transaction and
  // this connection's writes.
  uint64_t generation_ = 0;
  int64_t changes_ = -1;
  int32_t row_ = -1;
  bool primary_kept_ = false;
  std::unique_ptr<RyxDbItem> primary_;
  std::map<VersionKey, std::unique_ptr<RyxDbItem>> versions_;
  // By group: the entries asked in this listing, in the order asked, and
  // the latest row read.
  std::map<int, std::vector<const ColumnMapEntry*>> asked_;
  std::map<int, GroupRow> groups_;
  // By item kind: whether its Deltas table holds a row.
  std::map<std::type_index, bool> kinds_with_partners_;
  // The value of a query of no group, read at each call.
  std::vector<CellValue> single_;
};

#endif  // VIEWS_CELL_ROW_CACHE_H_
