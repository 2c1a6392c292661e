// The account file's account-wide rows of Statements: statistics
// intervals, by value and by record, statistics, the proposals query and the
// expunge. The main file's rows are in store/statements_accounts.cc.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "store/items/account_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/rows/stats_record.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"

namespace {

// Rounds |numerator * scale / denominator| half up, as the service's
// averages are shown: ((n * scale * 2) / d + 1) / 2 with truncating
// division; 0 when |denominator| is 0. Computed in 128 bits so that large
// costs cannot overflow.
int64_t RoundedRatio(int64_t numerator, int64_t scale, int64_t denominator) {
  if (denominator == 0) return 0;
  // Worked through, 1 click in 3 impressions at scale 10000 gives 20000 / 3 = 6666, then 6667 / 2
  // = 3333, and a cost of 5 over 2 clicks gives 10 / 2 = 5, then 6 / 2 = 3, so 2.5 goes up.
  __int128 doubled = static_cast<__int128>(numerator) * scale * 2 / denominator;
  return static_cast<int64_t>((doubled + 1) / 2);
}

// One statistics insert: the interval, the owner's key (the service id,
// and for criteria the service ad group id), the record's values, the
// average CPC and CPM where the table has them, then the cost per
// conversion. Returns the reset result.
int BindStatHelper(Statements* statements, Statements::Entry entry, const StatsRecord* record,
                   int32_t interval_id, bool pair_key, bool has_cpc, bool has_cpm) {
  if (!record) return SQLITE_MISUSE;
  Statement insert(statements, entry);
  if (!insert.is_valid()) return SQLITE_MISUSE;
  // The optional columns shift the later ones, so the index is counted rather than written out.
  // With the flags the five callers pass, the last parameter is number 12: the criteria bind one
  // key column more and one average column less than the others.
  int p = 1;
  insert.BindInt(p++, interval_id);
  if (pair_key) {
    insert.BindInt64(p++, record->id);
    insert.BindInt(p++, record->parent_id);
  } else {
    insert.BindInt(p++, static_cast<int32_t>(record->id));
  }
  insert.BindDouble(p++, record->average_position);
  insert.BindInt64(p++, record->clicks);
  insert.BindInt64(p++, record->conversions);
  insert.BindDouble(p++, record->conversion_rate);
  insert.BindInt64(p++, record->cost);
  insert.BindInt64(p++, record->impressions);
  // Click-through rate in hundredths of a percent.
  insert.BindInt(p++,
                 static_cast<int32_t>(RoundedRatio(record->clicks, 10000, record->impressions)));
  // A record priced per thousand impressions has no cost per click, which is stored as null and
  // not as 0. The index moves on in both branches, or the values after it would land in the wrong
  // columns.
  if (has_cpc) {
    if (record->cost_per_thousand)
      insert.BindNull(p++);
    else
      insert.BindInt64(p++, RoundedRatio(record->cost, 1, record->clicks));
  }
  // The mirror of the CPC column: a value just for records priced per thousand. A cost of 5000
  // over 2000 impressions is stored as 2500.
  if (has_cpm) {
    if (record->cost_per_thousand)
      insert.BindInt64(p++, RoundedRatio(record->cost, 1000, record->impressions));
    else
      insert.BindNull(p++);
  }
  // Unlike the two averages above, this one is never null: a record without conversions stores 0.
  insert.BindInt64(p++, RoundedRatio(record->cost, 1, record->conversions));
  // Through the catalogue, so that a full disk is kept as the store failure.
  insert.Step();
  return insert.Reset();
}

}  // namespace

// The query takes no values. An answer other than 1, whatever its cause, reads as no updates.
bool Statements::AccountHasUpdates() {
  return BindAndReturnInt(kAccountHasUpdates, 0, nullptr) == 1;
}

// A missing database, a query that cannot be prepared and an empty result all give false, so false
// does not prove that the account has no proposals.
bool Statements::AccountHasProposalRows() {
  if (!account_db_) return false;
  Statement any(account_db_, kAnyProposalRow, Statement::OnPrepareFailure::kQuiet);
  return any.Step() && any.ColumnInt(0) != 0;
}

