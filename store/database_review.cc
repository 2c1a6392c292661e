// The review of one item's proposal, as the user does it one by one.
#include "store/database.h"
#include "store/fixed_statements.h"
#include "store/ryx_db_item.h"
#include "store/statement.h"
#include "store/statements.h"

#include <string>

void Database::AcceptOne(RyxDbItem* item) {
  if (!item) return;
  Begin();
  Accept(item);
  RecountProposalMarks();
  TryEnd(true);
}

int32_t Database::RejectOne(RyxDbItem* item, bool merge) {
  if (!item) return -1;
  if (!ProposalsPending()) return item->local_id();
  Begin();
  const int32_t result = Reject(item, merge);
  RecountProposalMarks();
  TryEnd(true);
  return result;
}

void Database::RecountProposalMarks() {
  // Reject takes back only the item's own mark and Accept none of its
  // parents': counted from the rows, the tree marks what still waits.
  for (const char* sql : {kRecountAdGroupsContainsUpdate, kRecountCampaignsContainsUpdate}) {
    Statement recount(statements_, Statements::DoSubstitution(sql).c_str());
    recount.Run();
  }
}
