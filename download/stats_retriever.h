// Fetches the statistics of one grid request from the service, one request
// per group of items that share a parent and a targeting, and queues the
// records for the user-interface thread.
//
// This is the interface the statistics controller drives; the retrievers of
// each service implement it.
//
// Threads: used by the controller's statistics thread only.
#ifndef DOWNLOAD_STATS_RETRIEVER_H_
#define DOWNLOAD_STATS_RETRIEVER_H_

#include <cstdint>

#include "download/stats_record.h"
#include "download/thread_safe_queue.h"

class StatsRetriever {
 public:
  virtual ~StatsRetriever() = default;

  // Notes one more item, by its service id, for the next request.
  virtual void QueueStatsRetrieval(int64_t id) = 0;
  // One request for the noted items of parent |parent_id| (1 for
  // campaigns) and targeting |cost_per_thousand|; every record returned is
  // added to |queue| in the order returned. True on success, and when no
  // item is noted (nothing is requested then).
  virtual bool DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                                ThreadSafeQueue<StatsRecord>* queue) = 0;
  // Forgets the noted items.
  virtual void ClearStatsRetrieval() = 0;
};

#endif  // DOWNLOAD_STATS_RETRIEVER_H_
