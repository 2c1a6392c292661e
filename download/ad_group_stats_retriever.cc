/*
 * Gathers ad group ids, requests their statistics under one campaign in a single call and pushes
 * the records onto the caller's queue; the ids stay queued until ClearStatsRetrieval.
 */
#include "download/ad_group_stats_retriever.h"

#include "service/error_codes.h"
#include "service/ryx_soap_header.h"

void AdGroupStatsRetriever::QueueStatsRetrieval(int64_t id) {
  ids_.push_back(static_cast<int>(id));
}

bool AdGroupStatsRetriever::DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                                             ThreadSafeQueue<StatsRecord>* queue) {
  // Tested before the header, so an empty group succeeds without a call even when there is no
  // header.
  if (ids_.empty()) return true;
  if (!header()) return false;
  ags::_ns1__getAdGroupStats request;
  ags::_ns1__getAdGroupStatsResponse response;
  request.campaignId = parent_id;
  request.adGroupIds = &ids_;
  CommonRequestSetup(&request);
  const int code =
      proxy_.Call(*header(), &ags::AdGroup::__ns1__getAdGroupStats, &request, &response);
  request.adGroupIds = nullptr;
  const bool ok = code == ErrorCodes::kSuccess;
  if (ok) {
    DereferenceAndPushBack(0, cost_per_thousand, response.getAdGroupStatsReturn, queue);
  }
  // The records are copied; the answer's memory goes before the next group.
  if (proxy_.soap) {
    // gSOAP needs this order: class instances go first, then the remaining data.
    soap_destroy(proxy_.soap);
    soap_end(proxy_.soap);
  }
  return ok;
}
