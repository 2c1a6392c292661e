/*
 * Load fills a vector sorted by service ids, which Take searches and empties one row at a time.
 * The links outlive each container and are consulted twice: when a row is kept and again when it
 * is taken.
 */
#include "exchange/stored_keyword_rows.h"

#include <algorithm>

#include "store/base/sql_result.h"

bool StoredKeywordRows::Load(int32_t local_ad_group_id, bool negative) {
  Clear();
  if (local_ad_group_id < 0) return false;
  if (links_state_ == LinksState::kUnread) {
    links_state_ = links_.Load(statements_) ? LinksState::kRead : LinksState::kUnreadable;
  }
  // A failed read of the links is not retried: every later Load also returns false.
  if (links_state_ != LinksState::kRead) return false;
  int step = statements_->ForEachBaseKeywordOfAdGroup(
      local_ad_group_id, negative,
      [this](std::unique_ptr<RyxKeywordItem> row, bool exact_service_ids) {
        // Noted before the filter, so AddIdsTo also reports rows that Take can't hand out.
        ids_.push_back(row->local_id());
        if (!exact_service_ids || row->criterion_id() <= 0 ||
            !links_.IsFoundRow(row->criterion_id(), row->ad_group_id(), row->local_id())) {
          return;
        }
        // Only the row found holds its ids among the base rows: no two
        // rows of the container meet here.
        Key key{row->criterion_id(), row->ad_group_id()};
        rows_.emplace_back(key, std::move(row));
      });
  if (step == sql_result::kDone) {
    std::sort(rows_.begin(), rows_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
  }
  // Rows delivered before the failure must not pass for the whole container.
  Clear();
  return false;
}

void StoredKeywordRows::Clear() {
  rows_.clear();
  ids_.clear();
}

void StoredKeywordRows::AddIdsTo(ExpectedRows* ids) const { ids->Add(ids_); }

std::unique_ptr<RyxKeywordItem> StoredKeywordRows::Take(const RyxKeywordItem& keyword,
                                                        Partners* partners) {
  const Key key{keyword.criterion_id(), keyword.ad_group_id()};
  auto found = std::lower_bound(rows_.begin(), rows_.end(), key,
                                [](const auto& entry, const Key& k) { return entry.first < k; });
  // With keys (7, 3) and (7, 5), a search for (7, 4) stops at (7, 5), hence the comparison.
  if (found == rows_.end() || found->first != key || !found->second) return nullptr;
  std::unique_ptr<RyxKeywordItem> row = std::move(found->second);
  // The row has already left its slot, so a failure here uses it up too.
  if (!links_.PartnersOf(row->local_id(), partners)) return nullptr;
  return row;
}

void StoredKeywordRows::Forget(int32_t local_id) { links_.Forget(local_id); }
