#include "store/database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/crash_point.h"
#include "platform/manager_threads.h"
#include "platform/nspr.h"
#include "service/ryx_soap_header.h"
#include "store/account_tree_rebuilder.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/download_hooks.h"
#include "store/items/find_duplicates.h"
#include "store/items/ryx_db_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/schema/db_creator.h"
#include "store/schema/store_file_name.h"

namespace {

const char kTransactionsClosed[] = "Error: all outstanding transactions already closed.";
const char kNestedRollback[] = "Error: cannot roll back nested transaction.";

}  // namespace

Database::Database(const char* main_path)
    : account_db_(nullptr),
      main_db_(nullptr),
      statements_(nullptr),
      db_path_(main_path ? main_path : ""),
      transaction_depth_(0),
      duplicate_finder_(nullptr),
      download_manager_(nullptr),
      update_manager_(nullptr),
      stats_threads_(new ManagerThreads()) {
  if (!db_path_.empty()) main_db_ = DbCreator::CreateOpenOrMigrateDb(db_path_);
  statements_ = new Statements(this, main_db_);
}

Database::~Database() {
  CloseUploadOperations();
  // The workers use this store's header and progress blocks until they end.
  StopAllThreads();
  delete download_manager_;
  delete update_manager_;
  for (StatsJob* controller : stats_controllers_) delete controller;
  stats_controllers_.clear();
  delete stats_threads_;
  // Statements first: its statements must be finalized before the
  // connections close.
  delete statements_;
  statements_ = nullptr;
  if (account_db_) sqlite3_close_v2(account_db_);
  if (main_db_) sqlite3_close_v2(main_db_);
  delete duplicate_finder_;
  duplicate_finder_ = nullptr;
}

bool Database::Attach(int64_t customer_id) {
  download_forgotten_ = false;
  if (customer_id < 0) return false;
  nsCString path = MakeDbPath(customer_id);
  if (!attached_path_.empty() && path == attached_path_) return true;
  Detach();
  DbCreator::AccountFileReport report;
  account_db_ = DbCreator::CreateAccountDb(path, &report);
  set_aside_path_ = report.set_aside_path;
  if (report.fate == DbCreator::AccountFileFate::kSetAside ||
      report.fate == DbCreator::AccountFileFate::kRecreated) {
    ForgetDownloadOf(customer_id);
  }
  if (!account_db_) {
    attach_error_ = StoreErrorCode(report.sqlite_result);
    fprintf(stderr, "Failed to open account DB\n");
    return false;
  }
  attach_error_ = 0;
  attached_path_ = path;
  statements_->Prepare(account_db_);
  return true;
}

