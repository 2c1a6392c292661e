// The statement catalogue: the store's only road to SQL.
//
// Each Database owns one Statements over its two connections (the main file
// and the attached account file). It holds the catalogue's prepared
// statements, numbered by Entry, and the grid-cell column map's, in one
// registry of slots (its StatementRegistry, the SQL core that Statement
// stands on); the substitution of the #TOKEN# placeholders; the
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
//
// Which file holds which family of operations (each section below names
// its file too):
//   statement_registry.cc         registry slots, preparing, loans, steps
//                                 and the store failure
//   statements.cc                 the catalogue's texts, substitution,
//                                 transactions, text lists, bind operations
//   statements_accounts.cc        main file: accounts, logins, upload states
//   statements_account_rows.cc    account file: intervals, statistics, the
//                                 proposals query, the expunge
//   statements_item_rows.cc       campaign and ad group rows; Deltas links,
//                                 remote parents, reparenting, base counts
//   statements_codes.cc           validation codes, parent counts, change and
//                                 update counters, proposal bookkeeping
//   statements_criterion_rows.cc  keyword, website, campaign negative rows
//   statements_creative_rows.cc   creative rows
//   statements_upload_rows.cc     upload preview and saved upload progress
//   statements_duplicates.cc      duplicate finder's scan and cliques,
//                                 duplicate codes
#ifndef STORE_STATEMENTS_H_
#define STORE_STATEMENTS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/nsString.h"
#include "store/rows/column_map_entry.h"
#include "store/rows/column_map_groups.h"
#include "store/rows/duplicate_keyword.h"
#include "store/rows/item_state.h"
#include "store/sql/row_run.h"
#include "store/sql/sql_functions.h"
#include "store/sql/statement_registry.h"

class AccountItem;
class DbCoordinationChecker;
class ItemChangeRules;
class RyxAdGroupItem;
class RyxCampaignItem;
class RyxDbItem;
class StatsIntervalItem;
class AbstractCriterionItem;
class RyxCreativeItem;
class RyxDbItem;
class RyxKeywordItem;
class RyxWebsiteItem;
class UploadReport;
class UploadState;  // used by the account rows below
class Statement;
struct StatsRecord;
struct sqlite3;
struct sqlite3_stmt;

// The SQL function and collation names (kCampaignValidFunctionName ...) are
// Statements constants through SqlFunctionNames; the registry, its loans
// and the store failure are StatementRegistry's.
class Statements : public StatementRegistry, public SqlFunctionNames {
 public:
  enum Entry {
#define RYX_STATEMENT(name, sql) name,
#include "store/items/statement_catalogue.inc"
#undef RYX_STATEMENT
    kEntryListEnd
  };

  static constexpr int kRegularEntryCount = kEntryListEnd;
  static constexpr int kSubstitutionCount = 37;
  static constexpr int kMapEntryCount = 0
#define RYX_COLUMN_MAP_ROW(...) +1
#include "store/items/column_map_table.inc"
#undef RYX_COLUMN_MAP_ROW
      ;
  // Registry slots: one per catalogue entry, then one per column-map row.
  static constexpr int kRegistrySize = kRegularEntryCount + kMapEntryCount;

  // One #TOKEN# of the SQL texts and the decimal value that replaces it.
  struct Substitution {
    Substitution(const char* token, int value);

    const char* token;
    int length;  // bytes of |token|
    int value;
    std::string text;  // |value| in decimal
  };

  // The catalogue's texts, indexed by Entry.
  static const char* const entry_sql[kRegularEntryCount];
  // The 36 tokens in table order.
  static const Substitution substitutions[kSubstitutionCount];
  // The column map's rows, in row order.
  static const ColumnMapInitRow* map_init_table();

  // |db| (the store, seen through its change rules) owns this object;
  // |main_db| is its main connection, or null when the main file could not
  // be opened (then every main-file statement fails).
  Statements(ItemChangeRules* db, sqlite3* main_db);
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
  // closed. Outstanding Statement objects that borrow an entry, or own text
  // on the account connection, become inert (store/sql/statement.h).
  void Finalize();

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
  // Runs the checker's post-processing, then commits. A transaction in
  // which a store failure was noted (store_failure) is rolled back in place
  // of the commit, and a commit that fails (SQLITE_BUSY, for one) is rolled
  // back, so that no transaction stays open; returns 0 on success, else
  // that failure or the commit's error.
  int EndTransaction();
  // Rolls the transaction back; SQLite's result.
  int RollbackTransaction();
  // Begins the outermost level of a writer with "begin immediate", so that
  // the write lock is taken, through the busy wait, before anything is read;
  // when that fails (the lock still held after the wait, a read-only file)
  // the cause is kept as the store failure and a deferred transaction is
  // opened instead, so that nothing of the level runs outside a transaction
  // and its end rolls it back.
  void BeginImmediateTransaction();

  // Reading held across calls, for a listing that reads many cells of many
  // rows: while a level is open, EnsureHeldRead begins one deferred read
  // transaction that the reads share (one lock of the account file, not one
  // per statement with its checks of the journal and the change counter).
  // It ends after every run of kHeldReadRows rows (NoteHeldReadRow), so
  // that a writer waiting for the file has it between two runs, before any
  // transaction of the store's own begins (BeginTransaction,
  // BeginImmediateTransaction, ProbeWriteLock), before Finalize, and with
  // the last level. Levels nest. A read transaction that cannot begin
  // leaves the reads as they are without it.
  static constexpr int kHeldReadRows = 1000;
  void BeginHeldRead();
  void EndHeldRead();
  // Whether the reads run under the held read transaction now; begins it
  // when a level is open and the connection has no transaction of its own.
  bool EnsureHeldRead();
  // Counts a row read under the held read; the last row of a run ends it.
  void NoteHeldReadRow();
  // Fill runs inside a transaction, for a caller that fills many rows of
  // one table by increasing ids with nothing written in between (the rows
  // of one add call, the candidates of an upload): while a level is open
  // and a transaction of the store's is, the item fills step along their
  // table's run as under the held read. A write of the connection sends a
  // run back to a search; the end of the last level, and every end of a
  // transaction, resets the runs. Levels nest.
  void BeginFillRuns();
  void EndFillRuns();
  // A bounded page cache for the reads of a grid's fill and a listing,
  // which go through many rows once: their memory then does not grow with
  // the account file. While a level is open the account connection's cache
  // is DbCreator::kListingCacheSizeKib; the end of the last level gives it
  // back the size it had. Levels nest, and every held read level is one.
  // A cache that cannot be set stays as it is (reads only slower or
  // larger).
  void BeginCacheBound();
  void EndCacheBound();
  // Ends the held read transaction, when one is open.
  void ReleaseHeldRead();
  // Counts the held read transactions begun: values read under one stay
  // what the file holds while it is open and this connection writes nothing.
  uint64_t held_read_generation() const { return held_read_generation_; }
  // The rows this connection has written since it was opened (SQLite's
  // total changes), 0 without an account file.
  int64_t changes_written() const;
  // Whether an account file is attached and its connection has no
  // transaction open (neither a level of the store's nor a raw one).
  bool account_idle() const;
  // Whether the attached account file's table |table| has the column
  // |column|, as its schema says; false without an account file.
  bool AccountTableHasColumn(const std::string& table, const std::string& column) const;

