#include "exchange/proposal_counts.h"

#include <algorithm>
#include <string>

#include "store/database.h"
#include "store/sql/fixed_statements.h"
#include "store/statement.h"
#include "store/statements.h"

bool ProposalCounts::Count(Database* db, int32_t counts[kStateCount]) {
  for (int i = 0; i < kStateCount; ++i) counts[i] = 0;
  const std::string sql = Statements::DoSubstitution(kCountProposalsByState);
  Statement statement(db ? db->statements() : nullptr, sql.c_str(),
                      Statement::OnPrepareFailure::kQuiet);
  if (!statement.is_valid()) return false;
  while (statement.Step()) {
    int32_t state = statement.ColumnInt(0);
    if (state >= kFirstState && state <= kLastState) {
      counts[state - kFirstState] += statement.ColumnInt(1);
    }
  }
  if (statement.done()) return true;
  for (int i = 0; i < kStateCount; ++i) counts[i] = 0;
  return false;
}

bool ProposalCounts::CountRestoring(Database* db, int32_t counts[kKindCount]) {
  for (int i = 0; i < kKindCount; ++i) counts[i] = 0;
  const std::string sql = Statements::DoSubstitution(kCountRestoringProposals);
  Statement statement(db ? db->statements() : nullptr, sql.c_str(),
                      Statement::OnPrepareFailure::kQuiet);
  if (!statement.is_valid()) return false;
  while (statement.Step()) {
    const int32_t kind = statement.ColumnInt(0);
    if (kind >= 0 && kind < kKindCount) counts[kind] += statement.ColumnInt(1);
  }
  if (statement.done()) return true;
  for (int i = 0; i < kKindCount; ++i) counts[i] = 0;
  return false;
}

bool ProposalCounts::Keys(Database* db, std::vector<std::string>* keys) {
  keys->clear();
  Statement statement(db ? db->statements() : nullptr, kWaitingProposalKeys,
                      Statement::OnPrepareFailure::kQuiet);
  if (!statement.is_valid()) return false;
  statement.BindInt(1, kFirstState);
  statement.BindInt(2, kLastState);
  while (statement.Step()) keys->push_back(statement.ColumnText(0));
  if (!statement.done()) {
    keys->clear();
    return false;
  }
  std::sort(keys->begin(), keys->end());
  return true;
}
