/*
 * Adapts the two download managers' constructors to plain function pointers, so that the store can
 * create either job through its hook table.
 */
#include "download/download_work.h"

#include "download/change_history_download.h"
#include "download/full_download_manager.h"
#include "store/database.h"
#include "store/download_hooks.h"

namespace {

DownloadJob* CreateDownload(Database* db, const AccountItem& account, bool refresh,
                            DownloadProgress* progress) {
  return new FullDownloadManager(db, account, refresh, progress);
}

DownloadJob* CreateUpdate(Database* db, const AccountItem& account, UpdateProgress* progress) {
  return new ChangeHistoryDownload(db, account, progress);
}

// Has static lifetime because SetDownloadHooks is given its address, not a copy.
const DownloadHooks kHooks = {&CreateDownload, &CreateUpdate};

}  // namespace

void DownloadWork::InstallHooks() { Database::SetDownloadHooks(&kHooks); }

void DownloadWork::RemoveHooks() { Database::SetDownloadHooks(nullptr); }
