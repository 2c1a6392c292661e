// The statement catalogue: the store's only road to SQL.
//
// Each Database owns one Statements over its two connections (the main file
// and the attached account file). It holds the catalogue's prepared
// statements, numbered by Entry, and the grid-cell column map's, in one
// registry of slots; the substitution of the #TOKEN# placeholders; the
// transaction statements with the commit-time coordination checker; the two
// temporary text lists of the grid searches; the today cache; and the small
// bind operations on which every row operation is built.
//
// Statements are prepared lazily: every operation calls PrepEntry before it
// uses an entry's handle, so a statement that Finalize released prepares
// again on its next use. A text that begins with '*' runs on the main
// connection; every other text on the account connection.
//
// Failures: operations return SQLite's result codes (0 is SQLITE_OK). A
// statement that cannot be prepared, or whose connection is missing, leaves
// its handle null; operations on it fail with SQLITE_MISUSE, a return-int
// operation gives -1 and a vector operation an empty vector. Nothing throws.
//
// Threads: a Statements belongs to the thread of its Database and takes no
// lock; other threads have their own over their own connections.
#ifndef STORE_STATEMENTS_H_
#define STORE_STATEMENTS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/nsString.h"
#include "store/column_map_entry.h"
#include "store/sql_functions.h"

class AccountItem;
class Database;
class DbCoordinationChecker;
class StatsIntervalItem;
class UploadState;  // used by the account rows below
struct StatsRecord;
struct sqlite3;
struct sqlite3_stmt;

// The SQL function and collation names (kCampaignValidFunctionName ...) are
// Statements constants through SqlFunctionNames.
class Statements : public SqlFunctionNames {
 public:
  enum Entry {
#define RYX_STATEMENT(name, sql) name,
#include "store/statement_catalogue.inc"
#undef RYX_STATEMENT
    kEntryListEnd
  };

  static constexpr int kRegularEntryCount = kEntryListEnd;
  static constexpr int kSubstitutionCount = 36;
  static constexpr int kMapEntryCount = 0
#define RYX_COLUMN_MAP_ROW(...) +1
#include "store/column_map_table.inc"
#undef RYX_COLUMN_MAP_ROW
      ;
  // Registry slots: one per catalogue entry, then one per column-map row.
  static constexpr int kRegistrySize = kRegularEntryCount + kMapEntryCount;

  // One #TOKEN# of the SQL texts and the decimal value that replaces it.
  struct Substitution {
    Substitution(const char* token, int value);

    const char* token;
    int length;        // bytes of |token|
    int value;
    std::string text;  // |value| in decimal
  };

  // The catalogue's texts, indexed by Entry.
  static const char* const entry_sql[kRegularEntryCount];
  // The 36 tokens in table order.
  static const Substitution substitutions[kSubstitutionCount];
  // The column map's rows, in row order.
  static const ColumnMapInitRow* map_init_table();

  // |db| owns this object; |main_db| is its main connection, or null when the
  // main file could not be opened (then every main-file statement fails).
  Statements(Database* db, sqlite3* main_db);
  ~Statements();

  Statements(const Statements&) = delete;
  Statements& operator=(const Statements&) = delete;

  // Readies the catalogue for a newly opened account connection: trace hook,
  // collation, temporary tables, SQL functions, then every catalogue entry and
  // column-map statement not prepared yet. Failures are written to standard
  // error per statement. A null connection prepares nothing.
  void Prepare(sqlite3* account_db);

  // Forgets the account connection, which is about to close: account-file
  // statements then fail until the next Prepare. Call after Finalize.
  void ClearAccountConnection() { account_db_ = nullptr; }

  // Finalizes every prepared statement and clears every handle, so nothing
  // can step a finalized statement. Called before the account connection is
  // closed.
  void Finalize();

  // Prepares |text| into |*out| and registry slot |index| unless that slot
  // already holds a statement. Returns 0 when nothing had to be done or the
  // statement was prepared, else SQLite's code (SQLITE_MISUSE for a missing
  // connection or an index outside the registry).
  int Prep(int index, const char* text, sqlite3_stmt** out);

  // Prep of |entry| with its catalogue text into its handle.
  int PrepEntry(Entry entry);

  // Finalizes |entry| and prepares |text| in place of the catalogue's text,
  // until the next Finalize. Lets tests run their own SQL through the bind
  // operations.
  int PrepEntryForTesting(Entry entry, const char* text);

  // |text| with every token replaced by its decimal value.
  static std::string DoSubstitution(const char* text);

  // Registers the collation "_UTF8_INSENSITIVE" on |db|; SQLite's result,
  // SQLITE_MISUSE for a null connection.
  static int PrepareCollations(sqlite3* db);

  // SQLite's statement-trace hook on the account connection; |context| is the
  // Statements. Outside a transaction it clears the today cache, so every
  // statement reads the date again.
  static int TraceCallback(unsigned type, void* context, void* statement, void* sql);

  // Switches the commit-time coordination checker on or off.
  void SetCoordination(bool on);
  DbCoordinationChecker* coordination() const { return coordination_.get(); }

