// What the two criterion kinds, keywords and websites, do alike from a
// table of their own: finding the stored row of an item by its service ids
// or by its attributes, and comparing and copying the fields that have a
// bit. CriterionKind<Item> stands between a kind and
// RyxItemKind<Item, AbstractCriterionItem> and writes those slots once from
// Item::kCriterionTable.
//
// Failures: as the slots of RyxDbItem (store/items/ryx_db_item.h): a missing row
// gives a null item. Threads: the thread that owns the item.
#ifndef STORE_CRITERION_KIND_H_
#define STORE_CRITERION_KIND_H_

#include <cstddef>
#include <cstdint>

#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_item_kind.h"
#include "store/items/statements.h"

// One field of a kind that has a bit: whether two items hold the same
// value, and the copy of the value from one to the other through the
// setter, which marks the bit.
template <class Item>
struct ItemField {
  FieldMask bit;
  bool (*same)(const Item& a, const Item& b);
  void (*copy)(const Item& from, Item* to);
};

// The field of |bit| that |Get| reads and |Set| writes.
template <class Item, auto Get, auto Set>
constexpr ItemField<Item> MakeItemField(FieldMask bit) {
  return {bit, [](const Item& a, const Item& b) { return (a.*Get)() == (b.*Get)(); },
          [](const Item& from, Item* to) { (to->*Set)((from.*Get)()); }};
}

// The bits of the |count| fields of |fields|.
template <class Item>
constexpr FieldMask FieldBits(const ItemField<Item>* fields, size_t count) {
  FieldMask bits = 0;
  for (size_t i = 0; i < count; ++i) bits |= fields[i].bit;
  return bits;
}

// One criterion kind's look-ups, each the Statements operation of that
// kind's name (IdFromRemoteKeyword, IdFromKeywordAttributes ...), and its
// fields that have a bit.
template <class Item>
struct CriterionTable {
  int32_t (Statements::*campaign_negative_id)(const Item*);
  int32_t (Statements::*remote_id)(int32_t ad_group_id, int64_t criterion_id);
  int32_t (Statements::*attributes_id)(const Item*);
  const ItemField<Item>* fields;
  size_t field_count;
};

template <class Item>
class CriterionKind : public RyxItemKind<Item, AbstractCriterionItem> {
 public:
  // A campaign negative is found by its attributes; any other criterion by
  // its service id under its service ad group, in a server-side state.
  RyxDbItem* ItemFromRemoteId(Statements* statements) const override {
    return Found(statements,
                 this->is_campaign_negative()
                     ? (statements->*Table().campaign_negative_id)(self())
                     : (statements->*Table().remote_id)(this->ad_group_id(), this->criterion_id()));
  }
  RyxDbItem* ItemFromAttributes(Statements* statements) const override {
    return Found(statements, this->is_campaign_negative()
                                 ? (statements->*Table().campaign_negative_id)(self())
                                 : (statements->*Table().attributes_id)(self()));
  }
  // Every bit of the kind when |other| is of another kind.
  FieldMask DifferingFieldsMask(const RyxDbItem* other) const override {
    const Item* item = dynamic_cast<const Item*>(other);
    if (!item) return FieldBits(Table().fields, Table().field_count);
    FieldMask mask = 0;
    for (size_t i = 0; i < Table().field_count; ++i) {
      const ItemField<Item>& field = Table().fields[i];
      if (!field.same(*self(), *item)) mask |= field.bit;
    }
    return mask;
  }

 protected:
  // Copies the fields of |mask| from |source|, marking their bits.
  void TransferTableFields(const Item& source, FieldMask mask) {
    for (size_t i = 0; i < Table().field_count; ++i) {
      const ItemField<Item>& field = Table().fields[i];
      if (mask & field.bit) field.copy(source, static_cast<Item*>(this));
    }
  }

  // The setters of the kind's own fields: the value, and its bit marked.
  template <class T>
  void SetField(T* member, const T& value, FieldMask bit) {
    *member = value;
    this->AddToFieldMask(bit);
  }

 private:
  static const CriterionTable<Item>& Table() { return Item::kCriterionTable; }
  const Item* self() const { return static_cast<const Item*>(this); }

  static RyxDbItem* Found(Statements* statements, int32_t local_id) {
    return RyxDbItem::GetItemById<Item>(statements, local_id, Item::kRowOps.fill);
  }
};

#endif  // STORE_CRITERION_KIND_H_
