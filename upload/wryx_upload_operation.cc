/*
 * Presents an upload or validate run to XPCOM callers: getters read the operation's state, control
 * calls are forwarded to it, with Start adding the wrapper's login id, and its notifications are
 * passed on to the observers held here. The wrapper registers itself with the operation when its
 * first observer arrives and leaves when RemoveObserver takes out the last.
 */
#include "upload/wryx_upload_operation.h"

#include <algorithm>

#include "items/wryx_account_info.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"

NS_IMPL_QUERY_INTERFACE(WRyxUploadOperation, WIRyxUploadOperation, WIRyxNetworkOperation)

WRyxUploadOperation::WRyxUploadOperation(UploadOperation* operation, int32_t login_id)
    : login_id_(login_id), operation_(operation) {}

WRyxUploadOperation::~WRyxUploadOperation() {
  if (!observers_.empty()) operation_->RemoveObserver(this);
}

NS_IMETHODIMP WRyxUploadOperation::GetType(int16_t* type) {
  if (!type) return NS_ERROR_NULL_POINTER;
  *type = operation_->validate() ? TYPE_VALIDATE : TYPE_UPLOAD;
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::GetStatus(int16_t* status) {
  if (!status) return NS_ERROR_NULL_POINTER;
  *status = static_cast<int16_t>(operation_->status());
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::GetError(uint32_t* error) {
  if (!error) return NS_ERROR_NULL_POINTER;
  // -1 stands for no error and gives 0. Other codes are combined with the base: 5 becomes
  // 0x810D0005, and code 0 becomes 0x810D0000, which is not 0 and so still reads as an error.
  const int32_t code = operation_->error();
  *error = code == -1 ? 0 : 0x810D0000u | static_cast<uint32_t>(code);
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::GetAccount(WIRyxAccountInfo** account) {
  if (!account) return NS_ERROR_NULL_POINTER;
  *account = nullptr;
  // The out pointer is null before the lookup, so a missing database or account leaves the caller
  // with null and NS_ERROR_FAILURE; on success the caller receives a reference it must release.
  Database* database = operation_->database();
  AccountItem record;
  record.set_login_id(login_id_);
  if (!database || !database->statements()->FillAccountFromLoginId(&record))
    return NS_ERROR_FAILURE;
  *account = new WRyxAccountInfo(database, &record);
  (*account)->AddRef();
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::AddObserver(nsIObserver* observer) {
  if (!observer) return NS_ERROR_NULL_POINTER;
  // Duplicates are kept: an observer added twice is told twice and needs two removals.
  observers_.emplace_back(observer);
  if (observers_.size() == 1) operation_->AddObserver(this);
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::RemoveObserver(nsIObserver* observer) {
  if (!observer) return NS_ERROR_NULL_POINTER;
  auto found =
      std::find_if(observers_.begin(), observers_.end(),
                   [&](const nsCOMPtr<nsIObserver>& held) { return held.get() == observer; });
  // An unknown observer is no error, but the call must stop here: erasing end() is undefined.
  if (found == observers_.end()) return NS_OK;
  observers_.erase(found);
  if (observers_.empty()) operation_->RemoveObserver(this);
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::Start() { return operation_->Start(login_id_); }

NS_IMETHODIMP WRyxUploadOperation::Pause() { return operation_->Pause(); }

NS_IMETHODIMP WRyxUploadOperation::Finish() {
  // Cleared first, so notices sent during the operation's Finish reach no observer held here.
  observers_.clear();
  return operation_->Finish();
}

NS_IMETHODIMP WRyxUploadOperation::GetUpdateSuggested(int32_t* suggested) {
  if (!suggested) return NS_ERROR_NULL_POINTER;
  *suggested = operation_->update_suggested() ? 1 : 0;
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::GetKeptAsEdits(int32_t* kept) {
  if (!kept) return NS_ERROR_NULL_POINTER;
  *kept = operation_->kept_as_edits();
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::GetTotalToProcess(int32_t* total) {
  if (!total) return NS_ERROR_NULL_POINTER;
  *total = operation_->total_to_process();
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::GetTotalProcessed(int32_t* total) {
  if (!total) return NS_ERROR_NULL_POINTER;
  *total = operation_->total_processed();
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadOperation::GetReport(uint32_t* count, WIRyxUploadReportLine*** lines) {
  return operation_->GetReport(count, lines);
}

NS_IMETHODIMP WRyxUploadOperation::GetProgress(uint32_t* count, WIRyxUploadReportLine*** lines) {
  return operation_->GetProgress(count, lines);
}

void WRyxUploadOperation::NotifyObservers(const char* topic, const PRUnichar* data) {
  // An observer may drop the last reference to this wrapper as it is told.
  nsCOMPtr<WIRyxUploadOperation> hold(this);
  // A copy, because Observe may call back into AddObserver or RemoveObserver and change
  // |observers_| during the loop. It also holds a reference to each observer; one removed midway
  // is still told in this round.
  const std::vector<nsCOMPtr<nsIObserver>> observers = observers_;
  for (const nsCOMPtr<nsIObserver>& observer : observers)
    observer->Observe(static_cast<WIRyxUploadOperation*>(this), topic, data);
}
