#include "download/stats_controller.h"

#include "store/account_item.h"
#include "store/database.h"

StatsController::StatsController(Database* db, StatsRequestMap* ids, int16_t tab_type,
                                 const StatsIntervalItem* interval,
                                 ThreadSafeQueue<StatsRecord>* queue)
    : cancel_(false),
      pusher_(StatsPusher::ForTabType(tab_type)),
      ids_(ids),
      tab_type_(tab_type),
      interval_id_(interval ? interval->interval_id() : -1),
      start_date_(interval ? interval->start_date() : 0),
      end_date_(interval ? interval->end_date() : 0),
      queue_(queue) {
  if (db) db->SetupHeader(db->account(), &header_);
}

StatsController::~StatsController() {
  queue_->Clear();
  delete queue_;
  delete ids_;
}

bool StatsController::PushStats(Statements* statements, bool* drained) {
  if (pusher_) return pusher_->PushStats(statements, queue_, interval_id_, drained);
  // Nothing of this type is ever stored; what came is dropped so that the
  // controller can go once its thread has finished.
  queue_->Clear();
  if (drained) *drained = true;
  return false;
}
