/*
 * Gathers campaign ids and turns one statistics call for all of them into records on the caller's
 * queue; a repeated call without ClearStatsRetrieval requests the same ids again.
 */
#include "download/campaign_stats_retriever.h"

#include "service/error_codes.h"
#include "service/ryx_soap_header.h"

void CampaignStatsRetriever::QueueStatsRetrieval(int64_t id) {
  ids_.push_back(static_cast<int>(id));
}

bool CampaignStatsRetriever::DoStatsRetrieval(int32_t /*parent_id*/, bool cost_per_thousand,
                                              ThreadSafeQueue<StatsRecord>* queue) {
  if (ids_.empty()) return true;
  if (!header()) return false;
  cs::_ns1__getCampaignStats request;
  cs::_ns1__getCampaignStatsResponse response;
  request.campaignIds = &ids_;
  CommonRequestSetup(&request);
  const int code =
      proxy_.Call(*header(), &cs::Campaign::__ns1__getCampaignStats, &request, &response);
  // The request only borrowed the member vector, which outlives it and keeps its ids.
  request.campaignIds = nullptr;
  const bool ok = code == ErrorCodes::kSuccess;
  if (ok) {
    DereferenceAndPushBack(0, cost_per_thousand, response.getCampaignStatsReturn, queue);
  }
  // The records are copied; the answer's memory goes before the next group.
  if (proxy_.soap) {
    // From here the pointers in the response dangle, so the records must be pushed before.
    soap_destroy(proxy_.soap);
    soap_end(proxy_.soap);
  }
  return ok;
}
