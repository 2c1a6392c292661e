// Fetches the statistics of one grid request from the service, one request
// per group of items that share a parent and a targeting, and queues the
// records for the user-interface thread.
//
// This is the interface the statistics controller drives; the retrievers of
// each service implement it. Each keeps one proxy for all its requests, so
// the service's throttling carries over from one group to the next.
//
// Threads: made on the user-interface thread, then used by the controller's
// statistics thread only.
#ifndef DOWNLOAD_STATS_RETRIEVER_H_
#define DOWNLOAD_STATS_RETRIEVER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "download/thread_safe_queue.h"
#include "store/rows/stats_record.h"

class RyxSoapHeader;

class StatsRetriever {
 public:
  // |header| (not owned; null makes every request fail) carries the
  // account's credentials; |start_date| and |end_date| (YYYYMMDD) are the
  // interval asked for.
  explicit StatsRetriever(RyxSoapHeader* header = nullptr, int32_t start_date = 0,
                          int32_t end_date = 0)
      : header_(header), start_date_(start_date), end_date_(end_date) {}
  virtual ~StatsRetriever() = default;

  StatsRetriever(const StatsRetriever&) = delete;
  StatsRetriever& operator=(const StatsRetriever&) = delete;

  // The retriever of a grid's TabType: keywords (0) and websites (1) by
  // criterion, creatives (2), ad groups (4), campaigns (5); null for the
  // types without statistics. The caller owns it.
  static StatsRetriever* ForTabType(int16_t tab_type, RyxSoapHeader* header, int32_t start_date,
                                    int32_t end_date);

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
  // The result code (ErrorCodes) of the last request, -1 while none failed
  // or none was made.
  int32_t last_code() const { return last_code_; }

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

 protected:
  // Fills what every statistics request carries: the interval's first and
  // last day as the service's dates, and the account's own time zone.
  template <typename Request>
  void CommonRequestSetup(Request* request) const {
    request->startDay = SoapDate(start_date_);
    request->endDay = SoapDate(end_date_);
    request->inPST = false;
  }

  RyxSoapHeader* header() const { return header_; }

 private:
  static std::string SoapDate(int32_t date);

  RyxSoapHeader* header_;
  int32_t start_date_;
  int32_t end_date_;

 protected:
  int32_t last_code_ = -1;
};

#endif  // DOWNLOAD_STATS_RETRIEVER_H_
