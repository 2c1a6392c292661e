// A statement read as a run of rows in ascending order of an integer key,
// for callers that ask for the rows of increasing keys one by one (a
// listing's rows): the next row is one step on, not a new search of the
// table. The statement's ?1 is the key's lower bound, its ?2 (when it has
// one) a second value bound as given, its rows ordered by the key, which
// is its result column |key_column| and unique among its rows; a key asked
// below the run's position, another second value or a write of the
// connection begins the run again at that key.
//
// Failures: Find answers kUnknown, and keeps answering it, when a step
// fails, a key is not an integer or the statement sorts its rows (no index
// gives their order): the caller then reads the row its own way. Threads:
// the thread of the statement's connection.
#ifndef STORE_ROW_RUN_H_
#define STORE_ROW_RUN_H_

#include <cstdint>

struct sqlite3_stmt;

class RowRun {
 public:
  enum Answer { kRow, kNoRow, kUnknown };

  RowRun() = default;
  RowRun(const RowRun&) = delete;
  RowRun& operator=(const RowRun&) = delete;

  // Reads |stmt| (not owned; null for none) from now on. The last one is
  // left as it is: its owner may have finalized it.
  void Set(sqlite3_stmt* stmt, int key_column, bool has_second);
  sqlite3_stmt* statement() const { return stmt_; }

  // The row of key |key| (and |second|): kRow when the statement's current
  // row is it (its columns readable until the next call), kNoRow when no
  // row has that key.
  Answer Find(int64_t key, int64_t second);

  // Resets the statement, so that it holds no lock; the next Find seeks.
  // Only while the statement is valid: its owner resets the statements it
  // finalizes or lets go the lock of.
  void Reset();

 private:
  // Binds and steps onto the first row of a key of at least |key|; false
  // when the run gave up.
  bool Seek(int64_t key, int64_t second);
  // Steps to the next row and reads its key; false when the run gave up.
  bool StepOn();
  void GiveUp();

  sqlite3_stmt* stmt_ = nullptr;
  int key_column_ = 0;
  bool has_second_ = false;
  // Where the run is: every key in [from_, key_) has no row, and the
  // current row (when has_row_) is of key_; without one, no key from from_
  // on has a row.
  bool positioned_ = false;
  bool has_row_ = false;
  int64_t from_ = 0;
  int64_t key_ = 0;
  int64_t second_ = 0;
  int64_t changes_ = 0;
};

#endif  // STORE_ROW_RUN_H_
