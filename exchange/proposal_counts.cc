#include "exchange/proposal_counts.h"

#include <sqlite3.h>

#include "store/database.h"
#include "store/fixed_statements.h"

bool ProposalCounts::Count(Database* db, int32_t counts[kStateCount]) {
  for (int i = 0; i < kStateCount; ++i) counts[i] = 0;
  sqlite3* connection = db ? db->account_db() : nullptr;
  if (!connection) return false;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(connection, kCountProposalsByState, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return false;
  }
  sqlite3_bind_int(stmt, 1, kFirstState);
  sqlite3_bind_int(stmt, 2, kLastState);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    int32_t state = sqlite3_column_int(stmt, 0);
    if (state >= kFirstState && state <= kLastState) {
      counts[state - kFirstState] += sqlite3_column_int(stmt, 1);
    }
  }
  sqlite3_finalize(stmt);
  if (rc == SQLITE_DONE) return true;
  for (int i = 0; i < kStateCount; ++i) counts[i] = 0;
  return false;
}
