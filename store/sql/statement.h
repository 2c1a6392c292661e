// One SQL statement in scope: binds, steps and column reads over a prepared
// statement, let go when the object goes, so that no path leaves a read
// open on an account file.
//
// A Statement is made from
//   - a catalogue entry (Statements::Entry, a slot of its StatementRegistry):
//     it prepares the entry through
//     the catalogue when needed and borrows the catalogue's handle; its
//     destructor only resets it and clears its bindings (as far as this
//     object stepped or bound it), so the handle stays prepared for the
//     next user;
//   - SQL text on a connection: it prepares the text (as given, no token
//     substitution) and finalizes it in its destructor;
//   - a raw handle another owner keeps (Wrap): it neither resets nor
//     finalizes it; or one it takes over (Adopt): it finalizes it.
// Statements made through a registry (an entry, text on one of its
// connections, or a handle wrapped or adopted with it) step through
// StatementRegistry::Step, which keeps a failure of the file or the disk as the
// store failure; the others step plainly.
//
// Failures: a statement that could not be prepared is inert. The catalogue
// entry writes the catalogue's "Prep failed on ..." line; text does too
// unless made with OnPrepareFailure::kQuiet, for callers that report in
// their own words. On an inert statement every bind, Step, Run and Reset
// gives sql_result::kMisuse (Step returns false), and column reads give 0,
// an empty text or a NULL type. Bind results are SQLite's codes
// (sql_result::kOk on success). Nothing throws.
//
// Lifetime rules, which the catalogue enforces:
//   - One catalogue entry has one handle, so at most one Statement borrows
//     an entry at a time. A second borrow while the first is alive would
//     restart the first one's rows; it is a fault of the caller: it stops
//     debug builds (assert) and, in release builds, is refused: the second
//     Statement is inert (prepare_result() sql_result::kMisuse), a line on
//     standard error names the entry, and the refusal is kept as the
//     store failure (StatementRegistry::store_failure), so that a transaction
//     level that depended on it rolls back. Finish with one before the
//     next use of its entry (close it in a scope, or move it away).
//   - Statements::Finalize (run by Database::Detach) and the Statements'
//     end (with its Database) make every outstanding Statement made
//     through them inert: borrowed entries, and text on the account
//     connection (at the end, text on either connection), which is
//     finalized then. An inert Statement may still be stepped (kMisuse,
//     after a line on standard error) and destroyed; nothing it does
//     touches a closed connection or a deleted catalogue. Statements made
//     on a bare connection, or wrapped or adopted, follow their connection
//     and must end before it closes.
//
// Threads: a Statement belongs to the thread of the connection (and the
// Statements) it was made on, like the rest of the store.
#ifndef STORE_STATEMENT_H_
#define STORE_STATEMENT_H_

#include <cstdint>
#include <string>

#include "platform/nsString.h"
#include "store/base/sql_result.h"
#include "store/sql/statement_registry.h"

struct sqlite3;
struct sqlite3_stmt;

class Statement {
 public:
  // SQLite's fundamental column types.
  enum class ColumnType { kInteger = 1, kFloat = 2, kText = 3, kBlob = 4, kNull = 5 };
  // Whether a failed prepare of text writes the catalogue's line.
  enum class OnPrepareFailure { kReport, kQuiet };

  // Inert; for a member or a cache slot filled later by move.
  Statement();
  // Catalogue entry |entry| of |statements|, prepared when needed. Inert
  // when |statements| is null or the entry cannot be prepared.
  Statement(StatementRegistry* statements, int entry);
  // |sql| prepared on |db|; only its first statement is compiled. Inert
  // when |db| is null, the text holds no statement or SQLite refuses it.
  Statement(sqlite3* db, const char* sql, OnPrepareFailure on_failure = OnPrepareFailure::kReport);
  // |sql| prepared on the account connection of |statements|, stepped
  // through it.
  Statement(StatementRegistry* statements, const char* sql,
            OnPrepareFailure on_failure = OnPrepareFailure::kReport);
  // |sql| prepared on |db|, one of the connections of |statements|,
  // stepped through it.
  Statement(StatementRegistry* statements, sqlite3* db, const char* sql,
            OnPrepareFailure on_failure = OnPrepareFailure::kReport);
  // A view of |handle|, which its owner resets and finalizes; inert for
  // null. With |statements| (the catalogue of the handle's connection) its
  // steps go through StatementRegistry::Step.
  static Statement Wrap(sqlite3_stmt* handle, StatementRegistry* statements = nullptr);
  // Takes over |handle|, prepared by code that must hand out SQLite's own
  // (an out parameter of a given signature), and finalizes it; inert for
  // null. With |statements| (the catalogue of the handle's connection) its
  // steps go through StatementRegistry::Step, and the catalogue's Finalize makes
  // it inert as it does the statements of text.
  static Statement Adopt(sqlite3_stmt* handle, StatementRegistry* statements = nullptr);

