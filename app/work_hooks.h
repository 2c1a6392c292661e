// The one place the component points the store at the work above it: the
// download work's managers and the upload work's operations, which the
// store reaches only through the hooks they install
// (store/download_hooks.h, store/upload_operation_hooks.h). Called where the
// module is loaded; a test that builds the application object without
// loading the module calls it itself.
//
// Threads: user-interface thread, before any download or upload starts.
#ifndef APP_WORK_HOOKS_H_
#define APP_WORK_HOOKS_H_

class WorkHooks {
 public:
  // Installs the download and upload hooks for every store. Installing
  // again changes nothing.
  static void Install();
  // Takes them away again: downloads end as not available and no upload
  // operation is made.
  static void Remove();
};

#endif  // APP_WORK_HOOKS_H_
