#include "store/sql/statement_registry.h"

#include <sqlite3.h>

#include <cassert>
#include <cstdio>

#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"

StatementRegistry::StatementRegistry(const Catalogue& catalogue, sqlite3* main_db)
    : main_db_(main_db), catalogue_(catalogue) {
  prepared_.assign(catalogue_.registry_size, nullptr);
  stmts_.assign(catalogue_.entry_count, nullptr);
  borrowers_.assign(catalogue_.entry_count, nullptr);
}

// The catalogue above finalizes everything before it goes.
StatementRegistry::~StatementRegistry() = default;

void StatementRegistry::FinalizeSlot(int index) {
  if (index < catalogue_.entry_count && borrowers_[index]) {
    borrowers_[index]->Orphan();
    borrowers_[index] = nullptr;
  }
  sqlite3_stmt* stmt = prepared_[index];
  if (!stmt) return;
  sqlite3_finalize(stmt);
  prepared_[index] = nullptr;
  if (index < catalogue_.entry_count && stmts_[index] == stmt) stmts_[index] = nullptr;
}

bool StatementRegistry::RefuseLoan(int entry) {
  // Two users of one handle would restart each other's rows.
  assert(!"a catalogue entry is borrowed while another Statement holds it");
  fprintf(stderr,
          "statement %d of the store is in use: a second use of it at once was refused "
          "(%.80s)\n",
          entry, catalogue_.entry_sql[entry]);
  if (store_failure_ == 0) store_failure_ = SQLITE_MISUSE;
  return false;
}

void StatementRegistry::TrackOwned(Statement* statement) {
  statement->previous_owned_ = nullptr;
  statement->next_owned_ = owned_head_;
  if (owned_head_) owned_head_->previous_owned_ = statement;
  owned_head_ = statement;
}

void StatementRegistry::UntrackOwned(Statement* statement) {
  if (statement->previous_owned_)
    statement->previous_owned_->next_owned_ = statement->next_owned_;
  else if (owned_head_ == statement)
    owned_head_ = statement->next_owned_;
  if (statement->next_owned_) statement->next_owned_->previous_owned_ = statement->previous_owned_;
  statement->previous_owned_ = nullptr;
  statement->next_owned_ = nullptr;
}

void StatementRegistry::OrphanOwned(bool everything) {
  Statement* statement = owned_head_;
  while (statement) {
    Statement* next = statement->next_owned_;
    if (everything || (account_db_ && sqlite3_db_handle(statement->stmt_) == account_db_)) {
      UntrackOwned(statement);
      sqlite3_finalize(statement->stmt_);
      statement->Orphan();
    }
    statement = next;
  }
}

int StatementRegistry::Prep(int index, const char* text, sqlite3_stmt** out) {
  if (index < 0 || index >= catalogue_.registry_size || !text || !out) return SQLITE_MISUSE;
  sqlite3* db = account_db_;
  if (text[0] == '*') {
    db = main_db_;
    ++text;
  }
  if (prepared_[index]) return SQLITE_OK;
  std::string sql = catalogue_.substitute(text);
  if (!db) {
    fprintf(stderr, "Prep failed on %s with code %d, error message %s\n", sql.c_str(),
            SQLITE_MISUSE, "no database connection");
    return SQLITE_MISUSE;
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    fprintf(stderr, "Prep failed on %s with code %d, error message %s\n", sql.c_str(), rc,
            sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    // Preparing reads the schema: a file that failed that read is the
    // store's failure, not a missing row.
    NoteResult(rc);
    return rc;
  }
  if (!stmt) {
    // Text without any statement (only white space or comments).
    fprintf(stderr, "Prep failed on %s with code %d, error message %s\n", sql.c_str(),
            SQLITE_MISUSE, "no SQL statement");
    return SQLITE_MISUSE;
  }
  *out = stmt;
  prepared_[index] = stmt;
  return SQLITE_OK;
}

int StatementRegistry::PrepEntry(int entry) {
  if (entry < 0 || entry >= catalogue_.entry_count) return SQLITE_MISUSE;
  return Prep(entry, catalogue_.entry_sql[entry], &stmts_[entry]);
}

bool StatementRegistry::IsStoreFailure(int sqlite_result) {
  switch (sqlite_result & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL: return true;
    default: return false;
  }
}

void StatementRegistry::NoteResult(int sqlite_result) {
  if (!IsStoreFailure(sqlite_result)) return;
  if (store_failure_ == 0) store_failure_ = sqlite_result;
  // After a full disk or an I/O error SQLite may roll the whole transaction
  // back by itself: the writes that follow would each commit on their own,
  // half a change stored as if whole. They go into a transaction of their
  // own instead, which the end rolls back with the failure kept.
  if (in_transaction_ && account_db_ && sqlite3_get_autocommit(account_db_)) {
    sqlite3_exec(account_db_, kReopenFailedTransaction, nullptr, nullptr, nullptr);
  }
}

int StatementRegistry::Step(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    ++failed_steps_;
    NoteResult(rc);
  }
  return rc;
}
