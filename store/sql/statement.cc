/*
 * Keeps one SQLite handle together with how it must be let go, so that destruction, moves and a
 * closing store all end in the right cleanup. The constructors and factories set the handle, its
 * registry and its ownership; binds and steps record what they touched; Release reads those marks.
 * A null handle is the single sign of an inert object, and each call tests it before it reaches
 * SQLite. Callers bind, step, read columns while a row is current, and reset before they bind
 * again.
 */
#include "store/sql/statement.h"

#include <sqlite3.h>

#include <cstdio>
#include <utility>

namespace {

void ReportPrepareFailure(const char* sql, int rc, const char* message) {
  fprintf(stderr, "Prep failed on %s with code %d, error message %s\n", sql ? sql : "", rc,
          message);
}

}  // namespace

Statement::Statement() = default;

// The handle is stored last, after the loan is granted. A refused object therefore keeps a null
// handle, and its destructor neither resets the first borrower's rows nor returns that borrower's
// loan.
Statement::Statement(StatementRegistry* statements, int entry) {
  if (!statements) return;
  statements_ = statements;
  prepare_result_ = statements->PrepEntry(entry);
  if (prepare_result_ != sql_result::kOk) return;
  sqlite3_stmt* handle = statements->statement(entry);
  if (!handle || !statements->Lend(entry, this)) {
    prepare_result_ = sql_result::kMisuse;
    statements_ = nullptr;
    return;
  }
  stmt_ = handle;
  entry_ = entry;
  ownership_ = Ownership::kBorrowedEntry;
}

Statement::Statement(sqlite3* db, const char* sql, OnPrepareFailure on_failure) {
  Prepare(db, sql, on_failure);
}

// A null registry becomes a null connection here, so Prepare handles it as an ordinary failure,
// with its report, instead of this constructor dereferencing it.
Statement::Statement(StatementRegistry* statements, const char* sql, OnPrepareFailure on_failure)
    : Statement(statements, statements ? statements->account_db_ : nullptr, sql, on_failure) {}

Statement::Statement(StatementRegistry* statements, sqlite3* db, const char* sql,
                     OnPrepareFailure on_failure)
    : statements_(statements) {
  // Tracking waits for the prepare to succeed, so an inert object never enters the registry's
  // list.
  Prepare(db, sql, on_failure);
  if (stmt_ && statements_) statements_->TrackOwned(this);
}

// Ownership stays kNone, which makes Release drop the pointer without a reset or a finalize, even
// after this object has stepped or bound it.
Statement Statement::Wrap(sqlite3_stmt* handle, StatementRegistry* statements) {
  Statement statement;
  statement.stmt_ = handle;
  statement.prepare_result_ = handle ? sql_result::kOk : sql_result::kMisuse;
  if (handle) statement.statements_ = statements;
  return statement;
}

Statement Statement::Adopt(sqlite3_stmt* handle, StatementRegistry* statements) {
  Statement statement = Wrap(handle, statements);
  if (!handle) return statement;
  statement.ownership_ = Ownership::kOwned;
  // The registry records the address of this local. If the return moves the object, TakeOver
  // replaces that address with the new one; if the move is elided, the address is already right.
  if (statements) statements->TrackOwned(&statement);
  return statement;
}

// The handle leaves as it stands: it is not reset, and its bindings stay. Untracking comes first,
// so the registry no longer lists this object once the caller is responsible for finalizing.
sqlite3_stmt* Statement::TakeHandle() {
  if (ownership_ != Ownership::kOwned) return nullptr;
  if (statements_) statements_->UntrackOwned(this);
  sqlite3_stmt* handle = std::exchange(stmt_, nullptr);
  statements_ = nullptr;
  ownership_ = Ownership::kNone;
  prepare_result_ = sql_result::kMisuse;
  result_ = sql_result::kOk;
  stepped_ = false;
  bound_ = false;
  return handle;
}

