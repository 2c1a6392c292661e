// The SQL core under the statement catalogue: the two connections, the
// registry of prepared statements by slot, the loans of its entries to
// Statement objects and the text statements it owns, and the steps that
// keep a failure of the file or the disk as the store failure.
//
// It knows no statement of its own: the catalogue above it (Statements)
// gives its texts, its registry's size and its substitution of the #TOKEN#
// placeholders when it is made, and runs the transactions; Statement needs
// no more than this class, so that it stands below the row operations.
//
// Failures: operations return SQLite's result codes (0 is SQLITE_OK). A slot
// that cannot be prepared, or whose connection is missing, leaves its handle
// null and gives SQLITE_MISUSE (or SQLite's own code). Nothing throws.
//
// Threads: the thread of its Database, as the catalogue; no lock.
#ifndef STORE_STATEMENT_REGISTRY_H_
#define STORE_STATEMENT_REGISTRY_H_

#include <cstdint>
#include <string>
#include <vector>

class Statement;
struct sqlite3;
struct sqlite3_stmt;

class StatementRegistry {
 public:
  // What the catalogue gives: |entry_sql| holds |entry_count| texts, the
  // entries' slots 0..entry_count-1; the registry has |registry_size| slots
  // in all; |substitute| replaces the #TOKEN# placeholders of a text.
  struct Catalogue {
    const char* const* entry_sql;
    int entry_count;
    int registry_size;
    std::string (*substitute)(const char* text);
  };

  // |main_db| is the main connection, or null when the main file could not
  // be opened (then every main-file statement fails).
  StatementRegistry(const Catalogue& catalogue, sqlite3* main_db);
  ~StatementRegistry();

  StatementRegistry(const StatementRegistry&) = delete;
  StatementRegistry& operator=(const StatementRegistry&) = delete;

  // Prepares |text| into |*out| and registry slot |index| unless that slot
  // already holds a statement. Returns 0 when nothing had to be done or the
  // statement was prepared, else SQLite's code (SQLITE_MISUSE for a missing
  // connection or an index outside the registry); a failure of the store
  // itself (IsStoreFailure) is kept as the store failure, as Step keeps it.
  // A text that begins with '*' runs on the main connection, every other
  // on the account connection.
  int Prep(int index, const char* text, sqlite3_stmt** out);

  // Prep of entry |entry| with its catalogue text into its handle.
  int PrepEntry(int entry);

  // The handle of |entry|, null while it is not prepared. Callers that step it
  // themselves call PrepEntry first and reset it after use.
  sqlite3_stmt* statement(int entry) const { return stmts_[entry]; }

  // Steps |stmt| and returns sqlite3_step's result; a result that tells a
  // failure of the store itself (see IsStoreFailure) is kept as the store
  // failure unless one is kept already, and any result but a row or the
  // end is counted in failed_steps.
  int Step(sqlite3_stmt* stmt);
  // How many steps failed (a constraint, a trigger's refusal, a store
  // failure) since this object was made: two counts taken around a run of
  // writes tell whether each of them completed.
  int64_t failed_steps() const { return failed_steps_; }
  // Keeps |sqlite_result| as the store failure when it is one and none is
  // kept yet; inside a transaction that SQLite rolled back on it, begins
  // another, so that nothing after it commits on its own before the end.
  void NoteResult(int sqlite_result);
  // The first store failure since the last transaction began (an SQLite
  // result code), 0 when none.
  int store_failure() const { return store_failure_; }
  void ClearStoreFailure() { store_failure_ = 0; }
  // Whether |sqlite_result| is a failure of the file or the disk under the
  // store (busy, locked, full, read-only, I/O, damaged, cannot open, out of
  // memory), which no retry of the same statement mends, rather than a
  // refusal of the statement itself (a constraint, a misuse).
  static bool IsStoreFailure(int sqlite_result);

  bool in_transaction() const { return in_transaction_; }

 protected:
  // Finalizes registry slot |index| and clears the entry's handle when it
  // is an entry's; a Statement that borrows it becomes inert.
  void FinalizeSlot(int index);
  // The statement slot |index| holds, null when none.
  sqlite3_stmt* slot(int index) const { return prepared_[index]; }
  // Finalizes the owned text statements made through this registry, when
  // their connection goes (all of them when |everything|, else those on
  // the account connection), and makes them inert.
  void OrphanOwned(bool everything);

  // The catalogue's row operations are written over these, as they were
  // when they were one class with them.
  sqlite3* account_db_ = nullptr;
  sqlite3* main_db_;
  // The entries' handles, by entry.
  std::vector<sqlite3_stmt*> stmts_;
  bool in_transaction_ = false;
  int store_failure_ = 0;

 private:
  // Hands the connections to the store's own sources
  // (store/sql/internal/registry_connections.h).
  friend class RegistryConnections;

  // The loans of entries to Statement objects (store/sql/statement.cc): one
  // borrower per entry at a time. Lend refuses a second borrow (false,
  // after the assert of debug builds, a line on standard error and the
  // refusal kept as the store failure); Return and Relend take no checks.
  // A couple of integer compares each: they run on every row operation.
  friend class Statement;
  bool Lend(int entry, Statement* borrower) {
    if (borrowers_[entry]) return RefuseLoan(entry);
    borrowers_[entry] = borrower;
    return true;
  }
  bool RefuseLoan(int entry);
  void Return(int entry) { borrowers_[entry] = nullptr; }
  void Relend(int entry, Statement* borrower) { borrowers_[entry] = borrower; }
  // The owned text statements made through this registry, which it
  // finalizes when their connection goes (OrphanOwned).
  void TrackOwned(Statement* statement);
  void UntrackOwned(Statement* statement);

  const Catalogue catalogue_;
  // The statement each slot holds, null when none.
  std::vector<sqlite3_stmt*> prepared_;
  // The Statement borrowing each entry, null when none.
  std::vector<Statement*> borrowers_;
  Statement* owned_head_ = nullptr;
  int64_t failed_steps_ = 0;
};

#endif  // STORE_STATEMENT_REGISTRY_H_
