// The process-wide settings that the application's command line sets and
// the service proxies, the download and the upload read. The application
// object derives from this struct, so they are also named through it.
//
// The settings are written only while the initial launch's command line is
// handled, before any worker thread exists, and read without a lock
// afterwards from any thread.
#ifndef SETTINGS_RYX_SETTINGS_H_
#define SETTINGS_RYX_SETTINGS_H_

#include <cstdint>

#include "platform/nsString.h"

struct RyxSettings {
  // The service base address to use instead of the built-in one ("endpoint"
  // flag, or the internal service in internal mode); empty for the built-in
  // one.
  static nsCString endpoint_;
  // The address the connectivity check calls.
  static nsCString check_connectivity_url_;
  // The most in-place edits one update call of an upload carries
  // ("updatebatchsize"); adds, deletes and moves are not bounded by it.
  static int32_t update_batch_size_;
  // Ad-group ids per download request ("dladgroups"); 0 or less: the
  // download's own default.
  static int32_t adgroups_per_request_;
  // Ad-group threads of a download ("dlthreads"); 0 or less: the download's
  // own default.
  static int32_t download_threads_;

  // Test hook: every setting back to its initial value. Never fails; call
  // it only while no other thread reads the settings.
  static void ResetForTesting();
};

#endif  // SETTINGS_RYX_SETTINGS_H_