void Statement::Prepare(sqlite3* db, const char* sql, OnPrepareFailure on_failure) {
  const bool report = on_failure == OnPrepareFailure::kReport;
  if (!db || !sql) {
    prepare_result_ = sql_result::kMisuse;
    if (report) {
      ReportPrepareFailure(sql, prepare_result_, db ? "no SQL text" : "no database connection");
    }
    return;
  }
  sqlite3_stmt* stmt = nullptr;
  prepare_result_ = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (prepare_result_ != SQLITE_OK) {
    // The message is read before any further SQLite call on the connection can replace it.
    if (report) ReportPrepareFailure(sql, prepare_result_, sqlite3_errmsg(db));
    // After a failed prepare the handle is null, and finalizing null does nothing.
    sqlite3_finalize(stmt);
    return;
  }
  if (!stmt) {
    // Only white space or comments.
    prepare_result_ = sql_result::kMisuse;
    if (report) ReportPrepareFailure(sql, prepare_result_, "no SQL statement");
    return;
  }
  stmt_ = stmt;
  ownership_ = Ownership::kOwned;
}

Statement::~Statement() { Release(); }

Statement::Statement(Statement&& other) noexcept { TakeOver(&other); }

// The current handle is let go before the new one is taken, so an old loan is returned first.
// Without the self test, assigning an object to itself would release the handle it is meant to
// keep.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    Release();
    TakeOver(&other);
  }
  return *this;
}

// Every field is moved before the registry is told, because Relend needs the entry number already
// held here: with entry 7, this object has 7 and the other has -1. A wrapped handle has no loan or
// list place, so nothing more happens for it.
void Statement::TakeOver(Statement* other) {
  stmt_ = std::exchange(other->stmt_, nullptr);
  statements_ = std::exchange(other->statements_, nullptr);
  ownership_ = std::exchange(other->ownership_, Ownership::kNone);
  prepare_result_ = std::exchange(other->prepare_result_, sql_result::kMisuse);
  result_ = std::exchange(other->result_, sql_result::kOk);
  stepped_ = std::exchange(other->stepped_, false);
  bound_ = std::exchange(other->bound_, false);
  orphaned_ = std::exchange(other->orphaned_, false);
  entry_ = std::exchange(other->entry_, -1);
  if (!statements_) return;
  if (ownership_ == Ownership::kBorrowedEntry) {
    statements_->Relend(entry_, this);
  } else if (ownership_ == Ownership::kOwned) {
    // This object takes |other|'s place in the catalogue's list.
    statements_->UntrackOwned(other);
    statements_->TrackOwned(this);
  }
}

void Statement::Release() {
  if (!stmt_) return;
  switch (ownership_) {
    case Ownership::kBorrowedEntry:
      // Only what this object did is undone: the catalogue's handles are
      // used for every row, and most callers reset them themselves.
      if (stepped_) sqlite3_reset(stmt_);
      // Without this, the next borrower would inherit values for parameters it leaves unbound, and
      // the handle could still point at text given to BindTextUncopied.
      if (bound_) sqlite3_clear_bindings(stmt_);
      // The loan ends after the cleanup, so the entry is handed back ready for use.
      statements_->Return(entry_);
      entry_ = -1;
      break;
    case Ownership::kOwned:
      if (statements_) statements_->UntrackOwned(this);
      sqlite3_finalize(stmt_);
      break;
    case Ownership::kNone: break;
  }
  stmt_ = nullptr;
  ownership_ = Ownership::kNone;
}

// Finalizing is left to the caller. The list links are cleared here, so a walk over the owned
// statements must fetch the next one before calling this. With the handle null, the later
// destructor does nothing.
void Statement::Orphan() {
  stmt_ = nullptr;
  statements_ = nullptr;
  ownership_ = Ownership::kNone;
  entry_ = -1;
  previous_owned_ = nullptr;
  next_owned_ = nullptr;
  prepare_result_ = sql_result::kMisuse;
  result_ = sql_result::kMisuse;
  orphaned_ = true;
}

// The mark is set before the bind, as in the other binds, so a failed attempt is cleaned up too.
// SQLite refuses a bind on a statement that has been stepped and not yet reset.
int Statement::BindInt(int index, int32_t value) {
  if (!stmt_) return SQLITE_MISUSE;
  bound_ = true;
  return sqlite3_bind_int(stmt_, index, value);
}

