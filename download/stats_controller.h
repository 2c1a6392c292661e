// One grid's request for the statistics its rows lack: the ids to fetch,
// grouped by parent, the interval they are stored under, the queue through
// which a statistics thread hands records to the user-interface thread, and
// the cancel flag that a newer grid request sets.
//
// This is the controller's data and its hand-over. The statistics thread
// body (the retrievers that call the services) and the pushing of records
// into the store are added by the download work on top of it.
//
// Threads: the user-interface thread creates, cancels and deletes a
// controller; the statistics thread reads the ids and the cancel flag and
// fills the queue.
#ifndef DOWNLOAD_STATS_CONTROLLER_H_
#define DOWNLOAD_STATS_CONTROLLER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>

#include "download/stats_record.h"
#include "download/thread_safe_queue.h"

class Statements;

// Key of a statistics request: the parent's service id (1 for campaigns)
// and whether the campaign is site-targeted (cost per thousand). Keys order
// by parent, then false before true; equal keys keep their insertion order.
using StatsRequestKey = std::pair<int32_t, bool>;
// From the key to the service id of an item without statistics.
using StatsRequestMap = std::multimap<StatsRequestKey, int64_t>;

class StatsController {
 public:
  // Takes over |ids| and |queue| (neither may be null). |tab_type| is the
  // grid's TabType; |interval_id| the interval the records are stored under.
  StatsController(StatsRequestMap* ids, int16_t tab_type, int32_t interval_id,
                  int32_t start_date, int32_t end_date, ThreadSafeQueue<StatsRecord>* queue)
      : cancel_(false),
        ids_(ids),
        tab_type_(tab_type),
        interval_id_(interval_id),
        start_date_(start_date),
        end_date_(end_date),
        queue_(queue) {}

  // Frees the map and the queue together with the records still in it.
  virtual ~StatsController() {
    queue_->Clear();
    delete queue_;
    delete ids_;
  }

  StatsController(const StatsController&) = delete;
  StatsController& operator=(const StatsController&) = delete;

  // Asks the statistics thread to stop after the entry in hand. Any thread.
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }

  const StatsRequestMap& ids() const { return *ids_; }
  int16_t tab_type() const { return tab_type_; }
  int32_t interval_id() const { return interval_id_; }
  int32_t start_date() const { return start_date_; }
  int32_t end_date() const { return end_date_; }
  ThreadSafeQueue<StatsRecord>* queue() const { return queue_; }

 private:
  // Written by the user-interface thread, read by the statistics thread
  // without a lock.
  std::atomic<bool> cancel_;
  StatsRequestMap* ids_;
  int16_t tab_type_;
  int32_t interval_id_;
  int32_t start_date_;
  int32_t end_date_;
  ThreadSafeQueue<StatsRecord>* queue_;
};

#endif  // DOWNLOAD_STATS_CONTROLLER_H_
