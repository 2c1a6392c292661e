#include "store/database.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>

#include "platform/nspr.h"
#include "store/db_creator.h"
#include "store/statements.h"
#include "store/string_printf.h"

namespace {

const char kTransactionsClosed[] = "Error: all outstanding transactions already closed.";
const char kNestedRollback[] = "Error: cannot roll back nested transaction.";

}  // namespace

Database::Database(const char* main_path)
    : account_db_(nullptr),
      main_db_(nullptr),
      statements_(nullptr),
      db_path_(main_path ? main_path : ""),
      transaction_depth_(0) {
  if (!db_path_.empty()) main_db_ = DbCreator::CreateOpenOrMigrateDb(db_path_);
  statements_ = new Statements(this, main_db_);
}

Database::~Database() {
  // Statements first: its statements must be finalized before the
  // connections close.
  delete statements_;
  statements_ = nullptr;
  if (account_db_) sqlite3_close_v2(account_db_);
  if (main_db_) sqlite3_close_v2(main_db_);
}

bool Database::Attach(int64_t customer_id) {
  if (customer_id < 0) return false;
  nsCString path = MakeDbPath(customer_id);
  if (!attached_path_.empty() && path == attached_path_) return true;
  Detach();
  account_db_ = DbCreator::CreateAccountDb(path);
  if (!account_db_) {
    fprintf(stderr, "Failed to open account DB\n");
    return false;
  }
  attached_path_ = path;
  statements_->Prepare(account_db_);
  return true;
}

void Database::Detach() {
  if (attached_path_.empty()) return;
  attached_path_.clear();
  statements_->Finalize();
  statements_->ClearAccountConnection();
  sqlite3_close_v2(account_db_);
  account_db_ = nullptr;
}

nsCString Database::GetDbDir() const {
  size_t separator = db_path_.rfind(PR_GetDirectorySeparator());
  if (separator == nsCString::npos) return nsCString();
  return nsCString(db_path_.substr(0, separator + 1));
}

nsCString Database::GetDbBaseName() const {
  size_t separator = db_path_.rfind(PR_GetDirectorySeparator());
  std::string name = separator == nsCString::npos ? std::string(db_path_)
                                                  : db_path_.substr(separator + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return nsCString(name);
}

nsCString Database::MakeDbPath(int64_t customer_id) const {
  std::string path = GetDbDir();
  path += GetDbBaseName();
  StringAppendF(&path, "_%lld.db", static_cast<long long>(customer_id));
  return nsCString(path);
}

bool Database::RemoveAccountDbFile(int64_t customer_id) {
  if (customer_id < 0) return false;
  nsCString path = MakeDbPath(customer_id);
  // A connection on a deleted file would go on writing into nothing.
  if (path == attached_path_) Detach();
  if (remove(path.c_str()) == 0 || errno == ENOENT) return true;
  return false;
}

void Database::Begin() {
  transaction_depth_ += 1;
  if (transaction_depth_ == 1) statements_->BeginTransaction();
}

bool Database::TryEnd(bool /*rebuild_view*/) {
  if (transaction_depth_ == 0) {
    fprintf(stderr, "%s", kTransactionsClosed);
    return false;
  }
  transaction_depth_ -= 1;
  if (transaction_depth_ > 0) return true;
  return statements_->EndTransaction() == SQLITE_OK;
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
  return statements_->RollbackTransaction() == SQLITE_OK;
}
