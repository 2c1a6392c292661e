/*
 * Reads the waiting proposals from the account file as counts by state, as counts by kind or as
 * text keys that can be compared. Each method clears its output before it reads, and
 * CountRestoring and Keys clear it again when a read breaks off, so that they leave no partial
 * result. ImportTransaction takes the keys before and after an import and compares the two lists.
 */
#include "exchange/proposal_counts.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "store/base/sql_result.h"
#include "store/database.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"

bool ProposalCounts::Count(Database* db, int32_t counts[kStateCount]) {
  static_assert(kStateCount == Statements::kProposalStateCount, "one count per proposal state");
  for (int i = 0; i < kStateCount; ++i) counts[i] = 0;
  Statements* statements = db ? db->statements() : nullptr;
  return statements && statements->CountProposalRows(counts, nullptr) == sql_result::kOk;
}

bool ProposalCounts::CountRestoring(Database* db, int32_t counts[kKindCount]) {
  for (int i = 0; i < kKindCount; ++i) counts[i] = 0;
  const std::string sql = Statements::DoSubstitution(kCountRestoringProposals);
  Statement statement(db ? db->statements() : nullptr, sql.c_str(),
                      Statement::OnPrepareFailure::kQuiet);
  if (!statement.is_valid()) return false;
  while (statement.Step()) {
    const int32_t kind = statement.ColumnInt(0);
    // A kind outside the array is passed over, as it would be written past the end.
    if (kind >= 0 && kind < kKindCount) counts[kind] += statement.ColumnInt(1);
  }
  // Step ends the loop on an error too; done() tells that every row was read.
  if (statement.done()) return true;
  for (int i = 0; i < kKindCount; ++i) counts[i] = 0;
  return false;
}

bool ProposalCounts::Keys(Database* db, std::vector<std::string>* keys) {
  keys->clear();
  Statements* statements = db ? db->statements() : nullptr;
  if (!statements) return false;
  // The rows no grid lists wait for no review: they are no key.
  std::vector<Statements::ProposalRow> unlisted;
  int32_t total = 0;
  if (statements->ListProposalRows(INT32_MAX, Statements::ProposalRows::kUnlisted, &unlisted,
                                   &total) != sql_result::kOk) {
    return false;
  }
  std::set<std::pair<int, int32_t>> apart;
  // Local ids are unique within one table only, so a row is known by both.
  for (const Statements::ProposalRow& row : unlisted) apart.emplace(row.table, row.local_id);
  Statement statement(statements, kWaitingProposalKeys, Statement::OnPrepareFailure::kQuiet);
  if (!statement.is_valid()) return false;
  statement.BindInt(1, kFirstState);
  statement.BindInt(2, kLastState);
  while (statement.Step()) {
    if (apart.count({statement.ColumnInt(0), statement.ColumnInt(1)})) continue;
    keys->push_back(statement.ColumnText(2));
  }
  if (!statement.done()) {
    keys->clear();
    return false;
  }
  // std::includes in ImportTransaction needs both lists in this order. Equal keys stay, so two
  // equal proposals count as two.
  std::sort(keys->begin(), keys->end());
  return true;
}
