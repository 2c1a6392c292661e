/*
 * Moves queued statistics records into the store with one shared loop, to which each pusher passes
 * the member pointer of its own Statements insert. The loop takes a record off the queue, inserts
 * it and deletes it until the queue is empty or the time slice is used up. |drained| tells these
 * two ends apart, so a false value means the caller has to come again.
 */
#include "download/stats_pusher.h"

#include "store/items/statements.h"

const PRIntervalTime StatsPusher::kMaxLoopTicks = PR_MillisecondsToInterval(150);

StatsPusher::~StatsPusher() = default;

StatsPusher* StatsPusher::ForTabType(int16_t tab_type) {
  switch (tab_type) {
    case 0: return new KeywordStatsPusher;
    case 1: return new WebsiteStatsPusher;
    case 2: return new CreativeStatsPusher;
    case 4: return new AdGroupStatsPusher;
    case 5: return new CampaignStatsPusher;
    default: return nullptr;
  }
}

bool StatsPusher::PushStatsHelper(Statements* statements, ThreadSafeQueue<StatsRecord>* queue,
                                  int32_t interval_id, InsertStat insert, bool* drained) {
  // The queue is not looked at here, so the answer is "not drained", even if it holds nothing.
  if (!statements || !queue || !insert) {
    if (drained) *drained = false;
    return false;
  }
  const PRIntervalTime start = PR_IntervalNow();
  bool pushed = false;
  bool empty = false;
  // One hold for the whole slice: the statistics thread's Add waits.
  PR_EnterMonitor(queue->monitor());
  for (;;) {
    StatsRecord* record = queue->NonBlockingRemove();
    if (!record) {
      empty = true;
      break;
    }
    (statements->*insert)(record, interval_id);
    // The record left the queue with the remove and belongs to this loop, so it is deleted
    // whatever the insert returned.
    delete record;
    pushed = true;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 0x20 ticks. Testing after the insert lets every call on a filled queue write at least one
    // record.
    if (static_cast<PRIntervalTime>(PR_IntervalNow() - start) > kMaxLoopTicks) break;
  }
  PR_ExitMonitor(queue->monitor());
  if (drained) *drained = empty;
  return pushed;
}

bool CampaignStatsPusher::PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue,
                                    int32_t interval_id, bool* drained) {
  return PushStatsHelper(statements, queue, interval_id, &Statements::InsertCampaignStat, drained);
}

bool AdGroupStatsPusher::PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue,
                                   int32_t interval_id, bool* drained) {
  return PushStatsHelper(statements, queue, interval_id, &Statements::InsertAdGroupStat, drained);
}

bool KeywordStatsPusher::PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue,
                                   int32_t interval_id, bool* drained) {
  return PushStatsHelper(statements, queue, interval_id, &Statements::InsertKeywordStat, drained);
}

bool WebsiteStatsPusher::PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue,
                                   int32_t interval_id, bool* drained) {
  return PushStatsHelper(statements, queue, interval_id, &Statements::InsertWebsiteStat, drained);
}

bool CreativeStatsPusher::PushStats(Statements* statements, ThreadSafeQueue<StatsRecord>* queue,
                                    int32_t interval_id, bool* drained) {
  return PushStatsHelper(statements, queue, interval_id, &Statements::InsertCreativeStat, drained);
}
