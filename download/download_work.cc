#include "download/download_work.h"

#include "download/ryx_download_manager.h"
#include "download/ryx_update_manager.h"
#include "store/database.h"
#include "store/download_hooks.h"

namespace {

DownloadJob* CreateDownload(Database* db, const AccountItem& account, bool refresh,
                            DownloadProgress* progress) {
  return RyxDownloadManager::Create(db, account, refresh, progress);
}

DownloadJob* CreateUpdate(Database* db, const AccountItem& account, UpdateProgress* progress) {
  return RyxUpdateManager::Create(db, account, progress);
}

const DownloadHooks kHooks = {&CreateDownload, &CreateUpdate};

}  // namespace

void DownloadWork::InstallHooks() { Database::SetDownloadHooks(&kHooks); }

void DownloadWork::RemoveHooks() { Database::SetDownloadHooks(nullptr); }
