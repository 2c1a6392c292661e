// The change rules an item asks of its store while it schedules further
// changes: a parent's move copies its children as new rows and reverts or
// rejects them, a child's accept accepts its proposed-new ancestors, and a
// keyword's edit tells the duplicate finder. Database implements them; the
// items see only this, so that they sit below the store's rules.
//
// Each operation does and returns what the Database operation of the same
// name does (database.h). Only the thread that owns the store may call them.
#ifndef STORE_ITEM_CHANGE_RULES_H_
#define STORE_ITEM_CHANGE_RULES_H_

#include <cstdint>

class FindDuplicates;
class RyxDbItem;

class ItemChangeRules {
 public:
  // The new local id, -1 when the insert failed or |item| is null.
  virtual int32_t ScheduleNew(RyxDbItem* item) = 0;
  // The local id under which |item| remains, -1 when its row is gone.
  virtual int32_t Revert(RyxDbItem* item) = 0;
  virtual void DoLinkedRevert(RyxDbItem* base, RyxDbItem* annex) = 0;
  virtual void Accept(RyxDbItem* item) = 0;
  // The local id under which |item| remains; -1 when a proposed new item
  // was deleted.
  virtual int32_t Reject(RyxDbItem* item, bool merge) = 0;
  // The finder of the last duplicate search, null before any.
  virtual FindDuplicates* duplicate_finder() const = 0;

 protected:
  // Not deleted through this interface: the store owns itself.
  ~ItemChangeRules() = default;
};

#endif  // STORE_ITEM_CHANGE_RULES_H_
