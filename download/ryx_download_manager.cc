#include "download/ryx_download_manager.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "store/database.h"

namespace {

RyxDownloadManager* MakeBuiltIn(Database* db, const AccountItem& account, bool refresh,
                                DownloadProgress* progress) {
  return new RyxDownloadManager(db, account, refresh, progress);
}

RyxDownloadManager::Factory g_factory = &MakeBuiltIn;

bool DownloadDeletedPref() {
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  if (!prefs) return false;
  nsCOMPtr<nsIPrefBranch> branch;
  if (NS_FAILED(prefs->GetBranch("application.settings.", getter_AddRefs(branch))) || !branch)
    return false;
  bool value = false;
  return NS_SUCCEEDED(branch->GetBoolPref("downloadDeletedCampaigns", &value)) && value;
}

}  // namespace

void RyxDownloadManager::SetFactory(Factory factory) {
  g_factory = factory ? factory : &MakeBuiltIn;
}

RyxDownloadManager* RyxDownloadManager::Create(Database* db, const AccountItem& account,
                                               bool refresh, DownloadProgress* progress) {
  RyxDownloadManager* manager = g_factory(db, account, refresh, progress);
  return manager ? manager : MakeBuiltIn(db, account, refresh, progress);
}

RyxDownloadManager::RyxDownloadManager(Database* db, const AccountItem& account, bool refresh,
                                       DownloadProgress* progress)
    : db_(db),
      account_(account),
      refresh_(refresh),
      include_deleted_(DownloadDeletedPref()),
      progress_(progress) {
  if (db) db->SetupHeader(account_, &header_);
}

RyxDownloadManager::~RyxDownloadManager() { threads_.Wait(); }

bool RyxDownloadManager::Execute() {
  if (StartThread([this] { WriterMain(); })) return true;
  Finish(static_cast<int32_t>(NS_ERROR_OUT_OF_MEMORY));
  return false;
}

void RyxDownloadManager::WriterMain() { Finish(static_cast<int32_t>(NS_ERROR_NOT_IMPLEMENTED)); }

void RyxDownloadManager::Finish(int32_t result) {
  if (!progress_) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (result != -1) progress_->result.store(result, std::memory_order_relaxed);
  bool failed = result != -1 || progress_->state() == DOWNLOAD_CANCELLED;
  progress_->set_state(failed ? DOWNLOAD_CANCEL_DONE : DOWNLOAD_DONE);
}
