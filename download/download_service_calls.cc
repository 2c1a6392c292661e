/*
 * Makes single service calls through a proxy local to each call, and hands results over only after
 * the call's code has been checked. The account call also turns the answer's date into the
 * account's download time, using the time parser at the end. Failures come back as codes, with the
 * caller's data left as it was.
 */
#include "download/download_service_calls.h"

#include <cstdint>
#include <limits>

// Each service's proxy header comes before the wrapper that names it.
#include "asAccountProxy.h"
#include "critsCriterionProxy.h"
#include "platform/nspr.h"
#include "service/error_codes.h"
#include "service/proxy_wrapper.h"
#include "service/ryx_soap_header.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/account_item.h"
#include "store/rows/item_state.h"

int DownloadServiceCalls::GetAccountInfo(RyxSoapHeader* header, AccountItem* account) {
  if (!header || !account) return ErrorCodes::kSoapFailure;
  ProxyWrapper<as::Account> proxy;
  as::_ns1__getAccountInfo request;
  as::_ns1__getAccountInfoResponse response;
  const int code = proxy.Call(*header, &as::Account::__ns1__getAccountInfo, &request, &response);
  if (code != ErrorCodes::kSuccess && code != kInfoWithoutRecord) return code;
  // The last download time comes from the service's clock only: the next
  // change-history download asks for changes since it.
  uint32_t seconds = 0;
  // Parsed before |account| is touched, so an unusable date leaves both the record and the old
  // download time in place.
  if (!ParseServerTime(proxy.response_date(), &seconds)) return ErrorCodes::kNoServerTime;
  // With kInfoWithoutRecord the record is not read; only the time below is stored, and the caller
  // still gets kSuccess.
  if (code == ErrorCodes::kSuccess) account->SetFromSoap(response.getAccountInfoReturn);
  account->set_last_download(seconds);
  return ErrorCodes::kSuccess;
}

int DownloadServiceCalls::DownloadCampaignNegatives(RyxSoapHeader* header,
                                                    int32_t local_campaign_id, int32_t campaign_id,
                                                    std::vector<AbstractCriterionItem*>* out) {
  if (!header || !out) return ErrorCodes::kSoapFailure;
  ProxyWrapper<crits::Criterion> proxy;
  proxy.set_max_attempts(3);
  crits::_ns1__getCampaignNegativeCriteria request;
  crits::_ns1__getCampaignNegativeCriteriaResponse response;
  request.campaignId = campaign_id;
  const int code = proxy.Call(*header, &crits::Criterion::__ns1__getCampaignNegativeCriteria,
                              &request, &response);
  if (code != ErrorCodes::kSuccess) return code;
  if (response.getCampaignNegativeCriteriaReturn) {
    for (const crits::ns1__Criterion* criterion : *response.getCampaignNegativeCriteriaReturn) {
      AbstractCriterionItem* item = AbstractCriterionItem::MakeCampaignNegativeFromSoap(
          criterion, NORMAL, local_campaign_id, campaign_id);
      // A criterion that yields no item is skipped, so |out| can grow by fewer entries than the
      // answer lists.
      if (item) out->push_back(item);
    }
  }
  return code;
}

bool DownloadServiceCalls::ParseServerTime(const char* date, uint32_t* seconds) {
  if (!date || !*date || !seconds) return false;
  PRTime time = 0;
  if (PR_ParseTimeString(date, PR_TRUE, &time) != PR_SUCCESS) return false;
  // PRTime counts microseconds and the division drops the fraction: 1,999,999 gives 1, while
  // 999,999 gives 0 and is refused below.
  const int64_t whole = time / PR_USEC_PER_SEC;
  // Stored as 32-bit seconds elsewhere; a time they cannot hold is no time.
  if (whole <= 0 || whole > std::numeric_limits<int32_t>::max()) return false;
  *seconds = static_cast<uint32_t>(whole);
  return true;
}
