// The account record and its statistics intervals.
//
// AccountItem is one advertiser account as the store and the service know
// it: the main file's Accounts row joined with the AccountLogins row through
// which it was chosen, plus the account's current statistics interval. It is
// a plain value, copied freely between threads (each worker works on its own
// copy); a copy owns its own interval.
//
// StatsIntervalItem is one date range for which statistics are fetched and
// kept in the account file's StatsIntervals table.
//
// Threads: any thread may use its own copy; the operations that take a
// Statements run on that Statements' thread.
#ifndef STORE_ACCOUNT_ITEM_H_
#define STORE_ACCOUNT_ITEM_H_

#include <cstdint>
#include <memory>
#include <string>

class Statements;

namespace as {
class ns1__AccountInfo;
}

// Accounts.hasUpdates.
enum AccountUpdates : int16_t {
  UPDATES_NONE = 0,
  UPDATES_RECENT = 1,     // a refresh or change download marked updated items
  UPDATES_PROPOSALS = 2,  // imported proposals wait for review
};

class StatsIntervalItem {
 public:
  StatsIntervalItem();
  StatsIntervalItem(int32_t account_id, int32_t start_date, int32_t end_date, int32_t end_time,
                    bool goes_stale);

  // Looks up the row with this account, dates and stale flag (the end time
  // plays no part) and, when found, sets interval_id. Returns whether a row
  // was found; false also when the query fails.
  bool FindInterval(Statements* statements);
  // FindInterval, else inserts the row. Returns the interval id, -1 when
  // neither worked.
  int32_t FindOrMakeInterval(Statements* statements);

  int32_t account_id() const { return account_id_; }
  void set_account_id(int32_t id) { account_id_ = id; }
  // -1 until found or inserted.
  int32_t interval_id() const { return interval_id_; }
  void set_interval_id(int32_t id) { interval_id_ = id; }
  // YYYYMMDD.
  int32_t start_date() const { return start_date_; }
  void set_start_date(int32_t date) { start_date_ = date; }
  int32_t end_date() const { return end_date_; }
  void set_end_date(int32_t date) { end_date_ = date; }
  int32_t end_time() const { return end_time_; }
  void set_end_time(int32_t time) { end_time_ = time; }
  bool goes_stale() const { return goes_stale_; }
  void set_goes_stale(bool stale) { goes_stale_ = stale; }

  bool operator==(const StatsIntervalItem& other) const;
  bool operator!=(const StatsIntervalItem& other) const { return !(*this == other); }

 private:
  int32_t account_id_;
  int32_t interval_id_;
  int32_t start_date_;
  int32_t end_date_;
  int32_t end_time_;
  bool goes_stale_;
};

class AccountItem {
 public:
  // Every text empty, no interval, then Init with no e-mail.
  AccountItem();
  AccountItem(const AccountItem& other);
  // Copies every field; the interval is copied into an object of its own.
  AccountItem& operator=(const AccountItem& other);
  ~AccountItem();

  // localId, loginId and customerId become -1; |login_email|, when given,
  // becomes the account e-mail; both opt-ins true; promotions off; time zone
  // date 0; hasUpdates UPDATES_NONE; not in the store; lastDownload 0. The
  // other texts and the interval stay as they are.
  void Init(const char* login_email);

  // Fills the service's part of the record from its account information;
  // every element of |info| is optional (see the .cc for what an absent one
  // leaves). Ids, e-mails, hasUpdates, inDb, lastDownload and the interval
  // are not touched. A null |info| changes nothing.
  void SetFromSoap(const as::ns1__AccountInfo* info);

  // Makes a new current interval for this account with these values, reusing
  // its row when one with the same dates and stale flag exists, else
  // inserting one into the account file. The main file's account row is not
  // written: Database::MakeStatsInterval names the interval there, with the
  // end of the level that holds the row. Returns the interval id; -1 when no
  // row could be found or inserted, the current interval staying as it was.
  int32_t ChooseStatsInterval(Statements* statements, int32_t start_date, int32_t end_date,
                              int32_t end_time, bool goes_stale);
  // Deletes the account file's intervals (all of them when |date| is 0, else
  // those that go stale and ended before |date|) with their statistics. When
  // the current interval is gone, or |force| is set, the record drops it and
  // the account row is saved. Returns the deletion's SQLite result.
  int ClearStats(Statements* statements, int32_t date, bool force);