  // Whether a writer could have the account file's write lock now: takes
  // it ("begin immediate", through the busy wait) and lets it go at once.
  // SQLite's result (SQLITE_OK, or busy, read-only ...), kept as the store
  // failure when it is one; SQLITE_MISUSE without an account file or inside
  // a transaction.
  int ProbeWriteLock();
  // Proves, before an upload or validate run sends anything, that the
  // account file takes its results: in one transaction begun with the
  // write lock (through the busy wait) it empties UploadProgress when
  // |clear_progress| (a fresh run), writes a row there and takes it back,
  // so that the journal is made even when there was nothing to clear, and
  // commits. Returns 0 when that committed, else the store failure met
  // (SQLITE_CANTOPEN when no journal can be made beside the file,
  // SQLITE_FULL, SQLITE_BUSY, SQLITE_READONLY ...), having changed nothing;
  // SQLITE_MISUSE without an account file or inside a transaction.
  int ProveUploadRecord(bool clear_progress);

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

  // The column map, by column id; valid for the life of this object.
  const std::map<nsString, ColumnMapEntry*>& column_map() const { return column_map_; }
  // The column map's queries by the row they read; valid for the life of
  // this object, its statements until Finalize.
  ColumnMapGroups* column_groups() const { return column_groups_.get(); }
  // The group statement of |entries| on the account connection
  // (ColumnMapGroups::StatementFor); null without an account file.
  sqlite3_stmt* ColumnGroupStatement(const std::vector<const ColumnMapEntry*>& entries);
  // Its run form (ColumnMapGroups::RunStatementFor); null without an
  // account file or where a run cannot be made.
  sqlite3_stmt* ColumnGroupRunStatement(const std::vector<const ColumnMapEntry*>& entries,
                                        int* key_column, bool* has_second);

  // The change rules of the store that owns this object; null for a
  // catalogue made without a store.
  ItemChangeRules* change_rules() const { return db_; }

  // The today cache: 0 while no date is held, else today as YYYYMMDD.
  int32_t today() const { return today_; }
  void set_today(int32_t today) { today_ = today; }

  // ---- Account file: intervals and statistics -----------------------------
  // (store/statements_account_rows.cc.) The account file's account-wide
  // rows; every operation needs an attached account and fails as described
  // without one. Same thread as the rest of this class.

  // Whether some campaign of the account file holds an update below it;
  // false when the query fails.
  bool AccountHasUpdates();
  // Whether a row of Campaigns, AdGroups, Keywords, Websites or Creatives
  // is in a proposal state (PROPOSED_IS_EDIT to PROPOSED_MOVED_TO_IS_EDIT);
  // false when the query fails or no account file is attached.
  bool AccountHasProposalRows();
  // One proposal row: its table (0 campaigns, 1 ad groups, 2 keywords, 3
  // websites, 4 text ads), local id, state, the service id it names (0 or
  // less for none), whether it is a campaign negative, and whether a grid
  // lists it (its item's row takes it, or, a proposed new item, it stands
  // under parents the file holds). A proposal no grid lists waits for no
  // review: no count of waiting proposals holds it.
  struct ProposalRow {
    int table = 0;
    int32_t local_id = -1;
    int32_t state = 0;
    int64_t service_id = 0;
    bool negative = false;
    bool listed = false;
  };
  // Which proposal rows a listing takes.
  enum class ProposalRows { kAll, kListed, kUnlisted };
  // The proposals waiting for review, the rows a grid lists, counted by
  // state into |waiting| (kProposalStateCount values, PROPOSED_IS_EDIT's at
  // 0), and the proposal rows no grid lists into |*unlisted| (when given).
  // Returns SQLite's result; on a failure every count is 0.
  static constexpr int kProposalStateCount = PROPOSED_MOVED_TO_IS_EDIT - PROPOSED_IS_EDIT + 1;
  int CountProposalRows(int32_t waiting[kProposalStateCount], int32_t* unlisted);
  // The account file's local changes not yet posted (one per change: a new
  // row, an edit's annex, a deleted row, a move's new place) into
  // |*changes|, its proposals waiting for review (as CountProposalRows
  // counts them) into |*proposals| and, when given, its proposal rows no
  // grid lists into |*unlisted|, over campaigns, ad groups, criteria and
  // text ads. Returns SQLite's result; the counts are written only on
  // success.
  int CountUnsentWork(int32_t* changes, int32_t* proposals, int32_t* unlisted = nullptr);
  // The first |limit| proposal rows of the account file that |which| takes
  // into |*rows|, in table and local id order, and how many it takes in
  // all into |*total|. Returns SQLite's result; on a failure |*rows| is
  // empty and |*total| 0.
  int ListProposalRows(int32_t limit, ProposalRows which, std::vector<ProposalRow>* rows,
                       int32_t* total);
  // A criterion row that takes a waiting proposal (a grid lists it): its
  // table (2 keywords, 3 websites), local id (what a grid lists and a
  // review names), whether it is a campaign negative, and its state.
  struct CriterionRow {
    int table = 0;
    int32_t local_id = -1;
    bool campaign_negative = false;
    int32_t state = 0;
  };
  // Every such row into |*rows|, in table and local id order. Returns
  // SQLite's result; on a failure |*rows| is empty.
  int ListCriteriaWithProposals(std::vector<CriterionRow>* rows);
  // The first |limit| of those rows another user removed on the service
  // (NO_LONGER_ON_SERVER: nothing can accept their proposal, only its
  // reject drops it) into |*rows|, in the same order, and how many there
  // are in all into |*total|. Returns SQLite's result; on a failure
  // |*rows| is empty and |*total| 0.
  int ListProposalsOfRemovedItems(int32_t limit, std::vector<CriterionRow>* rows, int32_t* total);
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
  int32_t FindInterval(int32_t account_id, int32_t start_date, int32_t end_date, bool goes_stale);
  // Reads interval |interval_id| into the out values, which must not be
  // null. A negative id returns true at once, changing nothing. Returns true
  // when the row exists and belongs to |account_id|; a row of another
  // account is still read out. Without a row nothing changes.
  bool FillIntervalFromId(int32_t interval_id, int32_t account_id, int32_t* start_date,
                          int32_t* end_date, int32_t* end_time, bool* goes_stale);
  // Inserts an interval; returns its new id, or -1 when the insert failed.
  int32_t InsertInterval(int32_t account_id, int32_t start_date, int32_t end_date, int32_t end_time,
                         bool goes_stale);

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

  // ---- End of account file rows ------------------------------------------

  // ---- Main file: accounts, logins and upload states ----------------------
  // (store/statements_accounts.cc.) Every operation needs the main
  // connection and fails as described without it. Same thread as the rest
  // of this class.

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
  // row |state| becomes {0, 0, -1, false, 0}. Returns SQLITE_ROW when a row
  // came, SQLITE_DONE when there is none, else the failed step's code (and
  // SQLITE_MISUSE for a null state), leaving |state| as it was, so that a
  // failed read is not taken for "nothing stored".
  int FillAccountUploadState(int32_t account_id, UploadState* state);
  // Saves |state| for |account_id|, or deletes the saved row when its
  // status is UPLOAD_NONE. Returns the reset result (SQLITE_MISUSE for a
  // null state).
  int UpdateAccountUploadState(int32_t account_id, const UploadState* state);

