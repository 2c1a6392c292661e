#include "store/sql/row_run.h"

#include <sqlite3.h>

namespace {

// Steps taken forward before a search is cheaper: rows skipped over are
// keys the caller did not ask.
constexpr int kMaxStepsForward = 8;
// A key this far past the run's is sought at once: rows read in another
// order than their keys' (a listing sorted by another column) ask keys far
// apart, where the steps forward would read rows no one asked before the
// search all the same. Rising keys a listing asks lie closer.
constexpr int64_t kMaxKeysForward = 8 * kMaxStepsForward;

int64_t ChangesOf(sqlite3_stmt* stmt) { return sqlite3_total_changes64(sqlite3_db_handle(stmt)); }

}  // namespace

void RowRun::Set(sqlite3_stmt* stmt, int key_column, bool has_second) {
  stmt_ = stmt;
  positioned_ = false;
  has_row_ = false;
  key_column_ = key_column;
  has_second_ = has_second;
}

void RowRun::Reset() {
  if (stmt_) sqlite3_reset(stmt_);
  positioned_ = false;
  has_row_ = false;
}

void RowRun::GiveUp() {
  Reset();
  stmt_ = nullptr;
}

RowRun::Answer RowRun::Find(int64_t key, int64_t second) {
  if (!stmt_) return kUnknown;
  // A statement reset behind the run's back (its connection's end of a
  // read) would start again from its first row.
  const bool moved = positioned_ && has_row_ && !sqlite3_stmt_busy(stmt_);
  if (!positioned_ || moved || key < from_ || (has_second_ && second != second_) ||
      ChangesOf(stmt_) != changes_) {
    if (!Seek(key, second)) return kUnknown;
  }
  if (has_row_ && key - key_ > kMaxKeysForward && !Seek(key, second)) return kUnknown;
  for (int steps = 0; has_row_ && key_ < key; ++steps) {
    if (steps == kMaxStepsForward) {
      if (!Seek(key, second)) return kUnknown;
      break;
    }
    from_ = key_ + 1;
    if (!StepOn()) return kUnknown;
  }
  return has_row_ && key_ == key ? kRow : kNoRow;
}

bool RowRun::Seek(int64_t key, int64_t second) {
  sqlite3_reset(stmt_);
  if (sqlite3_bind_int64(stmt_, 1, key) != SQLITE_OK ||
      (has_second_ && sqlite3_bind_int64(stmt_, 2, second) != SQLITE_OK)) {
    GiveUp();
    return false;
  }
  positioned_ = true;
  from_ = key;
  second_ = second;
  changes_ = ChangesOf(stmt_);
  if (!StepOn()) return false;
  // A run whose rows are sorted for it reads the whole table at each seek.
  if (sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_SORT, 0) > 0 ||
      sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_AUTOINDEX, 0) > 0) {
    GiveUp();
    return false;
  }
  return true;
}

bool RowRun::StepOn() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) {
    has_row_ = false;
    return true;
  }
  if (rc != SQLITE_ROW || sqlite3_column_type(stmt_, key_column_) != SQLITE_INTEGER) {
    GiveUp();
    return false;
  }
  key_ = sqlite3_column_int64(stmt_, key_column_);
  has_row_ = true;
  return true;
}