bool Database::AttachForReading(const nsCString& path) {
  Detach();
  sqlite3* db = nullptr;
  const nsCString name = DbCreator::FileNameForSQLite(path);
  // One thread's, as every store connection (DbCreator).
  if (sqlite3_open_v2(name.get(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      DbCreator::GetVersion(db) != DbCreator::CurrentVersion()) {
    sqlite3_close(db);
    return false;
  }
  account_db_ = db;
  attached_path_ = path;
  statements_->Prepare(account_db_);
  return true;
}

void Database::ForgetDownloadOf(int64_t customer_id) {
  download_forgotten_ = true;
  // A failed save leaves the row claiming a download of an empty file; the
  // refresh then finds nothing to merge into, which loses nothing.
  if (statements_->ForgetAccountDownload(customer_id) != SQLITE_OK)
    fprintf(stderr, "could not reset the download time of account %lld\n",
            static_cast<long long>(customer_id));
  if (account_.customer_id() != customer_id || account_.local_id() < 0) return;
  account_.set_last_download(0);
  account_.set_has_updates(UPDATES_NONE);
  account_.set_current_interval(nullptr);
}

void Database::Detach() {
  if (attached_path_.empty()) return;
  attached_path_.clear();
  statements_->Finalize();
  statements_->ClearAccountConnection();
  sqlite3_close_v2(account_db_);
  account_db_ = nullptr;
}

nsCString Database::GetDbDir() const { return StoreFileName::Folder(db_path_); }

nsCString Database::GetDbBaseName() const { return StoreFileName::BaseName(db_path_); }

nsCString Database::MakeDbPath(int64_t customer_id) const {
  return StoreFileName::ForAccount(db_path_, customer_id);
}

bool Database::RemoveAccountDbFile(int64_t customer_id) {
  if (customer_id < 0) return false;
  nsCString path = MakeDbPath(customer_id);
  // A connection on a deleted file would go on writing into nothing.
  if (path == attached_path_) Detach();
  return DbCreator::DeleteDbFile(path);
}

bool Database::SetAsideAccountDbFile(int64_t customer_id) {
  set_aside_path_.clear();
  if (customer_id < 0) return false;
  nsCString path = MakeDbPath(customer_id);
  if (path == attached_path_) Detach();
  if (PR_Access(path.get(), PR_ACCESS_EXISTS) != PR_SUCCESS) return true;
  // Only a file can hold the account; anything else at the name is not the
  // store's to move.
  struct stat status;
  if (stat(path.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    fprintf(stderr, "%s is not a file; it stays\n", path.get());
    return false;
  }
  return DbCreator::SetAside(path, &set_aside_path_);
}

int Database::MainSchemaVersion() const { return DbCreator::GetVersion(main_db_); }

bool Database::SetAccountCacheSizeKib(int kib) {
  return account_db_ && DbCreator::SetCacheSizeKib(account_db_, kib);
}

bool Database::DropCriterionIndexes() {
  return account_db_ && DbCreator::DropCriterionIndexes(account_db_);
}

int Database::CreateCriterionIndexes() {
  if (!account_db_) return sql_result::kMisuse;
  if (DbCreator::CreateCriterionIndexes(account_db_)) return sql_result::kOk;
  const int cause = sql_result::LastCode(account_db_);
  return cause != sql_result::kOk ? cause : sql_result::kError;
}

int Database::CheckWritable() const {
  if (!main_db_ || !account_db_) return SQLITE_MISUSE;
  if (sqlite3_db_readonly(main_db_, "main") != 0 || sqlite3_db_readonly(account_db_, "main") != 0)
    return SQLITE_READONLY;
  return SQLITE_OK;
}

bool Database::Begin() {
  transaction_depth_ += 1;
  if (transaction_depth_ > 1) return true;
  statements_->BeginImmediateTransaction();
  // SQLite takes the write lock of a file it opened read-only and fails
  // only the first write: the level would read, then store nothing.
  if (CheckWritable() == SQLITE_READONLY) statements_->NoteResult(SQLITE_READONLY);
  return statements_->store_failure() == 0;
}

void Database::BeginTemporary() {
  transaction_depth_ += 1;
  if (transaction_depth_ == 1) statements_->BeginTransaction();
}

void Database::Refuse(const char* text) {
  fprintf(stderr, "%s", text);
  refusal_ += text;
}

int32_t Database::store_failure() const {
  return store_failure_ ? store_failure_ : statements_->store_failure();
}

void Database::ForgetRefusals() {
  refusal_.clear();
  store_failure_ = 0;
  statements_->ClearStoreFailure();
}

bool Database::TryEnd(bool rebuild_view) {
  if (transaction_depth_ == 0) {
    fprintf(stderr, "%s", kTransactionsClosed);
    return false;
  }
  transaction_depth_ -= 1;
  if (transaction_depth_ > 0) return true;
  int failure = statements_->store_failure();
  if (!failure) failure = NameIntervalOfLevel();
  if (failure) {
    // A write the file or the disk refused: committing the rest would store
    // half of the change as if it were whole.
    fprintf(stderr, "Store failure %d (%s); rolled back\n", failure, sqlite3_errstr(failure));
    statements_->RollbackTransaction();
    KeepMarkOfUncommittedLevel();
    KeepIntervalOfUncommittedLevel();
    if (!store_failure_) store_failure_ = failure;
    return false;
  }
  // After whatever the level wrote to the main file, before the account
  // file's commit.
  CrashPoint::Reach("level-commit");
  const int committed = statements_->EndTransaction();
  if (committed != SQLITE_OK) {
    KeepMarkOfUncommittedLevel();
    // A failed commit is the store's failure whatever its code: after some
    // I/O errors SQLite rolls the transaction back by itself, and the
    // commit then says only that no transaction is open.
    const int failure = statements_->store_failure();
    if (!store_failure_) store_failure_ = failure ? failure : committed;
    KeepIntervalOfUncommittedLevel();
    return false;
  }
  CrashPoint::Reach("level-committed");
  interval_made_in_level_ = false;
  interval_named_in_level_ = false;
  interval_before_level_.reset();
  // Only after the commit: a failed commit rolls the account file back to
  // its proposals, and the main file must still say so.
  ClearSpentProposalsMark();
  if (rebuild_view && account_view_) account_view_->RebuildView(false);
  return true;
}

bool Database::Rollback() {
  if (transaction_depth_ == 0) {
    fprintf(stderr, "%s", kTransactionsClosed);
    return false;
  }
  if (transaction_depth_ > 1) {
    fprintf(stderr, "%s", kNestedRollback);
    return false;
  }
  transaction_depth_ = 0;
  KeepMarkOfUncommittedLevel();
  const bool rolled_back = statements_->RollbackTransaction() == SQLITE_OK;
  KeepIntervalOfUncommittedLevel();
  return rolled_back;
}

// ---- Accounts and passwords ---------------------------------------------

void Database::ClearSpentProposalsMark() {
  const bool cleared = mark_cleared_in_level_;
  mark_cleared_in_level_ = false;
  if (account_.local_id() < 0) return;
  if (!cleared && account_.has_updates() != UPDATES_PROPOSALS) return;
  // A proposal row without its count is still a proposal to show.
  if (statements_->AccountHasUpdates() || statements_->AccountHasProposalRows()) return;
  if (account_.has_updates() == UPDATES_NONE && mark_before_clear_ == UPDATES_NONE) return;
  const int16_t mark = account_.has_updates();
  account_.set_has_updates(UPDATES_NONE);
  const int rc = statements_->UpdateAccount(&account_);
  if (rc == SQLITE_OK) return;
  // The main file keeps its mark over no proposal, which the next level's
  // end clears; this record must say what the file says meanwhile.
  account_.set_has_updates(mark);
  fprintf(stderr, "could not clear the proposals mark of account %d: %s\n", account_.local_id(),
          sqlite3_errstr(rc));
}

void Database::KeepMarkOfUncommittedLevel() {
  if (!mark_cleared_in_level_) return;
  mark_cleared_in_level_ = false;
  account_.set_has_updates(mark_before_clear_);
}

void Database::RestoreProposalsMark() {
  if (account_.local_id() < 0 || account_.has_updates() != UPDATES_NONE) return;
  if (!statements_->AccountHasProposalRows()) return;
  account_.set_has_updates(UPDATES_PROPOSALS);
  // Read-only, the main file keeps its mark; this run still shows them.
  if (statements_->UpdateAccount(&account_) != SQLITE_OK)
    fprintf(stderr, "could not save the proposals mark of account %d\n", account_.local_id());
}

// ---- Statistics intervals ------------------------------------------------

int32_t Database::MakeStatsInterval(AccountItem* record, int32_t start_date, int32_t end_date,
                                    int32_t end_time, bool goes_stale) {
  if (!record) return -1;
  if (transaction_depth_ > 0 && !interval_made_in_level_) {
    interval_made_in_level_ = true;
    const StatsIntervalItem* before = account_.current_interval();
    interval_before_level_.reset(before ? new StatsIntervalItem(*before) : nullptr);
  }
  const int32_t id =
      record->ChooseStatsInterval(statements_, start_date, end_date, end_time, goes_stale);
  if (id < 0) return -1;
  // The grids read the store's record.
  if (record != &account_) {
    account_.set_current_interval(new StatsIntervalItem(*record->current_interval()));
  }
  // Outside a level the row is in the account file already.
  if (transaction_depth_ == 0) statements_->UpdateAccount(&account_);
  return id;
}

int Database::NameIntervalOfLevel() {
  if (!interval_made_in_level_) return SQLITE_OK;
  const int32_t before = interval_before_level_ ? interval_before_level_->interval_id() : -1;
  if (account_.current_interval_id() == before) return SQLITE_OK;
  // The row as the main file holds it, but for the interval: a mark cleared
  // in the level is saved only after the commit.
  AccountItem row(account_);
  if (mark_cleared_in_level_) row.set_has_updates(mark_before_clear_);
  const int rc = statements_->UpdateAccount(&row);
  // A statement that failed took its own change back with it.
  interval_named_in_level_ = rc == SQLITE_OK;
  return rc;
}

void Database::KeepIntervalOfUncommittedLevel() {
  if (!interval_made_in_level_) return;
  const bool named = interval_named_in_level_;
  interval_made_in_level_ = false;
  interval_named_in_level_ = false;
  account_.set_current_interval(interval_before_level_.release());
  if (!named) return;
  // The mark of before the level is back in the record already.
  if (statements_->UpdateAccount(&account_) != SQLITE_OK) {
    fprintf(stderr, "could not give account %d its current interval %d back\n", account_.local_id(),
            account_.current_interval_id());
  }
}

void Database::ReadCurrentInterval() {
  StatsIntervalItem* interval = account_.current_interval();
  if (!interval || statements_->FillIntervalFromId(interval)) return;
  if (statements_->store_failure()) return;
  const int32_t missing = interval->interval_id();
  account_.set_current_interval(nullptr);
  // Read-only, the main file keeps the id; this run shows no interval.
  if (CheckWritable() != SQLITE_OK) return;
  if (statements_->UpdateAccount(&account_) != SQLITE_OK) {
    fprintf(stderr, "could not drop interval %d, which the file of account %d does not hold\n",
            missing, account_.local_id());
  }
}

bool Database::SetCurrentAccount(int32_t login_id) {
  // The chosen login is read into a record of its own: the old account's
  // file is still attached while it is closed below, and the end of that
  // transaction level judges the current record's proposals by that file.
  AccountItem next(account_);
  next.set_login_id(login_id);
  next.set_local_id(-1);
  const int failure_before = statements_->store_failure();
  bool found = login_id >= 0 && statements_->FillAccountFromLoginId(&next);
  // A login whose account the store failed to read is no login without one.
  if (!found && !failure_before && statements_->store_failure()) return false;
  if (!found) {
    // No account: nothing of the previous one may linger, or its customer
    // id would attach its file again below.
    next = AccountItem();
  }

  if (next.local_id() == account_.local_id()) {
    if (!found) {
      account_ = next;
      return true;
    }
    // The same account: the dates in memory stand. Without them the
    // interval just read carries only its id, so read its row.
    std::unique_ptr<StatsIntervalItem> old_interval;
    if (account_.current_interval()) {
      old_interval.reset(new StatsIntervalItem(*account_.current_interval()));
    }
    account_ = next;
    // A file that could not be attached before (a busy one) is tried again.
    bool attached = Attach(account_.customer_id());
    // Attach may have dropped the download with the file.
    if (old_interval && !download_forgotten_) {
      account_.set_current_interval(old_interval.release());
    } else if (attached) {
      ReadCurrentInterval();
    }
    if (attached) RestoreProposalsMark();
    return attached || account_.customer_id() < 0;
  }

  if (!attached_path_.empty()) {
    Begin();
    statements_->BindZeroHelper(Statements::kClearFindDuplicatesCliques);
    statements_->BindZeroHelper(Statements::kClearFindDuplicatesKeywords);
    TryEnd(false);
    Detach();
  }
  // The finder's cliques belonged to the old account.
  delete duplicate_finder_;
  duplicate_finder_ = nullptr;

  account_ = next;
  if (!found) return true;
  // An account not downloaded yet has no file.
  if (account_.customer_id() < 0) return true;
  if (!Attach(account_.customer_id())) return false;
  ReadCurrentInterval();
  RestoreProposalsMark();
  return true;
}

bool Database::DeleteAccount(int32_t login_id) {
  AccountItem doomed;
  doomed.set_login_id(login_id);
  if (login_id < 0 || !statements_->FillAccountFromLoginId(&doomed)) return false;
  // The operation would otherwise go on writing rows of a deleted account.
  FinishUploadOperation(doomed.local_id());
  if (DownloadRunning(false) || DownloadRunning(true)) StopAndWaitForDownloads();
  bool deleted = statements_->DeleteAccount(doomed.local_id(), login_id);
  if (account_.login_id() == login_id) SetCurrentAccount(-1);
  if (deleted && doomed.customer_id() >= 0) RemoveAccountDbFile(doomed.customer_id());
  return deleted;
}

bool Database::ForgetAllData() {
  if (DownloadRunning(false) || DownloadRunning(true)) StopAndWaitForDownloads();
  Detach();
  while (!upload_operations_.empty()) FinishUploadOperation(upload_operations_.begin()->first);
  // Every account row counts, also one whose logins are gone.
  std::vector<int64_t> customer_ids;
  statements_->GetAllCustomerIds(&customer_ids);
  for (int64_t customer_id : customer_ids) {
    if (customer_id >= 0) RemoveAccountDbFile(customer_id);
  }
  delete statements_;
  statements_ = nullptr;
  if (main_db_) sqlite3_close_v2(main_db_);
  main_db_ = db_path_.empty() ? nullptr : DbCreator::RecreateDb(db_path_);
  statements_ = new Statements(this, main_db_);
  SetCurrentAccount(-1);
  return main_db_ != nullptr;
}

namespace {

const std::string& PasswordKey(const std::string& account_email, const std::string& lun_email) {
  return lun_email.empty() ? account_email : lun_email;
}

}  // namespace

void Database::AddPassword(const std::string& account_email, const std::string& lun_email,
                           const std::string& password) {
  const std::string& key = PasswordKey(account_email, lun_email);
  if (password.empty()) {
    passwords_.erase(key);
  } else {
    passwords_[key] = password;
  }
}

std::string Database::GetPassword(const std::string& account_email,
                                  const std::string& lun_email) const {
  auto it = passwords_.find(PasswordKey(account_email, lun_email));
  return it == passwords_.end() ? std::string() : it->second;
}

bool Database::IsAccountAuthenticated(const AccountItem* account) const {
  if (!account) return false;
  if (RyxSoapHeader::IsInternal()) return RyxSoapHeader::IsAuthenticated();
  return !GetPassword(account->account_email(), account->lun_email()).empty();
}

void Database::SetupHeader(const AccountItem& account, RyxSoapHeader* header) const {
  if (!header) return;
  header->SetParameters(account.account_email(), account.lun_email(),
                        GetPassword(account.account_email(), account.lun_email()));
}

void Database::UpdateComment(RyxDbItem* item) {
  if (!item) return;
  Begin();
  if (account_.has_updates() == UPDATES_PROPOSALS) {
    if (item->state() == PROPOSED_NEW) {
      Accept(item);
    } else {
      std::unique_ptr<RyxDbItem> proposal(item->GetAdvisoryItem(statements_));
      if (proposal) {
        if (proposal->HasSameFields(item)) {
          Reject(item, false);
        } else {
          proposal->set_comment(item->comment());
          proposal->UpdateComment(statements_);
        }
      }
    }
  }
  item->UpdateComment(statements_);
  TryEnd(true);
}
