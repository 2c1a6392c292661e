// Writes the statistics records that a statistics thread queued into the
// store, in time slices, on the user-interface thread.
//
// One pusher per item kind, each naming the Statements insert of its kind.
// A slice holds the queue's monitor, so the statistics thread's Add waits
// at most one slice; the clock is read after each record, so a slice can run
// over by the time of one insert.
//
// Threads: PushStats runs on the thread that owns |statements| (the
// user-interface thread); the queue may be fed from any thread meanwhile.
#ifndef DOWNLOAD_STATS_PUSHER_H_
#define DOWNLOAD_STATS_PUSHER_H_

#include <cstdint>

#include "download/thread_safe_queue.h"
#include "platform/nspr.h"
#include "store/rows/stats_record.h"

class Statements;

class StatsPusher {
 public:
  // The longest slice of one PushStats call: 150 ms.
  static const PRIntervalTime kMaxLoopTicks;

  virtual ~StatsPusher();

  // Writes queued records under |interval_id| for at most one slice,
  // deleting each after writing it. |drained| (may be null) becomes true
  // when the queue was found empty, false when the slice ran out first.
  // Returns whether any record was written. Null |statements| or |queue|
  // writes nothing.
  virtual bool PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue,
                         int32_t interval_id, bool* drained) = 0;

  // The pusher of a grid's TabType (0 keywords, 1 websites, 2 text ads,
  // 4 ad groups, 5 campaigns), owned by the caller; null for the types
  // without statistics (3, negatives, and any other value).
  static StatsPusher* ForTabType(int16_t tab_type);

 protected:
  // The Statements insert of one kind; its result is not used.
  typedef int (Statements::*InsertStat)(const StatsRecord* record, int32_t interval_id);

  // The one body of every pusher's PushStats.
  static bool PushStatsHelper(Statements* statements, ThreadSafeQueue<StatsRecord>* queue,
                              int32_t interval_id, InsertStat insert, bool* drained);
};

class CampaignStatsPusher : public StatsPusher {
 public:
  bool PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue, int32_t interval_id,
                 bool* drained) override;
};

class AdGroupStatsPusher : public StatsPusher {
 public:
  bool PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue, int32_t interval_id,
                 bool* drained) override;
};

class KeywordStatsPusher : public StatsPusher {
 public:
  bool PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue, int32_t interval_id,
                 bool* drained) override;
};

class WebsiteStatsPusher : public StatsPusher {
 public:
  bool PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue, int32_t interval_id,
                 bool* drained) override;
};

class CreativeStatsPusher : public StatsPusher {
 public:
  bool PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue, int32_t interval_id,
                 bool* drained) override;
};

#endif  // DOWNLOAD_STATS_PUSHER_H_
