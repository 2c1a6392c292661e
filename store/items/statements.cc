/*
 * Prepares the store's SQL for one account database and runs it for the items. Prepare must come
 * first: it readies the collations, tables and functions that the SQL names, then fills one slot
 * per catalogue entry and one per column-map row. The bind helpers step those slots, and Finalize
 * empties them. Writes run between a begin and EndTransaction, which adds the pending counts and
 * the post-processing before it commits or rolls back. Long listings instead share a held read
 * transaction that is opened on demand, and a begin of either kind releases it first.
 */
#include "store/items/statements.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "store/base/collation.h"
#include "store/base/string_printf.h"
#include "store/items/account_columns.h"
#include "store/items/ad_group_columns.h"
#include "store/items/campaign_columns.h"
#include "store/items/creative_columns.h"
#include "store/items/criterion_columns.h"
#include "store/items/db_coordination_checker.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/rows/item_state.h"
#include "store/schema/db_creator.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"

namespace {

// The size of the array on the stack in BindIntsHelper, which refuses a larger count.
constexpr int kMaxBoundInts = 64;

// The column map's rows, with an end marker so that the table exists while
// it has no rows.
const ColumnMapInitRow kMapInitRows[] = {
#define RYX_COLUMN_MAP_ROW(id, sql, level, type, flags, mask, key) \
  {id, sql, level, type, flags, mask, key},
#include "store/items/column_map_table.inc"
#undef RYX_COLUMN_MAP_ROW
    {nullptr, nullptr, 0, 0, 0, 0, nullptr},
};

// The one extra element is the end marker: ten mapped columns make a table of eleven rows.
static_assert(sizeof(kMapInitRows) / sizeof(kMapInitRows[0]) == Statements::kMapEntryCount + 1,
              "every column-map row is counted");

}  // namespace

// Indexed by Entry: the text at position n is the one prepared into slot n.
const char* const Statements::entry_sql[kRegularEntryCount] = {
#define RYX_STATEMENT(name, sql) sql,
#include "store/items/statement_catalogue.inc"
#undef RYX_STATEMENT
};

// The token's length and the value's decimal text are worked out once, so that DoSubstitution only
// has to find and replace. For #GREEN# that is a length of 7 and the text 1.
Statements::Substitution::Substitution(const char* token, int value)
    : token(token),
      length(static_cast<int>(strlen(token))),
      value(value),
      text(StringPrintf("%d", value)) {}

