// Finds the row from the service that an imported item without service id
// stands for: the file's author added it, and another copy sent the same
// item, which this copy has since downloaded. It is the NORMAL or DELETED
// row (an item edited here: its row of the service's values) under the same
// parent with the kind's identifying fields and a service id. A row moved
// here has its service place elsewhere and is none.
//
// Threads: the user-interface thread, inside the import's transaction.
#ifndef EXCHANGE_SERVICE_ROW_BY_IDENTITY_H_
#define EXCHANGE_SERVICE_ROW_BY_IDENTITY_H_

#include <memory>
#include <type_traits>

#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_db_item.h"

class Statements;

// The row, filled from the store; null when there is none, it is of
// another kind of criterion (negative or not, of an ad group) or it cannot
// be read. |item| must carry its local parent id.
template <class Item>
std::unique_ptr<Item> ServiceRowByIdentity(Statements* statements, const Item& item) {
  std::unique_ptr<Item> row(static_cast<Item*>(item.ItemFromAttributes(statements)));
  if (!row) return nullptr;
  if constexpr (std::is_base_of<AbstractCriterionItem, Item>::value) {
    if (row->negative() != item.negative() ||
        row->is_campaign_negative() != item.is_campaign_negative()) {
      return nullptr;
    }
  }
  if (row->state() == IS_EDIT) {
    row.reset(static_cast<Item*>(row->GetBaseItem(statements)));
    if (!row) return nullptr;
  } else if (row->state() != NORMAL && row->state() != DELETED) {
    return nullptr;
  }
  if (row->NonLocalId() <= 0 || row->LocalParentId() != item.LocalParentId()) return nullptr;
  return row;
}

#endif  // EXCHANGE_SERVICE_ROW_BY_IDENTITY_H_
