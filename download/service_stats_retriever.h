// The statistics retrievers of the four services. Their requests differ
// only in the service's types and operation, the request's parent and id
// members and the answer's list, so ServiceStatsRetriever<Call> writes the
// retriever once and each Call names those parts of one service:
//
//   CampaignStatsRetriever  getCampaignStats   one request per targeting (a
//                                              campaign group's parent id
//                                              names no parent: not sent)
//   AdGroupStatsRetriever   getAdGroupStats    one per campaign and targeting
//   KeywordStatsRetriever   getCriterionStats  one per ad group, keywords or
//                                              websites; the records carry
//                                              the ad group's service id,
//                                              which finds the stored row
//                                              together with the criterion's
//                                              id (criterion ids are 64-bit)
//   CreativeStatsRetriever  getCreativeStats   one per ad group
//
// Failures: DoStatsRetrieval is false when the request failed (its records
// are lost) or there is no header. Threads: see StatsRetriever.
#ifndef DOWNLOAD_SERVICE_STATS_RETRIEVER_H_
#define DOWNLOAD_SERVICE_STATS_RETRIEVER_H_

#include <cstdint>
#include <vector>

#include "agsAdGroupProxy.h"
#include "critsCriterionProxy.h"
#include "crsCreativeProxy.h"
#include "csCampaignProxy.h"
#include "download/stats_retriever.h"
#include "service/proxy_wrapper.h"

template <class Call>
class ServiceStatsRetriever : public StatsRetriever {
 public:
  ServiceStatsRetriever(RyxSoapHeader* header, int32_t start_date, int32_t end_date)
      : StatsRetriever(header, start_date, end_date) {}

  void QueueStatsRetrieval(int64_t id) override {
    ids_.push_back(static_cast<typename Call::Id>(id));
  }
  bool DoStatsRetrieval(int32_t parent_id, bool cost_per_thousand,
                        ThreadSafeQueue<StatsRecord>* queue) override;
  void ClearStatsRetrieval() override { ids_.clear(); }

 private:
  ProxyWrapper<typename Call::Proxy> proxy_;
  std::vector<typename Call::Id> ids_;
};

// Each Call: the service's proxy, request and answer types, the type of the
// queued ids, the operation, the request's member for the group's parent id
// (null when the request names no parent), its member for the ids, the
// answer's list of records, and whether the records keep the parent id (else
// they carry 0).
struct CampaignStatsCall {
  using Proxy = cs::Campaign;
  using Request = cs::_ns1__getCampaignStats;
  using Response = cs::_ns1__getCampaignStatsResponse;
  using Id = int;
  static constexpr auto kOperation = &Proxy::__ns1__getCampaignStats;
  static constexpr int Request::*kParent = nullptr;
  static constexpr auto kIds = &Request::campaignIds;
  static constexpr auto kRecords = &Response::getCampaignStatsReturn;
  static constexpr bool kRecordsKeepParent = false;
};

struct AdGroupStatsCall {
  using Proxy = ags::AdGroup;
  using Request = ags::_ns1__getAdGroupStats;
  using Response = ags::_ns1__getAdGroupStatsResponse;
  using Id = int;
  static constexpr auto kOperation = &Proxy::__ns1__getAdGroupStats;
  static constexpr int Request::*kParent = &Request::campaignId;
  static constexpr auto kIds = &Request::adGroupIds;
  static constexpr auto kRecords = &Response::getAdGroupStatsReturn;
  static constexpr bool kRecordsKeepParent = false;
};

struct KeywordStatsCall {
  using Proxy = crits::Criterion;
  using Request = crits::_ns1__getCriterionStats;
  using Response = crits::_ns1__getCriterionStatsResponse;
  using Id = LONG64;
  static constexpr auto kOperation = &Proxy::__ns1__getCriterionStats;
  static constexpr int Request::*kParent = &Request::adGroupId;
  static constexpr auto kIds = &Request::criterionIds;
  static constexpr auto kRecords = &Response::getCriterionStatsReturn;
  static constexpr bool kRecordsKeepParent = true;
};

struct CreativeStatsCall {
  using Proxy = crs::Creative;
  using Request = crs::_ns1__getCreativeStats;
  using Response = crs::_ns1__getCreativeStatsResponse;
  using Id = int;
  static constexpr auto kOperation = &Proxy::__ns1__getCreativeStats;
  static constexpr int Request::*kParent = &Request::adGroupId;
  static constexpr auto kIds = &Request::creativeIds;
  static constexpr auto kRecords = &Response::getCreativeStatsReturn;
  static constexpr bool kRecordsKeepParent = false;
};

extern template class ServiceStatsRetriever<CampaignStatsCall>;
extern template class ServiceStatsRetriever<AdGroupStatsCall>;
extern template class ServiceStatsRetriever<KeywordStatsCall>;
extern template class ServiceStatsRetriever<CreativeStatsCall>;

using CampaignStatsRetriever = ServiceStatsRetriever<CampaignStatsCall>;
using AdGroupStatsRetriever = ServiceStatsRetriever<AdGroupStatsCall>;
using KeywordStatsRetriever = ServiceStatsRetriever<KeywordStatsCall>;
using CreativeStatsRetriever = ServiceStatsRetriever<CreativeStatsCall>;

#endif  // DOWNLOAD_SERVICE_STATS_RETRIEVER_H_