// A token starts and ends with a hash, so a short name is not found inside a longer one: #IS_EDIT#
// does not match within #MOVED_TO_IS_EDIT#, where an underscore stands before IS. The order of the
// rows is therefore free.
const Statements::Substitution Statements::substitutions[kSubstitutionCount] = {
    {"#NORMAL#", NORMAL},
    {"#EDITED#", EDITED},
    {"#IS_EDIT#", IS_EDIT},
    {"#DELETED#", DELETED},
    {"#NEW#", NEW},
    {"#MOVED_FROM#", MOVED_FROM},
    {"#MOVED_TO#", MOVED_TO},
    {"#MOVED_FROM_EDITED#", MOVED_FROM_EDITED},
    {"#MOVED_TO_IS_EDIT#", MOVED_TO_IS_EDIT},
    {"#OLD#", OLD},
    {"#NO_FORMER_EXISTENCE#", NO_FORMER_EXISTENCE},
    {"#NO_LONGER_ON_SERVER#", NO_LONGER_ON_SERVER},
    {"#PROPOSED_IS_EDIT#", PROPOSED_IS_EDIT},
    {"#PROPOSED_DELETED#", PROPOSED_DELETED},
    {"#PROPOSED_NEW#", PROPOSED_NEW},
    {"#PROPOSED_MOVED_TO#", PROPOSED_MOVED_TO},
    {"#PROPOSED_MOVED_TO_IS_EDIT#", PROPOSED_MOVED_TO_IS_EDIT},
    {"#NOT_ACTIVE#", NOT_ACTIVE},
    // The code ranges and the validity classes, as local_validation.h lists
    // them; they have no constants of their own.
    {"#FIRST_CAMPAIGN_ERR#", 1000},
    {"#LAST_CAMPAIGN_ERR#", 1999},
    {"#FIRST_AD_GROUP_ERR#", 2000},
    {"#AD_GROUP_LACKS_CREATIVES#", RyxAdGroupItem::kCodeLacksCreatives},
    {"#AD_GROUP_EXISTING_LACKS_CREATIVES#", RyxAdGroupItem::kCodeExistingLacksCreatives},
    {"#LAST_AD_GROUP_ERR#", 2999},
    {"#KEYWORD_PASSED_PCF#", RyxKeywordItem::KEYWORD_PASSED_PCF},
    {"#WEBSITE_PASSED_PCF#", RyxWebsiteItem::WEBSITE_PASSED_PCF},
    {"#CREATIVE_PASSED_PCF#", RyxCreativeItem::CREATIVE_PASSED_PCF},
    {"#OK#", 0},
    {"#GREEN#", 1},
    {"#YELLOW#", 2},
    {"#RED_EXEMPTABLE#", 3},
    {"#RED#", 4},
    {"#CAMPAIGN_STATUS_SCRATCHPAD#", RyxCampaignItem::kStatusScratchpad},
    {"#AG_STATUS_ACTIVE#", RyxAdGroupItem::kStatusEnabled},
    {"#AG_STATUS_DELETED#", RyxAdGroupItem::kStatusDeleted},
    // Sets a campaign status apart from an ad group status in one column.
    {"#CAMPAIGN_STATUS_OFFSET#", 100},
    // A criterion the service holds deleted is no duplicate of a new one.
    {"#CRITERION_STATUS_DELETED#", AbstractCriterionItem::STATUS_DELETED},
};

const ColumnMapInitRow* Statements::map_init_table() { return kMapInitRows; }

// Only the main connection's collations and the tables in memory are set up here. The account's
// statements stay null until Prepare is given its connection.
Statements::Statements(ItemChangeRules* db, sqlite3* main_db)
    : StatementRegistry({entry_sql, kRegularEntryCount, kRegistrySize, &DoSubstitution}, main_db),
      db_(db),
      coordination_(new DbCoordinationChecker()),
      today_(0),
      text_list_ready_(false) {
  if (main_db_) PrepareCollations(main_db_);
  map_stmts_.assign(kMapEntryCount, nullptr);
  // Sized in full before the loop, because column_map_ and column_groups_ keep pointers into this
  // vector. Growing it later would leave them dangling.
  map_entries_.assign(kMapEntryCount, ColumnMapEntry{nullptr, 0, 0, 0, 0, nullptr});
  for (int r = 0; r < kMapEntryCount; ++r) {
    const ColumnMapInitRow& row = kMapInitRows[r];
    ColumnMapEntry& entry = map_entries_[r];
    entry.level = row.level;
    entry.cell_type = row.cell_type;
    entry.flags = row.flags;
    entry.field_mask = row.field_mask;
    entry.default_text_key = row.default_text_key;
    column_map_[nsString(row.column_id)] = &entry;
  }
  column_groups_.reset(
      new ColumnMapGroups(kMapInitRows, map_entries_.data(), kMapEntryCount, &DoSubstitution));
}

Statements::~Statements() {
  // Text on the main connection too: nothing may step through a deleted
  // catalogue.
  OrphanOwned(true);
  Finalize();
}