// Hands each row to the callback as it is read, in the query's order. The row is a local of the
// loop, so the callback has to copy what it keeps. On a failure the callback may already have seen
// some rows, which is why the callers here throw away what they gathered unless the result is
// SQLITE_OK.
int Statements::ReadProposalRows(const std::function<void(const ProposalRow&)>& take) {
  if (!account_db_) return SQLITE_MISUSE;
  Statement list(this, DoSubstitution(kProposalRows).c_str(), Statement::OnPrepareFailure::kQuiet);
  if (!list.is_valid()) return list.prepare_result();
  while (list.Step()) {
    ProposalRow row;
    row.table = list.ColumnInt(0);
    row.local_id = list.ColumnInt(1);
    row.state = list.ColumnInt(2);
    row.service_id = list.ColumnInt64(3);
    row.negative = list.ColumnInt(4) != 0;
    row.listed = list.ColumnInt(5) != 0;
    take(row);
  }
  // Step() returns false both at the end of the rows and on an error; done() tells the two apart.
  return list.done() ? SQLITE_OK : list.result();
}

// Writes every one of the kProposalStateCount entries of the caller's array, and the unlisted
// count if asked for, whatever the result. The array arrives as a plain pointer, so its length is
// the caller's to get right.
int Statements::CountProposalRows(int32_t waiting[kProposalStateCount], int32_t* unlisted) {
  int32_t counts[kProposalStateCount] = {};
  int32_t apart = 0;
  const int rc = ReadProposalRows([&](const ProposalRow& row) {
    // States are counted by their distance from PROPOSED_IS_EDIT: a row in that state goes to
    // index 0, one in the next state to index 1. A listed row outside the range is counted
    // nowhere.
    const int state = row.state - PROPOSED_IS_EDIT;
    // Tested before the state, so an unlisted row never adds to a state's count as well.
    if (!row.listed) {
      ++apart;
    } else if (state >= 0 && state < kProposalStateCount) {
      ++counts[state];
    }
  });
  // Counts from a read that broke off would be too low, so a failure reports zeros throughout.
  if (rc != SQLITE_OK) apart = 0;
  for (int i = 0; i < kProposalStateCount; ++i) waiting[i] = rc == SQLITE_OK ? counts[i] : 0;
  if (unlisted) *unlisted = apart;
  return rc;
}

// Combines the count of unsent changes with the sum over the proposal states. Unlisted rows stay
// out of that sum and are reported apart, if the caller asks for them. The outputs are written
// once both queries have succeeded, so a failure leaves the caller's values as they were.
int Statements::CountUnsentWork(int32_t* changes, int32_t* proposals, int32_t* unlisted) {
  if (!account_db_ || !changes || !proposals) return SQLITE_MISUSE;
  Statement count(this, DoSubstitution(kCountUnsentChanges).c_str(),
                  Statement::OnPrepareFailure::kQuiet);
  if (!count.is_valid()) return count.prepare_result();
  if (!count.Step()) return count.result();
  int32_t waiting[kProposalStateCount];
  int32_t apart = 0;
  const int rc = CountProposalRows(waiting, &apart);
  if (rc != SQLITE_OK) return rc;
  *changes = count.ColumnInt(0);
  *proposals = 0;
  // States holding 2 and 3 rows, with the rest empty, make 5 proposals.
  for (int32_t state_count : waiting) *proposals += state_count;
  if (unlisted) *unlisted = apart;
  return SQLITE_OK;
}

// Fills the list up to the limit but counts every match, so a caller can say how many more there
// are: 5 matches under a limit of 2 give two rows and a total of 5. A limit of 0 or less returns
// just the total.
int Statements::ListProposalRows(int32_t limit, ProposalRows which, std::vector<ProposalRow>* rows,
                                 int32_t* total) {
  if (!account_db_ || !rows || !total) return SQLITE_MISUSE;
  rows->clear();
  *total = 0;
  int32_t seen = 0;
  const int rc = ReadProposalRows([&](const ProposalRow& row) {
    // These two tests drop the rows of the other kind; any further value of the selector lets both
    // kinds through.
    if (which == ProposalRows::kListed && !row.listed) return;
    if (which == ProposalRows::kUnlisted && row.listed) return;
    ++seen;
    if (static_cast<int32_t>(rows->size()) < limit) rows->push_back(row);
  });
  // The total is still 0 here, so a failed read leaves an empty list and a zero total, not a
  // partial one.
  if (rc != SQLITE_OK) {
    rows->clear();
    return rc;
  }
  *total = seen;
  return SQLITE_OK;
}

