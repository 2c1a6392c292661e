// The two service calls every download makes besides its own: the account's
// information, which also gives the download its time by the service's
// clock, and a campaign's negative criteria.
//
// Threads: any download thread; each call makes its own proxy, so calls on
// different threads do not share a SOAP context.
#ifndef DOWNLOAD_DOWNLOAD_SERVICE_CALLS_H_
#define DOWNLOAD_DOWNLOAD_SERVICE_CALLS_H_

#include <cstdint>
#include <vector>

class AbstractCriterionItem;
class AccountItem;
class RyxSoapHeader;

class DownloadServiceCalls {
 public:
  // The service code that still gives the server's time but no account
  // record.
  static constexpr int kInfoWithoutRecord = 55;

  // Calls getAccountInfo (one attempt) with |header|'s credentials. On
  // success copies the record into |account|; on success and on 55 stores
  // the response's Date as |account|'s last download time and returns -1,
  // or 203 (nothing of the time written) when the Date is missing or not a
  // usable time. Any other result is returned and |account| is unchanged.
  static int GetAccountInfo(RyxSoapHeader* header, AccountItem* account);

  // Calls getCampaignNegativeCriteria for |campaign_id| (three attempts) and
  // appends one NORMAL campaign negative per returned criterion, in order,
  // under |local_campaign_id|; the caller owns them. The call's result (-1
  // on success); on failure nothing is appended.
  static int DownloadCampaignNegatives(RyxSoapHeader* header, int32_t local_campaign_id,
                                       int32_t campaign_id,
                                       std::vector<AbstractCriterionItem*>* out);

  // Whole seconds since 1970 of an HTTP Date (no zone: GMT). False for a
  // null, empty or unparsable text and for a time at or before 1970 or past
  // what 32 bits of seconds hold (January 2038).
  static bool ParseServerTime(const char* date, uint32_t* seconds);
};

#endif  // DOWNLOAD_DOWNLOAD_SERVICE_CALLS_H_
