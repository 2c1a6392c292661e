// Database::PrepareMultiColumnView lives with the views it makes, so that the
// store's library does not depend on them.
#include <memory>

#include "download/stats_controller.h"
#include "platform/nsIWritablePropertyBag2.h"
#include "store/database.h"
#include "store/download_hooks.h"
#include "store/items/statements.h"
#include "views/multi_column_property_names.h"
#include "views/multi_column_view.h"

// Stops the statistics jobs under way, stamps the account's id, update flag and current interval
// on the request, then fills a new view from it. Whatever the fill leaves in the map of missing
// statistics goes to a new job. A null request returns null before any job is cancelled.
MultiColumnView* Database::PrepareMultiColumnView(nsIWritablePropertyBag2* request) {
  if (!request) return nullptr;
  for (StatsJob* controller : stats_controllers_) controller->Cancel();
  StatsIntervalItem* interval = account_.current_interval();
  request->SetPropertyAsInt32(MultiColumnPropertyNames::kAccountId, account_.local_id());
  request->SetPropertyAsInt32(MultiColumnPropertyNames::kHasUpdates, account_.has_updates());
  // With no current interval the property is left as the caller set it, and no job starts below.
  if (interval)
    request->SetPropertyAsInt32(MultiColumnPropertyNames::kStatsInterval, interval->interval_id());

  auto* view = new MultiColumnView(this, &statements_->column_map());
  auto missing = std::make_unique<StatsRequestMap>();
  view->FillView(request, missing.get());

  int32_t tab_type = 0;
  if (interval && !missing->empty() && IsAccountAuthenticated(&account_) &&
      NS_SUCCEEDED(request->GetPropertyAsInt32(MultiColumnPropertyNames::kTabType, &tab_type))) {
    // The controller takes the map over through release(); on paths that start no job, the
    // unique_ptr frees it.
    auto* controller = new StatsController(this, missing.release(), static_cast<int16_t>(tab_type),
                                           interval, new ThreadSafeQueue<StatsRecord>());
    StartStatsController(controller);
  }
  return view;
}
