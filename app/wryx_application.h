// The application object's process-wide settings. They are written only
// while the command line of the initial launch is handled, on the
// user-interface thread and before any worker thread exists, and read
// without a lock afterwards by the service proxies, the download and the
// upload.
#ifndef APP_WRYX_APPLICATION_H_
#define APP_WRYX_APPLICATION_H_

#include <cstdint>

#include "platform/nsString.h"

class WRyxApplication {
 public:
  // The service base address to use instead of the built-in one ("endpoint"
  // flag); empty for the built-in one.
  static nsCString endpoint_;
  // The address the connectivity check calls.
  static nsCString check_connectivity_url_;
  // Items per upload batch ("updatebatchsize").
  static int32_t update_batch_size_;
  // Ad-group ids per download request ("dladgroups"); 0 or less: the
  // download's own default.
  static int32_t adgroups_per_request_;
  // Ad-group threads of a download ("dlthreads"); 0 or less: the download's
  // own default.
  static int32_t download_threads_;
};

#endif  // APP_WRYX_APPLICATION_H_
