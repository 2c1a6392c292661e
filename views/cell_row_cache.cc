#include "views/cell_row_cache.h"

#include <algorithm>
#include <typeinfo>

#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_db_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/rows/column_map_groups.h"

namespace {

template <class Item>
RyxDbItem* CopyAs(const RyxDbItem& item) {
  return typeid(item) == typeid(Item) ? new Item(static_cast<const Item&>(item)) : nullptr;
}

}  // namespace

CellRowCache::~CellRowCache() {
  while (levels_ > 0) EndListing();
}

void CellRowCache::BeginListing() {
  if (levels_++ == 0) {
    Clear();
    if (statements_) statements_->BeginHeldRead();
  }
}

void CellRowCache::EndListing() {
  if (levels_ == 0) return;
  if (--levels_ == 0) {
    Clear();
    asked_.clear();
    if (statements_) statements_->EndHeldRead();
  }
}

void CellRowCache::Yield() {
  if (levels_ == 0 || !statements_) return;
  statements_->ReleaseHeldRead();
  Clear();
}

bool CellRowCache::Serving() {
  if (levels_ == 0 || !statements_ || !statements_->EnsureHeldRead()) return false;
  const uint64_t generation = statements_->held_read_generation();
  const int64_t changes = statements_->changes_written();
  if (generation != generation_ || changes != changes_) {
    Clear();
    generation_ = generation;
    changes_ = changes;
  }
  return true;
}

void CellRowCache::Clear() {
  DropRow();
  row_ = -1;
  // The runs' statements let the read lock go with them (the held read's
  // end resets them too; a finalized one is not touched).
  const uint64_t generation = statements_ ? statements_->column_groups()->generation() : 0;
  for (auto& group : groups_) {
    if (group.second.run && group.second.statement_generation == generation) {
      group.second.run->Reset();
    }
  }
  groups_.clear();
  kinds_with_partners_.clear();
}

void CellRowCache::DropRow() {
  primary_kept_ = false;
  primary_.reset();
  versions_.clear();
}

void CellRowCache::AtRow(int32_t row) {
  if (row == row_) return;
  if (row_ >= 0 && statements_) {
    statements_->NoteHeldReadRow();
    // The run's last row ended the held read: what was read under it goes
    // with it, and the next read begins the next run.
    if (!Serving()) {
      Clear();
      return;
    }
  }
  DropRow();
  row_ = row;
}

void CellRowCache::KeepPrimary(RyxDbItem* item) {
  primary_.reset(item);
  primary_kept_ = true;
}

bool CellRowCache::FindVersion(const RyxDbItem* item, int version, const RyxDbItem** found) const {
  if (!item) return false;
  auto kept = versions_.find(VersionKey(typeid(*item), item->local_id(), item->state(), version));
  if (kept == versions_.end()) return false;
  *found = kept->second.get();
  return true;
}

void CellRowCache::KeepVersion(const RyxDbItem* item, int version, RyxDbItem* found) {
  if (!item) {
    delete found;
    return;
  }
  versions_[VersionKey(typeid(*item), item->local_id(), item->state(), version)].reset(found);
}

bool CellRowCache::KindMayHavePartners(const RyxDbItem* item) {
  if (!item) return true;
  auto known = kinds_with_partners_.find(typeid(*item));
  if (known == kinds_with_partners_.end()) {
    known = kinds_with_partners_.emplace(typeid(*item), statements_->AnyDeltaRowOfKind(item)).first;
  }
  return known->second;
}

RyxDbItem* CellRowCache::Copy(const RyxDbItem* item) {
  if (!item) return nullptr;
  for (RyxDbItem* (*copy)(const RyxDbItem&) :
       {&CopyAs<RyxKeywordItem>, &CopyAs<RyxWebsiteItem>, &CopyAs<RyxCreativeItem>,
        &CopyAs<RyxAdGroupItem>, &CopyAs<RyxCampaignItem>}) {
    if (RyxDbItem* made = copy(*item)) return made;
  }
  return nullptr;
}

