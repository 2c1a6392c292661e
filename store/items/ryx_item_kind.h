// The slots that every item kind fills alike from its own row operations of
// Statements: filling the item or its state, its comment, the item of its
// local id and its base, annex and advisory partners, its Deltas links, its
// stored codes and its annex-only codes; and its copy. RyxItemKind<Item, Base> stands
// between a kind and its base class (RyxDbItem, or AbstractCriterionItem
// for the criteria) and writes those slots once from Item::kRowOps, the
// kind's table of its operations.
//
// Failures: as the slots of RyxDbItem (store/items/ryx_db_item.h): a missing row
// or a null Statements gives a null item or false; writes return what the
// Statements operation returned. Threads: the thread that owns the item.
#ifndef STORE_RYX_ITEM_KIND_H_
#define STORE_RYX_ITEM_KIND_H_

#include <cstdint>
#include <vector>

#include "store/items/ryx_db_item.h"
#include "store/items/statements.h"

// One kind's row operations, each the Statements operation of that kind's
// name (FillCampaign, GetBaseIdCampaign, AddDeltaCampaign ...).
template <class Item>
struct ItemRowOps {
  bool (Statements::*fill)(Item*);
  bool (Statements::*fill_state)(Item*);
  int (Statements::*update_comment)(Item*);
  int32_t (Statements::*base_id)(int32_t);
  int32_t (Statements::*annex_id)(int32_t);
  int32_t (Statements::*advisory_id)(int32_t);
  int (Statements::*add_delta)(int32_t, int32_t, int32_t);
  int (Statements::*remove_delta)(int32_t, int32_t);
  int (Statements::*validation_codes)(int32_t, std::vector<int>*);
  void (Statements::*clear_annex_only_errors)(Item*);
};

template <class Item, class Base>
class RyxItemKind : public Base {
 public:
  int UpdateComment(Statements* statements) override {
    return (statements->*Item::kRowOps.update_comment)(self());
  }
  bool FillFromLocalId(Statements* statements) override {
    return (statements->*Item::kRowOps.fill)(self());
  }
  bool FillStateFromLocalId(Statements* statements) override {
    return (statements->*Item::kRowOps.fill_state)(self());
  }
  RyxDbItem* Copy() const override { return new Item(*static_cast<const Item*>(this)); }
  RyxDbItem* ItemFromLocalId(Statements* statements) const override {
    return RyxDbItem::GetItemById<Item>(statements, this->local_id(), Item::kRowOps.fill);
  }
  RyxDbItem* GetBaseItem(Statements* statements) const override {
    return Partner(statements, Item::kRowOps.base_id);
  }
  RyxDbItem* GetAnnexItem(Statements* statements) const override {
    return Partner(statements, Item::kRowOps.annex_id);
  }
  RyxDbItem* GetAdvisoryItem(Statements* statements) const override {
    return Partner(statements, Item::kRowOps.advisory_id);
  }
  int AddOrUpdateDelta(Statements* statements, int32_t base_id, int32_t annex_id,
                       int32_t advisory_id) override {
    return (statements->*Item::kRowOps.add_delta)(base_id, annex_id, advisory_id);
  }
  int RemoveDelta(Statements* statements, int32_t base_id, int32_t annex_id) override {
    return (statements->*Item::kRowOps.remove_delta)(base_id, annex_id);
  }
  void GetValidationCodes(Statements* statements, std::vector<int>* codes) const override {
    (statements->*Item::kRowOps.validation_codes)(this->local_id(), codes);
  }
  void ClearAnnexOnlyErrors(Statements* statements) override {
    (statements->*Item::kRowOps.clear_annex_only_errors)(self());
  }

 private:
  Item* self() { return static_cast<Item*>(this); }

  // The partner whose local id |id| gives for this row; null when there is
  // none.
  RyxDbItem* Partner(Statements* statements, int32_t (Statements::*id)(int32_t)) const {
    if (!statements) return nullptr;
    return RyxDbItem::GetItemById<Item>(statements, (statements->*id)(this->local_id()),
                                        Item::kRowOps.fill);
  }
};

#endif  // STORE_RYX_ITEM_KIND_H_
