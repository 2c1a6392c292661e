/*
 * Feeds one grid's missing statistics from the service to the store. GetStats, on the statistics
 * thread, turns the sorted ids into one request per key and fills the queue, while PushStats
 * empties it into the database on the other side. The two meet only in the queue and the cancel
 * flag, and failures go to a code shared by all controllers.
 */
#include "download/stats_controller.h"

#include "store/database.h"
#include "store/items/account_item.h"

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
  // The header is filled before the retriever receives its address.
  if (db) db->SetupHeader(db->account(), &header_);
  retriever_.reset(StatsRetriever::ForTabType(tab_type, &header_, start_date_, end_date_));
}

StatsController::~StatsController() {
  queue_->Clear();
  delete queue_;
  delete ids_;
}

namespace {

// The first failure since TakeFailure, -1 for none.
std::atomic<int32_t> first_failure{-1};

void NoteFailure(int32_t code) {
  int32_t none = -1;
  // The exchange succeeds only while the value is still -1, so later failures never replace the
  // first; negative codes are ignored.
  if (code >= 0) first_failure.compare_exchange_strong(none, code);
}

}  // namespace

int32_t StatsController::TakeFailure() { return first_failure.exchange(-1); }

void StatsController::StatsControlMain(void* controller) {
  if (controller) static_cast<StatsController*>(controller)->GetStats();
}

void StatsController::GetStats() {
  if (retriever_) {
    bool have_key = false;
    StatsRequestKey key;
    for (const auto& entry : *ids_) {
      if (cancelled()) break;
      // A changed key closes the group. With (5,false):10, (5,false):11 and (7,true):12, the third
      // entry sends 10 and 11 under parent 5, clears them, then queues 12.
      if (have_key && entry.first != key) {
        // A failed group loses its records only; the next groups still go.
        if (!retriever_->DoStatsRetrieval(key.first, key.second, queue_)) {
          NoteFailure(retriever_->last_code());
        }
        retriever_->ClearStatsRetrieval();
      }
      key = entry.first;
      have_key = true;
      retriever_->QueueStatsRetrieval(entry.second);
    }
    // The last group has no following key to trigger its request, so it is sent here.
    if (have_key && !cancelled() && !retriever_->DoStatsRetrieval(key.first, key.second, queue_)) {
      NoteFailure(retriever_->last_code());
    }
  }
  // Reached after cancelling and without a retriever too, since FeedingFinished would otherwise
  // stay false.
  queue_->FeedingHasFinished();
}

bool StatsController::PushStats(Statements* statements, bool* drained) {
  if (pusher_) return pusher_->PushStats(statements, queue_, interval_id_, drained);
  // Nothing of this type is ever stored; what came is dropped so that the
  // controller can go once its thread has finished.
  queue_->Clear();
  if (drained) *drained = true;
  return false;
}