  // The customer id of every Accounts row, with or without logins, NULL ones
  // as -1. Returns false (|out| empty) when the main file cannot be read.
  bool GetAllCustomerIds(std::vector<int64_t>* out);
  // Gives every account row of |customer_id| lastDownload 0, hasUpdates 0
  // and currentStatsInterval -1. SQLite's result (SQLITE_MISUSE without a
  // main file).
  int ForgetAccountDownload(int64_t customer_id);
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
  // Sets the manager e-mail of login |login_id| in its own main-file
  // transaction. Returns whether the row was written; false, changing
  // nothing, when no row has that id or a step failed.
  bool UpdateLoginManager(int32_t login_id, const std::string& lun_email);
  // Saves the account's columns into its row. Returns the reset result.
  int UpdateAccount(AccountItem* account);
  // Binds the account table's columns (store/items/account_columns.h) that
  // |entry|, kInsertAccount or kUpdateAccount, writes from parameter 1 and
  // returns the next parameter (1 when |entry| is not prepared).
  int BindAllAccountParams(Entry entry, const AccountItem* account);

  // ---- End of main file rows ---------------------------------------------

  // ---- Item rows: campaigns, ad groups and the kind-independent ones ------
  // (store/statements_item_rows.cc.) Every one runs on the account
  // connection, needs an attached account and opens no transaction. Local
  // ids are 32-bit; -1 as a result means none. Same thread as the rest of
  // this class.

  // Fill |item| from the row of its local id, clearing its mask; false,
  // leaving the item as it was, when there is no row. The campaign's status
  // comes back as the effective one for today.
  bool FillCampaign(RyxCampaignItem* item);
  bool FillAdGroup(RyxAdGroupItem* item);
  // Only the state; false without a row.
  bool FillCampaignState(RyxCampaignItem* item);
  bool FillAdGroupState(RyxAdGroupItem* item);
  bool FillState(Entry entry, RyxDbItem* item);

  // Insert a row from |item| (clearing its mask); the new local id, -1 when
  // the insert did not complete. The caller stores the id in the item.
  int32_t InsertCampaign(RyxCampaignItem* item);
  int32_t InsertAdGroup(RyxAdGroupItem* item);
  // Rewrite the row of |item|'s local id (clearing its mask); whether the
  // statement completed.
  bool UpdateCampaign(RyxCampaignItem* item);
  bool UpdateAdGroup(RyxAdGroupItem* item);
  // Bind the kind's columns from parameter 1; the index of the next
  // parameter. The campaign's insert form also binds targeting.
  int BindAllCampaignParams(Entry entry, RyxCampaignItem* item);
  int BindAllCampaignParamsInsert(Entry entry, RyxCampaignItem* item);
  int BindAllAdGroupParams(Entry entry, RyxAdGroupItem* item);
  // The bodies of every insert and update: bind through |bind|, bind the
  // local id after the columns for an update, step, reset, clear the mask.
  // An insert gives the new row's id, -1 when the step did not complete; an
  // update whether it completed.
  template <class Item>
  int32_t InsertHelper(Entry entry, Item* item, int (Statements::*bind)(Entry, Item*)) {
    return FinishInsert(entry, item, (this->*bind)(entry, item));
  }
  template <class Item>
  bool UpdateHelper(Entry entry, Item* item, int (Statements::*bind)(Entry, Item*)) {
    return StepRowWrite(entry, item, (this->*bind)(entry, item), true);
  }
  int32_t FinishInsert(Entry entry, RyxDbItem* item, int next_index);
  // Whether the step of |entry|, bound up to |next_index| (and the local id
  // there when |update|), completed.
  bool StepRowWrite(Entry entry, RyxDbItem* item, int next_index, bool update);

  // Write the state or the comment of |item|'s row; the reset result.
  int UpdateCampaignState(RyxCampaignItem* item);
  int UpdateAdGroupState(RyxAdGroupItem* item);
  int UpdateState(Entry entry, RyxDbItem* item);
  int UpdateCampaignComment(RyxCampaignItem* item);
  int UpdateAdGroupComment(RyxAdGroupItem* item);
  int UpdateComment(Entry entry, RyxDbItem* item);
  // Writes the campaign's targeting, which nothing else but an insert does.
  int UpdateCampaignTargeting(const RyxCampaignItem* item);

  // Delete a row (its statistics go through the schema's triggers; Deltas,
  // codes and children stay); the reset result.
  int DeleteCampaign(int32_t local_id);
  int DeleteAdGroup(int32_t local_id);

  // The row in a server-side state that carries the service id.
  int32_t IdFromRemoteCampaign(int32_t campaign_id);
  int32_t IdFromRemoteAdGroup(int32_t ad_group_id);
  // The row in a local-side state with the same name (ad groups: in the
  // same local campaign, case-insensitively); -1 at once for an empty name
  // or a negative local campaign.
  int32_t IdFromCampaignAttributes(const RyxCampaignItem* item);
  int32_t IdFromAdGroupAttributes(const RyxAdGroupItem* item);

  // Partners through the kinds' Deltas tables: the base of an annex, the
  // annex of a base, the advisory of a base or else of an annex.
  int32_t GetBaseIdCampaign(int32_t annex_id);
  int32_t GetBaseIdAdGroup(int32_t annex_id);
  int32_t GetBaseIdKeyword(int32_t annex_id);
  int32_t GetBaseIdWebsite(int32_t annex_id);
  int32_t GetBaseIdCreative(int32_t annex_id);
  int32_t GetAnnexIdCampaign(int32_t base_id);
  int32_t GetAnnexIdAdGroup(int32_t base_id);
  int32_t GetAnnexIdKeyword(int32_t base_id);
  int32_t GetAnnexIdWebsite(int32_t base_id);
  int32_t GetAnnexIdCreative(int32_t base_id);
  int32_t GetAdvisoryIdCampaign(int32_t local_id);
  int32_t GetAdvisoryIdAdGroup(int32_t local_id);
  int32_t GetAdvisoryIdKeyword(int32_t local_id);
  int32_t GetAdvisoryIdWebsite(int32_t local_id);
  int32_t GetAdvisoryIdCreative(int32_t local_id);
  // Whether the Deltas table of |item|'s kind holds any row; without one
  // the three partner look-ups above find nothing for any item of the
  // kind. True when it cannot tell (a failed read, an unknown kind).
  bool AnyDeltaRowOfKind(const RyxDbItem* item);
  // Write the Deltas row of |base_id| (-1: a new row); nothing, -1, when no
  // row of the base exists and there is neither annex nor advisory to link.
  // A row left with neither goes through the schema's trigger. The reset
  // result otherwise.
  int AddDeltaCampaign(int32_t base_id, int32_t annex_id, int32_t advisory_id);
  int AddDeltaAdGroup(int32_t base_id, int32_t annex_id, int32_t advisory_id);
  int AddDeltaKeyword(int32_t base_id, int32_t annex_id, int32_t advisory_id);
  int AddDeltaWebsite(int32_t base_id, int32_t annex_id, int32_t advisory_id);
  int AddDeltaCreative(int32_t base_id, int32_t annex_id, int32_t advisory_id);
  int AddDeltaHelper(Entry get_id, Entry update, Entry insert, int32_t base_id, int32_t annex_id,
                     int32_t advisory_id);
  // The annex of the Deltas row of |base_id| and |annex_id| becomes -1.
  int RemoveDeltaCampaign(int32_t base_id, int32_t annex_id);
  int RemoveDeltaAdGroup(int32_t base_id, int32_t annex_id);
  int RemoveDeltaKeyword(int32_t base_id, int32_t annex_id);
  int RemoveDeltaWebsite(int32_t base_id, int32_t annex_id);
  int RemoveDeltaCreative(int32_t base_id, int32_t annex_id);