// Collations, text-list tables and functions come before the statements, because SQLite looks
// these names up when it prepares a text and fails if one is unknown. A null connection is
// remembered, but nothing is prepared.
void Statements::Prepare(sqlite3* account_db) {
  account_db_ = account_db;
  if (!account_db_) return;
  // Has SQLite call TraceCallback whenever a statement starts, which is how today_ is cleared
  // between statements.
  sqlite3_trace_v2(account_db_, SQLITE_TRACE_STMT, &Statements::TraceCallback, this);
  PrepareCollations(account_db_);
  // A failure here shows in the grid searches' own results.
  sqlite3_exec(account_db_, kCreateTextListTables, nullptr, nullptr, nullptr);
  RegisterFunctions();
  for (int e = 0; e < kRegularEntryCount; ++e) PrepEntry(static_cast<Entry>(e));
  for (int r = 0; r < kMapEntryCount; ++r) {
    // Column-map statements follow the catalogue in the registry: with 200 entries, row 3 has slot
    // 203. FinalizeSlot does the same sum backwards.
    Prep(kRegularEntryCount + r, kMapInitRows[r].sql, &map_stmts_[r]);
    // The entry gets a copy of the pointer, so whatever finalizes the slot must clear both places.
    column_map_[nsString(kMapInitRows[r].column_id)]->statement = map_stmts_[r];
  }
}

void Statements::RegisterFunctions() {
  // The functions read the slots at call time, so a statement prepared again
  // after Finalize is the one they step.
  SqlFunctions::Slots slots;
  slots.overall_codes_campaign = &stmts_[kGetOverallCodesCampaign];
  slots.overall_codes_ad_group = &stmts_[kGetOverallCodesAdGroup];
  slots.validation_codes_campaign = &stmts_[kGetValidationCodesCampaign];
  slots.validation_codes_ad_group = &stmts_[kGetValidationCodesAdGroup];
  slots.validation_codes_keyword = &stmts_[kGetValidationCodesKeyword];
  slots.validation_codes_website = &stmts_[kGetValidationCodesWebsite];
  slots.validation_codes_creative = &stmts_[kGetValidationCodesCreative];
  slots.mixed_status_ad_group = &stmts_[kMixedStatusAdGroup];
  slots.today = &today_;
  // A failure shows when the statements that call the functions prepare.
  SqlFunctions::Register(account_db_, slots);
}

// The pointer is read before the base class finalizes the slot, and afterwards serves only to
// recognise the copies of it. Slots below kRegularEntryCount have no copies and return early.
void Statements::FinalizeSlot(int index) {
  sqlite3_stmt* stmt = slot(index);
  StatementRegistry::FinalizeSlot(index);
  if (!stmt || index < kRegularEntryCount) return;
  int r = index - kRegularEntryCount;
  if (map_stmts_[r] == stmt) map_stmts_[r] = nullptr;
  if (map_entries_[r].statement == stmt) map_entries_[r].statement = nullptr;
}

// The held read goes first, because ending it steps a catalogue statement that must still be
// prepared. The column groups, the fixed statements and the fill runs keep statements outside the
// registry, so each is finalized apart from the slot loop. Clearing fill_runs_ also lets FillRunOf
// try each entry afresh.
void Statements::Finalize() {
  ReleaseHeldRead();
  column_groups_->Finalize();
  for (int i = 0; i < kRegistrySize; ++i) FinalizeSlot(i);
  for (auto& fixed : fixed_stmts_) sqlite3_finalize(fixed.second);
  fixed_stmts_.clear();
  for (auto& fill : fill_runs_) sqlite3_finalize(fill.second.stmt);
  fill_runs_.clear();
  OrphanOwned(false);
  text_list_ready_ = false;
}

// The former statement is finalized first; overwriting the slot would lose the only pointer to it.
int Statements::PrepEntryForTesting(Entry entry, const char* text) {
  if (entry < 0 || entry >= kRegularEntryCount) return SQLITE_MISUSE;
  FinalizeSlot(entry);
  return Prep(entry, text, &stmts_[entry]);
}

