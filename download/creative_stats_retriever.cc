/*
 * Collects creative ids and fetches their statistics for one parent ad group in a single service
 * call. Ids are queued first; the retrieval then sends the whole list and passes the records to
 * the caller's queue.
 */
#include "download/creative_stats_retriever.h"

#include "service/error_codes.h"
#include "service/ryx_soap_header.h"

void CreativeStatsRetriever::QueueStatsRetrieval(int64_t id) {
  ids_.push_back(static_cast<int>(id));
}

bool CreativeStatsRetriever::DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                                              ThreadSafeQueue<StatsRecord>* queue) {
  // With nothing queued this succeeds without a call, even when there is no header.
  if (ids_.empty()) return true;
  if (!header()) return false;
  crs::_ns1__getCreativeStats request;
  crs::_ns1__getCreativeStatsResponse response;
  request.adGroupId = parent_id;
  request.creativeIds = &ids_;
  CommonRequestSetup(&request);
  const int code =
      proxy_.Call(*header(), &crs::Creative::__ns1__getCreativeStats, &request, &response);
  request.creativeIds = nullptr;
  const bool ok = code == ErrorCodes::kSuccess;
  if (ok) {
    DereferenceAndPushBack(0, cost_per_thousand, response.getCreativeStatsReturn, queue);
  }
  // The records are copied; the answer's memory goes before the next group.
  if (proxy_.soap) {
    soap_destroy(proxy_.soap);
    soap_end(proxy_.soap);
  }
  return ok;
}
