/*
 * Answers script's questions about one account login and runs a few operations on its store. The
 * getters read through record(), which prefers the private copy over the store's current account,
 * and fall back to a shared empty record. The interval operations go through WritableRecord()
 * instead, which refuses a copy of any account but the current one. Store failures are not
 * returned by the store calls used here, so the operations that report them read store_failure()
 * afterwards and turn it into an nsresult.
 */
#include "items/wryx_account_info.h"

#include "items/account_display_name.h"
#include "store/base/date_utils.h"
#include "store/base/store_error.h"
#include "store/database.h"

namespace {

// Allocated once and never deleted, so the reference stays valid even while other statics are
// destroyed at exit.
const AccountItem& EmptyRecord() {
  static const AccountItem* empty = new AccountItem();
  return *empty;
}

// Record texts are UTF-8 while script strings are UTF-16, so each text getter converts here.
void SetText(const std::string& utf8, nsAString& out) { CopyUTF8toUTF16(utf8, out); }

}  // namespace

NS_IMPL_QUERY_INTERFACE(WRyxAccountInfo, WIRyxAccountInfo)

WRyxAccountInfo::WRyxAccountInfo(Database* database, const AccountItem* record)
    : database_(database), record_(record ? new AccountItem(*record) : nullptr) {}

// A private copy is taken at construction and does not follow later changes in the store. Without
// one, the pointer leads into the store's own account, so fetch it anew for each call rather than
// keeping it.
const AccountItem* WRyxAccountInfo::record() const {
  if (record_) return record_.get();
  return database_ ? &database_->account() : nullptr;
}

AccountItem* WRyxAccountInfo::WritableRecord() {
  // Without a store nothing can be written, even when a copy exists that record() would still
  // return.
  if (!database_) return nullptr;
  if (!record_) return database_->mutable_account();
  // The intervals live in the attached account file: only a copy of the
  // account whose file that is may touch them.
  const AccountItem& current = database_->account();
  // The sign test is needed besides the comparison: two records that both carry a negative id
  // would otherwise count as the same account.
  if (current.local_id() < 0 || current.local_id() != record_->local_id()) return nullptr;
  return record_.get();
}

// The getters read an empty record when there is neither a copy nor a
// store, so that they never dereference null.
#define RYX_RECORD (record() ? *record() : EmptyRecord())