// Null gives an empty string, and a text without a hash comes back unchanged. The search goes on
// behind each inserted number, so replaced text is not scanned again for the same token. "state =
// #GREEN#" becomes "state = 1"; a name that is not in the table stays in the text.
std::string Statements::DoSubstitution(const char* text) {
  std::string result(text ? text : "");
  if (result.find('#') == std::string::npos) return result;
  for (const Substitution& s : substitutions) {
    size_t pos = result.find(s.token);
    while (pos != std::string::npos) {
      result.replace(pos, static_cast<size_t>(s.length), s.text);
      pos = result.find(s.token, pos + s.text.size());
    }
  }
  return result;
}

int Statements::PrepareCollations(sqlite3* db) { return RegisterInsensitiveCollation(db); }

// Outside a transaction today_ is cleared as each statement starts, so a long-lived connection
// does not keep an old day. Inside one it is left alone, so that all its statements work with the
// same day.
int Statements::TraceCallback(unsigned type, void* context, void* /*statement*/, void* /*sql*/) {
  if (type != SQLITE_TRACE_STMT || !context) return 0;
  Statements* self = static_cast<Statements*>(context);
  if (!self->in_transaction_) self->today_ = 0;
  return 0;
}

void Statements::SetCoordination(bool on) { coordination_->set_enabled(on); }

// The held read must end first, since SQLite refuses a begin inside an open transaction. Clearing
// store_failure_ keeps a failure of an earlier transaction from rolling this one back.
void Statements::BeginTransaction() {
  ReleaseHeldRead();
  today_ = 0;
  in_transaction_ = true;
  store_failure_ = 0;
  BindZeroHelper(kBeginTransaction);
  coordination_->Clear();
}

// Falls back to the plain begin when the write transaction cannot be opened, after the failure has
// been passed to NoteResult. store_failure_ is cleared before the attempt and not after it, so
// nothing noted about this begin is wiped.
void Statements::BeginImmediateTransaction() {
  ReleaseHeldRead();
  today_ = 0;
  in_transaction_ = true;
  store_failure_ = 0;
  const int rc = account_db_
                     ? sqlite3_exec(account_db_, kBeginWriteTransaction, nullptr, nullptr, nullptr)
                     : SQLITE_MISUSE;
  if (rc != SQLITE_OK) {
    if (account_db_) {
      fprintf(stderr, "Begin failed with code %d, error message %s\n", rc,
              sqlite3_errmsg(account_db_));
    }
    NoteResult(rc);
    // Writes outside a transaction would each commit on their own.
    BindZeroHelper(kBeginTransaction);
  }
  coordination_->Clear();
}

// Tells whether the write lock can be had now: the probe's transaction is ended at once, so
// SQLITE_OK promises nothing for later. Inside an open transaction the answer is SQLITE_MISUSE,
// because a second begin would fail there.
int Statements::ProbeWriteLock() {
  ReleaseHeldRead();
  if (!account_db_ || !sqlite3_get_autocommit(account_db_)) return SQLITE_MISUSE;
  const int rc = sqlite3_exec(account_db_, kProbeWriteLock, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_exec(account_db_, kEndWriteLockProbe, nullptr, nullptr, nullptr);
  } else {
    NoteResult(rc);
  }
  return rc;
}

// Only permits a held read; EnsureHeldRead opens the transaction when a reader first needs it.
// Levels nest, and each one also counts as a level of the cache bound.
void Statements::BeginHeldRead() {
  ++held_read_levels_;
  BeginCacheBound();
}

// An end without a begin returns before EndCacheBound, so the two counters stay paired. Inner ends
// leave the transaction open.
void Statements::EndHeldRead() {
  if (held_read_levels_ <= 0) return;
  if (--held_read_levels_ == 0) ReleaseHeldRead();
  EndCacheBound();
}

