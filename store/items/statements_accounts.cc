// The main file's rows of Statements: accounts, their logins and their
// saved upload states. The account file's account-wide rows are in
// store/statements_account_rows.cc.
#include <sqlite3.h>

#include <iterator>
#include <string>

#include "store/items/account_columns.h"
#include "store/items/account_item.h"
#include "store/items/item_columns.h"
#include "store/items/main_transaction.h"
#include "store/items/statements.h"
#include "store/items/upload_state.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/internal/item_row_binding.h"
#include "store/sql/statement.h"

using item_rows::BindText;
using item_rows::ColumnText;

// Returns all ids or none: a read that breaks off empties the list and returns false. An account
// without a customer id is listed as -1, so the list has one entry per row read.
bool Statements::GetAllCustomerIds(std::vector<int64_t>* out) {
  if (!out) return false;
  out->clear();
  if (!main_db_) return false;
  // Run once per call, so prepared here and finalized at once.
  Statement ids(this, main_db_, kSelectAllCustomerIds, Statement::OnPrepareFailure::kQuiet);
  if (!ids.is_valid()) return false;
  while (ids.Step()) out->push_back(ids.ColumnIsNull(0) ? -1 : ids.ColumnInt64(0));
  if (!ids.done()) out->clear();
  return ids.done();
}

// Returns SQLITE_OK also when no row matches the customer id, because the statement still runs to
// its end. Failures to prepare, bind and run each come back as their own SQLite code.
int Statements::ForgetAccountDownload(int64_t customer_id) {
  if (!main_db_) return SQLITE_MISUSE;
  Statement forget(this, main_db_, kForgetAccountDownload, Statement::OnPrepareFailure::kQuiet);
  int rc = forget.is_valid() ? forget.BindInt64(1, customer_id) : forget.prepare_result();
  if (rc != SQLITE_OK) return rc;
  forget.Step();
  // The code belongs to the connection's latest call, so it is read before anything else uses the
  // connection.
  return forget.done() ? SQLITE_OK : sqlite3_errcode(main_db_);
}

// The three fills by key share one pattern: prepare the entry, bind the key from the record
// itself, then let FillAccount run and reset it. The slot is tested after PrepEntry because it
// stays null when the entry could not be prepared.
bool Statements::FillAccountFromLoginId(AccountItem* account) {
  if (!account) return false;
  PrepEntry(kFillAccountFromLoginId);
  if (!stmts_[kFillAccountFromLoginId]) return false;
  sqlite3_bind_int(stmts_[kFillAccountFromLoginId], 1, account->login_id());
  return FillAccount(kFillAccountFromLoginId, account);
}

bool Statements::FillAccountFromLogin(AccountItem* account) {
  if (!account) return false;
  PrepEntry(kFillAccountFromLogin);
  if (!stmts_[kFillAccountFromLogin]) return false;
  BindText(stmts_[kFillAccountFromLogin], 1, account->account_email());
  return FillAccount(kFillAccountFromLogin, account);
}

bool Statements::FillAccountFromCustomerId(AccountItem* account) {
  if (!account) return false;
  PrepEntry(kFillAccountFromCustomerId);
  if (!stmts_[kFillAccountFromCustomerId]) return false;
  sqlite3_bind_int64(stmts_[kFillAccountFromCustomerId], 1, account->customer_id());
  return FillAccount(kFillAccountFromCustomerId, account);
}

// Expects the key to be bound already. The record is not touched unless a row is found, so a false
// result leaves it as the caller passed it.
bool Statements::FillAccount(Entry entry, AccountItem* account) {
  if (!stmts_[entry] || !account) return false;
  // Borrows the entry as the caller bound it; reset when it goes.
  Statement fill(this, entry);
  if (!fill.Step()) return false;
  // The fill's own columns follow the table's. The local id is read first:
  // the current interval is made for it.
  constexpr int kOwn = static_cast<int>(std::size(account_columns::kAccountColumns));
  account->set_local_id(fill.ColumnInt(kOwn));
  account->set_login_id(fill.ColumnInt(kOwn + 1));
  // A fill by customer id has no login: the record keeps its e-mails.
  std::string email = fill.ColumnText(kOwn + 2);
  if (!email.empty()) {
    account->set_account_email(email);
    account->set_lun_email(fill.ColumnText(kOwn + 3));
  }
  item_columns::ReadColumns(account_columns::kAccountColumns, fill.raw(), 0, account);
  account->set_in_db(true);
  return true;
}

// The insert's parameters, or the update's before its local id; the index
// of the next parameter.
int Statements::BindAllAccountParams(Entry entry, const AccountItem* account) {
  sqlite3_stmt* stmt = stmts_[entry];
  // With nothing bound, the next free parameter is still the first.
  if (!stmt || !account) return 1;
  return item_columns::BindColumns(account_columns::kAccountColumns, stmt, 1, *account,
                                   entry == kUpdateAccount);
}

