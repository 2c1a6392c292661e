// Finds the local new row that an imported item without service id stands
// for. A file carries a copy's new items without ids; read again (an own
// archive, the same sharing file twice, a file after its proposals were
// accepted) each would otherwise be proposed as new once more, and accepting
// would double it. Such an item is the NEW or PROPOSED_NEW row under the same
// parent with the kind's identifying fields. Each row stands for one item of
// a file at most: rows already matched or made by this import are passed
// over, so two equal items of one file stay two.
//
// Threads: the user-interface thread, inside the import's transaction.
#ifndef EXCHANGE_NEW_ROW_MATCHER_H_
#define EXCHANGE_NEW_ROW_MATCHER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

class RyxAdGroupItem;
class RyxCampaignItem;
class RyxCreativeItem;
class RyxKeywordItem;
class RyxWebsiteItem;
class Statements;

class NewRowMatcher {
 public:
  explicit NewRowMatcher(Statements* statements) : statements_(statements) {}
  NewRowMatcher(const NewRowMatcher&) = delete;
  NewRowMatcher& operator=(const NewRowMatcher&) = delete;

  // The matching row not yet taken, filled from the store and now taken;
  // null when there is none or it cannot be read. |item| must carry its
  // local parent ids.
  template <class Item>
  std::unique_ptr<Item> Match(const Item& item) {
    for (int32_t id = Find(item, -1); id >= 0; id = Find(item, id)) {
      if (taken_.count({Table(item), id})) continue;
      std::unique_ptr<Item> row(new Item());
      row->set_local_id(id);
      if (!row->FillFromLocalId(statements_)) return nullptr;
      taken_.insert({Table(item), id});
      return row;
    }
    return nullptr;
  }

  // Marks the row |item| that this import made, so that no later item of
  // the file is taken for it.
  template <class Item>
  void Take(const Item& item) {
    taken_.insert({Table(item), item.local_id()});
  }

 private:
  // The table of a kind: local ids are unique within one.
  static int Table(const RyxCampaignItem&) { return 0; }
  static int Table(const RyxAdGroupItem&) { return 1; }
  static int Table(const RyxKeywordItem&) { return 2; }
  static int Table(const RyxWebsiteItem&) { return 3; }
  static int Table(const RyxCreativeItem&) { return 4; }

  // The next candidate's local id above |after|, or -1.
  int32_t Find(const RyxCampaignItem& item, int32_t after);
  int32_t Find(const RyxAdGroupItem& item, int32_t after);
  int32_t Find(const RyxKeywordItem& item, int32_t after);
  int32_t Find(const RyxWebsiteItem& item, int32_t after);
  int32_t Find(const RyxCreativeItem& item, int32_t after);

  Statements* statements_;
  std::set<std::pair<int, int32_t>> taken_;
};

#endif  // EXCHANGE_NEW_ROW_MATCHER_H_
