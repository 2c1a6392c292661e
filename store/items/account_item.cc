/*
 * Builds, copies and fills the in-memory account record, and keeps its current statistics interval
 * in step with the rows reached through Statements. An interval looks for its row before inserting
 * one, and the record takes the interval over once an id has come back. Clearing runs in the
 * opposite order: rows are deleted first, then the held interval is looked up again to see whether
 * its row survived. Both directions use the record's local id as the key, so it has to be set
 * before intervals are chosen or cleared.
 */
#include "store/items/account_item.h"

#include <cctype>

#include "asH.h"
#include "store/items/statements.h"

// ---- StatsIntervalItem ------------------------------------------------------

StatsIntervalItem::StatsIntervalItem()
    : account_id_(-1),
      interval_id_(-1),
      start_date_(0),
      end_date_(0),
      end_time_(0),
      goes_stale_(false) {}

StatsIntervalItem::StatsIntervalItem(int32_t account_id, int32_t start_date, int32_t end_date,
                                     int32_t end_time, bool goes_stale)
    : account_id_(account_id),
      interval_id_(-1),
      start_date_(start_date),
      end_date_(end_date),
      end_time_(end_time),
      goes_stale_(goes_stale) {}

bool StatsIntervalItem::FindInterval(Statements* statements) {
  int32_t id = statements->FindInterval(this);
  // interval_id_ keeps its former value here, so after a false return it says nothing about
  // whether a row exists.
  if (id < 0) return false;
  interval_id_ = id;
  return true;
}

int32_t StatsIntervalItem::FindOrMakeInterval(Statements* statements) {
  // The insert's own result is not looked at: the id is read back from interval_id_.
  // ChooseStatsInterval passes a fresh object, whose -1 then marks failure.
  if (!FindInterval(statements)) statements->InsertInterval(this);
  return interval_id_;
}

// The row id and end time count here although the lookup ignores the end time, so an interval not
// yet looked up (id -1) differs from its stored twin with the same dates.
bool StatsIntervalItem::operator==(const StatsIntervalItem& other) const {
  return account_id_ == other.account_id_ && interval_id_ == other.interval_id_ &&
         start_date_ == other.start_date_ && end_date_ == other.end_date_ &&
         end_time_ == other.end_time_ && goes_stale_ == other.goes_stale_;
}

// ---- AccountItem ------------------------------------------------------------

AccountItem::AccountItem() { Init(nullptr); }

AccountItem::AccountItem(const AccountItem& other) : AccountItem() { *this = other; }

AccountItem& AccountItem::operator=(const AccountItem& other) {
  if (this == &other) return *this;
  local_id_ = other.local_id_;
  customer_id_ = other.customer_id_;
  language_preference_ = other.language_preference_;
  currency_code_ = other.currency_code_;
  opt_in_content_ = other.opt_in_content_;
  opt_in_search_ = other.opt_in_search_;
  description_ = other.description_;
  promotions_enabled_ = other.promotions_enabled_;
  primary_business_category_ = other.primary_business_category_;
  company_name_ = other.company_name_;
  time_zone_id_ = other.time_zone_id_;
  time_zone_effective_date_ = other.time_zone_effective_date_;
  has_updates_ = other.has_updates_;
  in_db_ = other.in_db_;
  last_download_ = other.last_download_;
  // The copy is built before reset deletes the old interval. Pointers taken earlier from this
  // record's current_interval() dangle afterwards.
  current_interval_.reset(other.current_interval_ ? new StatsIntervalItem(*other.current_interval_)
                                                  : nullptr);
  login_id_ = other.login_id_;
  account_email_ = other.account_email_;
  lun_email_ = other.lun_email_;
  return *this;
}

AccountItem::~AccountItem() = default;