int Statement::BindInt64(int index, int64_t value) {
  if (!stmt_) return SQLITE_MISUSE;
  bound_ = true;
  return sqlite3_bind_int64(stmt_, index, value);
}

int Statement::BindDouble(int index, double value) {
  if (!stmt_) return SQLITE_MISUSE;
  bound_ = true;
  return sqlite3_bind_double(stmt_, index, value);
}

// An empty string binds as empty text, not as NULL, since its data pointer is not null.
int Statement::BindText(int index, const std::string& text) {
  if (!stmt_) return SQLITE_MISUSE;
  bound_ = true;
  return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT);
}

int Statement::BindTextUncopied(int index, const std::string& text) {
  if (!stmt_) return SQLITE_MISUSE;
  bound_ = true;
  return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

int Statement::BindString16(int index, const nsString& text) {
  nsCString utf8;
  CopyUTF16toUTF8(text, utf8);
  // The converted text dies when this returns, so it has to go through the copying bind.
  return BindText(index, utf8);
}

int Statement::BindNull(int index) {
  if (!stmt_) return SQLITE_MISUSE;
  bound_ = true;
  return sqlite3_bind_null(stmt_, index);
}

// The name includes its prefix character. Parameters count from 1, so passing a 0 from here on to
// a bind gives a range error.
int Statement::ParameterIndex(const char* name) const {
  return stmt_ && name ? sqlite3_bind_parameter_index(stmt_, name) : 0;
}

bool Statement::Step() {
  if (!stmt_) {
    if (orphaned_) fprintf(stderr, "a statement was stepped after its store closed it\n");
    result_ = SQLITE_MISUSE;
    return false;
  }
  // Set before stepping, so that a step that fails still gets its reset in Release.
  stepped_ = true;
  result_ = statements_ ? statements_->Step(stmt_) : sqlite3_step(stmt_);
  return result_ == SQLITE_ROW;
}

// The statement is left stepped, even when a row came back, so a second use with new values needs
// Reset first.
int Statement::Run() {
  Step();
  return result_ == SQLITE_ROW || result_ == SQLITE_DONE ? SQLITE_OK : result_;
}

// The returned code may repeat an earlier step's error although the reset itself took effect;
// result() goes back to kOk either way.
int Statement::Reset(bool clear_bindings) {
  if (!stmt_) {
    result_ = SQLITE_MISUSE;
    return result_;
  }
  const int rc = sqlite3_reset(stmt_);
  stepped_ = false;
  if (clear_bindings) {
    sqlite3_clear_bindings(stmt_);
    bound_ = false;
  }
  result_ = SQLITE_OK;
  return rc;
}

int Statement::ColumnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

int32_t Statement::ColumnInt(int column) const {
  return stmt_ ? sqlite3_column_int(stmt_, column) : 0;
}

int64_t Statement::ColumnInt64(int column) const {
  return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

double Statement::ColumnDouble(int column) const {
  return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0;
}

std::string Statement::ColumnText(int column) const {
  if (!stmt_) return std::string();
  // The text is fetched before its length because this call may convert the value: an integer 42
  // becomes "42", and the byte count is then 2. Taking the length from SQLite also keeps embedded
  // zero bytes.
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

nsString Statement::ColumnString16(int column) const {
  nsString wide;
  CopyUTF8toUTF16(ColumnText(column), wide);
  return wide;
}

// Ask for the type before reading the column as text; once SQLite has converted a value, the type
// it reports is undefined. ColumnIsNull depends on this too.
Statement::ColumnType Statement::GetColumnType(int column) const {
  if (!stmt_) return ColumnType::kNull;
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return ColumnType::kInteger;
    case SQLITE_FLOAT: return ColumnType::kFloat;
    case SQLITE_TEXT: return ColumnType::kText;
    case SQLITE_BLOB: return ColumnType::kBlob;
    default: return ColumnType::kNull;
  }
}

int Statement::ColumnBytes(int column) const {
  return stmt_ ? sqlite3_column_bytes(stmt_, column) : 0;
}

std::string Statement::ColumnName(int column) const {
  const char* name = stmt_ ? sqlite3_column_name(stmt_, column) : nullptr;
  return name ? std::string(name) : std::string();
}
