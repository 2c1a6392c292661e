/*
 * Holds the storage and initial values of the settings, which ResetForTesting assigns again one by
 * one.
 */
#include "settings/ryx_settings.h"

namespace {

constexpr int32_t kDefaultUpdateBatchSize = 2500;

}  // namespace

nsCString RyxSettings::endpoint_;
nsCString RyxSettings::check_connectivity_url_(RYX_DEFAULT_SERVICE_BASE);
int32_t RyxSettings::update_batch_size_ = kDefaultUpdateBatchSize;
int32_t RyxSettings::adgroups_per_request_ = 0;
int32_t RyxSettings::download_threads_ = 0;

// Repeats the initializers above by hand; a setting left out here would carry over between tests.
void RyxSettings::ResetForTesting() {
  endpoint_.clear();
  check_connectivity_url_ = RYX_DEFAULT_SERVICE_BASE;
  update_batch_size_ = kDefaultUpdateBatchSize;
  adgroups_per_request_ = 0;
  download_threads_ = 0;
}