// Returns all rows without a limit. The list is emptied both before the read and after one that
// breaks off, so it never mixes old, partial and new rows.
int Statements::ListCriteriaWithProposals(std::vector<CriterionRow>* rows) {
  if (!account_db_ || !rows) return SQLITE_MISUSE;
  rows->clear();
  Statement list(this, DoSubstitution(kCriteriaWithProposals).c_str(),
                 Statement::OnPrepareFailure::kQuiet);
  if (!list.is_valid()) return list.prepare_result();
  while (list.Step()) {
    CriterionRow row;
    row.table = list.ColumnInt(0);
    row.local_id = list.ColumnInt(1);
    row.campaign_negative = list.ColumnInt(2) != 0;
    row.state = list.ColumnInt(3);
    rows->push_back(row);
  }
  if (!list.done()) {
    rows->clear();
    return list.result();
  }
  return SQLITE_OK;
}

// Uses the caller's list as working space: it first receives every criterion with a proposal and
// is then replaced by the removed ones. The limit and the total work as in ListProposalRows. On a
// failure the total is 0.
int Statements::ListProposalsOfRemovedItems(int32_t limit, std::vector<CriterionRow>* rows,
                                            int32_t* total) {
  if (!rows || !total) return SQLITE_MISUSE;
  *total = 0;
  const int rc = ListCriteriaWithProposals(rows);
  if (rc != SQLITE_OK) return rc;
  // The removed ones are picked here: only a review that meets one names
  // them.
  std::vector<CriterionRow> removed;
  for (const CriterionRow& row : *rows) {
    if (row.state != NO_LONGER_ON_SERVER) continue;
    if (static_cast<int32_t>(removed.size()) < limit) removed.push_back(row);
    ++*total;
  }
  rows->swap(removed);
  return SQLITE_OK;
}

// Each step runs even when an earlier one has failed, so as much as possible is deleted, and the
// first failure is the one reported. No transaction is opened here: the steps stand or fall one by
// one unless the caller holds one.
int Statements::ExpungeAccount(int32_t /*unused*/) {
  // The order is codes, items, then deltas, and within each group children come before ad groups
  // and ad groups before campaigns.
  static const Entry kSteps[] = {
      kDeleteAllKeywordErrWarn, kDeleteAllWebsiteErrWarn,  kDeleteAllCreativeErrWarn,
      kDeleteAllAdGroupErrWarn, kDeleteAllCampaignErrWarn, kDeleteAllKeywords,
      kDeleteAllWebsites,       kDeleteAllCreatives,       kDeleteAllAdGroups,
      kDeleteAllCampaigns,      kDeleteAllKeywordDeltas,   kDeleteAllWebsiteDeltas,
      kDeleteAllCreativeDeltas, kDeleteAllAdGroupDeltas,   kDeleteAllCampaignDeltas,
  };
  int first_failure = SQLITE_OK;
  for (Entry step : kSteps) {
    int rc = BindZeroHelper(step);
    if (first_failure == SQLITE_OK) first_failure = rc;
  }
  // The statistics are cleared whatever happened before, but this result counts just when all the
  // steps above succeeded.
  int rc = ClearStats(0, 0);
  return first_failure != SQLITE_OK ? first_failure : rc;
}

int Statements::ClearStats(int32_t /*unused*/, int32_t date) {
  return BindOneHelper(kClearStats, date);
}

int32_t Statements::FindInterval(int32_t account_id, int32_t start_date, int32_t end_date,
                                 bool goes_stale) {
  const int32_t values[] = {account_id, start_date, end_date, goes_stale ? 1 : 0};
  return BindAndReturnInt(kFindInterval, 4, values);
}

