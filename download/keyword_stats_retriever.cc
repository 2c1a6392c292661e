/*
 * Fetches the statistics of one ad group's queued criteria in a single request. Ids gather in ids_
 * and stay there after a fetch, so ClearStatsRetrieval must run before the next group's ids are
 * queued.
 */
#include "download/keyword_stats_retriever.h"

#include "service/error_codes.h"
#include "service/ryx_soap_header.h"

void KeywordStatsRetriever::QueueStatsRetrieval(int64_t id) {
  ids_.push_back(static_cast<LONG64>(id));
}

bool KeywordStatsRetriever::DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                                             ThreadSafeQueue<StatsRecord>* queue) {
  // An empty group counts as success without a request, even when there is no header.
  if (ids_.empty()) return true;
  if (!header()) return false;
  crits::_ns1__getCriterionStats request;
  crits::_ns1__getCriterionStatsResponse response;
  request.adGroupId = parent_id;
  request.criterionIds = &ids_;
  CommonRequestSetup(&request);
  const int code =
      proxy_.Call(*header(), &crits::Criterion::__ns1__getCriterionStats, &request, &response);
  // ids_ belongs to this object, so the request lets go of it before being destroyed.
  request.criterionIds = nullptr;
  const bool ok = code == ErrorCodes::kSuccess;
  if (ok) {
    DereferenceAndPushBack(parent_id, cost_per_thousand, response.getCriterionStatsReturn, queue);
  }
  // The records are copied; the answer's memory goes before the next group.
  if (proxy_.soap) {
    soap_destroy(proxy_.soap);
    soap_end(proxy_.soap);
  }
  return ok;
}