// Writes the account row and its login row in one transaction, so neither is stored without the
// other. Returns the new local id, or -1 with the record's ids as they were before the call.
int32_t Statements::InsertAccount(AccountItem* account) {
  if (!account) return -1;
  MainTransaction transaction(this);
  if (!transaction.open()) return -1;

  {
    Statement insert(this, kInsertAccount);
    if (!insert.is_valid()) return -1;
    BindAllAccountParams(kInsertAccount, account);
    insert.Step();
    // Read before the reset, which ends the run that the answer is about.
    const bool done = insert.done();
    // The texts were bound in place: nothing of the account stays behind.
    insert.Reset(true);
    if (!done) return -1;
  }

  // The login insert takes the account's new local id from the record, so the ids are changed
  // before success is certain. The old ones are kept here to be put back if the login or the
  // commit fails.
  const int32_t old_local_id = account->local_id();
  const int32_t old_login_id = account->login_id();
  // Has to come before the login insert, whose own row id would take the place of this one.
  account->set_local_id(static_cast<int32_t>(sqlite3_last_insert_rowid(main_db_)));
  if (InsertAccountLogin(account) < 0 || !transaction.Commit()) {
    account->set_local_id(old_local_id);
    account->set_login_id(old_login_id);
    return -1;
  }
  return account->local_id();
}

// The record must already carry the local id of a stored account. No transaction is opened here;
// InsertAccount calls this inside its own.
int32_t Statements::InsertAccountLogin(AccountItem* account) {
  if (!account) return -1;
  {
    Statement insert(this, kInsertAccountLogin);
    if (!insert.is_valid()) return -1;
    insert.BindInt(1, account->local_id());
    insert.BindText(2, account->account_email());
    insert.BindText(3, account->lun_email());
    insert.Step();
    if (!insert.done()) return -1;
  }
  account->set_login_id(static_cast<int32_t>(sqlite3_last_insert_rowid(main_db_)));
  return account->login_id();
}

bool Statements::UpdateLoginManager(int32_t login_id, const std::string& lun_email) {
  if (!main_db_) return false;
  MainTransaction transaction(this);
  if (!transaction.open()) return false;
  // Run once per sign-in, so prepared here and finalized at once.
  Statement update(this, main_db_, kUpdateLoginManager, Statement::OnPrepareFailure::kQuiet);
  if (!update.is_valid()) return false;
  update.BindText(1, lun_email);
  update.BindInt(2, login_id);
  update.Step();
  // The login must exist: an id that matches no row changes nothing and counts as a failure.
  // Writing the same text again still succeeds, since SQLite counts the rows updated and not the
  // values that differ.
  if (!update.done() || sqlite3_changes(main_db_) != 1) return false;
  return transaction.Commit();
}

int Statements::UpdateAccount(AccountItem* account) {
  if (!account) return SQLITE_MISUSE;
  Statement update(this, kUpdateAccount);
  if (!update.is_valid()) return SQLITE_MISUSE;
  int p = BindAllAccountParams(kUpdateAccount, account);
  // The local id is the last parameter, right after the columns, at the index BindAllAccountParams
  // returned.
  update.BindInt(p, account->local_id());
  update.Step();
  // The texts were bound in place: nothing of the account stays behind.
  return update.Reset(true);
}

int Statements::GetAccountLoginIds(std::vector<int32_t>* out) {
  return BindZeroVectorHelper(kGetAccountLoginIds, out);
}

// True means that the account itself is gone. False covers a failure as well as a login deleted
// from an account that still has others; in the second case the deletion of the login is committed
// all the same.
bool Statements::DeleteAccount(int32_t account_id, int32_t login_id) {
  MainTransaction transaction(this);
  if (!transaction.open()) return false;
  // The login goes first, because an account counts as unused once no login refers to it.
  bool ok = BindOneHelper(kDeleteAccountLogin, login_id) == SQLITE_OK &&
            BindOneHelper(kDeleteUnusedAccount, account_id) == SQLITE_OK;
  // The account goes only with its last login; its saved upload state with it.
  bool deleted = ok && sqlite3_changes(main_db_) > 0;
  // Runs after the number of deleted accounts has been taken, since this statement replaces that
  // number.
  if (deleted) ok = BindOneHelper(kDeleteAccountUploadState, account_id) == SQLITE_OK;
  return ok && transaction.Commit() && deleted;
}

// Success is SQLITE_ROW when a state was saved and SQLITE_DONE when there was none, never
// SQLITE_OK. On another result the caller's state is unchanged.
int Statements::FillAccountUploadState(int32_t account_id, UploadState* state) {
  if (!state) return SQLITE_MISUSE;
  Statement fill(this, kFillAccountUploadState);
  if (!fill.is_valid()) return SQLITE_ERROR;
  int rc = fill.BindInt(1, account_id);
  if (rc == SQLITE_OK) {
    fill.Step();
    rc = fill.result();
  }
  if (rc == SQLITE_ROW) {
    state->set_operation(static_cast<UploadOp>(fill.ColumnInt(0)));
    state->set_status(static_cast<UploadStatus>(fill.ColumnInt(1)));
    state->set_error(fill.ColumnInt(2));
    state->set_update_suggested(fill.ColumnInt(3) != 0);
    state->set_total_to_process(fill.ColumnInt(4));
  } else if (rc == SQLITE_DONE) {
    *state = UploadState(UPLOAD_OP_ANY, UPLOAD_NONE, -1, false, 0);
  }
  return rc;
}

int Statements::UpdateAccountUploadState(int32_t account_id, const UploadState* state) {
  if (!state) return SQLITE_MISUSE;
  // A state of UPLOAD_NONE is stored as the absence of a row, which FillAccountUploadState turns
  // back into the default state.
  if (state->status() == UPLOAD_NONE) return BindOneHelper(kDeleteAccountUploadState, account_id);
  return BindIntsHelper(kUpdateAccountUploadState, 6, account_id,
                        static_cast<int32_t>(state->operation()),
                        static_cast<int32_t>(state->status()), state->error(),
                        static_cast<int32_t>(state->update_suggested()), state->total_to_process());
}
