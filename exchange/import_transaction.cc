#include "exchange/import_transaction.h"

#include "service/error_codes.h"
#include "store/account_item.h"
#include "store/database.h"
#include "store/statements.h"

ImportTransaction::~ImportTransaction() {
  if (open_) db_->Rollback();
}

nsresult ImportTransaction::Begin() {
  if (!db_ || !db_->statements()) return NS_ERROR_UNEXPECTED;
  if (db_->transaction_depth() != 0) return NS_ERROR_GENERATE_RYX(ErrorCodes::kImportFailed);
  db_->Begin();
  open_ = true;
  if (db_->account().has_updates() != 0) db_->ClearAdvisories();
  return NS_OK;
}

nsresult ImportTransaction::Finish(nsresult result, const UpdateTracker& tracker) {
  if (!open_) return NS_OK;
  open_ = false;
  if (NS_SUCCEEDED(result) && tracker.HasUpdates()) {
    AccountItem* account = db_->mutable_account();
    int16_t had = account->has_updates();
    account->set_has_updates(UPDATES_PROPOSALS);
    db_->statements()->UpdateAccount(account);
    db_->statements()->MarkContainedUpdates(tracker.campaigns(), tracker.ad_groups());
    if (db_->TryEnd(true)) return NS_OK;
    // The commit failed and was rolled back: the account is as before.
    account->set_has_updates(had);
    return NS_ERROR_GENERATE_RYX(ErrorCodes::kImportFailed);
  }
  db_->Rollback();
  return NS_OK;
}
