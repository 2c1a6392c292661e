/*
 * Fills a tree grid from a request and answers the tree's calls for row counts, cell texts and row
 * items. FillView must come first: it builds the strategy, has it write the row id lists, and
 * picks the list that is the grid's own. A cell text then passes from column to map entry and
 * local id, through the column's statement or the listing cache, to a formatter chosen by cell
 * type. Row items are read by local id and, while proposals wait, replaced by the proposal
 * version. The id lists, the cache and the edit preview are shared by these paths, so a change to
 * the lists has to clear the cache.
 */
#include "views/multi_column_view.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/nsIStringBundle.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceByCID.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/number_conventions.h"
#include "store/base/date_utils.h"
#include "store/base/local_validation.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/base/string_printf.h"
#include "store/database.h"
#include "store/items/ryx_db_item.h"
#include "store/items/statements.h"
#include "store/sql/statement.h"
#include "views/cell_read_scope.h"

namespace {

constexpr char kBundleUrl[] = "chrome://ryx/locale/ryx.properties";
const nsCID kDateTimeFormatCid = NS_DATETIMEFORMAT_CID;

// GetCellText puts these two around right-to-left text: the first opens a right-to-left run, the
// second closes it.
constexpr char16_t kRightToLeftEmbedding = 0x202B;
constexpr char16_t kPopDirectionalFormatting = 0x202C;

}  // namespace

NS_IMETHODIMP MultiColumnView::QueryInterface(const nsIID& iid, void** result) {
  return platform::QueryInterfaceHelper<WIRyxMultiColumnView, nsITreeView, WIRyxListing>(this, iid,
                                                                                         result);
}

// The row lists are six from the start, one for each level, so GetRowCount can index them before
// the first FillView. A missing service is tolerated: without the formatter dates come out empty,
// and without the bundle translations give the error text. Without a database the currency keeps
// its two decimals.
MultiColumnView::MultiColumnView(Database* db, const ColumnMap* column_map)
    : db_(db),
      cache_(db ? db->statements() : nullptr),
      rows_(new RowTables(6)),
      column_map_(column_map) {
  if (db_) currency_decimals_ = AccountItem::CurrencyDecimals(db_->account().currency_code());
  date_format_ = do_GetServiceByCID<nsIDateTimeFormat>(kDateTimeFormatCid);
  nsCOMPtr<nsIStringBundleService> bundles =
      do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
  if (bundles) bundles->CreateBundle(kBundleUrl, getter_AddRefs(bundle_));
}

MultiColumnView::~MultiColumnView() = default;

// Starts the grid over for a new request. The cache goes first because it is asked by row number,
// and the same numbers are about to stand for other items.
void MultiColumnView::FillView(nsIPropertyBag2* request, StatsRequestMap* stats) {
  cache_.Clear();
  request_.reset(new MultiColumnPropertyBag(request));
  strategy_.reset(MultiColumnStrategy::CreateStrategy(request_.get()));
  // Emptied before the strategy is tested, so a request that yields no strategy leaves a grid of
  // zero rows and not the rows of the request before.
  rows_->assign(6, std::vector<int32_t>());
  query_result_ = 0;
  if (strategy_) {
    // Takes the statistics requests when the caller passes no map, so the strategy always gets a
    // real one.
    StatsRequestMap ignored;
    query_result_ = strategy_->FillView(db_, rows_.get(), stats ? stats : &ignored);
  }
  request_->text_list.clear();
  tab_type_ = static_cast<int16_t>(request_->tab_type);
  // The negatives tab has its rows in the keywords list. Row counts, item reads and parent tests
  // go by row_kind_, while tab_type_ keeps the tab that was asked for.
  row_kind_ = tab_type_ == TAB_NEGATIVES ? static_cast<int16_t>(TAB_KEYWORDS) : tab_type_;
  update_mode_ = request_->has_updates;
  stats_interval_ = request_->stats_interval;
  // Null markers mean that the mode marks neither local changes nor updates. The pointers refer to
  // the class's static strings, so nothing is owned here.
  switch (update_mode_) {
    case kUpdatesRecent:
      local_marker_ = &kLocal;
      update_marker_ = &kRecent;
      break;
    case kUpdatesProposals:
      local_marker_ = &kLocal;
      update_marker_ = &kProposed;
      break;
    case kUpdatesNone:
      local_marker_ = nullptr;
      update_marker_ = nullptr;
      break;
    default: break;
  }
}

// ---- Rows -------------------------------------------------------------------

RyxDbItem* MultiColumnView::GetPrimaryItem(int32_t row) {
  // The negative test has to come before the cast below, which would turn -1 into a huge index.
  // The kind is tested because it indexes the six lists.
  if (!strategy_ || row < 0 || row_kind_ < 0 || row_kind_ > 5) return nullptr;
  if (static_cast<size_t>(row) >= (*rows_)[row_kind_].size()) return nullptr;
  if (cache_.Serving()) {
    cache_.AtRow(row);
    // has_primary() tells "not read yet" from "read, and there was nothing": a failed read is kept
    // as null, so the row's other cells do not try it again.
    if (!cache_.has_primary()) cache_.KeepPrimary(ReadPrimaryItem(row));
    // A kind the cache cannot copy is read as it would be without it.
    RyxDbItem* copy = CellRowCache::Copy(cache_.primary());
    // Two cases return here: a copy was made, which the caller owns, or the kept item is null and
    // the row has none. A kept item without a copy falls through to a fresh read.
    if (copy || !cache_.primary()) return copy;
  }
  return ReadPrimaryItem(row);
}