void AccountItem::Init(const char* login_email) {
  local_id_ = -1;
  login_id_ = -1;
  customer_id_ = -1;
  // A null e-mail keeps the earlier one, so a reused record still carries its old address.
  if (login_email) account_email_ = login_email;
  opt_in_content_ = true;
  opt_in_search_ = true;
  promotions_enabled_ = false;
  time_zone_effective_date_ = 0;
  has_updates_ = UPDATES_NONE;
  in_db_ = false;
  last_download_ = 0;
}

namespace {

std::string TextOrEmpty(const std::string* text) { return text ? *text : std::string(); }

}  // namespace

void AccountItem::SetFromSoap(const as::ns1__AccountInfo* info) {
  if (!info) return;
  // Absent ids and texts overwrite with -1 or empty, so a second call replaces these fields and
  // does not merge them.
  customer_id_ = info->customerId ? *info->customerId : -1;
  language_preference_ = TextOrEmpty(info->languagePreference);
  currency_code_ = TextOrEmpty(info->currencyCode);
  description_ = TextOrEmpty(info->descriptiveName);
  primary_business_category_ = TextOrEmpty(info->primaryBusinessCategory);
  time_zone_id_ = TextOrEmpty(info->timeZoneId);
  // An absent coverage or promotions element leaves the record's choice.
  if (info->defaultAdsCoverage) {
    opt_in_content_ = info->defaultAdsCoverage->optInContentNetwork;
    opt_in_search_ = info->defaultAdsCoverage->optInSearchNetwork;
  }
  if (info->emailPromotionsPreferences) {
    promotions_enabled_ = info->emailPromotionsPreferences->promotionsEnabled;
  }
  // The primary address names the company; the billing address stands in
  // when it does not.
  company_name_.clear();
  if (info->primaryAddress) company_name_ = info->primaryAddress->companyName;
  // Tests the name and not the address, so a primary address with an empty company name also falls
  // through to billing.
  if (company_name_.empty() && info->billingAddress) {
    company_name_ = info->billingAddress->companyName;
  }
  time_zone_effective_date_ = info->timeZoneEffectiveDate ? *info->timeZoneEffectiveDate : 0;
}

void AccountItem::set_current_interval(StatsIntervalItem* interval) {
  // Resetting to the pointer already held would delete the object and keep a dangling pointer to
  // it.
  if (interval != current_interval_.get()) current_interval_.reset(interval);
}

int32_t AccountItem::current_interval_id() const {
  return current_interval_ ? current_interval_->interval_id() : -1;
}

int32_t AccountItem::ChooseStatsInterval(Statements* statements, int32_t start_date,
                                         int32_t end_date, int32_t end_time, bool goes_stale) {
  std::unique_ptr<StatsIntervalItem> chosen(
      new StatsIntervalItem(local_id_, start_date, end_date, end_time, goes_stale));
  const int32_t id = chosen->FindOrMakeInterval(statements);
  if (id < 0) return -1;
  // Ownership passes on only after the id proved valid; on the early return above, the unique_ptr
  // frees the candidate.
  set_current_interval(chosen.release());
  return id;
}

int AccountItem::ClearStats(Statements* statements, int32_t date, bool force) {
  int rc = statements->ClearStats(local_id_, date);
  if (!current_interval_) return rc;
  // With |force| the lookup is skipped. A failed query counts as a missing row, so the interval is
  // dropped then too.
  if (!force && current_interval_->FindInterval(statements)) return rc;
  set_current_interval(nullptr);
  // Saved after the drop, so current_interval_id() already gives -1 when the row is written.
  statements->UpdateAccount(this);
  return rc;
}

int32_t AccountItem::CurrencyDecimals(const std::string& code) {
  static const char* const kCurrencyExceptions[] = {"IDR", "JPY", "KRW", "ROL", "TRL"};
  std::string upper = code;
  // The cast matters because toupper is undefined for negative char values. "jpy" becomes "JPY"
  // and gives 0; "usd", an unknown code or an empty one gives 2.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  for (const char* without : kCurrencyExceptions) {
    if (upper == without) return 0;
  }
  return 2;
}
