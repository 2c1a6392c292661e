#include "exchange/stored_keyword_rows.h"

#include <sqlite3.h>

bool StoredKeywordRows::Load(int32_t local_ad_group_id, bool negative) {
  Clear();
  if (local_ad_group_id < 0) return false;
  int step = statements_->ForEachBaseKeywordOfAdGroup(
      local_ad_group_id, negative,
      [this](std::unique_ptr<RyxKeywordItem> row, const Partners& partners) {
        ids_.push_back(row->local_id());
        // A lower row with the same service ids would be the one found.
        if (partners.first_with_service_ids != row->local_id()) return;
        Row& kept = rows_[{row->criterion_id(), row->ad_group_id()}];
        kept.item = std::move(row);
        kept.partners = partners;
      });
  if (step == SQLITE_DONE) return true;
  Clear();
  return false;
}

void StoredKeywordRows::Clear() {
  rows_.clear();
  ids_.clear();
  forgotten_.clear();
}

void StoredKeywordRows::AddIdsTo(std::set<int32_t>* ids) const {
  ids->insert(ids_.begin(), ids_.end());
}

std::unique_ptr<RyxKeywordItem> StoredKeywordRows::Take(const RyxKeywordItem& keyword,
                                                        Partners* partners) {
  auto found = rows_.find({keyword.criterion_id(), keyword.ad_group_id()});
  if (found == rows_.end()) return nullptr;
  std::unique_ptr<RyxKeywordItem> row = std::move(found->second.item);
  *partners = found->second.partners;
  rows_.erase(found);
  if (forgotten_.count(row->local_id())) return nullptr;
  return row;
}

void StoredKeywordRows::Forget(int32_t local_id) {
  if (local_id >= 0) forgotten_.insert(local_id);
}
