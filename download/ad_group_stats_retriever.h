// Fetches ad groups' statistics, one request per campaign and targeting.
//
// Threads: see StatsRetriever.
#ifndef DOWNLOAD_AD_GROUP_STATS_RETRIEVER_H_
#define DOWNLOAD_AD_GROUP_STATS_RETRIEVER_H_

#include <cstdint>
#include <vector>

#include "agsAdGroupProxy.h"
#include "download/stats_retriever.h"
#include "service/proxy_wrapper.h"

class AdGroupStatsRetriever : public StatsRetriever {
 public:
  AdGroupStatsRetriever(RyxSoapHeader* header, int32_t start_date, int32_t end_date)
      : StatsRetriever(header, start_date, end_date) {}

  void QueueStatsRetrieval(int64_t id) override;
  // False when the request failed (its records are lost) or there is no
  // header.
  bool DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                        ThreadSafeQueue<StatsRecord>* queue) override;
  void ClearStatsRetrieval() override { ids_.clear(); }

 private:
  ProxyWrapper<ags::AdGroup> proxy_;
  std::vector<int> ids_;
};

#endif  // DOWNLOAD_AD_GROUP_STATS_RETRIEVER_H_
