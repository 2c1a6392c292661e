/*
 * Connects the store with the download and upload work and disconnects both again through static
 * hooks.
 */
#include "app/work_hooks.h"

#include "download/download_work.h"
#include "store/database.h"
#include "upload/upload_operation.h"

void WorkHooks::Install() {
  DownloadWork::InstallHooks();
  UploadOperation::InstallHooks();
}

void WorkHooks::Remove() {
  DownloadWork::RemoveHooks();
  Database::SetUploadOperationHooks(nullptr);
}