  // Every child of the local parent gets the parent's new service id,
  // whatever its state; the reset result.
  int SetRemoteParentsAdGroup(int32_t campaign_id, int32_t local_campaign_id);
  int SetRemoteParentsCampaignNegative(int32_t campaign_id, int32_t local_campaign_id);
  int SetRemoteParentsCampaignNegativeWebsite(int32_t campaign_id, int32_t local_campaign_id);
  int SetRemoteParentsKeyword(int32_t ad_group_id, int32_t local_ad_group_id);
  int SetRemoteParentsWebsite(int32_t ad_group_id, int32_t local_ad_group_id);
  int SetRemoteParentsCreative(int32_t ad_group_id, int32_t local_ad_group_id);
  // Move the children of one local parent to another: ad groups and
  // campaign negatives; keywords, websites and creatives. The last reset
  // result.
  int ReparentChildrenCampaign(int32_t old_id, int32_t new_id);
  int ReparentChildrenAdGroup(int32_t old_id, int32_t new_id);
  // The children's local ids, of every state with |all|, else of the
  // current states. Creatives without |all| leave out deleted ones unless
  // |include_deleted|. |out| is cleared first; the reset result.
  int GetContainedIdsAdGroup(int32_t local_campaign_id, std::vector<int32_t>* out, bool all);
  int GetContainedIdsCampaignNegative(int32_t local_campaign_id, std::vector<int32_t>* out,
                                      bool all);
  int GetContainedIdsCampaignNegativeWebsite(int32_t local_campaign_id, std::vector<int32_t>* out,
                                             bool all);
  int GetContainedIdsKeyword(int32_t local_ad_group_id, std::vector<int32_t>* out, bool all);
  int GetContainedIdsWebsite(int32_t local_ad_group_id, std::vector<int32_t>* out, bool all);
  int GetContainedIdsCreative(int32_t local_ad_group_id, std::vector<int32_t>* out, bool all,
                              bool include_deleted);

  // Rows in the base states under a parent (the campaign forms take an id
  // that plays no part): counts (-1 when the query fails) and lists.
  int32_t CountBaseCampaigns(int32_t unused);
  int32_t CountBaseAdGroups(int32_t local_campaign_id);
  int32_t CountBaseCampaignKeywords(int32_t local_campaign_id);
  int32_t CountBaseCampaignWebsites(int32_t local_campaign_id);
  int32_t CountBaseKeywords(int32_t local_ad_group_id);
  int32_t CountBaseNegativeKeywords(int32_t local_ad_group_id);
  int32_t CountBaseWebsites(int32_t local_ad_group_id);
  int32_t CountBaseCreatives(int32_t local_ad_group_id);
  int GetBaseCampaignsList(int32_t unused, std::vector<int32_t>* out);
  int GetBaseAdGroupsList(int32_t local_campaign_id, std::vector<int32_t>* out);
  int GetBaseCampaignKeywordsList(int32_t local_campaign_id, std::vector<int32_t>* out);
  int GetBaseCampaignWebsitesList(int32_t local_campaign_id, std::vector<int32_t>* out);
  int GetBaseKeywordsList(int32_t local_ad_group_id, std::vector<int32_t>* out);
  int GetBaseNegativeKeywordsList(int32_t local_ad_group_id, std::vector<int32_t>* out);
  int GetBaseWebsitesList(int32_t local_ad_group_id, std::vector<int32_t>* out);
  int GetBaseCreativesList(int32_t local_ad_group_id, std::vector<int32_t>* out);

  // The rows that the last statement changed when |reset_result| says it
  // completed, else 0: what counts may follow.
  int RowsChanged(int reset_result) const;

  // ---- End of item rows: campaigns, ad groups, kind-independent -----------

  // ---- Codes, counts and proposal bookkeeping rows -------------------------
  // (store/statements_codes.cc.) Account connection, inside the caller's
  // transaction. Parent counts follow the rows actually inserted or deleted.

  // A campaign's own code (count 1); an existing one is left as it is.
  int AddErrorCodeCampaign(RyxCampaignItem* item, int code);
  // An ad group's own code; its campaign counts it once.
  int AddErrorCodeAdGroup(RyxAdGroupItem* item, int code);
  // Remove every row of the code; the parents lose what was deleted.
  int RemoveErrorCodeCampaign(RyxCampaignItem* item, int code);
  int RemoveErrorCodeAdGroup(RyxAdGroupItem* item, int code);
  // Remove every own code, or those that apply only to a local version.
  // Counts of children's codes held by the row stay.
  void ClearAllErrorsCampaign(RyxCampaignItem* item);
  void ClearAllErrorsAdGroup(RyxAdGroupItem* item);
  void ClearAnnexOnlyErrorsCampaign(RyxCampaignItem* item);
  void ClearAnnexOnlyErrorsAdGroup(RyxAdGroupItem* item);

  // The codes stored for a row (campaigns and ad groups: their own range);
  // |out| is cleared first. The reset result.
  int GetValidationCodesCampaign(int32_t local_id, std::vector<int>* out);
  int GetValidationCodesAdGroup(int32_t local_id, std::vector<int>* out);
  int GetValidationCodesKeyword(int32_t local_id, std::vector<int>* out);
  int GetValidationCodesWebsite(int32_t local_id, std::vector<int>* out);
  int GetValidationCodesCreative(int32_t local_id, std::vector<int>* out);
  // Appends (without clearing) the detail texts stored with one code.
  int GetValidationDetailsKeyword(int32_t local_id, int code, std::vector<std::string>* out);
  int GetValidationDetailsWebsite(int32_t local_id, int code, std::vector<std::string>* out);
  int GetValidationDetailsCreative(int32_t local_id, int code, std::vector<std::string>* out);
  // Whether the row holds a policy-check code; false when the query fails.
  bool HasPcfCodeKeyword(int32_t local_id);
  bool HasPcfCodeWebsite(int32_t local_id);
  bool HasPcfCodeCreative(int32_t local_id);

  // Adds |delta| to a parent's count of |code|, inserting the row for a
  // positive delta when missing; a count that reaches 0 removes the row.
  void AdjustCodeCountCampaign(int32_t local_campaign_id, int code, int delta);
  void AdjustCodeCountAdGroup(int32_t local_ad_group_id, int code, int delta);

