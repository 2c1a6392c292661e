// The change-state operations that the item model calls, in the least form
// the item kinds need: ScheduleNew inserts a new row; Revert, Reject and
// Accept refuse (they leave the row as it is) until the state-transition
// table is built.
#include "store/database.h"
#include "store/ryx_db_item.h"

int32_t Database::ScheduleNew(RyxDbItem* item) {
  if (!item || !statements_) return -1;
  item->set_state(NEW);
  Begin();
  int32_t id = item->Insert(statements_);
  if (!TryEnd(true)) return -1;
  return id;
}

int32_t Database::Revert(RyxDbItem* item) { return item ? item->local_id() : -1; }

int32_t Database::Reject(RyxDbItem* item, bool /*merge*/) {
  return item ? item->local_id() : -1;
}

void Database::Accept(RyxDbItem* /*item*/) {}
