// Fetches campaigns' statistics, one request per targeting (the parent id of
// a campaign group names no parent and is not sent).
//
// Threads: see StatsRetriever.
#ifndef DOWNLOAD_CAMPAIGN_STATS_RETRIEVER_H_
#define DOWNLOAD_CAMPAIGN_STATS_RETRIEVER_H_

#include <cstdint>
#include <vector>

#include "csCampaignProxy.h"
#include "download/stats_retriever.h"
#include "service/proxy_wrapper.h"

class CampaignStatsRetriever : public StatsRetriever {
 public:
  CampaignStatsRetriever(RyxSoapHeader* header, int32_t start_date, int32_t end_date)
      : StatsRetriever(header, start_date, end_date) {}

  void QueueStatsRetrieval(int64_t id) override;
  // False when the request failed (its records are lost) or there is no
  // header.
  bool DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                        ThreadSafeQueue<StatsRecord>* queue) override;
  void ClearStatsRetrieval() override { ids_.clear(); }

 private:
  ProxyWrapper<cs::Campaign> proxy_;
  std::vector<int> ids_;
};

#endif  // DOWNLOAD_CAMPAIGN_STATS_RETRIEVER_H_
