// The column table of the main file's account rows and the texts, binds
// and reads made from it (store/items/item_columns.h). A column of the row is
// added here, in the schema (store/schema/db_creator.cc) and in the record; the
// catalogue's insert, update and fills follow. A fill reads the table's
// columns first, then its own: the account's local id, the login's local
// id and the login's two e-mails (store/sql/fixed_statements.inc).
//
// Failures and threads: as store/item_columns.h.
#ifndef STORE_ACCOUNT_COLUMNS_H_
#define STORE_ACCOUNT_COLUMNS_H_

#include "store/items/account_item.h"
#include "store/items/item_columns.h"
#include "store/sql/fixed_statements.h"

namespace account_columns {

using Account = AccountItem;

inline constexpr char kAccountTable[] = "Accounts";

// The row names its current interval by id alone (NULL or -1: none); the
// interval's dates are read from the account file once that is attached.
// The read makes the interval for the record's local id, which the fill
// reads before the table's columns.
inline void BindCurrentInterval(sqlite3_stmt* stmt, int index, const Account& account) {
  item_columns::BindInt(stmt, index, account.current_interval_id());
}
inline void ReadCurrentInterval(sqlite3_stmt* stmt, int index, Account* account) {
  int32_t id = item_columns::ColumnIsNull(stmt, index) ? -1 : item_columns::ColumnInt(stmt, index);
  StatsIntervalItem* interval = nullptr;
  if (id != -1) {
    interval = new StatsIntervalItem();
    interval->set_account_id(account->local_id());
    interval->set_interval_id(id);
  }
  account->set_current_interval(interval);
}

// The last download is unsigned seconds, stored as a 64-bit value so that
// it does not turn negative in 2038.
inline constexpr ItemColumn<Account> kAccountColumns[] = {
    FieldColumn<Account, &Account::customer_id, &Account::set_customer_id>("customerId", "integer"),
    FieldColumn<Account, &Account::language_preference, &Account::set_language_preference>(
        "languagePreference", ""),
    FieldColumn<Account, &Account::currency_code, &Account::set_currency_code>("currencyCode", ""),
    FieldColumn<Account, &Account::opt_in_content, &Account::set_opt_in_content>("optInContent",
                                                                                 "integer"),
    FieldColumn<Account, &Account::opt_in_search, &Account::set_opt_in_search>("optInSearch",
                                                                               "integer"),
    FieldColumn<Account, &Account::description, &Account::set_description>("description", ""),
    FieldColumn<Account, &Account::promotions_enabled, &Account::set_promotions_enabled>(
        "promotionsEnabled", "integer"),
    FieldColumn<Account, &Account::primary_business_category,
                &Account::set_primary_business_category>("primaryBusinessCategory", ""),
    FieldColumn<Account, &Account::company_name, &Account::set_company_name>("companyName", ""),
    FieldColumn<Account, &Account::time_zone_id, &Account::set_time_zone_id>("timeZoneId", ""),
    FieldColumn<Account, &Account::time_zone_effective_date,
                &Account::set_time_zone_effective_date>("timeZoneEffectiveDate", "integer"),
    FieldColumn<Account, &Account::has_updates, &Account::set_has_updates>("hasUpdates", "integer"),
    FieldColumn<Account, &Account::last_download, &Account::set_last_download>("lastDownload",
                                                                               "integer"),
    CustomColumn<Account>("currentStatsInterval", "integer", &BindCurrentInterval,
                          &ReadCurrentInterval),
};

inline constexpr auto kInsertAccountSql =
    item_columns::InsertSql<kAccountTable, kAccountColumns, item_columns::kOnMainFile>();
inline constexpr auto kUpdateAccountSql =
    item_columns::UpdateSql<kAccountTable, kAccountColumns, item_columns::kOnMainFile>();
inline constexpr auto kFillAccountFromLoginIdSql =
    item_columns::SelectSql<item_columns::kNoAlias, kAccountColumns, kFillAccountFromLoginIdRest,
                            item_columns::kOnMainFile>();
inline constexpr auto kFillAccountFromLoginSql =
    item_columns::SelectSql<item_columns::kNoAlias, kAccountColumns, kFillAccountFromLoginRest,
                            item_columns::kOnMainFile>();
inline constexpr auto kFillAccountFromCustomerIdSql =
    item_columns::SelectSql<item_columns::kNoAlias, kAccountColumns, kFillAccountFromCustomerIdRest,
                            item_columns::kOnMainFile>();

}  // namespace account_columns

#endif  // STORE_ACCOUNT_COLUMNS_H_
