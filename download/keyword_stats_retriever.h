// Fetches keywords' or websites' statistics, one request per ad group; the
// records carry the ad group's service id, which finds the stored row
// together with the criterion's id (criterion ids are 64-bit).
//
// Threads: see StatsRetriever.
#ifndef DOWNLOAD_KEYWORD_STATS_RETRIEVER_H_
#define DOWNLOAD_KEYWORD_STATS_RETRIEVER_H_

#include <cstdint>
#include <vector>

#include "critsCriterionProxy.h"
#include "download/stats_retriever.h"
#include "service/proxy_wrapper.h"

class KeywordStatsRetriever : public StatsRetriever {
 public:
  KeywordStatsRetriever(RyxSoapHeader* header, int32_t start_date, int32_t end_date)
      : StatsRetriever(header, start_date, end_date) {}

  void QueueStatsRetrieval(int64_t id) override;
  // False when the request failed (its records are lost) or there is no
  // header.
  bool DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                        ThreadSafeQueue<StatsRecord>* queue) override;
  void ClearStatsRetrieval() override { ids_.clear(); }

 private:
  ProxyWrapper<crits::Criterion> proxy_;
  std::vector<LONG64> ids_;
};

#endif  // DOWNLOAD_KEYWORD_STATS_RETRIEVER_H_
