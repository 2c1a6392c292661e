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
#include <vector>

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

  // Adds one StatsRecord per record of a service's answer |list| (null
  // entries skipped) to |queue|, in the order returned, each with
  // |parent_id|, |cost_per_thousand| and a copy of the record's values. A
  // finished queue deletes them at once. |Record| is any of the services'
  // statistics record types.
  template <typename Record>
  static void DereferenceAndPushBack(int32_t parent_id, bool cost_per_thousand,
                                     const std::vector<Record*>* list,
                                     ThreadSafeQueue<StatsRecord>* queue) {
    if (!list || !queue) return;
    for (const Record* record : *list) {
      if (!record) continue;
      auto* copy = new StatsRecord;
      copy->parent_id = parent_id;
      copy->cost_per_thousand = cost_per_thousand;
      copy->average_position = record->averagePosition;
      copy->clicks = record->clicks;
      copy->conversion_rate = record->conversionRate;
      copy->conversions = record->conversions;
      copy->cost = record->cost;
      copy->id = record->id;
      copy->impressions = record->impressions;
      queue->Add(copy);
    }
  }
};

#endif  // DOWNLOAD_STATS_RETRIEVER_H_
