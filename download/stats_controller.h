// One grid's request for the statistics its rows lack: the ids to fetch,
// grouped by parent, the interval they are stored under, the request header
// of the store's current account, the queue through which a statistics
// thread hands records to the user-interface thread, and the cancel flag
// that a newer grid request sets.
//
// Its statistics thread (StatsControlMain) walks the ids group by group
// through the retriever, which calls the service and fills the queue; the
// user-interface thread writes what the queue holds into the store
// (PushStats). The retriever of the grid's type is made with the
// controller; set_retriever replaces it.
//
// Threads: the user-interface thread creates, cancels, pushes and deletes a
// controller; the statistics thread reads the ids, the header and the cancel
// flag and fills the queue.
#ifndef DOWNLOAD_STATS_CONTROLLER_H_
#define DOWNLOAD_STATS_CONTROLLER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "download/stats_pusher.h"
#include "download/stats_retriever.h"
#include "download/thread_safe_queue.h"
#include "service/ryx_soap_header.h"
#include "store/download_hooks.h"
#include "store/rows/stats_record.h"

class Database;
class Statements;
class StatsIntervalItem;

// Key of a statistics request: the parent's service id (1 for campaigns)
// and whether the campaign is site-targeted (cost per thousand). Keys order
// by parent, then false before true; equal keys keep their insertion order.
using StatsRequestKey = std::pair<int32_t, bool>;
// From the key to the service id of an item without statistics.
using StatsRequestMap = std::multimap<StatsRequestKey, int64_t>;

class StatsController : public StatsJob {
 public:
  // Takes over |ids| and |queue| (neither may be null). |tab_type| is the
  // grid's TabType, which chooses the retriever and the pusher (none for
  // the types without statistics); |interval|'s id and dates are noted (null notes -1 and no
  // dates). The header gets the credentials |db| holds for its current
  // account (none when |db| is null). User-interface thread.
  StatsController(Database* db, StatsRequestMap* ids, int16_t tab_type,
                  const StatsIntervalItem* interval, ThreadSafeQueue<StatsRecord>* queue);

  // Frees the queue together with the records still in it, the map, the
  // header, the pusher and the retriever.
  ~StatsController() override;

  StatsController(const StatsController&) = delete;
  StatsController& operator=(const StatsController&) = delete;

  // Asks the statistics thread to stop after the entry in hand. Any thread.
  void Cancel() override { cancel_.store(true, std::memory_order_relaxed); }
  // A newer grid request lets the request in flight finish; a store that
  // goes away does not wait for it: the header closes its socket.
  void Abort() override {
    Cancel();
    header_.Cancel();
  }
  bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }

  // The body of the statistics thread; |controller| is the StatsController.
  // Runs GetStats.
  static void StatsControlMain(void* controller);

  // The result code of the first statistics request that failed since the
  // last call, -1 when none did; the next call starts afresh. What the
  // user sees of statistics that could not be fetched. Any thread.
  static int32_t TakeFailure();

  // Walks the ids in key order and has the retriever fetch each group of
  // equal keys into the queue; stops after the entry in hand once
  // cancelled, leaving the group in hand unfetched. Always finishes the
  // queue's feeding at the end. Without a retriever nothing is fetched.
  // Statistics thread.
  void GetStats() override;

  // Takes over |retriever|, which fetches the records of this request's
  // kind; replaces (and deletes) the one held. Before the thread starts.
  void set_retriever(StatsRetriever* retriever) { retriever_.reset(retriever); }
  StatsRetriever* retriever() const { return retriever_.get(); }

  // Writes queued records under the interval id for at most one time slice
  // (StatsPusher::kMaxLoopTicks). |drained| (may be null) becomes true when
  // the queue was found empty. Returns whether any record was written. A
  // controller of a type without statistics writes nothing: it deletes what
  // is queued and reports the queue drained. Thread of |statements|.
  bool PushStats(Statements* statements, bool* drained) override;
  // Whether the statistics thread finished feeding the queue. Any thread.
  bool FeedingFinished() const override { return queue_->HasFeedingBeenFinished(); }

  const StatsRequestMap& ids() const { return *ids_; }
  int16_t tab_type() const { return tab_type_; }
  int32_t interval_id() const { return interval_id_; }
  int32_t start_date() const { return start_date_; }
  int32_t end_date() const { return end_date_; }
  ThreadSafeQueue<StatsRecord>* queue() const { return queue_; }
  const RyxSoapHeader& header() const { return header_; }
  RyxSoapHeader* mutable_header() { return &header_; }

 private:
  // Written by the user-interface thread, read by the statistics thread
  // without a lock.
  std::atomic<bool> cancel_;
  std::unique_ptr<StatsRetriever> retriever_;
  std::unique_ptr<StatsPusher> pusher_;
  StatsRequestMap* ids_;
  int16_t tab_type_;
  int32_t interval_id_;
  int32_t start_date_;
  int32_t end_date_;
  ThreadSafeQueue<StatsRecord>* queue_;
  RyxSoapHeader header_;
};

#endif  // DOWNLOAD_STATS_CONTROLLER_H_
