/*
 * Pairs one begin with one end of a held level; a null catalogue makes both do nothing.
 */
#include "store/held_change_counts.h"

#include <sqlite3.h>

#include "store/items/statements.h"

HeldChangeCounts::HeldChangeCounts(Statements* statements)
    : statements_(statements), open_(statements != nullptr) {
  if (open_) statements_->BeginHeldChangeCounts();
}

HeldChangeCounts::~HeldChangeCounts() { Write(); }

int HeldChangeCounts::Write() {
  if (!open_) return SQLITE_OK;
  // Cleared first, so the destructor's Write ends nothing twice.
  open_ = false;
  return statements_->EndHeldChangeCounts();
}