// Only the outermost level reads the current size and lowers it. A cache already at or below the
// listing size is left alone.
void Statements::BeginCacheBound() {
  if (cache_bound_levels_++ > 0 || !account_db_) return;
  cache_kib_before_ = DbCreator::kCacheSizeKib;
  // "pragma cache_size" gives a size in KiB as a negative number.
  sqlite3_stmt* size = nullptr;
  if (sqlite3_prepare_v2(account_db_, "pragma cache_size;", -1, &size, nullptr) == SQLITE_OK &&
      sqlite3_step(size) == SQLITE_ROW && sqlite3_column_int(size, 0) < 0) {
    // An answer of -8000 means 8000 KiB. A positive answer counts pages, so the creator's default
    // set above stands in for it.
    cache_kib_before_ = -sqlite3_column_int(size, 0);
  }
  sqlite3_finalize(size);
  if (cache_kib_before_ > DbCreator::kListingCacheSizeKib) {
    DbCreator::SetCacheSizeKib(account_db_, DbCreator::kListingCacheSizeKib);
  }
}

// Acts at the outermost level only, and on the same condition as the lowering, so a size that was
// not lowered is not written back.
void Statements::EndCacheBound() {
  if (cache_bound_levels_ <= 0 || --cache_bound_levels_ > 0 || !account_db_) return;
  if (cache_kib_before_ > DbCreator::kListingCacheSizeKib) {
    DbCreator::SetCacheSizeKib(account_db_, cache_kib_before_);
  }
}

// Returns whether the held transaction is open after the call. It is opened only while a level
// asks for it and no other transaction runs on the connection. The row count restarts with each
// one, and the generation rises, which marks it as a new snapshot of the data.
bool Statements::EnsureHeldRead() {
  // A transaction that ended behind this object's back (a caller's raw
  // "end") is no longer the held one.
  if (held_read_open_ && (!account_db_ || sqlite3_get_autocommit(account_db_))) {
    held_read_open_ = false;
  }
  if (held_read_open_) return true;
  if (held_read_levels_ == 0 || in_transaction_ || !account_db_ ||
      !sqlite3_get_autocommit(account_db_)) {
    return false;
  }
  if (BindZeroHelper(kBeginTransaction) != SQLITE_OK) return false;
  held_read_open_ = true;
  held_read_rows_ = 0;
  ++held_read_generation_;
  return true;
}

// Ends the transaction after kHeldReadRows rows, so that a long listing does not keep the file's
// read lock from start to end. The next EnsureHeldRead opens another and counts from zero.
void Statements::NoteHeldReadRow() {
  if (held_read_open_ && ++held_read_rows_ >= kHeldReadRows) ReleaseHeldRead();
}

void Statements::ReleaseHeldRead() {
  if (!held_read_open_) return;
  held_read_open_ = false;
  // A run of rows stepped part way keeps the file's read lock.
  column_groups_->ResetAll();
  for (auto& fill : fill_runs_) {
    if (fill.second.stmt) fill.second.run.Reset();
  }
  // In autocommit mode the transaction has already ended elsewhere, and an end statement would
  // only fail.
  if (!account_db_ || sqlite3_get_autocommit(account_db_)) return;
  // As the cell reads' own transaction does: an end that fails is rolled
  // back.
  if (BindZeroHelper(kEndTransaction) != SQLITE_OK) BindZeroHelper(kRollbackTransaction);
}

void Statements::BeginFillRuns() { ++fill_run_levels_; }

// The last level resets the runs but keeps their statements prepared for the next use; Finalize is
// what frees them. Ends beyond the begins are ignored.
void Statements::EndFillRuns() {
  if (fill_run_levels_ > 0 && --fill_run_levels_ == 0) ResetFillRuns();
}

void Statements::ResetFillRuns() {
  for (auto& fill : fill_runs_) {
    if (fill.second.stmt) fill.second.run.Reset();
  }
}