const CellValue* CellRowCache::Value(const ColumnMapEntry* entry, int32_t id, int32_t interval) {
  const int group = statements_->column_groups()->GroupOf(entry);
  if (group < 0) {
    // A query of no group ("select 0;"): its own, each time.
    return StepEntry(entry, id, interval, 1, &single_) == sql_result::kRow ? &single_[0] : nullptr;
  }
  std::vector<const ColumnMapEntry*>& asked = asked_[group];
  const size_t at = std::find(asked.begin(), asked.end(), entry) - asked.begin();
  GroupRow& row = groups_[group];
  if (at == asked.size()) {
    // A column not asked before: from now on its group reads it too.
    asked.push_back(entry);
    row.read = false;
  }
  if (!row.read || row.id != id) ReadGroup(group, id, interval, &row);
  return row.found[at] ? &row.values[at] : nullptr;
}

void CellRowCache::ReadGroup(int group, int32_t id, int32_t interval, GroupRow* row) {
  const std::vector<const ColumnMapEntry*>& asked = asked_[group];
  row->id = id;
  row->read = true;
  ColumnMapGroups* groups = statements_->column_groups();
  // The statement's text is made and looked up once for the columns asked.
  if (row->statement_entries != asked.size() || row->statement_generation != groups->generation()) {
    int key_column = 0;
    bool has_second = false;
    sqlite3_stmt* run = nullptr;
    // Making room for one statement finalizes the kept ones, the other
    // one just made among them: both are made again then, into the room
    // made (a second pass finalizes nothing).
    for (int pass = 0; pass < 2; ++pass) {
      const uint64_t generation = groups->generation();
      run = statements_->ColumnGroupRunStatement(asked, &key_column, &has_second);
      row->statement = Statement::Wrap(statements_->ColumnGroupStatement(asked), statements_);
      if (groups->generation() == generation) break;
    }
    row->statement_entries = asked.size();
    row->statement_generation = groups->generation();
    if (!row->run) row->run.reset(new RowRun());
    row->run->Set(run, key_column, has_second);
  }
  if (ReadFromRun(id, interval, asked.size(), row)) return;
  const int rc = row->statement.is_valid() ? StepAndKeep(&row->statement, asked[0], id, interval,
                                                         asked.size(), &row->values)
                                           : sql_result::kError;
  if (rc == sql_result::kRow || rc == sql_result::kDone) {
    row->found.assign(asked.size(), rc == sql_result::kRow);
    row->values.resize(asked.size());
    return;
  }
  // A group statement that cannot be prepared or fails (a function of one
  // column that fails on the row): each entry's own query, as the cells
  // would read it without the group.
  row->found.assign(asked.size(), false);
  row->values.clear();
  row->values.resize(asked.size());
  std::vector<CellValue> one;
  for (size_t i = 0; i < asked.size(); ++i) {
    if (StepEntry(asked[i], id, interval, 1, &one) != sql_result::kRow) continue;
    row->found[i] = true;
    row->values[i] = std::move(one[0]);
  }
}

int CellRowCache::StepEntry(const ColumnMapEntry* entry, int32_t id, int32_t interval, size_t count,
                            std::vector<CellValue>* values) {
  // The column map keeps the statement; it is only reset here.
  Statement cell = Statement::Wrap(entry->statement, statements_);
  return StepAndKeep(&cell, entry, id, interval, count, values);
}

bool CellRowCache::ReadFromRun(int32_t id, int32_t interval, size_t count, GroupRow* row) {
  if (!row->run) return false;
  const RowRun::Answer answer = row->run->Find(id, interval);
  if (answer == RowRun::kUnknown) return false;
  row->values.clear();
  if (answer == RowRun::kRow) {
    sqlite3_stmt* stmt = row->run->statement();
    row->values.reserve(count);
    for (size_t i = 0; i < count; ++i) row->values.emplace_back(stmt, static_cast<int>(i));
  }
  row->found.assign(count, answer == RowRun::kRow);
  row->values.resize(count);
  return true;
}

int CellRowCache::StepAndKeep(Statement* stmt, const ColumnMapEntry* entry, int32_t id,
                              int32_t interval, size_t count, std::vector<CellValue>* values) {
  values->clear();
  if (!stmt->is_valid()) return sql_result::kMisuse;
  // Bound and stepped as a cell's own query is (MultiColumnView's
  // BindAndStepCell).
  stmt->BindInt(1, id);
  if (entry->flags & COLUMN_FLAG_STATISTIC) stmt->BindInt(2, interval);
  stmt->Step();
  const int rc = stmt->result();
  if (rc == sql_result::kRow) {
    values->reserve(count);
    for (size_t i = 0; i < count; ++i) values->emplace_back(stmt->raw(), static_cast<int>(i));
  }
  stmt->Reset();
  return rc;
}