  // The code rows of a keyword, website or creative, by ids (the item forms
  // of the criterion and creative kinds call these). |insert_entry| is one
  // of kInsertKeywordErrWarn, kInsertWebsiteErrWarn, kInsertCreativeErrWarn;
  // |remove_entry| one of the kRemoveErrorCode entries of those kinds. A
  // campaign-level criterion counts in |local_campaign_id| only; any other
  // row in |local_ad_group_id| and its campaign. The rows changed.
  int AddChildErrorCode(Entry insert_entry, int32_t local_id, bool campaign_level,
                        int32_t local_ad_group_id, int32_t local_campaign_id, int code,
                        const std::string& detail);
  int RemoveChildErrorCode(Entry remove_entry, int32_t local_id, bool campaign_level,
                           int32_t local_ad_group_id, int32_t local_campaign_id, int code);
  // Moves the parents' counts of |code| by |rows| (negative to take off).
  void AdjustChildCodeParents(bool campaign_level, int32_t local_ad_group_id,
                              int32_t local_campaign_id, int code, int rows);
  // Deletes |code| from every child of a parent (one of the entries
  // kRemoveCodeFromAdGroupKeywords ... kRemoveCodeFromCampaignAdGroups) and
  // takes the rows deleted off the parents' counts. The rows go through the
  // form that set_code_removal_form chose.
  void RemoveAndAdjustCounts(Entry entry, int code, int32_t local_ad_group_id,
                             int32_t local_campaign_id);
  // The same for each of |codes| in order; through the children's indexes
  // the codes the children carry are found in one pass first, and only
  // those are removed.
  void RemoveAndAdjustCounts(Entry entry, const std::vector<int>& codes, int32_t local_ad_group_id,
                             int32_t local_campaign_id);
  // How RemoveAndAdjustCounts finds a parent's children's code rows: by the
  // size of the code table (the default: the catalogue's scan while the
  // table is small, the children's indexes beyond), always by the scan, or
  // always through the indexes. Every form deletes the same rows.
  enum CodeRemovalForm { kCodeRemovalBySize, kCodeRemovalScan, kCodeRemovalIndexed };
  void set_code_removal_form(CodeRemovalForm form) { code_removal_form_ = form; }

  // Moves what a row counts in its parents from the parents of |stored|, the
  // row as it is stored, to those of |moved|, the version about to be
  // written over it: each of its code rows, its change and update counters
  // in the stored state, and for an ad group its code counts and counters
  // (all that is counted below it) at the campaign. Campaigns count
  // nowhere; two items of different kinds move nothing. A count never goes
  // below zero.
  void MoveRowCounts(const RyxDbItem* stored, const RyxDbItem* moved);

  // Recomputes the ad group's lacks-creatives code: 2009 for a NEW ad
  // group, 2012 otherwise, when it needs an active creative and has none.
  void AdGroupHasActiveCreative(RyxAdGroupItem* item);
  void AdGroupHasActiveCreative(int32_t local_ad_group_id);

  // Counters. Nothing is written when both deltas are 0. Each first writes
  // the criteria's held counts (below), so that the writes keep their order.
  int UpdateChangeCountAdGroup(RyxAdGroupItem* item, int change, int update);
  // On the campaign of |local_ad_group_id| and then on the ad group.
  int UpdateChangeCountUnderAdGroup(int32_t local_ad_group_id, int change, int update);
  // On the campaign itself.
  int UpdateChangeCountUnderCampaign(int32_t local_campaign_id, int change, int update);
  int UpdateContainsUpdateAdGroup(RyxAdGroupItem* item, int delta);
  int UpdateContainsUpdateCampaign(RyxCampaignItem* item, int delta);
  // Sets containsUpdate of each listed campaign, then each listed ad group.
  void MarkContainedUpdates(const std::map<int32_t, int32_t>& campaigns,
                            const std::map<int32_t, int32_t>& ad_groups);

  // Refresh found flags.
  int CriteriaInAdGroupSetNotFound(int32_t local_ad_group_id);
  // Undoes CriteriaInAdGroupSetNotFound for the same rows: the refresh of
  // an ad group whose criteria the service would not send keeps them.
  // The reset result of the last statement.
  int CriteriaInAdGroupSetFound(int32_t local_ad_group_id);
  int NegativesInCampaignSetNotFound(int32_t local_campaign_id);
  int NoteKeywordFound(int32_t local_id);
  int NoteWebsiteFound(int32_t local_id);
  // Over the whole account; the argument plays no part.
  int GetNotFoundIdsKeyword(int32_t unused, std::vector<int32_t>* out);
  int GetNotFoundIdsCampaignNegative(int32_t unused, std::vector<int32_t>* out);
  int GetNotFoundIdsWebsite(int32_t unused, std::vector<int32_t>* out);
  int GetNotFoundIdsCampaignNegativeWebsite(int32_t unused, std::vector<int32_t>* out);
  int GetWithProposalIdsCampaign(int32_t unused, std::vector<int32_t>* out);
  int GetWithProposalIdsAdGroup(int32_t unused, std::vector<int32_t>* out);
  int GetWithProposalIdsCampaignNegative(int32_t unused, std::vector<int32_t>* out);
  int GetWithProposalIdsKeyword(int32_t unused, std::vector<int32_t>* out);
  int GetWithProposalIdsCampaignNegativeWebsite(int32_t unused, std::vector<int32_t>* out);
  int GetWithProposalIdsWebsite(int32_t unused, std::vector<int32_t>* out);
  int GetWithProposalIdsCreative(int32_t unused, std::vector<int32_t>* out);
  int GetActionableIdsCampaignNegative(int32_t local_campaign_id, std::vector<int32_t>* out);
  int GetActionableIdsCampaignNegativeWebsite(int32_t local_campaign_id, std::vector<int32_t>* out);
  // Advisory ids naming rows that are gone become -1; the last reset result.
  int AdvisoryDeltaCleanup();
  // Without |keep_advisories| deletes the historical rows and cleans the
  // advisories; then clears every containsUpdate. The int plays no part.
  void ForgetHistoricalData(int32_t unused, bool keep_advisories);

  // ---- End of codes, counts and proposal bookkeeping rows ------------------

  // ---- Keyword, website, campaign negative and creative rows -------------
  // (store/items/statements_criterion_rows.cc, store/items/statements_creative_rows.cc,
  // store/statements_upload_rows.cc.) Account connection; an item argument
  // must not be null. Same thread as the rest of this class.

  // Fill every field of |item| from the row of its local id, in the
  // catalogue's column order, and clear its field mask. A campaign-level
  // criterion is one whose localCampaignId column is not -1. False, with
  // the item left as it was, when there is no such row.
  bool FillKeyword(RyxKeywordItem* item);
  bool FillWebsite(RyxWebsiteItem* item);
  bool FillCreative(RyxCreativeItem* item);
  // Read only the state of the row into |item|; false when there is none.
  bool FillKeywordState(RyxKeywordItem* item);
  bool FillWebsiteState(RyxWebsiteItem* item);
  bool FillCreativeState(RyxCreativeItem* item);