  // Begins the account connection's SQL transaction and clears the checker's
  // touched parents.
  void BeginTransaction();
  // Runs the checker's post-processing, then commits. A commit that fails
  // (SQLITE_BUSY, for one) is rolled back so that no transaction stays open;
  // returns 0 on success, else the commit's error.
  int EndTransaction();
  // Rolls the transaction back; SQLite's result.
  int RollbackTransaction();

  // Empties |table|, which must be "MultipleTextList" or "MultipleTextList2",
  // and makes AddToMultipleTextList insert into it. Any other name is refused
  // with SQLITE_MISUSE. Returns 0 on success.
  int ResetMultipleTextList(const char* table);
  // Inserts |text| into the table of the last ResetMultipleTextList; a text
  // already there (case-insensitively) is ignored. SQLITE_MISUSE when no
  // table was chosen since the last Finalize.
  int AddToMultipleTextList(const char* text);

  // The bind operations. Each prepares |entry| if needed, binds its ints as
  // parameters 1..n, runs it and resets it, whatever happened. The plain ones
  // step once and return the reset result, which repeats a failed step's
  // error. The ReturnInt ones give the first column of the first row, or -1
  // when a bind fails, no row comes or the column is NULL. The Vector ones
  // clear |out|, append the first column of every row and return the reset
  // result.
  int BindZeroHelper(Entry entry);
  int BindOneHelper(Entry entry, int32_t a);
  int BindTwoHelper(Entry entry, int32_t a, int32_t b);
  int BindIntsHelper(Entry entry, int n, ...);
  int32_t BindOneReturnIntHelper(Entry entry, int32_t a);
  int32_t BindTwoReturnIntHelper(Entry entry, int32_t a, int32_t b);
  int BindZeroVectorHelper(Entry entry, std::vector<int32_t>* out);
  int BindOneVectorHelper(Entry entry, int32_t a, std::vector<int32_t>* out);
  int BindTwoVectorHelper(Entry entry, int32_t a, int32_t b, std::vector<int32_t>* out);

  // The handle of |entry|, null while it is not prepared. Callers that step it
  // themselves call PrepEntry first and reset it after use.
  sqlite3_stmt* statement(Entry entry) const { return stmts_[entry]; }

  // The column map, by column id; valid for the life of this object.
  const std::map<nsString, ColumnMapEntry*>& column_map() const { return column_map_; }

  sqlite3* main_db() const { return main_db_; }
  sqlite3* account_db() const { return account_db_; }
  Database* database() const { return db_; }

  // The today cache: 0 while no date is held, else today as YYYYMMDD.
  int32_t today() const { return today_; }
  void set_today(int32_t today) { today_ = today; }
  bool in_transaction() const { return in_transaction_; }

  // ---- Account, interval, statistics and upload rows -----------------------
  // (store/statements_account_rows.cc.) Main-file operations need the main
  // connection, account-file operations an attached account; without them
  // they fail as described. Same thread as the rest of this class.

  // Every login's local id, ordered case-insensitively by the account's
  // description, else its company name, else the login's e-mail, then by
  // the manager e-mail. Returns the reset result; |out| is cleared first.
  int GetAccountLoginIds(std::vector<int32_t>* out);
  // Deletes the login |login_id| and, when no login refers to it any more,
  // the account |account_id| with its saved upload state, in one main-file
  // transaction. Returns true when the account row was deleted. A failed
  // step rolls everything back and returns false.
  bool DeleteAccount(int32_t account_id, int32_t login_id);
  // Reads the saved upload state of |account_id| into |state|; without a
  // row |state| becomes {0, 0, -1, false, 0}. Returns whether a row came.
  bool FillAccountUploadState(int32_t account_id, UploadState* state);
  // Saves |state| for |account_id|, or deletes the saved row when its
  // status is UPLOAD_NONE. Returns the reset result (SQLITE_MISUSE for a
  // null state).
  int UpdateAccountUploadState(int32_t account_id, const UploadState* state);

  // Whether some campaign of the account file holds an update below it;
  // false when the query fails.
  bool AccountHasUpdates();
  // Empties the account file's items, their codes and change links and
  // every statistics interval with its rows. The duplicate-finder tables
  // and the upload progress stay. The argument plays no part. Runs every
  // step and returns the first failure's code, 0 when all went through.
  int ExpungeAccount(int32_t unused);
  // Deletes every statistics interval when |date| is 0, else those that go
  // stale and ended before |date| (YYYYMMDD); their rows go with them. The
  // first argument plays no part. Returns the reset result.
  int ClearStats(int32_t unused, int32_t date);

  // The interval of |account_id| with these dates and stale flag (the end
  // time plays no part), or -1 when there is none or the query fails.
  int32_t FindInterval(int32_t account_id, int32_t start_date, int32_t end_date,
                       bool goes_stale);
  // Reads interval |interval_id| into the out values, which must not be
  // null. A negative id returns true at once, changing nothing. Returns true
  // when the row exists and belongs to |account_id|; a row of another
  // account is still read out. Without a row nothing changes.
  bool FillIntervalFromId(int32_t interval_id, int32_t account_id, int32_t* start_date,
                          int32_t* end_date, int32_t* end_time, bool* goes_stale);
  // Inserts an interval; returns its new id, or -1 when the insert failed.
  int32_t InsertInterval(int32_t account_id, int32_t start_date, int32_t end_date,
                         int32_t end_time, bool goes_stale);