// Relies on the caller having checked the strategy and the row. A returned item is always filled:
// one whose stored row cannot be read is deleted here and reported as null.
RyxDbItem* MultiColumnView::ReadPrimaryItem(int32_t row) {
  RyxDbItem* item = strategy_->MakeDbItem(*rows_, row);
  if (item && !item->FillFromLocalId(db_->statements())) {
    delete item;
    return nullptr;
  }
  return item;
}

// Hands out a scriptable object for the row's item together with the interface id it answers to.
// Until the strategy wraps it, the item belongs to this method, so each early return has to delete
// it.
NS_IMETHODIMP MultiColumnView::GetDbItem(int32_t row, int32_t unblended, nsID** iid,
                                         nsISupports** result) {
  int32_t count = 0;
  GetRowCount(&count);
  if (row < 0 || row > count - 1) return NS_ERROR_INVALID_ARG;
  if (!iid || !result) return NS_ERROR_NULL_POINTER;
  *iid = nullptr;
  *result = nullptr;
  // A row the store failed to read is told by the store's cause: taken for
  // a row without an item or without a proposal, it would misreport it.
  Statements* statements = db_ ? db_->statements() : nullptr;
  // The failure value is noted before the reads and compared afterwards, so one left by an earlier
  // call is not blamed on this row.
  const int failure_before = statements ? statements->store_failure() : 0;
  auto read_failure = [statements, failure_before]() -> nsresult {
    const int failure = statements ? statements->store_failure() : 0;
    if (!failure || failure == failure_before) return NS_OK;
    return NS_ERROR_GENERATE_RYX(StoreErrorCode(failure));
  };
  RyxDbItem* item = GetPrimaryItem(row);
  if (!item) {
    const nsresult failed = read_failure();
    return NS_FAILED(failed) ? failed : NS_ERROR_FAILURE;
  }
  if (item->LocalParentId() < 0) {
    delete item;
    return NS_ERROR_FAILURE;
  }
  bool has_proposal = false;
  bool has_conflict = false;
  if (update_mode_ == kUpdatesProposals) {
    FieldMask local = 0, proposal = 0, between = 0;
    RyxDbItem* proposed = GetBlendedItem(item, &local, &proposal, &between);
    // Has to be asked before the masks are used: after a failed read they would look like a row
    // without a proposal.
    if (const nsresult failed = read_failure(); NS_FAILED(failed)) {
      delete proposed;
      delete item;
      return failed;
    }
    // The proposal's fields are shown under the row's own id and state, so the wrapped object
    // still stands for the stored row. A nonzero |unblended| keeps the row's own item, but the two
    // flags below are worked out all the same.
    if (proposed && unblended == 0) {
      proposed->set_local_id(item->local_id());
      proposed->set_state(item->state());
      delete item;
      item = proposed;
    } else {
      delete proposed;
    }
    // A conflict needs one field that is set in all three masks. With local 011, proposal 110 and
    // between 010 the common bit is 010, so both flags are set. With between 000 only the second
    // test applies: 110 without 011 leaves 100, a proposal without conflict.
    if (local & proposal & between) {
      has_proposal = true;
      has_conflict = true;
    } else if (proposal & ~local) {
      has_proposal = true;
    }
  }
  const nsIID* interface_iid = nullptr;
  nsISupports* wrapped =
      strategy_->MakeWrappedDbItem(item, row, has_proposal, has_conflict, &interface_iid);
  if (!wrapped || !interface_iid) return NS_ERROR_OUT_OF_MEMORY;
  // Keeps the wrapper alive across the query. The caller's reference is the one QueryInterface
  // adds; this one is given up on return, on the failure path too.
  nsCOMPtr<nsISupports> hold(wrapped);
  nsresult rv = wrapped->QueryInterface(*interface_iid, reinterpret_cast<void**>(result));
  if (NS_SUCCEEDED(rv)) {
    *iid = static_cast<nsID*>(nsMemory::Clone(interface_iid, sizeof(nsID)));
    // The id is a copy from nsMemory that the caller owns. If it cannot be made, the object is
    // released again, so the caller never gets an object without its id.
    if (!*iid) {
      (*result)->Release();
      *result = nullptr;
      return NS_ERROR_OUT_OF_MEMORY;
    }
  }
  return rv;
}

// The cache is cleared because an added row can shift the numbers of others, and a kept item would
// then answer for the wrong row.
NS_IMETHODIMP MultiColumnView::AddRow(uint32_t count, const int32_t* ids, int32_t* row) {
  cache_.Clear();
  if (!row) return NS_ERROR_NULL_POINTER;
  if (!ids) return NS_ERROR_INVALID_ARG;
  *row = -1;
  if (!strategy_) return NS_ERROR_UNEXPECTED;
  return strategy_->AddRow(count, ids, row, rows_.get(), tree_);
}