  // Insert a row from |item| and clear its mask; the new local id (the
  // caller stores it), or -1 when the insert did not complete. A
  // campaign-level criterion is stored without ad group ids, any other
  // without campaign ids. A creative's insert leaves out its exemption
  // request.
  int32_t InsertKeyword(RyxKeywordItem* item);
  int32_t InsertWebsite(RyxWebsiteItem* item);
  int32_t InsertCreative(RyxCreativeItem* item);
  // Rewrite the row of |item|'s local id and clear its mask; whether the
  // statement completed.
  bool UpdateKeyword(RyxKeywordItem* item);
  // The same for a row whose other columns hold what |item| holds: only
  // the columns the service decides and the state, so that the look-up
  // indexes of the text and the parents are left as they are.
  bool UpdateKeywordServiceFields(RyxKeywordItem* item);
  bool UpdateWebsite(RyxWebsiteItem* item);
  bool UpdateCreative(RyxCreativeItem* item);
  // Bind the kind's columns from parameter 1 of |entry|; the index of the
  // next parameter. Binds beyond the statement's count are ignored.
  int BindAllKeywordParams(Entry entry, RyxKeywordItem* item);
  int BindAllWebsiteParams(Entry entry, RyxWebsiteItem* item);
  int BindAllCreativeParams(Entry entry, RyxCreativeItem* item);

  // Write the row's state or comment from |item|; the reset result.
  int UpdateKeywordState(RyxKeywordItem* item);
  int UpdateWebsiteState(RyxWebsiteItem* item);
  int UpdateCreativeState(RyxCreativeItem* item);
  int UpdateKeywordComment(RyxKeywordItem* item);
  int UpdateWebsiteComment(RyxWebsiteItem* item);
  int UpdateCreativeComment(RyxCreativeItem* item);
  // Delete the row of |local_id| (its statistics go with it); the reset
  // result.
  int DeleteKeyword(int32_t local_id);
  int DeleteWebsite(int32_t local_id);
  int DeleteCreative(int32_t local_id);

  // The local id of the server-side row (NORMAL, EDITED, DELETED,
  // MOVED_FROM, MOVED_FROM_EDITED) with these service ids, or -1.
  int32_t IdFromRemoteKeyword(int32_t ad_group_id, int64_t keyword_id);
  // The base rows (the states IdFromRemoteKeyword looks among) of the
  // keywords of the ad group |local_ad_group_id| with the negative flag
  // |negative|, in one statement. Each row goes to |row| filled as
  // FillKeyword fills it, with its local id (the sink may keep it);
  // |exact_service_ids| is false when its service id or service ad group id
  // is not an integer the item holds as stored (NULL, say), so that the
  // item's ids may match where IdFromRemoteKeyword's would not. SQLite's
  // result of the last step (SQLITE_DONE when every row came).
  using KeywordRowSink =
      std::function<void(std::unique_ptr<RyxKeywordItem> row, bool exact_service_ids)>;
  int ForEachBaseKeywordOfAdGroup(int32_t local_ad_group_id, bool negative,
                                  const KeywordRowSink& row);
  // The pairs (service id, service ad group id) that more than one keyword
  // row of any state holds, each once, into |pairs|. SQLite's result of the
  // last step (SQLITE_DONE when the whole table was read).
  int RepeatedKeywordServiceIds(std::vector<std::pair<int64_t, int32_t>>* pairs);
  // Every row of KeywordDeltas to |delta|, ids -1 where NULL. SQLite's
  // result of the last step.
  struct KeywordDelta {
    int32_t base_id = -1;
    int32_t annex_id = -1;
    int32_t advisory_id = -1;
    bool advisory_null = true;
  };
  int ForEachKeywordDelta(const std::function<void(const KeywordDelta&)>& delta);
  int32_t IdFromRemoteWebsite(int32_t ad_group_id, int64_t website_id);
  int32_t IdFromRemoteCreative(int32_t creative_id);
  // The local id of the local-side row with the same identifying
  // attributes, or -1 (also at once, without SQL, when the item lacks its
  // parent or its text). Keywords and websites prefer a row with the same
  // negative flag, then the lowest local id.
  int32_t IdFromKeywordAttributes(const RyxKeywordItem* item);
  int32_t IdFromWebsiteAttributes(const RyxWebsiteItem* item);
  int32_t IdFromCampaignNegativeAttributes(const RyxKeywordItem* item);
  int32_t IdFromCampaignNegativeWebsiteAttributes(const RyxWebsiteItem* item);
  int32_t IdFromCreativeAttributes(const RyxCreativeItem* item);
  // The lowest local id above |after| of a NEW or PROPOSED_NEW row under the
  // item's local parent (an ad group, or the campaign of a campaign
  // negative) with the kind's identifying fields (campaign or ad group name;
  // keyword text, match type and negative flag; website url and negative
  // flag; a text ad's five texts), or -1. A keyword, website or text ad
  // copied under a moved ad group also counts when the row it was copied
  // from has them: its own changes since the move do not make it another
  // item.
  int32_t IdFromNewCampaignAttributes(const RyxCampaignItem* item, int32_t after);
  int32_t IdFromNewAdGroupAttributes(const RyxAdGroupItem* item, int32_t after);
  int32_t IdFromNewKeywordAttributes(const RyxKeywordItem* item, int32_t after);
  int32_t IdFromNewWebsiteAttributes(const RyxWebsiteItem* item, int32_t after);
  int32_t IdFromNewCreativeAttributes(const RyxCreativeItem* item, int32_t after);
  // Another server-side row of the item's ad group with the same text and
  // match type (url), or -1.
  int32_t GetMatchingBaseKeyword(const RyxKeywordItem* item);
  int32_t GetMatchingBaseWebsite(const RyxWebsiteItem* item);

  // The validation codes of a keyword, website or creative row, with its
  // parents' counts (a campaign-level criterion counts on its campaign, any
  // other row on its ad group and that ad group's campaign). Adding stores
  // one row per distinct detail; an existing row is left as it is and
  // counted once. Removing deletes every row of the code whatever its
  // detail. The parents' counts move by the rows actually added or removed,
  // which is also the result.
  int AddErrorCodeKeyword(RyxKeywordItem* item, int code);
  int AddErrorCodeKeyword(RyxKeywordItem* item, int code, const std::string& detail);
  int AddErrorCodeWebsite(RyxWebsiteItem* item, int code);
  int AddErrorCodeWebsite(RyxWebsiteItem* item, int code, const std::string& detail);
  int AddErrorCodeCreative(RyxCreativeItem* item, int code);
  int AddErrorCodeCreative(RyxCreativeItem* item, int code, const std::string& detail);
  int RemoveErrorCodeKeyword(RyxKeywordItem* item, int code);
  int RemoveErrorCodeWebsite(RyxWebsiteItem* item, int code);
  int RemoveErrorCodeCreative(RyxCreativeItem* item, int code);
  // Remove every code of the row, or only those that apply to a local
  // version, one by one as above.
  void ClearAllErrorsKeyword(RyxKeywordItem* item);
  void ClearAllErrorsWebsite(RyxWebsiteItem* item);
  void ClearAllErrorsCreative(RyxCreativeItem* item);
  void ClearAnnexOnlyErrorsKeyword(RyxKeywordItem* item);
  void ClearAnnexOnlyErrorsWebsite(RyxWebsiteItem* item);
  void ClearAnnexOnlyErrorsCreative(RyxCreativeItem* item);