// Reads an interval and checks that it belongs to the account. A negative id means no interval and
// returns true at once, with the outputs untouched and their pointers not even tested.
bool Statements::FillIntervalFromId(int32_t interval_id, int32_t account_id, int32_t* start_date,
                                    int32_t* end_date, int32_t* end_time, bool* goes_stale) {
  if (interval_id < 0) return true;
  if (!start_date || !end_date || !end_time || !goes_stale) return false;
  Statement interval(this, kFillIntervalFromId);
  if (interval.BindInt(1, interval_id) != SQLITE_OK || !interval.Step()) return false;
  *start_date = interval.ColumnInt(0);
  *end_date = interval.ColumnInt(1);
  *end_time = interval.ColumnInt(2);
  *goes_stale = interval.ColumnInt(3) != 0;
  // The outputs are already filled at this point. An interval of another account, or one with a
  // null account, therefore returns false with its dates written.
  return !interval.ColumnIsNull(4) && interval.ColumnInt(4) == account_id;
}

int32_t Statements::InsertInterval(int32_t account_id, int32_t start_date, int32_t end_date,
                                   int32_t end_time, bool goes_stale) {
  if (BindIntsHelper(kInsertInterval, 5, account_id, start_date, end_date, end_time,
                     goes_stale ? 1 : 0) != SQLITE_OK)
    return -1;
  // The id is the row id of the insert just made on this connection. It has to be read before
  // another insert replaces it.
  return static_cast<int32_t>(sqlite3_last_insert_rowid(account_db_));
}

int Statements::InsertCampaignStat(const StatsRecord* record, int32_t interval_id) {
  return BindStatHelper(this, kInsertCampaignStat, record, interval_id, false, true, true);
}

int Statements::InsertAdGroupStat(const StatsRecord* record, int32_t interval_id) {
  return BindStatHelper(this, kInsertAdGroupStat, record, interval_id, false, true, true);
}

// Criteria are keyed by two ids. Keywords have a CPC column and no CPM column.
int Statements::InsertKeywordStat(const StatsRecord* record, int32_t interval_id) {
  return BindStatHelper(this, kInsertKeywordStat, record, interval_id, true, true, false);
}

// Websites are the reverse of keywords: a CPM column and no CPC column, so a record not priced per
// thousand stores a null there.
int Statements::InsertWebsiteStat(const StatsRecord* record, int32_t interval_id) {
  return BindStatHelper(this, kInsertWebsiteStat, record, interval_id, true, false, true);
}

int Statements::InsertCreativeStat(const StatsRecord* record, int32_t interval_id) {
  return BindStatHelper(this, kInsertCreativeStat, record, interval_id, false, true, true);
}

// The interval operations on records go through those on plain values.

int32_t Statements::FindInterval(const StatsIntervalItem* interval) {
  if (!interval) return -1;
  return FindInterval(interval->account_id(), interval->start_date(), interval->end_date(),
                      interval->goes_stale());
}

bool Statements::FillIntervalFromId(StatsIntervalItem* interval) {
  if (!interval || interval->interval_id() < 0) return true;
  // The locals start from the record's own values, so a lookup that finds no row writes the same
  // values back and changes nothing.
  int32_t start_date = interval->start_date();
  int32_t end_date = interval->end_date();
  int32_t end_time = interval->end_time();
  bool goes_stale = interval->goes_stale();
  bool result = FillIntervalFromId(interval->interval_id(), interval->account_id(), &start_date,
                                   &end_date, &end_time, &goes_stale);
  // Written back even when the result is false: a row that belongs to another account still
  // overwrites the record's dates.
  interval->set_start_date(start_date);
  interval->set_end_date(end_date);
  interval->set_end_time(end_time);
  interval->set_goes_stale(goes_stale);
  return result;
}

int32_t Statements::InsertInterval(StatsIntervalItem* interval) {
  if (!interval) return -1;
  int32_t id = InsertInterval(interval->account_id(), interval->start_date(), interval->end_date(),
                              interval->end_time(), interval->goes_stale());
  // A failed insert leaves the record's former interval id in place.
  if (id >= 0) interval->set_interval_id(id);
  return id;
}