NS_IMETHODIMP MultiColumnView::DeleteRows(int32_t first, int32_t last) {
  int32_t count = 0;
  GetRowCount(&count);
  // Both ends are inclusive. With 5 rows, 3 to 4 is accepted and 3 to 5 refused; in an empty grid
  // count - 1 is -1, so every range is refused.
  if (first < 0 || first > last || last > count - 1) return NS_ERROR_INVALID_ARG;
  if (!strategy_) return NS_ERROR_UNEXPECTED;
  cache_.Clear();
  return strategy_->DeleteRows(first, last, rows_.get(), tree_);
}

// Sets a value to be shown in one column of the selected rows without writing it to the store;
// GetCellTextHelper substitutes it through IsMidEditCell. An empty column name means no preview,
// which is how DoneFakingImmediateEdit ends it.
NS_IMETHODIMP MultiColumnView::FakeImmediateEdit(const nsAString& column, const nsAString& value,
                                                 const nsAString& third) {
  preview_column_ = column;
  preview_value_ = value;
  preview_third_ = third;
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::DoneFakingImmediateEdit() {
  preview_column_.clear();
  preview_value_.clear();
  preview_third_.clear();
  return NS_OK;
}

// ---- WIRyxListing -----------------------------------------------------------

NS_IMETHODIMP MultiColumnView::BeginListing() {
  // Only the outermost listing starts with empty maps. One begun inside another goes on using what
  // is already kept.
  if (!cache_.listing()) {
    translations_.clear();
    listing_columns_.clear();
    enum_texts_.clear();
  }
  cache_.BeginListing();
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::EndListing() {
  cache_.EndListing();
  // Asked after the cache has ended its listing: while another is still open the kept texts stay
  // in use. Clearing the columns also releases the references held on them.
  if (!cache_.listing()) {
    translations_.clear();
    listing_columns_.clear();
    enum_texts_.clear();
  }
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::YieldListing() {
  // Only the row cache yields. Translations, columns and enumerated texts do not come from the
  // store and stay until the listing ends.
  cache_.Yield();
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::GetMarksProposals(bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  // Without proposals the icon's properties are its state's markers (none,
  // "ryxlocal" or "recent"), "changed", "deleted" or "recentdelete", its
  // icon class and "readonly": its field, the state, is marked only while
  // proposals wait (ApplyFieldMarker), which alone names a conflict.
  *result = update_mode_ == kUpdatesProposals;
  return NS_OK;
}

// ---- nsITreeView ------------------------------------------------------------

NS_IMETHODIMP MultiColumnView::GetRowCount(int32_t* count) {
  // The range test guards the index into the six lists; a kind outside 0 to 5 counts as an empty
  // grid.
  if (!count) return NS_ERROR_NULL_POINTER;
  *count = row_kind_ >= 0 && row_kind_ <= 5 ? static_cast<int32_t>((*rows_)[row_kind_].size()) : 0;
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::GetSelection(nsITreeSelection** selection) {
  if (!selection) return NS_ERROR_NULL_POINTER;
  *selection = selection_.get();
  // The caller receives its own reference, as is usual for an interface getter, and has to release
  // it.
  if (*selection) (*selection)->AddRef();
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::SetSelection(nsITreeSelection* selection) {
  selection_ = selection;
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::GetRowProperties(int32_t index, nsISupportsArray* properties) {
  if (!properties) return NS_ERROR_INVALID_ARG;
  if (!strategy_) return NS_OK;
  return strategy_->GetRowProperties(index, properties, *rows_);
}

NS_IMETHODIMP MultiColumnView::GetColumnProperties(nsITreeColumn*, nsISupportsArray*) {
  return NS_OK;
}

// Defines a tree method that answers false whatever its arguments are: the grid is a flat list
// without containers, separators, drop targets or cells edited in place. The result pointer is
// added as the last parameter, so the lines below name only the types before it.
#define RYX_ANSWER_FALSE(Method, ...)                                \
  NS_IMETHODIMP MultiColumnView::Method(__VA_ARGS__, bool* result) { \
    if (!result) return NS_ERROR_NULL_POINTER;                       \
    *result = false;                                                 \
    return NS_OK;                                                    \
  }
RYX_ANSWER_FALSE(IsContainer, int32_t)
RYX_ANSWER_FALSE(IsContainerOpen, int32_t)
RYX_ANSWER_FALSE(IsSeparator, int32_t)
RYX_ANSWER_FALSE(CanDrop, int32_t, int32_t)
RYX_ANSWER_FALSE(IsEditable, int32_t, nsITreeColumn*)
#undef RYX_ANSWER_FALSE

NS_IMETHODIMP MultiColumnView::IsSorted(bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = false;
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::IsContainerEmpty(int32_t, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = true;
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::GetParentIndex(int32_t, int32_t* result) {
  // -1 is the tree's answer for a row without a parent, which fits the level 0 that GetLevel gives
  // to every row.
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = -1;
  return NS_OK;
}

// The comparison is unsigned so that one test covers negative rows too. With 3 rows, row 1 is
// below 2 and has a sibling, row 2 has none, and row -1 becomes 4294967295 and has none.
NS_IMETHODIMP MultiColumnView::HasNextSibling(int32_t row, int32_t, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  int32_t count = 0;
  GetRowCount(&count);
  *result = static_cast<uint32_t>(row) < static_cast<uint32_t>(count - 1);
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::GetLevel(int32_t, int32_t* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = 0;
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::GetCellValue(int32_t row, nsITreeColumn* column, nsAString& result) {
  return GetCellText(row, column, result);
}

NS_IMETHODIMP MultiColumnView::GetCellText(int32_t row, nsITreeColumn* column, nsAString& result) {
  // The view's own buffer, kept from call to call: the caller's text is
  // left as it was when the cell cannot be read.
  nsString& text = cell_text_;
  nsresult rv = GetCellTextHelper(row, column, text);
  if (NS_FAILED(rv)) return rv;
  // The marks keep mixed text, such as letters with digits and punctuation, in right-to-left order
  // whatever the direction around it. They are part of the returned text, so GetCellValue returns
  // them as well.
  if (IsTextRtl(text)) {
    text.insert(text.begin(), kRightToLeftEmbedding);
    text.push_back(kPopDirectionalFormatting);
  }
  result.assign(text);
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::SetTree(nsITreeBoxObject* tree) {
  tree_ = tree;
  return NS_OK;
}

NS_IMETHODIMP MultiColumnView::CycleHeader(nsITreeColumn*) { return NS_OK; }

NS_IMETHODIMP MultiColumnView::Drop(int32_t, int32_t) { return NS_ERROR_NOT_IMPLEMENTED; }
NS_IMETHODIMP MultiColumnView::GetImageSrc(int32_t, nsITreeColumn*, nsAString&) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP MultiColumnView::GetProgressMode(int32_t, nsITreeColumn*, int32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP MultiColumnView::ToggleOpenState(int32_t) { return NS_ERROR_NOT_IMPLEMENTED; }
NS_IMETHODIMP MultiColumnView::SelectionChanged() { return NS_ERROR_NOT_IMPLEMENTED; }
NS_IMETHODIMP MultiColumnView::CycleCell(int32_t, nsITreeColumn*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP MultiColumnView::SetCellValue(int32_t, nsITreeColumn*, const nsAString&) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP MultiColumnView::SetCellText(int32_t, nsITreeColumn*, const nsAString&) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP MultiColumnView::PerformAction(const PRUnichar*) { return NS_ERROR_NOT_IMPLEMENTED; }
NS_IMETHODIMP MultiColumnView::PerformActionOnRow(const PRUnichar*, int32_t) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP MultiColumnView::PerformActionOnCell(const PRUnichar*, int32_t, nsITreeColumn*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

// ---- Cells ------------------------------------------------------------------

const ColumnMapEntry* MultiColumnView::GetEntryForCell(int32_t row, nsITreeColumn* column,
                                                       nsString* column_id, int32_t* id) {
  const nsString* found_id = nullptr;
  const ColumnMapEntry* entry = FindEntryForCell(row, column, column_id, &found_id, id);
  // In a listing the id found lives in listing_columns_ and is copied out. Otherwise |column_id|
  // itself served as the scratch string and already holds it.
  if (found_id != column_id) column_id->assign(*found_id);
  return entry;
}

// Finds the column by its address, which cannot be reused by another column because the entry
// holds a reference. The returned pointer is good only until the next column is added, since the
// vector may then move or be cleared. The column and the column map must not be null;
// FindEntryForCell tests both first.
const MultiColumnView::ListingColumn* MultiColumnView::ListingColumnOf(nsITreeColumn* column) {
  if (!cache_.listing()) return nullptr;
  for (const ListingColumn& known : listing_columns_) {
    if (known.column.get() == column) return &known;
  }
  // Columns come from the caller: few, but bounded.
  if (listing_columns_.size() >= 256) listing_columns_.clear();
  // Both look-ups are made once, and misses are kept as null entries, so a column outside the map
  // is not searched for again on each row.
  ListingColumn made;
  made.column = column;
  column->GetId(made.id);
  auto found = column_map_->find(made.id);
  if (found != column_map_->end()) made.entry = found->second;
  made.alt_id = made.id + kAltSuffix;
  auto alternative = column_map_->find(made.alt_id);
  if (alternative != column_map_->end()) made.alt = alternative->second;
  listing_columns_.push_back(std::move(made));
  return &listing_columns_.back();
}

const ColumnMapEntry* MultiColumnView::FindEntryForCell(int32_t row, nsITreeColumn* column,
                                                        nsString* scratch,
                                                        const nsString** column_id, int32_t* id) {
  // The outputs are set before the first return, so |*column_id| can be read even when no entry is
  // found.
  scratch->clear();
  *column_id = scratch;
  *id = 0;
  if (!column || !column_map_) return nullptr;
  // The lists of the levels need not be equally long: a row beyond the end of one has no item at
  // that level and gets 0, as does an unknown level.
  auto id_at = [this, row](int32_t level) {
    if (level < 0 || level > 5 || row < 0) return 0;
    const std::vector<int32_t>& list = (*rows_)[level];
    return static_cast<size_t>(row) < list.size() ? list[row] : 0;
  };
  if (const ListingColumn* known = ListingColumnOf(column)) {
    *column_id = &known->id;
    if (!known->entry) return nullptr;
    *id = id_at(known->entry->level);
    // Without an item at the column's level the "_alt" column takes over, with the id of its own
    // level: "name" with id 0 becomes "name_alt". If the map has no such column, the plain entry
    // stays with the id as found.
    if (*id <= 0 && known->alt) {
      *column_id = &known->alt_id;
      *id = id_at(known->alt->level);
      return known->alt;
    }
    return known->entry;
  }
  column->GetId(*scratch);
  auto found = column_map_->find(*scratch);
  if (found == column_map_->end()) return nullptr;
  const ColumnMapEntry* entry = found->second;
  *id = id_at(entry->level);
  // The same fallback as in a listing, with the alternative looked up afresh. The id reported
  // changes with the entry, because the caller builds translation keys from it.
  if (*id <= 0) {
    nsString alt = *scratch + kAltSuffix;
    auto alternative = column_map_->find(alt);
    if (alternative != column_map_->end()) {
      entry = alternative->second;
      *scratch = alt;
      *id = id_at(entry->level);
    }
  }
  return entry;
}

bool MultiColumnView::IsParentEntry(const ColumnMapEntry* entry) const {
  // Levels above the row's own are its parents: none for campaigns, the campaign for ad groups,
  // and both for the kinds below them.
  switch (row_kind_) {
    case TAB_CAMPAIGNS: return false;
    case TAB_AD_GROUPS: return entry->level == TAB_CAMPAIGNS;
    default: return entry->level == TAB_AD_GROUPS || entry->level == TAB_CAMPAIGNS;
  }
}

void MultiColumnView::MaybeCorrectLocalIdToBind(const RyxDbItem* shown, const ColumnMapEntry* entry,
                                                int32_t* id) const {
  // A proposal version has a local id of its own, and the cell's query must be bound to that to
  // show its values. A parent column keeps the id from the row lists, because the shown item is of
  // another level.
  if (shown && !IsParentEntry(entry)) *id = shown->local_id();
}

nsresult MultiColumnView::IsMidEditCell(int32_t row, const nsString& column_id, bool* result) {
  *result = false;
  // Tested first because it is the usual case: without a preview or a selection the column ids
  // need not be compared.
  if (preview_column_.empty() || !selection_) return NS_OK;
  // The preview may name the plain column while this row's cell was resolved to its "_alt" form,
  // so both names match.
  if (column_id != preview_column_ && column_id != preview_column_ + kAltSuffix) return NS_OK;
  return selection_->IsSelected(row, result);
}

// Takes the cheapest path that gives the right text: the id in the row lists when nothing can
// alter the cell, a look at the row's state for statistics, and the whole item only for proposals
// or a preview.
nsresult MultiColumnView::GetCellTextHelper(int32_t row, nsITreeColumn* column, nsAString& text) {
  text.clear();
  // Moves the listing's cache to this row before anything is read through it, so that no value of
  // the row before is served.
  ListingAt(row);
  nsString scratch;
  const nsString* found_id = nullptr;
  int32_t id = 0;
  const ColumnMapEntry* entry = FindEntryForCell(row, column, &scratch, &found_id, &id);
  const nsString& column_id = *found_id;
  // A column outside the map shows nothing.
  if (!entry || entry->cell_type == CELL_NONE) return NS_OK;
  const bool statistic = (entry->flags & COLUMN_FLAG_STATISTIC) != 0;
  bool mid_edit = false;
  if (NS_FAILED(IsMidEditCell(row, column_id, &mid_edit))) return NS_ERROR_FAILURE;

  if (update_mode_ != kUpdatesProposals && !mid_edit && !statistic) {
    // Nothing is blended in and no preview shows: the row's stored version
    // is shown, whose id the row lists hold.
    GetTextForId(id, column_id, entry, text);
    return NS_OK;
  }

  // Lives until the method returns, so the row's item, its proposal version and the cell's value
  // are all read inside one scope.
  CellReadScope read(db_);
  if (update_mode_ != kUpdatesProposals && !mid_edit) {
    // A new row has no statistics yet.
    if (RowState(row) != NEW) GetTextForId(id, column_id, entry, text);
    return NS_OK;
  }

  RyxDbItem* primary = GetPrimaryItem(row);
  RyxDbItem* blended = nullptr;
  if (primary && !statistic && update_mode_ == kUpdatesProposals &&
      primary->state() <= MOVED_TO_IS_EDIT) {
    // Blending hands back the proposal version, whose state it leaves as
    // stored; the field masks it works out from the base and annex are not
    // needed for a text, so only the proposal is read.
    blended = GetPureItem(primary, 2);
  }
  RyxDbItem* shown = blended ? blended : primary;
  int32_t display_state = 0;
  if (shown) {
    // The display state is worked out on the item itself, since AdjustDisplayState takes and
    // changes an item. The stored state is put back at once, so the item leaves this block as it
    // was read.
    State stored = shown->state();
    shown->set_state(DisplayMapping(stored));
    AdjustDisplayState(shown);
    display_state = shown->state();
    shown->set_state(stored);
    MaybeCorrectLocalIdToBind(shown, entry, &id);
  }
  // A row shown as deleted, not active or gone from the server keeps its stored text even when it
  // is selected during a preview.
  if (mid_edit && display_state != DELETED && display_state != NOT_ACTIVE &&
      display_state != NO_LONGER_ON_SERVER) {
    text.assign(preview_value_);
  } else if (statistic && display_state == NEW) {
    // A new item has no statistics yet, whatever the table holds.
  } else {
    GetTextForId(id, column_id, entry, text);
  }
  // Both were handed over by the calls above and are owned here; |shown| only points to one of
  // them.
  delete blended;
  delete primary;
  return NS_OK;
}

// Gives 0 both for a row outside the grid and for one that cannot be read. During a listing the
// whole item is read and kept, as the row's other cells can use it; otherwise only the state is
// filled in.
int32_t MultiColumnView::RowState(int32_t row) {
  if (!strategy_ || row < 0 || row_kind_ < 0 || row_kind_ > 5) return 0;
  if (static_cast<size_t>(row) >= (*rows_)[row_kind_].size()) return 0;
  if (cache_.Serving()) {
    cache_.AtRow(row);
    if (!cache_.has_primary()) cache_.KeepPrimary(ReadPrimaryItem(row));
    // The state of the row as its item was read.
    return cache_.primary() ? cache_.primary()->state() : 0;
  }
  std::unique_ptr<RyxDbItem> item(strategy_->MakeDbItem(*rows_, row));
  if (!item || !item->FillStateFromLocalId(db_->statements())) return 0;
  return item->state();
}

bool MultiColumnView::BindAndStepCell(Statement* cell, const ColumnMapEntry* entry, int32_t id) {
  cell->BindInt(1, id);
  // Statistics statements take the interval as their second parameter; other columns are bound to
  // the id alone.
  if (entry->flags & COLUMN_FLAG_STATISTIC) cell->BindInt(2, stats_interval_);
  return cell->Step();
}

void MultiColumnView::GetTextForId(int32_t id, const nsString& column_id,
                                   const ColumnMapEntry* entry, nsAString& text) {
  text.clear();
  // The cache is given the interval along with the id, as a statistics value depends on both.
  if (cache_.Serving()) {
    const CellValue* value = cache_.Value(entry, id, stats_interval_);
    if (value) FormatValue(*value, column_id, entry, text);
  } else {
    // The column map keeps the statement; it is only reset here.
    Statement cell = Statement::Wrap(entry->statement, db_ ? db_->statements() : nullptr);
    if (BindAndStepCell(&cell, entry, id)) FormatCell(cell, column_id, entry, text);
    // Resetting ends the read and readies the shared statement for the next cell. The text has to
    // be formatted before this, while the statement still stands on its row.
    cell.Reset();
  }
  // The default covers a missing row as well as a value that formats to nothing, such as a zero in
  // CELL_MONEY_BLANK_ZERO.
  if (text.empty() && entry->default_text_key) Translate(nsString(entry->default_text_key), text);
}

void MultiColumnView::FormatCell(const Statement& cell, const nsString& column_id,
                                 const ColumnMapEntry* entry, nsAString& text) {
  // A column's statement has its value in result column 0.
  FormatValue(CellValue(cell.raw(), 0), column_id, entry, text);
}

// Leaves |text| untouched where the value has nothing to show. GetTextForId has emptied it
// beforehand and then puts in the column's default.
void MultiColumnView::FormatValue(const CellValue& cell, const nsString& column_id,
                                  const ColumnMapEntry* entry, nsAString& text) {
  const bool is_null = cell.IsNull();
  switch (entry->cell_type) {
    case CELL_YES_NO: {
      // NULL and values other than 0 and 1 show neither word.
      int64_t v = cell.Int64();
      if (!is_null && v == 0) Translate(kNo, text);
      if (!is_null && v == 1) Translate(kYes, text);
      break;
    }
    case CELL_ENUM:
    case CELL_ENUM_SHARED: {
      if (!cache_.listing()) {
        EnumText(cell, column_id, entry, text);
        break;
      }
      // A listing's rows show the same few values of each column.
      const auto key = std::make_tuple(entry, is_null, is_null ? 0 : cell.Int64());
      auto kept = enum_texts_.find(key);
      if (kept == enum_texts_.end()) {
        // Dropping all texts at the limit is enough to bound the map, as they can be made again.
        // It happens before the insertion, so |kept| stays valid.
        if (enum_texts_.size() >= kMaxEnumTexts) enum_texts_.clear();
        nsString made;
        EnumText(cell, column_id, entry, made);
        kept = enum_texts_.emplace(key, std::move(made)).first;
      }
      text.assign(kept->second);
      break;
    }
    case CELL_DATE: {
      // Dates are stored as one number: 20240315 gives 2024 by / 10000, 3 by / 100 % 100, and 15
      // by % 100. Zero, a negative value or one beyond 32 bits is replaced by the date of zero
      // days ago.
      int64_t v = cell.Int64();
      if (v <= 0 || v > INT32_MAX) v = DateUtils::XDaysAgoAsInt(0);
      if (date_format_) {
        nsString formatted;
        if (NS_SUCCEEDED(date_format_->FormatDate(
                kDateFormatShort, kTimeFormatNone, static_cast<int32_t>(v / 10000),
                static_cast<int32_t>((v / 100) % 100), static_cast<int32_t>(v % 100), formatted))) {
          text.assign(formatted);
        }
      }
      break;
    }
    case CELL_MONEY:
    case CELL_MONEY_BLANK_ZERO:
    case CELL_MONEY_BID:
    case CELL_MONEY_CONTENT_BID: {
      int64_t v = cell.Int64();
      // NULL and zero are different: NULL is a dash in all four money types, while zero is blank
      // in two of them and an amount in the others.
      if (is_null) {
        text.assign(kDash);
      } else if (v == 0 && (entry->cell_type == CELL_MONEY_BLANK_ZERO ||
                            entry->cell_type == CELL_MONEY_CONTENT_BID)) {
      } else {
        text.assign(LocalizeCurrency(v));
      }
      break;
    }
    case CELL_COUNT: text.assign(LocalizeLongLong(cell.Int64())); break;
    case CELL_DECIMAL: text.assign(LocalizeDouble(cell.Double())); break;
    case CELL_PERCENT_HUNDREDTHS: text.assign(LocalizeCTR(cell.Int64())); break;
    case CELL_PERCENT_FRACTION: {
      // Turns a fraction into hundredths of a percent, with the half added for rounding: 0.0525
      // gives 525.5, cut to 525 and shown as 5.25%. The range test must precede the cast, as
      // converting a double that does not fit int64_t is undefined.
      double scaled = cell.Double() * 10000 + 0.5;
      if (std::isfinite(scaled) && std::fabs(scaled) < 9.0e18) {
        text.assign(LocalizeCTR(static_cast<int64_t>(std::trunc(scaled))));
      }
      break;
    }
    case CELL_NONE: break;
    default: CopyUTF8toUTF16(cell.Text(), text); break;
  }
}

// Builds the bundle key from column id and value. For a shared enumeration "adgroup_status_alt"
// with value 2 becomes "_status_alt", then "_status", then "_status2", so columns differing only
// in the part before the first underscore use the same texts. The suffix must go before the number
// is appended, or it would no longer be at the end.
void MultiColumnView::EnumText(const CellValue& cell, const nsString& column_id,
                               const ColumnMapEntry* entry, nsAString& text) {
  const bool is_null = cell.IsNull();
  nsString key = column_id;
  if (entry->cell_type == CELL_ENUM_SHARED) {
    size_t underscore = key.find(u'_');
    if (underscore != nsString::npos) key.erase(0, underscore);
  }
  if (key.size() >= kAltSuffix.size() &&
      key.compare(key.size() - kAltSuffix.size(), kAltSuffix.size(), kAltSuffix) == 0) {
    key.resize(key.size() - kAltSuffix.size());
  }
  // NULL: the bare key.
  if (!is_null) key.AppendInt(cell.Int64());
  Translate(key, text);
}

void MultiColumnView::Translate(const nsString& key, nsAString& text) {
  if (cache_.listing()) {
    // The same few keys come back on every row of a listing.
    auto kept = translations_.find(key);
    if (kept == translations_.end()) {
      nsString looked_up;
      TranslateFromBundle(key, looked_up);
      kept = translations_.emplace(key, std::move(looked_up)).first;
    }
    text.assign(kept->second);
    return;
  }
  TranslateFromBundle(key, text);
}

void MultiColumnView::TranslateFromBundle(const nsString& key, nsAString& text) {
  PRUnichar* found = nullptr;
  if (bundle_ && NS_SUCCEEDED(bundle_->GetStringFromName(key.c_str(), &found)) && found) {
    text.assign(found);
    // The bundle allocates the string for the caller, so it is freed once copied.
    nsMemory::Free(found);
    return;
  }
  // A visible text and not an empty one, so a missing key shows up in the cell and is not covered
  // by the column's default text.
  text.assign(kTranslationFailed);
}

// ---- Numbers ----------------------------------------------------------------

nsCString MultiColumnView::LocalizeNumber(const nsCString& number) {
  // Expects what the formatters below produce: an optional minus, digits, and an optional "." with
  // decimals. Grouping applies to the digits before the point; those after it are copied as they
  // are.
  nsCString out;
  if (number.empty()) return out;
  NumberConventions conventions = GetNumberConventions();
  const char* decimal_point =
      conventions.decimal_point ? conventions.decimal_point : kDefaultDecimalPoint;
  const char* separator =
      conventions.thousands_sep ? conventions.thousands_sep : kDefaultThousandSep;
  const char* grouping = conventions.grouping ? conventions.grouping : kDefaultGrouping;

  const bool negative = number[0] == '-';
  const size_t digits_start = negative ? 1 : 0;
  const size_t point = number.find('.', digits_start);
  const size_t integer_end = point == std::string::npos ? number.size() : point;
  // From here on |n| counts the leading digits not yet assigned to a group.
  size_t n = integer_end - digits_start;

  // Groups taken from the right, then how often the last size repeats.
  std::vector<size_t> groups;
  size_t repeats = 0;
  size_t repeat_size = 0;
  // Each byte of the grouping is a group size, counted from the right; 0 repeats the last size and
  // 127 ends grouping. For 1234567 with "\3", the first group leaves 4 digits, then the end gives
  // (4 - 1) / 3 = 1 repeat and leaves 1, so the result is 1'234'567 with the default separator.
  for (const char* g = grouping;; ++g) {
    unsigned char size = static_cast<unsigned char>(*g);
    if (size == 0) {
      if (!groups.empty()) {
        repeat_size = groups.back();
        // The - 1 keeps at least one digit in front of the first separator: 123456 has 3 digits
        // left here, which gives 0 repeats and 123'456, without a leading separator.
        repeats = (n - 1) / repeat_size;
        n -= repeats * repeat_size;
      }
      break;
    }
    if (size == 127 || n <= size) break;
    groups.push_back(size);
    n -= size;
  }
  if (negative) out.push_back('-');
  size_t at = digits_start;
  out.append(number, at, n);
  at += n;
  for (size_t i = 0; i < repeats; ++i) {
    out.append(separator);
    out.append(number, at, repeat_size);
    at += repeat_size;
  }
  // The sizes were collected from the right and the text is written from the left, hence
  // backwards. With "\3\2", 12345678 has 1 leading digit, one repeated group 23, then 45 and 678.
  for (size_t i = groups.size(); i-- > 0;) {
    out.append(separator);
    out.append(number, at, groups[i]);
    at += groups[i];
  }
  if (point != std::string::npos) {
    out.append(decimal_point);
    out.append(number, point + 1, std::string::npos);
  }
  return out;
}

nsString MultiColumnView::LocalizeCurrency(int64_t micros) const {
  // Unsigned magnitudes: the most negative amount has no positive twin, and
  // rounding near the largest one would overflow a signed value.
  const bool negative = micros < 0;
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(micros + 1)) + 1 : static_cast<uint64_t>(micros);
  uint64_t divisor = 1000000;
  uint64_t scale = 1;
  // More than six decimals cannot come from micros, and the cap keeps the divisor at 1 or above,
  // so the divisions below cannot be by zero.
  const int decimals = currency_decimals_ > 0 ? std::min(currency_decimals_, 6) : 0;
  for (int i = 0; i < decimals; ++i) {
    divisor /= 10;
    scale *= 10;
  }
  // Rounds halves away from zero, as the sign is kept apart. With two decimals the divisor is
  // 10000: 1234567 micros give 123 with 4567 left, shown as 1.23, while 1235000 leave 5000, half
  // the divisor, and give 124, shown as 1.24.
  const uint64_t units = magnitude / divisor + ((magnitude % divisor) * 2 >= divisor ? 1 : 0);
  // Every cell of a money column comes here: digits without a format.
  char buffer[48];
  char* end = buffer;
  if (negative) *end++ = '-';
  end = std::to_chars(end, buffer + sizeof(buffer), units / scale).ptr;
  // The fraction is written as a plain number, which loses its leading zeros: 1205 units at scale
  // 100 are 12 and 5, and one zero before the 5 makes 12.05.
  if (decimals > 0) {
    *end++ = '.';
    char fraction[24];
    const char* fraction_end =
        std::to_chars(fraction, fraction + sizeof(fraction), units % scale).ptr;
    // Zeros in front to |decimals| digits.
    for (ptrdiff_t digits = fraction_end - fraction; digits < decimals; ++digits) *end++ = '0';
    end = std::copy(static_cast<const char*>(fraction), fraction_end, end);
  }
  return NS_ConvertUTF8toUTF16(
      LocalizeNumber(nsCString(buffer, static_cast<size_t>(end - buffer))));
}

nsString MultiColumnView::LocalizeLongLong(int64_t value) {
  char buffer[24];
  const char* end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
  return NS_ConvertUTF8toUTF16(
      LocalizeNumber(nsCString(buffer, static_cast<size_t>(end - buffer))));
}

nsString MultiColumnView::LocalizeDouble(double value) {
  // Works on the absolute value and puts the sign back later, so both signs round alike: 3.14159
  // becomes 314.659, cut to 314 and shown as 3.14.
  const double scaled = std::fabs(value) * 100 + 0.5;
  // Tested before the cast to int64_t, which is undefined for such values. The empty result lets
  // GetTextForId use the column's default text.
  if (!std::isfinite(scaled) || scaled >= 9.0e18) return nsString();
  const int64_t n = static_cast<int64_t>(std::trunc(scaled));
  std::string text = value < 0 ? "-" : "";
  StringAppendF(&text, "%lld.%02lld", static_cast<long long>(n / 100),
                static_cast<long long>(n % 100));
  return NS_ConvertUTF8toUTF16(LocalizeNumber(text));
}

nsString MultiColumnView::LocalizeCTR(int64_t hundredths) {
  const bool negative = hundredths < 0;
  // The 1 is added before negating and again afterwards, because the smallest int64_t has no
  // positive counterpart.
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(hundredths + 1)) + 1 : static_cast<uint64_t>(hundredths);
  std::string text = negative ? "-" : "";
  StringAppendF(&text, "%llu.%02llu", static_cast<unsigned long long>(magnitude / 100),
                static_cast<unsigned long long>(magnitude % 100));
  nsString result = NS_ConvertUTF8toUTF16(LocalizeNumber(text));
  // Added after localizing, as LocalizeNumber expects digits up to the end: 1234 becomes 12.34 and
  // then 12.34%, and -5 becomes -0.05%.
  result.push_back(u'%');
  return result;
}