  // Adds the deltas to the changeCount and containsUpdate of the item's
  // parents: a campaign-level criterion's campaign; else the ad group and
  // its campaign. Nothing is written when both are 0. The reset result.
  // While the criteria's counts are held, a criterion's lowering deltas
  // (neither positive) are summed by parent instead.
  int UpdateChangeCountCriterion(const AbstractCriterionItem* item, int change, int update);
  int UpdateChangeCountCreative(const RyxCreativeItem* item, int change, int update);

  // The criteria's counts held over a run of criterion writes that would
  // each lower their parents' counts (an add's answer turns thousands of
  // NEW rows NORMAL): the sums are written once per parent, in the same
  // transaction as the rows. Lowering deltas with the floor of 0 sum to
  // what the writes one by one leave, in any order. Any other count write
  // writes the held ones first; so does a commit (EndTransaction), and a
  // rollback drops them with the rows they belong to. While held, the
  // parents' counts in the file lag behind the rows: nothing inside the
  // hold may read them or move an ad group to another campaign. Levels
  // nest; the last end writes the sums and returns the first failure's
  // code (kept as the store failure as every write's is), else SQLITE_OK.
  void BeginHeldChangeCounts();
  int EndHeldChangeCounts();

  // The preview of an upload: counts every upload candidate of the account
  // into |report|, line by line, each candidate statement run with |report|
  // as the counting target (successes for what will be sent, failures for
  // what cannot be: the local checks' failures, and the adds and edits the
  // upload holds back under a deleted campaign or ad group). Returns
  // SQLite's result: the first failure stops the count, and a store failure
  // met reading an item, its base or a campaign name is the result too.
  int FillUploadReport(UploadReport* report);
  // IsDeletedParent's answers, by (campaign, ad group) local ids, and
  // IsServiceDeletedAdGroup's, by (kByServiceId, service id).
  typedef std::map<std::pair<int32_t, int32_t>, bool> DeletedParents;
  static constexpr int32_t kByServiceId = -2;
  // Runs one candidate |entry| (rows of item local id, campaign local id)
  // and counts each row's item, read into |scratch| (with its base row for
  // an IS_EDIT row), on its campaign's line; a row to send that lies under
  // a deleted parent counts as one that cannot be sent. The reset result.
  int FillUploadHelper(Entry entry, RyxDbItem* scratch, bool failed, UploadReport* report,
                       DeletedParents* deleted_parents);
  // Whether the upload holds back |item|, a candidate to send: an add or
  // edit under a campaign or ad group that is deleted (IsDeletedParent), or
  // naming as its service parent an ad group the service holds deleted
  // (IsServiceDeletedAdGroup), answered through |known|. SQLite's result.
  int HeldBackUnderDeletedParent(const RyxDbItem* item, DeletedParents* known, bool* held);
  // For |deleted|, a DELETED row counted by the preview: when it is the old
  // half of a move whose new copy is on the service, the move's line and
  // the new place's campaign in place of its own.
  void MovedHalfLine(const RyxDbItem* deleted, int32_t* campaign_id, int* line);
  // Sets a line of |report| from every saved UploadProgress row; the reset
  // result, or the store failure met reading a line's campaign name.
  int FillUploadProgress(UploadReport* report);
  // Saves the upload report's counts of one campaign and line type,
  // replacing earlier ones. Returns the reset result.
  int UpdateUploadProgress(int32_t campaign_id, int32_t line_type, int32_t positive,
                           int32_t negative);
  // Forgets every saved upload report line. Returns the reset result.
  int ClearUploadProgress();

  // Work under a deleted parent: the upload never sends an add or an edit
  // (a new row, an edit's annex, a move's new place) below a campaign or ad
  // group that is deleted, being deleted (a deleted row, a move's old
  // place) or has the deleted status; it stays unsent until the user
  // reverts it or the delete. Each returns SQLite's result and writes its
  // answer only on success.
  // Whether the campaign |local_campaign|, the ad group |local_ad_group|
  // (-1 for none) or that ad group's campaign is such a parent.
  int IsDeletedParent(int32_t local_campaign, int32_t local_ad_group, bool* deleted);
  // The unsent adds and edits below the campaign |local_campaign| or the
  // ad group |local_ad_group| (-1 for none), whatever its state: what a
  // delete of it holds back.
  int CountUnsentUnder(int32_t local_campaign, int32_t local_ad_group, int32_t* count);
  // The new rows (never sent) below a new campaign or ad group, by kind:
  // what a delete or revert of it drops with it.
  struct NewRowsUnder {
    int32_t ad_groups = 0;
    int32_t keywords = 0;
    int32_t websites = 0;
    int32_t text_ads = 0;
    int32_t negatives = 0;  // the campaign's negative keywords
    int32_t negative_websites = 0;
  };
  // Those below the campaign |local_campaign| or the ad group
  // |local_ad_group| (-1 for none), whatever its state.
  int CountNewUnder(int32_t local_campaign, int32_t local_ad_group, NewRowsUnder* counts);
  // Whether the ad group of service id |service_id| is one the service
  // holds deleted (a row of the service's version has the deleted status):
  // a row naming it as its service parent is held back as well, whatever
  // its local parent.
  int IsServiceDeletedAdGroup(int64_t service_id, bool* deleted);
  // The unsent adds and edits below every deleted parent.
  int CountHeldBackWork(int32_t* count);
  // The part of those below a parent the service holds deleted, whose
  // delete no revert undoes.
  int CountHeldBackOnService(int32_t* count);

  // A criterion the service removed while this copy held an edit of it
  // lives on as two rows: the NO_LONGER_ON_SERVER row and a NEW row that
  // keeps the edit, and the service id, to add the criterion again. For
  // either row, the local id of the other; -1 for any other row, and when
  // the store fails to read (its failure is kept as the store's).
  int32_t KeptEditTwin(const AbstractCriterionItem* criterion);
  // The upload report's line of the NEW row of such a pair (keyword or
  // website added again); 0 for any other row.
  int32_t AddedAgainLineType(const RyxDbItem* item);

  // ---- End of keyword, website, campaign negative and creative rows -------

  // ---- Duplicate-keyword cliques and duplicate codes -----------------------
  // (store/statements_duplicates.cc.) Account-file operations, inside the
  // caller's transaction; same thread as the rest of this class.

  // Prepares the scan of every keyword in states 1, 3, 5, 7 and 9 (those of
  // ad groups, then the campaign-level ones, which read as negative and
  // with ad group -1; a NULL text reads as empty), calls |visit| once per
  // row and finalizes it. Returns SQLite's code of the scan: 0 when every
  // row was read; a scan that cannot be prepared visits nothing.
  int ScanCurrentKeywords(const std::function<void(const DuplicateKeyword&)>& visit);

