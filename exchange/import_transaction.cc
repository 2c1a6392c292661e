#include "exchange/import_transaction.h"

#include <algorithm>

#include "exchange/proposal_counts.h"
#include "service/error_codes.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"

ImportTransaction::~ImportTransaction() {
  if (open_) RollBack();
}

void ImportTransaction::RollBack() {
  open_ = false;
  db_->Rollback();
  RestoreUpdatesMark();
}

// The rollback undoes the clearing in the account file only; the mark lives
// in the main file, so it is put back by hand.
void ImportTransaction::RestoreUpdatesMark() {
  AccountItem* account = db_->mutable_account();
  if (account->has_updates() == had_updates_) return;
  account->set_has_updates(had_updates_);
  db_->statements()->UpdateAccount(account);
}

nsresult ImportTransaction::Begin() {
  if (!db_ || !db_->statements()) return NS_ERROR_UNEXPECTED;
  if (db_->transaction_depth() != 0) return NS_ERROR_GENERATE_RYX(ErrorCodes::kImportFailed);
  db_->ForgetRefusals();
  open_ = true;
  had_updates_ = db_->account().has_updates();
  if (!db_->Begin()) {
    // Busy past the wait or read-only: nothing is read that could not be
    // stored.
    const int32_t failure = db_->store_failure();
    RollBack();
    return NS_ERROR_GENERATE_RYX(StoreErrorCode(failure));
  }
  if (!ReadWaitingUnderLock()) {
    const int32_t failure = db_->store_failure();
    RollBack();
    return NS_ERROR_GENERATE_RYX(failure ? StoreErrorCode(failure) : ErrorCodes::kImportFailed);
  }
  if (had_updates_ != UPDATES_NONE) {
    if (!ProposalCounts::Keys(db_, &waiting_)) {
      const int32_t failure = db_->store_failure();
      RollBack();
      return NS_ERROR_GENERATE_RYX(failure ? StoreErrorCode(failure) : ErrorCodes::kImportFailed);
    }
    db_->ClearAdvisories();
  }
  return NS_OK;
}

bool ImportTransaction::ReadWaitingUnderLock() {
  // The record was read when the process began: another process's import
  // may have committed proposals since, before this one had the lock.
  AccountItem stored;
  stored.set_login_id(db_->account().login_id());
  if (!db_->statements()->FillAccountFromLoginId(&stored)) return false;
  had_updates_ = stored.has_updates();
  // The proposal rows are the account file's own word, whatever the mark.
  if (had_updates_ == UPDATES_NONE && db_->statements()->AccountHasProposalRows())
    had_updates_ = UPDATES_PROPOSALS;
  db_->mutable_account()->set_has_updates(had_updates_);
  return true;
}

nsresult ImportTransaction::KeepsWaitingProposals() {
  if (waiting_.empty()) return NS_OK;
  std::vector<std::string> made;
  if (!ProposalCounts::Keys(db_, &made)) {
    const int32_t failure = db_->statements()->store_failure();
    RollBack();
    return NS_ERROR_GENERATE_RYX(failure ? StoreErrorCode(failure) : ErrorCodes::kImportFailed);
  }
  if (std::includes(made.begin(), made.end(), waiting_.begin(), waiting_.end())) return NS_OK;
  RollBack();
  return NS_ERROR_GENERATE_RYX(ErrorCodes::kImportProposalsWaiting);
}

nsresult ImportTransaction::Finish(nsresult result, const UpdateTracker& tracker) {
  if (!open_) return NS_OK;
  if (const int32_t failure = db_->statements()->store_failure()) {
    // A write the file or the disk refused: the import is not whole.
    RollBack();
    return NS_ERROR_GENERATE_RYX(StoreErrorCode(failure));
  }
  if (NS_SUCCEEDED(result) && tracker.HasUpdates()) {
    nsresult rv = KeepsWaitingProposals();
    if (NS_FAILED(rv)) return rv;
    open_ = false;
    AccountItem* account = db_->mutable_account();
    account->set_has_updates(UPDATES_PROPOSALS);
    db_->statements()->UpdateAccount(account);
    db_->statements()->MarkContainedUpdates(tracker.campaigns(), tracker.ad_groups());
    if (db_->TryEnd(true)) return NS_OK;
    // The commit failed and was rolled back: the account is as before.
    RestoreUpdatesMark();
    const int32_t failure = db_->store_failure();
    return NS_ERROR_GENERATE_RYX(failure ? StoreErrorCode(failure) : ErrorCodes::kImportFailed);
  }
  RollBack();
  return NS_OK;
}
