/*
 * Holds the common base of a download run: the request header for service calls, the handling of
 * failures and the settling of proposal marks. Failures are noted under lock_; then the shared
 * header_ is cancelled and waiters are woken, so that one failure ends the whole run.
 */
#include "download/abstract_download_manager.h"

#include "download/download_service_calls.h"
#include "service/error_codes.h"
#include "service/service_failure_text.h"
#include "settings/download_preferences.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/items/statements.h"

AbstractDownloadManager::AbstractDownloadManager(Database* db, const AccountItem& account)
    : db_(db),
      database_path_(db ? std::string(db->db_path().get()) : std::string()),
      account_(account),
      include_deleted_(DownloadsKeepDeletedItems()),
      merger_(&tracker_) {
  if (db) db->SetupHeader(account_, &header_);
}

// Waits before this class's members are destroyed, so work still running on the threads can use
// them until it ends.
AbstractDownloadManager::~AbstractDownloadManager() { threads_.Wait(); }

// The inner block releases lock_ before Cancel and WakeWaiters. A std::mutex is not recursive, so
// code called there that took lock_ would deadlock if the block were widened.
void AbstractDownloadManager::RecordFailure(int32_t code) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    NoteFailureLocked(code);
  }
  // Also after a later failure: the calls still in flight must end.
  header_.Cancel();
  WakeWaiters();
}

void AbstractDownloadManager::RecordUnreadableAnswer(const std::string& words) {
  {
    // The lock stays held through Remember, so no other failure can be noted between this one and
    // its words.
    std::lock_guard<std::mutex> hold(lock_);
    // The words go with the run's failure only; an earlier one keeps its own.
    if (NoteFailureLocked(ErrorCodes::kSoapFailure)) {
      ErrorService::Detail detail;
      detail.text = words;
      detail.names_cause = true;
      ServiceFailureText::Remember(ErrorCodes::kSoapFailure, detail);
    }
  }
  header_.Cancel();
  WakeWaiters();
}

// A failure the store itself reports wins and is returned through StoreErrorCode. With a null db
// or a store failure of 0, the code is kStoreFailure and the remembered text names the item.
int AbstractDownloadManager::UnstorableItem(Database* db, const std::string& what) {
  const int failure = db ? db->store_failure() : 0;
  if (failure != 0) return StoreErrorCode(failure);
  ErrorService::Detail detail;
  detail.text = "the service's " + what + " could not be stored in the account file";
  detail.names_cause = true;
  ServiceFailureText::Remember(ErrorCodes::kStoreFailure, detail);
  return ErrorCodes::kStoreFailure;
}

// The recount comes first and happens on each call. While the account still has proposal rows, the
// update marks and the account's flag stay untouched. Needs a non-null db, unlike UnstorableItem.
void AbstractDownloadManager::SettleProposalMarks(Database* db, AccountItem* account,
                                                  bool updates) {
  // Left as they were, the marks would show a dropped proposal as waiting,
  // and the grids its removed item as proposed.
  db->RecountProposalMarks();
  Statements* statements = db->statements();
  if (statements->AccountHasProposalRows()) return;
  MarkUpdates(statements);
  account->set_has_updates(updates ? UPDATES_RECENT : UPDATES_NONE);
}

// Goes out with the same header_ that RecordFailure cancels.
int AbstractDownloadManager::GetAccountInfo(AccountItem* account) {
  return DownloadServiceCalls::GetAccountInfo(&header_, account);
}

int AbstractDownloadManager::DownloadCampaignNegatives(int32_t local_campaign_id,
                                                       int32_t campaign_id,
                                                       std::vector<AbstractCriterionItem*>* out) {
  return DownloadServiceCalls::DownloadCampaignNegatives(&header_, local_campaign_id, campaign_id,
                                                         out);
}
