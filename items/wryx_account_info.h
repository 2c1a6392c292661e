// The scriptable face of one account login. It either holds its own copy of
// the account record (the account list, sign-in) or none, and then reads the
// store's current account at every call. User-interface thread only; the
// reference count is not atomic.
#ifndef ITEMS_WRYX_ACCOUNT_INFO_H_
#define ITEMS_WRYX_ACCOUNT_INFO_H_

#include <memory>

#include "interfaces/WIRyxAccountInfo.h"
#include "store/items/account_item.h"

class Database;

class WRyxAccountInfo : public WIRyxAccountInfo {
  NS_DECL_ISUPPORTS

 public:
  // |database| (not owned, may be null) is the application object's store;
  // with |record| the object keeps a copy of it, without it follows the
  // store's current account.
  WRyxAccountInfo(Database* database, const AccountItem* record);

  NS_IMETHOD GetLocalId(int32_t* id) override;
  NS_IMETHOD GetCustomerId(int64_t* id) override;
  NS_IMETHOD GetAccountEmail(nsAString& email) override;
  NS_IMETHOD GetLunEmail(nsAString& email) override;
  NS_IMETHOD GetLanguagePreference(nsAString& value) override;
  NS_IMETHOD GetCurrencyCode(nsAString& value) override;
  NS_IMETHOD GetOptInContent(bool* value) override;
  NS_IMETHOD GetOptInSearch(bool* value) override;
  NS_IMETHOD GetDescription(nsAString& value) override;
  NS_IMETHOD GetPromotionsEnabled(bool* value) override;
  NS_IMETHOD GetPrimaryBusinessCategory(nsAString& value) override;
  NS_IMETHOD GetCompanyName(nsAString& value) override;
  NS_IMETHOD GetTimeZoneId(nsAString& value) override;
  NS_IMETHOD GetTimeZoneEffectiveDate(int64_t* value) override;
  NS_IMETHOD GetDisplayName(nsAString& name) override;
  NS_IMETHOD GetHasUpdates(int16_t* value) override;
  NS_IMETHOD GetLastDownload(uint32_t* seconds) override;
  NS_IMETHOD GetCurrentIntervalStartDate(int32_t* date) override;
  NS_IMETHOD GetCurrentIntervalEndDate(int32_t* date) override;
  NS_IMETHOD GetCurrentIntervalEndTime(int32_t* time) override;
  NS_IMETHOD GetCurrentIntervalIsStale(bool* stale) override;
  NS_IMETHOD GetIsAuthenticated(bool* authenticated) override;
  NS_IMETHOD ClearAdvisories() override;
  NS_IMETHOD AcceptProposals() override;
  NS_IMETHOD MakeStatsInterval(int32_t start_date, int32_t end_date, bool* changed) override;
  NS_IMETHOD DeleteStaleStatsIntervals(bool force) override;

  // The record the getters read: the copy, else the store's current
  // account; null with neither.
  const AccountItem* record() const;

 private:
  ~WRyxAccountInfo() override = default;

  // The record the interval operations may write: the store's current
  // account, or a copy of that same account. Null for a copy of another
  // account (its intervals are not in the attached file) or without a store.
  AccountItem* WritableRecord();

  Database* database_;
  std::unique_ptr<AccountItem> record_;
};

#endif  // ITEMS_WRYX_ACCOUNT_INFO_H_