// Script's local id is login_id(), the value SetCurrentAccount takes, whereas WritableRecord()
// compares local_id(). Do not swap one for the other.
NS_IMETHODIMP WRyxAccountInfo::GetLocalId(int32_t* id) {
  if (!id) return NS_ERROR_NULL_POINTER;
  *id = RYX_RECORD.login_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetCustomerId(int64_t* id) {
  if (!id) return NS_ERROR_NULL_POINTER;
  *id = RYX_RECORD.customer_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetAccountEmail(nsAString& email) {
  SetText(RYX_RECORD.account_email(), email);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetLunEmail(nsAString& email) {
  SetText(RYX_RECORD.lun_email(), email);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetLanguagePreference(nsAString& value) {
  SetText(RYX_RECORD.language_preference(), value);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetCurrencyCode(nsAString& value) {
  SetText(RYX_RECORD.currency_code(), value);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetOptInContent(bool* value) {
  if (!value) return NS_ERROR_NULL_POINTER;
  *value = RYX_RECORD.opt_in_content();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetOptInSearch(bool* value) {
  if (!value) return NS_ERROR_NULL_POINTER;
  *value = RYX_RECORD.opt_in_search();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetDescription(nsAString& value) {
  SetText(RYX_RECORD.description(), value);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetPromotionsEnabled(bool* value) {
  if (!value) return NS_ERROR_NULL_POINTER;
  *value = RYX_RECORD.promotions_enabled();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetPrimaryBusinessCategory(nsAString& value) {
  SetText(RYX_RECORD.primary_business_category(), value);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetCompanyName(nsAString& value) {
  SetText(RYX_RECORD.company_name(), value);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetTimeZoneId(nsAString& value) {
  SetText(RYX_RECORD.time_zone_id(), value);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetTimeZoneEffectiveDate(int64_t* value) {
  if (!value) return NS_ERROR_NULL_POINTER;
  *value = RYX_RECORD.time_zone_effective_date();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetDisplayName(nsAString& name) {
  // Both arms of the macro are lvalues, so this binds to the record without copying it, and the
  // three texts come from the same account.
  const AccountItem& account = RYX_RECORD;
  SetText(AccountDisplayName::Of(account.description(), account.company_name(),
                                 account.account_email()),
          name);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetHasUpdates(int16_t* value) {
  if (!value) return NS_ERROR_NULL_POINTER;
  *value = RYX_RECORD.has_updates();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetLastDownload(uint32_t* seconds) {
  if (!seconds) return NS_ERROR_NULL_POINTER;
  *seconds = RYX_RECORD.last_download();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetCurrentIntervalStartDate(int32_t* date) {
  if (!date) return NS_ERROR_NULL_POINTER;
  // Having no current interval is not an error: the three interval getters then answer -1 with
  // NS_OK, so callers must test for -1 before using the value.
  const StatsIntervalItem* interval = RYX_RECORD.current_interval();
  *date = interval ? interval->start_date() : -1;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetCurrentIntervalEndDate(int32_t* date) {
  if (!date) return NS_ERROR_NULL_POINTER;
  const StatsIntervalItem* interval = RYX_RECORD.current_interval();
  *date = interval ? interval->end_date() : -1;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetCurrentIntervalEndTime(int32_t* time) {
  if (!time) return NS_ERROR_NULL_POINTER;
  const StatsIntervalItem* interval = RYX_RECORD.current_interval();
  *time = interval ? interval->end_time() : -1;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::GetCurrentIntervalIsStale(bool* stale) {
  if (!stale) return NS_ERROR_NULL_POINTER;
  // An interval may end yesterday and still be fresh. On 15 June 2024 the limit is 20240614: an
  // end date of 20240614 is not stale, 20240613 is. Without an interval the answer is false.
  const StatsIntervalItem* interval = RYX_RECORD.current_interval();
  *stale = interval && interval->end_date() < DateUtils::XDaysAgoAsInt(1);
  return NS_OK;
}

#undef RYX_RECORD

NS_IMETHODIMP WRyxAccountInfo::GetIsAuthenticated(bool* authenticated) {
  if (!authenticated) return NS_ERROR_NULL_POINTER;
  // There is no empty-record fallback here, because the store itself has to answer. Once it
  // exists, record() cannot be null.
  if (!database_) return NS_ERROR_UNEXPECTED;
  *authenticated = database_->IsAccountAuthenticated(record());
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::ClearAdvisories() {
  if (!database_) return NS_ERROR_UNEXPECTED;
  database_->ForgetRefusals();
  database_->ClearAdvisories();
  // Any failure standing at this point is reported, unlike in MakeStatsInterval, which compares
  // with the state before its call.
  const int failure = database_->store_failure();
  return failure ? NS_ERROR_GENERATE_RYX(StoreErrorCode(failure)) : NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::AcceptProposals() {
  if (!database_) return NS_ERROR_UNEXPECTED;
  database_->ForgetRefusals();
  // No account is passed, so this acts on the store's own state; a copy held by this object plays
  // no part.
  database_->AcceptProposals();
  const int failure = database_->store_failure();
  return failure ? NS_ERROR_GENERATE_RYX(StoreErrorCode(failure)) : NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::MakeStatsInterval(int32_t start_date, int32_t end_date,
                                                 bool* changed) {
  if (!changed) return NS_ERROR_NULL_POINTER;
  AccountItem* account = WritableRecord();
  if (!account) return NS_ERROR_UNEXPECTED;
  // Read before the store call, which may change the record. If the current interval was 7 and the
  // call returns 7, changed is false; if it returns 8, changed is true.
  int32_t before = account->current_interval_id();
  // Remembered so that a failure already standing is not blamed on this call: 0 before and nonzero
  // after is an error, nonzero before is not. changed is written in either case, so callers should
  // check the result first.
  const int failure_before = database_->store_failure();
  // The store's record follows a copy of the current account.
  int32_t id = database_->MakeStatsInterval(account, start_date, end_date, -1, true);
  *changed = id != before;
  // An interval the store failed to read or write is no interval made.
  const int failure = database_->store_failure();
  if (failure && !failure_before) return NS_ERROR_GENERATE_RYX(StoreErrorCode(failure));
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountInfo::DeleteStaleStatsIntervals(bool force) {
  AccountItem* account = WritableRecord();
  if (!account) return NS_ERROR_UNEXPECTED;
  // Taken once so that both ClearStats calls use the same cutoff, even if midnight passes between
  // them.
  int32_t yesterday = DateUtils::XDaysAgoAsInt(1);
  account->ClearStats(database_->statements(), yesterday, force);
  // The store's record must not keep naming an interval just deleted; the
  // rows are gone already, so this only settles its current interval.
  if (account != database_->mutable_account()) {
    // Reached only when account is a private copy; without one, account already is the store's
    // record and needs no second pass.
    database_->mutable_account()->ClearStats(database_->statements(), yesterday, force);
  }
  return NS_OK;
}