  // The clique with |fingerprint| and the canonical |keyword|'s text, local
  // campaign id and local ad group id: its cliqueId, with its size in
  // |*size|; -1, |*size| untouched, when there is none.
  int64_t FindClique(const DuplicateKeyword& keyword, int64_t fingerprint, int32_t* size);
  // The clique that holds keyword |local_keyword_id|, with its size; -1 when
  // the keyword is in none.
  int64_t FindCliqueByKeywordId(int32_t local_keyword_id, int32_t* size);
  // A new clique for the canonical |keyword|, sized minus its local id (its
  // membership row is not written yet); the new cliqueId, -1 on failure.
  int64_t InsertClique(const DuplicateKeyword& keyword, int64_t fingerprint);
  // Writes |cliques| into FindDuplicatesCliques with their own cliqueIds,
  // through one statement prepared for the call and finalized after it.
  // SQLite's first failure, SQLITE_OK when every row went in; a failed row
  // does not stop the others.
  int InsertCliques(const std::vector<DuplicateClique>& cliques);
  // The plain clique rows; each returns the reset result.
  int InsertCliqueKeyword(int32_t local_keyword_id, int64_t clique_id);
  int UpdateCliqueSize(int64_t clique_id, int32_t size);
  int DeleteCliqueKeyword(int32_t local_keyword_id);
  int DeleteClique(int64_t clique_id);
  int DeleteCliqueKeywords(int64_t clique_id);

  // Recompute the codes that mark a locally changed item (IS_EDIT, NEW,
  // MOVED_TO, MOVED_TO_IS_EDIT) as a duplicate of another current item of
  // its container: campaign names across the account (1006; the argument
  // plays no part), ad-group names in campaign |local_campaign_id| (2005),
  // keyword texts in ad group |local_ad_group_id| (3050, 3051, 3053, 3054),
  // campaign-level keyword texts (3052, 3055), website urls in an ad group
  // (5050) and campaign-level website urls (5053). The old codes go first;
  // parents' counts follow the rows actually removed and added. Return the
  // first failing step's code, 0 when all went through.
  int UpdateDuplicateCodesCampaign(int32_t unused);
  int UpdateDuplicateCodesAdGroup(int32_t local_campaign_id);
  int UpdateDuplicateCodesKeyword(int32_t local_ad_group_id);
  int UpdateDuplicateCodesCampaignNegative(int32_t local_campaign_id);
  int UpdateDuplicateCodesWebsite(int32_t local_ad_group_id);
  int UpdateDuplicateCodesCampaignNegativeWebsite(int32_t local_campaign_id);
  // Writes each code of |codes| (in ascending order) onto its keywords,
  // then raises the counts of campaign |local_campaign_id| and, unless it is
  // -1, of ad group |local_ad_group_id| by the rows actually inserted.
  // Returns the first failing insert's code, 0 when all went through.
  int DuplicateKeywordHelper(const std::map<int, std::set<int32_t>>& codes,
                             int32_t local_ad_group_id, int32_t local_campaign_id);

  // ---- End of duplicate-keyword cliques and duplicate codes ----------------

 private:
  // Registers the program's SQL functions on the account connection.
  void RegisterFunctions();

  // Gives |take| every proposal row of the account file, in table and
  // local id order. Returns SQLite's result; after a failure part-way the
  // rows given are to be dropped.
  int ReadProposalRows(const std::function<void(const ProposalRow&)>& take);

  // Finalizes registry slot |index| and clears every handle that held it,
  // the column map's too; a Statement that borrows it becomes inert.
  void FinalizeSlot(int index);

  // Inserts (|local_id|, |code|, empty detail) with the ErrWarn insert
  // |entry|; the reset result.
  int InsertErrWarnDetail(Entry entry, int32_t local_id, int code);
  int BindAndStep(Entry entry, int count, const int32_t* values);
  int32_t BindAndReturnInt(Entry entry, int count, const int32_t* values);
  int BindAndCollect(Entry entry, int count, const int32_t* values, std::vector<int32_t>* out);
  // The counter writes themselves, with nothing held written first.
  int WriteChangeCountUnderAdGroup(int32_t local_ad_group_id, int change, int update);
  int WriteChangeCountUnderCampaign(int32_t local_campaign_id, int change, int update);
  // Writes the held counts and empties them; the first failure's code,
  // else SQLITE_OK.
  int WriteHeldChangeCounts();

  ItemChangeRules* db_;
  std::vector<sqlite3_stmt*> map_stmts_;
  std::vector<ColumnMapEntry> map_entries_;
  std::map<nsString, ColumnMapEntry*> column_map_;
  std::unique_ptr<ColumnMapGroups> column_groups_;
  std::unique_ptr<DbCoordinationChecker> coordination_;
  int32_t today_;
  // The held read (EnsureHeldRead): open levels, whether its transaction is
  // open, the transactions begun, the rows read in the open one.
  int held_read_levels_ = 0;
  // BeginCacheBound's open levels, and the cache size (KiB) the first one
  // found, which the last one's end sets back.
  int cache_bound_levels_ = 0;
  int cache_kib_before_ = 0;
  bool held_read_open_ = false;
  uint64_t held_read_generation_ = 0;
  int held_read_rows_ = 0;
  // Open levels of BeginFillRuns.
  int fill_run_levels_ = 0;
  // The criteria's held counts (BeginHeldChangeCounts): open levels, and
  // the summed (change, update) deltas by ad group and by campaign (of the
  // campaign negatives).
  int held_count_levels_ = 0;
  std::map<int32_t, std::pair<int, int>> held_ad_group_counts_;
  std::map<int32_t, std::pair<int, int>> held_campaign_counts_;
  // True once ResetMultipleTextList has put its insert in the scratch slot.
  bool text_list_ready_;
  // Fixed texts run often enough to keep prepared (the code removals'
  // indexed forms and table bounds, store/items/statements_codes.cc), by text;
  // prepared on first use, finalized with the registry.
  std::map<const char*, sqlite3_stmt*> fixed_stmts_;
  // The item fills read under the held read as runs of their table's rows
  // in id order, so that a listing's next item is one step on: by fill
  // entry, the run's text ("... where localId >= ?1 order by" the id) and
  // statement, null when the fill has no such form or it cannot be
  // prepared; finalized with the registry.
  struct FillRun {
    bool made = false;
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    RowRun run;
  };
  std::map<int, FillRun> fill_runs_;
  // Steps |*fill| onto the row of fill |entry| (a "select ... from TABLE
  // where localId = ?;") for |local_id|: from the entry's run while the
  // held read is open, or inside a transaction while fill runs are on,
  // else the entry's own statement; false when there is no such row or
  // the step fails (noted as the entry's step notes it).
  bool StepFill(Entry entry, int32_t local_id, Statement* fill);
  // Resets every fill run, so that none keeps its place (and the lock of
  // the file) past an end of a transaction.
  void ResetFillRuns();
  // The run of fill |entry|, made on first use; null for none.
  RowRun* FillRunOf(Entry entry);
  // The fixed text |sql| prepared on the account connection and reset; null
  // when it cannot be prepared.
  sqlite3_stmt* FixedStatement(const char* sql);
  // The row of the code removals' indexed forms (store/items/statements_codes.cc)
  // that RemoveAndAdjustCounts uses for |entry| now, -1 for the catalogue's
  // scan.
  int IndexedRemovalFor(Entry entry);
  CodeRemovalForm code_removal_form_ = kCodeRemovalBySize;
};

#endif  // STORE_STATEMENTS_H_
