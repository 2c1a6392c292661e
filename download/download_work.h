// The download work as the store reaches it: installs the store's download
// hooks (store/download_hooks.h), which make a FullDownloadManager for a
// full download or a refresh and a ChangeHistoryDownload for a change
// download.
//
// Threads: user-interface thread, before any download starts.
#ifndef DOWNLOAD_DOWNLOAD_WORK_H_
#define DOWNLOAD_DOWNLOAD_WORK_H_

class DownloadWork {
 public:
  // Points every store at the download managers. Installing again changes
  // nothing.
  static void InstallHooks();
  // Takes them away again: every store's downloads end as not available.
  static void RemoveHooks();
};

#endif  // DOWNLOAD_DOWNLOAD_WORK_H_
