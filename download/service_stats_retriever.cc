/*
 * Implements the fetch shared by the four statistics services, with each Call supplying the types
 * and member pointers. One call sends the queued ids as one request and moves the answer's records
 * into the queue; the ids stay until ClearStatsRetrieval.
 */
#include "download/service_stats_retriever.h"

#include "service/error_codes.h"
#include "service/ryx_soap_header.h"

template <class Call>
bool ServiceStatsRetriever<Call>::DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                                                   ThreadSafeQueue<StatsRecord>* queue) {
  if (ids_.empty()) return true;
  if (!header()) return false;
  typename Call::Request request;
  typename Call::Response response;
  // Decided at compile time: for CampaignStatsCall, whose kParent is null, no assignment is
  // compiled.
  if constexpr (Call::kParent != nullptr) request.*Call::kParent = parent_id;
  // The request borrows the ids; it must not free them with itself.
  request.*Call::kIds = &ids_;
  CommonRequestSetup(&request);
  const int code = proxy_.Call(*header(), Call::kOperation, &request, &response);
  request.*Call::kIds = nullptr;
  last_code_ = code;
  const bool ok = code == ErrorCodes::kSuccess;
  if (ok) {
    // For parent 7, keyword records carry 7 and those of the other three services carry 0.
    DereferenceAndPushBack(Call::kRecordsKeepParent ? parent_id : 0, cost_per_thousand,
                           response.*Call::kRecords, queue);
  }
  // The records are copied; the answer's memory goes before the next group.
  if (proxy_.soap) {
    soap_destroy(proxy_.soap);
    soap_end(proxy_.soap);
  }
  return ok;
}

// The body above is visible only here and the header declares these instantiations extern, so a
// new Call needs its own line or linking fails.
template class ServiceStatsRetriever<CampaignStatsCall>;
template class ServiceStatsRetriever<AdGroupStatsCall>;
template class ServiceStatsRetriever<KeywordStatsCall>;
template class ServiceStatsRetriever<CreativeStatsCall>;
