/*
 * Gives five process-wide settings their storage and the values they hold before anything sets
 * them.
 */
#include "app/wryx_application.h"

nsCString WRyxApplication::endpoint_;
nsCString WRyxApplication::check_connectivity_url_(RYX_DEFAULT_SERVICE_BASE);
int32_t WRyxApplication::update_batch_size_ = 2500;
int32_t WRyxApplication::adgroups_per_request_ = 0;
int32_t WRyxApplication::download_threads_ = 0;
