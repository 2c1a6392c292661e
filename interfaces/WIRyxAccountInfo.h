// The scriptable face of one account login. User-interface thread only.
#ifndef INTERFACES_WIRYXACCOUNTINFO_H_
#define INTERFACES_WIRYXACCOUNTINFO_H_

#include <cstdint>

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

class WIRyxAccountInfo : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXACCOUNTINFO_IID)

  // Slots 3 to 28, in this order. Every getter returns NS_ERROR_NULL_POINTER
  // for a null output, else NS_OK.
  NS_IMETHOD GetLocalId(int32_t* id) = 0;  // the login's id; -1 when not stored
  NS_IMETHOD GetCustomerId(int64_t* id) = 0;
  NS_IMETHOD GetAccountEmail(nsAString& email) = 0;
  NS_IMETHOD GetLunEmail(nsAString& email) = 0;
  NS_IMETHOD GetLanguagePreference(nsAString& value) = 0;
  NS_IMETHOD GetCurrencyCode(nsAString& value) = 0;
  NS_IMETHOD GetOptInContent(bool* value) = 0;
  NS_IMETHOD GetOptInSearch(bool* value) = 0;
  NS_IMETHOD GetDescription(nsAString& value) = 0;
  NS_IMETHOD GetPromotionsEnabled(bool* value) = 0;
  NS_IMETHOD GetPrimaryBusinessCategory(nsAString& value) = 0;
  NS_IMETHOD GetCompanyName(nsAString& value) = 0;
  NS_IMETHOD GetTimeZoneId(nsAString& value) = 0;
  NS_IMETHOD GetTimeZoneEffectiveDate(int64_t* value) = 0;
  // Never fails: description, else company name, else the login shown with
  // hyphens when it is a customer number.
  NS_IMETHOD GetDisplayName(nsAString& name) = 0;
  NS_IMETHOD GetHasUpdates(int16_t* value) = 0;
  NS_IMETHOD GetLastDownload(uint32_t* seconds) = 0;
  // The current interval's dates (YYYYMMDD) and end time; -1 without one.
  NS_IMETHOD GetCurrentIntervalStartDate(int32_t* date) = 0;
  NS_IMETHOD GetCurrentIntervalEndDate(int32_t* date) = 0;
  NS_IMETHOD GetCurrentIntervalEndTime(int32_t* time) = 0;
  // True when the current interval ended before yesterday.
  NS_IMETHOD GetCurrentIntervalIsStale(bool* stale) = 0;
  // The operations below return NS_ERROR_UNEXPECTED without a store.
  NS_IMETHOD GetIsAuthenticated(bool* authenticated) = 0;
  NS_IMETHOD ClearAdvisories() = 0;
  NS_IMETHOD AcceptProposals() = 0;
  // Makes the interval current; |*changed| tells whether the current one
  // changed. Within a batch update the interval is saved as current with
  // the batch, and a batch that fails or is rolled back keeps the interval
  // of before. NS_ERROR_UNEXPECTED also on a copy of another account than
  // the current one; the store's code (StoreErrorCode) when the store failed
  // to read or write the interval.
  NS_IMETHOD MakeStatsInterval(int32_t start_date, int32_t end_date, bool* changed) = 0;
  // Deletes intervals that ended before yesterday. NS_ERROR_UNEXPECTED as
  // MakeStatsInterval.
  NS_IMETHOD DeleteStaleStatsIntervals(bool force) = 0;
};

#endif  // INTERFACES_WIRYXACCOUNTINFO_H_