// Puts fill on the row of local_id and returns true, or returns false when there is none. Within a
// write transaction the ordered run is used only between BeginFillRuns and EndFillRuns, otherwise
// only during a held read. A run that cannot tell falls through to the plain look-up by id, which
// gives the same columns.
bool Statements::StepFill(Entry entry, int32_t local_id, Statement* fill) {
  const bool runs = in_transaction_ ? fill_run_levels_ > 0 : held_read_open_;
  if (runs && account_db_ && !sqlite3_get_autocommit(account_db_)) {
    if (RowRun* run = FillRunOf(entry)) {
      switch (run->Find(local_id, 0)) {
        case RowRun::kRow: *fill = Statement::Wrap(run->statement()); return true;
        case RowRun::kNoRow: return false;
        case RowRun::kUnknown: break;
      }
    }
  }
  *fill = Statement(this, entry);
  return fill->BindInt(1, local_id) == SQLITE_OK && fill->Step();
}

// Turns an entry's look-up by id into one statement that walks the rows in id order. "select a, b
// from T where localId = ?;" becomes "select a, b, localId from T where localId >= ?1 order by
// 3;". Entries of another shape give null, and StepFill then uses the entry itself.
RowRun* Statements::FillRunOf(Entry entry) {
  if (entry < 0 || entry >= kRegularEntryCount) return nullptr;
  FillRun& fill = fill_runs_[entry];
  if (!fill.made) {
    // Set before the attempt, so an entry that does not fit is not parsed and prepared again on
    // every call.
    fill.made = true;
    const std::string sql = DoSubstitution(entry_sql[entry]);
    static const char kById[] = " where localId = ?;";
    const size_t by_id = sql.size() >= strlen(kById) ? sql.size() - strlen(kById) : 0;
    const size_t from = sql.rfind(" from ", by_id);
    // Only "from TABLE" between the columns and the id: a single table,
    // whose localId is its integer primary key.
    if (sql.compare(by_id, std::string::npos, kById) != 0 || from == std::string::npos ||
        sql.find(' ', from + 6) != by_id) {
      return nullptr;
    }
    // The columns are counted by SQLite from the prepared entry, not by commas in the text, which
    // an expression may also hold. With two columns the added localId is the third for "order by",
    // but has index 2 when read, hence columns + 1 in the text and columns in Set.
    Statement own(this, entry);
    const int columns = own.is_valid() ? sqlite3_column_count(own.raw()) : 0;
    if (columns <= 0) return nullptr;
    fill.sql = sql.substr(0, from) + ", localId" + sql.substr(from, by_id - from) +
               " where localId >= ?1 order by " + std::to_string(columns + 1) + ";";
    if (sqlite3_prepare_v2(account_db_, fill.sql.c_str(), -1, &fill.stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(fill.stmt);
      fill.stmt = nullptr;
      return nullptr;
    }
    fill.run.Set(fill.stmt, columns, false);
  }
  return fill.stmt ? &fill.run : nullptr;
}

// A running total since the connection was opened, so one value says little; compare two readings
// to see whether something was written between them.
int64_t Statements::changes_written() const {
  return account_db_ ? sqlite3_total_changes64(account_db_) : 0;
}

// SQLite's autocommit flag is on exactly while no transaction is open.
bool Statements::account_idle() const { return account_db_ && sqlite3_get_autocommit(account_db_); }

// A missing table and a missing column both give false, as does having no account connection.
bool Statements::AccountTableHasColumn(const std::string& table, const std::string& column) const {
  return account_db_ &&
         sqlite3_table_column_metadata(account_db_, "main", table.c_str(), column.c_str(), nullptr,
                                       nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The statement stays with column_groups_, which finalizes it; the caller only steps it.
sqlite3_stmt* Statements::ColumnGroupStatement(const std::vector<const ColumnMapEntry*>& entries) {
  return account_db_ ? column_groups_->StatementFor(account_db_, entries) : nullptr;
}

sqlite3_stmt* Statements::ColumnGroupRunStatement(const std::vector<const ColumnMapEntry*>& entries,
                                                  int* key_column, bool* has_second) {
  return account_db_ ? column_groups_->RunStatementFor(account_db_, entries, key_column, has_second)
                     : nullptr;
}

// Counts and post-processing come first, so that their writes join this commit, and store_failure_
// is read only after them. The caller gets the first failure, not the result of the rollback that
// follows it. A result other than SQLITE_OK means that the changes were not stored.
int Statements::EndTransaction() {
  // The held counts belong to the rows this commit writes.
  WriteHeldChangeCounts();
  coordination_->DoPostProcessing(this);
  ResetFillRuns();
  // SQLite can roll back by itself after errors such as a full disk; a rollback statement would
  // then fail for want of a transaction.
  const bool open = account_db_ && !sqlite3_get_autocommit(account_db_);
  // A write the file or the disk refused in this transaction keeps all of
  // it out: a journal that could not be made fails its statement and
  // leaves the transaction empty, so that it would commit as if the change
  // were stored.
  int rc = store_failure_;
  if (rc != SQLITE_OK) {
    if (open) {
      fprintf(stderr, "Store failure %d (%s); rolled back\n", rc, sqlite3_errstr(rc));
      BindZeroHelper(kRollbackTransaction);
    }
  } else {
    rc = BindZeroHelper(kEndTransaction);
    NoteResult(rc);
    if (rc != SQLITE_OK && account_db_ && !sqlite3_get_autocommit(account_db_)) {
      // A failed commit leaves the transaction open; nothing of it may
      // linger into the next one.
      fprintf(stderr, "Commit failed with code %d, error message %s; rolled back\n", rc,
              sqlite3_errmsg(account_db_));
      BindZeroHelper(kRollbackTransaction);
    }
  }
  today_ = 0;
  in_transaction_ = false;
  return rc;
}

// Held counts are dropped, not written, or the next commit would add them for rows that no longer
// exist. Items noted in the checker stay until the next begin clears them.
int Statements::RollbackTransaction() {
  // What was held goes with the rows it belongs to.
  held_ad_group_counts_.clear();
  held_campaign_counts_.clear();
  ResetFillRuns();
  int rc = BindZeroHelper(kRollbackTransaction);
  today_ = 0;
  in_transaction_ = false;
  return rc;
}

// Empties one of the two lists and points the shared insert slot at it, so AddToMultipleTextList
// writes to whichever list was reset last. The ready flag goes down first and comes back only when
// both clearing and preparing worked; a failure in between leaves adding refused.
int Statements::ResetMultipleTextList(const char* table) {
  const char* clear_sql;
  const char* insert_sql;
  if (table && strcmp(table, "MultipleTextList") == 0) {
    clear_sql = kClearTextList;
    insert_sql = kInsertIntoTextList;
  } else if (table && strcmp(table, "MultipleTextList2") == 0) {
    clear_sql = kClearTextList2;
    insert_sql = kInsertIntoTextList2;
  } else {
    fprintf(stderr, "Unknown text list %s\n", table ? table : "(null)");
    return SQLITE_MISUSE;
  }
  FinalizeSlot(kAddToMultipleTextList);
  text_list_ready_ = false;
  if (!account_db_) return SQLITE_MISUSE;
  int rc = sqlite3_exec(account_db_, clear_sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = Prep(kAddToMultipleTextList, insert_sql, &stmts_[kAddToMultipleTextList]);
  text_list_ready_ = rc == SQLITE_OK;
  return rc;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go at once. The step's
// result is not kept because sqlite3_reset reports the same failure again; a failed bind takes
// precedence over it.
int Statements::AddToMultipleTextList(const char* text) {
  sqlite3_stmt* stmt = stmts_[kAddToMultipleTextList];
  if (!text_list_ready_ || !stmt) return SQLITE_MISUSE;
  int rc = sqlite3_bind_text(stmt, 1, text, -1, SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) Step(stmt);
  int reset_rc = sqlite3_reset(stmt);
  return rc != SQLITE_OK ? rc : reset_rc;
}

// SQLite numbers parameters from 1, so values[0] goes to the first one. The statement is stepped
// once and any row it yields is ignored.
int Statements::BindAndStep(Entry entry, int count, const int32_t* values) {
  Statement statement(this, entry);
  if (!statement.is_valid()) return SQLITE_MISUSE;
  for (int i = 0; i < count; ++i) statement.BindInt(i + 1, values[i]);
  statement.Step();
  return statement.Reset();
}

// Returns -1 alike for an unprepared entry, a failed bind, no row and a null, so it suits only
// queries whose real results cannot be -1. Unlike BindAndStep it stops at the first bind that
// fails, rather than asking with a parameter missing.
int32_t Statements::BindAndReturnInt(Entry entry, int count, const int32_t* values) {
  Statement statement(this, entry);
  bool bound = statement.is_valid();
  for (int i = 0; bound && i < count; ++i) bound = statement.BindInt(i + 1, values[i]) == SQLITE_OK;
  if (!bound || !statement.Step() || statement.ColumnIsNull(0)) return -1;
  return statement.ColumnInt(0);
}

// The list is cleared before anything can fail, so old ids do not pass for results. If stepping
// breaks off, the rows read so far remain in it, and only the returned code shows that the list is
// short.
int Statements::BindAndCollect(Entry entry, int count, const int32_t* values,
                               std::vector<int32_t>* out) {
  if (out) out->clear();
  Statement statement(this, entry);
  if (!statement.is_valid() || !out) return SQLITE_MISUSE;
  for (int i = 0; i < count; ++i) statement.BindInt(i + 1, values[i]);
  while (statement.Step()) out->push_back(statement.ColumnInt(0));
  return statement.Reset();
}

int Statements::BindZeroHelper(Entry entry) { return BindAndStep(entry, 0, nullptr); }

// A single value serves as an array of one through its address.
int Statements::BindOneHelper(Entry entry, int32_t a) { return BindAndStep(entry, 1, &a); }

int Statements::BindTwoHelper(Entry entry, int32_t a, int32_t b) {
  const int32_t values[] = {a, b};
  return BindAndStep(entry, 2, values);
}

// The extra arguments have no type check: each must be an int32_t, since a 64-bit value would be
// read wrongly, and there must be at least n of them. The range is tested before the list is
// opened; 64 values fit and 65 are refused.
int Statements::BindIntsHelper(Entry entry, int n, ...) {
  if (n < 0 || n > kMaxBoundInts) return SQLITE_MISUSE;
  int32_t values[kMaxBoundInts];
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; ++i) values[i] = va_arg(ap, int32_t);
  va_end(ap);
  return BindAndStep(entry, n, values);
}

int32_t Statements::BindOneReturnIntHelper(Entry entry, int32_t a) {
  return BindAndReturnInt(entry, 1, &a);
}

int32_t Statements::BindTwoReturnIntHelper(Entry entry, int32_t a, int32_t b) {
  const int32_t values[] = {a, b};
  return BindAndReturnInt(entry, 2, values);
}

int Statements::BindZeroVectorHelper(Entry entry, std::vector<int32_t>* out) {
  return BindAndCollect(entry, 0, nullptr, out);
}

int Statements::BindOneVectorHelper(Entry entry, int32_t a, std::vector<int32_t>* out) {
  return BindAndCollect(entry, 1, &a, out);
}

// The first value goes to parameter 1 and the second to parameter 2, so a swapped pair raises no
// error but asks for other rows.
int Statements::BindTwoVectorHelper(Entry entry, int32_t a, int32_t b, std::vector<int32_t>* out) {
  const int32_t values[] = {a, b};
  return BindAndCollect(entry, 2, values, out);
}