  ~Statement();

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Whether there is a prepared statement to run.
  bool is_valid() const { return stmt_ != nullptr; }
  // The prepare's result: sql_result::kOk, or why the statement is inert.
  int prepare_result() const { return prepare_result_; }
  // The last Step's result (sql_result::kRow, kDone or an error); kOk
  // before the first step and after Reset; kMisuse after any call on an
  // inert statement.
  int result() const { return result_; }
  // Whether the last Step ran the statement to its end.
  bool done() const { return result_ == sql_result::kDone; }
  // The handle, for the signatures that take SQLite's own; null when inert.
  // It stays this object's: the caller neither resets nor finalizes it.
  sqlite3_stmt* raw() const { return stmt_; }
  // Gives the handle up, for a signature that hands out SQLite's own: the
  // caller finalizes it (or adopts it again). Only a statement that owns
  // its handle (text, or adopted) gives it; null otherwise. The object is
  // inert afterwards.
  sqlite3_stmt* TakeHandle();

  // Binds parameter |index| (from 1). Text is UTF-8 and copied; nsString
  // is bound as its UTF-8 form.
  int BindInt(int index, int32_t value);
  int BindInt64(int index, int64_t value);
  int BindDouble(int index, double value);
  int BindText(int index, const std::string& text);
  // As BindText, without the copy: |text| must stay as it is while the
  // statement runs, as a request's search texts do beside its query.
  int BindTextUncopied(int index, const std::string& text);
  int BindString16(int index, const nsString& text);
  int BindNull(int index);
  // The index of the named parameter (":ctx"), 0 when the statement has
  // none of that name or is inert.
  int ParameterIndex(const char* name) const;

  // Steps once; true when a row is there to read. result() tells a run to
  // its end (kDone) from a failure.
  bool Step();
  // Steps once, for statements without rows: sql_result::kOk when the
  // step went through (a row or the end), else the step's error.
  int Run();
  // Makes the statement ready to run again; with |clear_bindings| every
  // parameter goes back to NULL. SQLite's result, which repeats the last
  // step's error.
  int Reset(bool clear_bindings = false);

  // Column reads of the current row, from column 0.
  int ColumnCount() const;
  int32_t ColumnInt(int column) const;
  int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;
  // UTF-8; NULL reads as empty.
  std::string ColumnText(int column) const;
  nsString ColumnString16(int column) const;
  ColumnType GetColumnType(int column) const;
  bool ColumnIsNull(int column) const { return GetColumnType(column) == ColumnType::kNull; }
  // The bytes of the column's value as text (or blob).
  int ColumnBytes(int column) const;
  // The column's name, empty when inert.
  std::string ColumnName(int column) const;

 private:
  friend class StatementRegistry;

  // How the handle is let go.
  enum class Ownership { kNone, kBorrowedEntry, kOwned };

  void Prepare(sqlite3* db, const char* sql, OnPrepareFailure on_failure);
  void Release();
  // Takes over |other|'s handle, its loan or its place among the catalogue's
  // owned statements; |other| is left inert. This object holds nothing.
  void TakeOver(Statement* other);
  // Called by the catalogue as it finalizes the handle (its own, or this
  // object's when owned): the object becomes inert for good.
  void Orphan();

  sqlite3_stmt* stmt_ = nullptr;
  // Set when steps go through the catalogue's bookkeeping.
  StatementRegistry* statements_ = nullptr;
  Ownership ownership_ = Ownership::kNone;
  int prepare_result_ = sql_result::kMisuse;
  int result_ = sql_result::kOk;
  // Whether the handle was stepped since its last reset, or bound since
  // its bindings were last cleared, by this object.
  bool stepped_ = false;
  bool bound_ = false;
  // Whether the catalogue made this object inert (see Orphan).
  bool orphaned_ = false;
  // The entry borrowed (kBorrowedEntry), else -1.
  int entry_ = -1;
  // The catalogue's list of its owned statements (kOwned with statements_).
  Statement* previous_owned_ = nullptr;
  Statement* next_owned_ = nullptr;
};

#endif  // STORE_STATEMENT_H_