  int32_t local_id() const { return local_id_; }
  void set_local_id(int32_t id) { local_id_ = id; }
  int64_t customer_id() const { return customer_id_; }
  void set_customer_id(int64_t id) { customer_id_ = id; }
  const std::string& language_preference() const { return language_preference_; }
  void set_language_preference(const std::string& v) { language_preference_ = v; }
  const std::string& currency_code() const { return currency_code_; }
  // The decimals of money in currency |code| (any letter case), as the
  // grids show it and the host reads it: 2, or 0 for the currencies
  // without a smaller unit (IDR JPY KRW ROL TRL).
  static int32_t CurrencyDecimals(const std::string& code);
  void set_currency_code(const std::string& v) { currency_code_ = v; }
  bool opt_in_content() const { return opt_in_content_; }
  void set_opt_in_content(bool v) { opt_in_content_ = v; }
  bool opt_in_search() const { return opt_in_search_; }
  void set_opt_in_search(bool v) { opt_in_search_ = v; }
  const std::string& description() const { return description_; }
  void set_description(const std::string& v) { description_ = v; }
  bool promotions_enabled() const { return promotions_enabled_; }
  void set_promotions_enabled(bool v) { promotions_enabled_ = v; }
  const std::string& primary_business_category() const { return primary_business_category_; }
  void set_primary_business_category(const std::string& v) { primary_business_category_ = v; }
  const std::string& company_name() const { return company_name_; }
  void set_company_name(const std::string& v) { company_name_ = v; }
  const std::string& time_zone_id() const { return time_zone_id_; }
  void set_time_zone_id(const std::string& v) { time_zone_id_ = v; }
  int64_t time_zone_effective_date() const { return time_zone_effective_date_; }
  void set_time_zone_effective_date(int64_t v) { time_zone_effective_date_ = v; }
  int16_t has_updates() const { return has_updates_; }
  void set_has_updates(int16_t v) { has_updates_ = v; }
  // True when the record was read from an Accounts row.
  bool in_db() const { return in_db_; }
  void set_in_db(bool v) { in_db_ = v; }
  // Seconds since 1970.
  uint32_t last_download() const { return last_download_; }
  void set_last_download(uint32_t v) { last_download_ = v; }
  int32_t login_id() const { return login_id_; }
  void set_login_id(int32_t id) { login_id_ = id; }
  const std::string& account_email() const { return account_email_; }
  void set_account_email(const std::string& v) { account_email_ = v; }
  // The manager login's e-mail; empty for a direct login.
  const std::string& lun_email() const { return lun_email_; }
  void set_lun_email(const std::string& v) { lun_email_ = v; }

  // The current interval, or null; owned by the record.
  StatsIntervalItem* current_interval() const { return current_interval_.get(); }
  // Replaces the current interval, taking ownership; null for none.
  void set_current_interval(StatsIntervalItem* interval);
  // The current interval's id, -1 without one (Accounts.currentStatsInterval).
  int32_t current_interval_id() const;

 private:
  int32_t local_id_;
  int64_t customer_id_;
  std::string language_preference_;
  std::string currency_code_;
  bool opt_in_content_;
  bool opt_in_search_;
  std::string description_;
  bool promotions_enabled_;
  std::string primary_business_category_;
  std::string company_name_;
  std::string time_zone_id_;
  int64_t time_zone_effective_date_;
  int16_t has_updates_;
  bool in_db_;
  uint32_t last_download_;
  std::unique_ptr<StatsIntervalItem> current_interval_;
  int32_t login_id_;
  std::string account_email_;
  std::string lun_email_;
};

#endif  // STORE_ACCOUNT_ITEM_H_