  // Store one statistics record for interval |interval_id|, attached to the
  // row that carries the record's service id in a state that shows
  // statistics (keywords and websites: with the record's service ad group
  // id too), or to none. A later record of the same item and interval
  // replaces it. Return the reset result; SQLITE_MISUSE for a null record.
  int InsertCampaignStat(const StatsRecord* record, int32_t interval_id);
  int InsertAdGroupStat(const StatsRecord* record, int32_t interval_id);
  int InsertKeywordStat(const StatsRecord* record, int32_t interval_id);
  int InsertWebsiteStat(const StatsRecord* record, int32_t interval_id);
  int InsertCreativeStat(const StatsRecord* record, int32_t interval_id);

  // Saves the upload report's counts of one campaign and line type,
  // replacing earlier ones. Returns the reset result.
  int UpdateUploadProgress(int32_t campaign_id, int32_t line_type, int32_t positive,
                           int32_t negative);
  // Forgets every saved upload report line. Returns the reset result.
  int ClearUploadProgress();

  // ---- End of account, interval, statistics and upload rows ----------------

  // ---- Accounts, logins and intervals by record ----------------------------
  // (store/statements_accounts.cc.) The account and login rows live in the
  // main file and need its connection, the intervals in the account file and
  // need an attached account; without them the operations fail as
  // described. Same thread as the rest of this class.

  // Fill |account| from the row of its loginId, its accountEmail or its
  // customerId. Return false, leaving the record as it was, when no row
  // matches or the query fails. A fill by customer id sets loginId to -1 and
  // keeps the record's e-mails.
  bool FillAccountFromLoginId(AccountItem* account);
  bool FillAccountFromLogin(AccountItem* account);
  bool FillAccountFromCustomerId(AccountItem* account);
  // Steps |entry|, whose parameter the caller bound, and reads its first row
  // into |account|: ids, e-mails (only when the row's account e-mail is not
  // empty), the account's columns, a current interval that carries only its
  // id (none for -1), and inDb true. Resets the entry. False without a row.
  bool FillAccount(Entry entry, AccountItem* account);
  // Inserts the Accounts row and its AccountLogins row in one main-file
  // transaction and stores their ids in |account|. Returns the new localId,
  // or -1 when any step failed; then nothing is left in the file and the
  // record's ids are as they were.
  int32_t InsertAccount(AccountItem* account);
  // Inserts a login (localId, accountEmail, lunEmail) for the account and
  // stores its id in loginId. Returns the id, -1 when the insert failed (an
  // e-mail that already has a login, for one), leaving loginId as it was.
  int32_t InsertAccountLogin(AccountItem* account);
  // Saves the account's columns into its row. Returns the reset result.
  int UpdateAccount(AccountItem* account);
  // Binds the fourteen account columns of |entry| from parameter 1 and
  // returns 15, the next parameter.
  int BindAllAccountParams(Entry entry, const AccountItem* account);

  // The id of the row with |interval|'s account, dates and stale flag (the
  // end time plays no part), or -1 when there is none or the query fails.
  int32_t FindInterval(const StatsIntervalItem* interval);
  // Reads the row of |interval|'s id into it. A null interval or a negative
  // id returns true at once without SQL. True when the row came and belongs
  // to |interval|'s account (a row of another account is still read in);
  // without a row the item is unchanged and the result false.
  bool FillIntervalFromId(StatsIntervalItem* interval);
  // Inserts |interval| and stores the new row's id in it. Returns the id, or
  // -1 when the insert failed, leaving the item's id as it was.
  int32_t InsertInterval(StatsIntervalItem* interval);

  // ---- End of accounts, logins and intervals by record ---------------------

 private:
  // Registers the program's SQL functions on the account connection.
  void RegisterFunctions();

  // Finalizes registry slot |index| and clears every handle that held it.
  void FinalizeSlot(int index);

  int BindAndStep(Entry entry, int count, const int32_t* values);
  int32_t BindAndReturnInt(Entry entry, int count, const int32_t* values);
  int BindAndCollect(Entry entry, int count, const int32_t* values,
                     std::vector<int32_t>* out);

  Database* db_;
  sqlite3* account_db_;
  sqlite3* main_db_;
  std::vector<sqlite3_stmt*> stmts_;
  std::vector<sqlite3_stmt*> map_stmts_;
  std::vector<ColumnMapEntry> map_entries_;
  std::map<nsString, ColumnMapEntry*> column_map_;
  std::vector<sqlite3_stmt*> prepared_;
  std::unique_ptr<DbCoordinationChecker> coordination_;
  int32_t today_;
  bool in_transaction_;
  // True once ResetMultipleTextList has put its insert in the scratch slot.
  bool text_list_ready_;
};

#endif  // STORE_STATEMENTS_H_
