// The object behind every multi-column grid: keeps the local ids of each
// row's items by level, answers the tree's questions (row count, cell text,
// cell and row properties) and hands out the scriptable items of rows.
//
// Every cell is one column-map query bound to one local id, run whenever the
// tree asks: outside a listing nothing is cached, so the grid shows the
// store as it is. During a listing (WIRyxListing) a row's item, versions
// and columns are read once for the calls on its cells, under one held
// read of the store, and shown as they are read. While proposals wait for
// review a row shows its proposal version.
//
// User-interface thread only, with that thread's Database. The reference
// count is a plain integer. Failures: as WIRyxMultiColumnView and
// nsITreeView say; a cell whose query fails shows its default text or
// nothing.
#ifndef VIEWS_MULTI_COLUMN_VIEW_H_
#define VIEWS_MULTI_COLUMN_VIEW_H_

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "interfaces/WIRyxListing.h"
#include "interfaces/WIRyxMultiColumnView.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIDateTimeFormat.h"
#include "platform/nsIPropertyBag2.h"
#include "platform/nsIStringBundle.h"
#include "platform/nsITreeView.h"
#include "store/items/ryx_db_item.h"
#include "store/rows/column_map_entry.h"
#include "store/rows/item_state.h"
#include "store/sql/statement.h"
#include "views/cell_row_cache.h"
#include "views/multi_column_property_bag.h"
#include "views/multi_column_strategy.h"

class Database;
class RyxDbItem;

class MultiColumnView : public WIRyxMultiColumnView, public nsITreeView, public WIRyxListing {
  NS_DECL_ISUPPORTS

 public:
  using ColumnMap = std::map<nsString, ColumnMapEntry*>;

  static inline const nsString kAltSuffix{u"_alt"};
  static inline const nsString kClass{u"class"};
  static inline const nsString kText{u"text"};
  static inline const nsString kDataNode{u"datanode"};
  static inline const nsString kDeletedIcon{u"deletedicon"};
  static inline const nsString kChangedIcon{u"changedicon"};
  static inline const nsString kNewIcon{u"new"};
  static inline const nsString kConflict{u"conflict"};
  static inline const nsString kProposed{u"proposed"};
  static inline const nsString kLocal{u"ryxlocal"};
  static inline const nsString kRecent{u"recent"};
  static inline const nsString kRecentDelete{u"recentdelete"};
  static inline const nsString kDeleted{u"deleted"};
  static inline const nsString kChanged{u"changed"};
  static inline const nsString kYes{u"yes"};
  static inline const nsString kTranslationFailed{u"i18n error"};
  static inline const nsString kNo{u"no"};
  static inline const nsString kDash{u"-"};
  static inline const nsString kEmpty{};
  static inline const nsString kSpace{u" "};
  static constexpr char kDefaultDecimalPoint[] = ".";
  static constexpr char kDefaultThousandSep[] = "'";
  static constexpr char kDefaultGrouping[] = "\3";
  static constexpr int32_t kUpdatesNone = 0;
  static constexpr int32_t kUpdatesRecent = 1;
  static constexpr int32_t kUpdatesProposals = 2;

  // |db| and |column_map| must outlive the view. Reads the current
  // account's currency, the date formatter and the grid's string bundle.
  MultiColumnView(Database* db, const ColumnMap* column_map);

  // Reads |request| and fills the rows; the rows lacking statistics go to
  // |stats|. A request naming no tab leaves the grid without rows.
  void FillView(nsIPropertyBag2* request, StatsRequestMap* stats);
  // sql_result::kOk, or SQLite's result when the last FillView's query failed
  // (its rows are then what was read before the failure).
  int query_result() const { return query_result_; }

  // ---- WIRyxMultiColumnView ---------------------------------------------
  NS_IMETHOD GetDbItem(int32_t row, int32_t unblended, nsID** iid, nsISupports** result) override;
  NS_IMETHOD AddRow(uint32_t count, const int32_t* ids, int32_t* row) override;
  NS_IMETHOD DeleteRows(int32_t first, int32_t last) override;
  NS_IMETHOD FakeImmediateEdit(const nsAString& column, const nsAString& value,
                               const nsAString& third) override;
  NS_IMETHOD DoneFakingImmediateEdit() override;
  NS_IMETHOD CollectTooltipData(int32_t row, nsITreeColumn* column, nsIDOMElement* element,
                                int32_t* count) override;

  // ---- WIRyxListing --------------------------------------------------------
  NS_IMETHOD BeginListing() override;
  NS_IMETHOD EndListing() override;
  NS_IMETHOD YieldListing() override;
  NS_IMETHOD GetMarksProposals(bool* result) override;

  // ---- nsITreeView --------------------------------------------------------
  NS_IMETHOD GetRowCount(int32_t* count) override;
  NS_IMETHOD GetSelection(nsITreeSelection** selection) override;
  NS_IMETHOD SetSelection(nsITreeSelection* selection) override;
  NS_IMETHOD GetRowProperties(int32_t index, nsISupportsArray* properties) override;
  NS_IMETHOD GetCellProperties(int32_t row, nsITreeColumn* column,
                               nsISupportsArray* properties) override;
  NS_IMETHOD GetColumnProperties(nsITreeColumn* column, nsISupportsArray* properties) override;
  NS_IMETHOD IsContainer(int32_t index, bool* result) override;
  NS_IMETHOD IsContainerOpen(int32_t index, bool* result) override;
  NS_IMETHOD IsContainerEmpty(int32_t index, bool* result) override;
  NS_IMETHOD IsSeparator(int32_t index, bool* result) override;
  NS_IMETHOD IsSorted(bool* result) override;
  NS_IMETHOD CanDrop(int32_t index, int32_t orientation, bool* result) override;
  NS_IMETHOD Drop(int32_t row, int32_t orientation) override;
  NS_IMETHOD GetParentIndex(int32_t row, int32_t* result) override;
  NS_IMETHOD HasNextSibling(int32_t row, int32_t after_index, bool* result) override;
  NS_IMETHOD GetLevel(int32_t index, int32_t* result) override;
  NS_IMETHOD GetImageSrc(int32_t row, nsITreeColumn* column, nsAString& result) override;
  NS_IMETHOD GetProgressMode(int32_t row, nsITreeColumn* column, int32_t* result) override;
  NS_IMETHOD GetCellValue(int32_t row, nsITreeColumn* column, nsAString& result) override;
  NS_IMETHOD GetCellText(int32_t row, nsITreeColumn* column, nsAString& result) override;
  NS_IMETHOD SetTree(nsITreeBoxObject* tree) override;
  NS_IMETHOD ToggleOpenState(int32_t index) override;
  NS_IMETHOD CycleHeader(nsITreeColumn* column) override;
  NS_IMETHOD SelectionChanged() override;
  NS_IMETHOD CycleCell(int32_t row, nsITreeColumn* column) override;
  NS_IMETHOD IsEditable(int32_t row, nsITreeColumn* column, bool* result) override;
  NS_IMETHOD SetCellValue(int32_t row, nsITreeColumn* column, const nsAString& value) override;
  NS_IMETHOD SetCellText(int32_t row, nsITreeColumn* column, const nsAString& value) override;
  NS_IMETHOD PerformAction(const PRUnichar* action) override;
  NS_IMETHOD PerformActionOnRow(const PRUnichar* action, int32_t row) override;
  NS_IMETHOD PerformActionOnCell(const PRUnichar* action, int32_t row,
                                 nsITreeColumn* column) override;

  // ---- Rows and cells -----------------------------------------------------
  // A new item of the row's kind filled from the store, owned by the
  // caller; null for a row outside the grid or one the store cannot read.
  RyxDbItem* GetPrimaryItem(int32_t row);
  // The entry of the cell's column, the column id used (the "_alt" id when
  // the row has no item at the column's level and the map has one) and the
  // id to bind; null when the column is not in the map.
  const ColumnMapEntry* GetEntryForCell(int32_t row, nsITreeColumn* column, nsString* column_id,
                                        int32_t* id);
  // The same, the column id pointed to in |*column_id|: the listing's own
  // copy while a listing is open, else |scratch|.
  const ColumnMapEntry* FindEntryForCell(int32_t row, nsITreeColumn* column, nsString* scratch,
                                         const nsString** column_id, int32_t* id);
  // Whether the column shows the row's ad group or campaign.
  bool IsParentEntry(const ColumnMapEntry* entry) const;
  // Binds the shown version's own id unless the column is a parent column.
  void MaybeCorrectLocalIdToBind(const RyxDbItem* shown, const ColumnMapEntry* entry,
                                 int32_t* id) const;
  nsresult GetCellTextHelper(int32_t row, nsITreeColumn* column, nsAString& text);
  // Whether the cell shows the edit preview: its row is selected and its
  // column is the previewed one. No selection: not mid-edit, NS_OK.
  nsresult IsMidEditCell(int32_t row, const nsString& column_id, bool* result);
  // The cell text of |entry| bound to |id|, with the column's default text
  // when it comes out empty.
  void GetTextForId(int32_t id, const nsString& column_id, const ColumnMapEntry* entry,
                    nsAString& text);
  // Binds |cell|, a view of |entry|'s statement, to |id| (and to the
  // statistics interval in a statistics column) and steps it: whether a row
  // is there. The caller resets it.
  bool BindAndStepCell(Statement* cell, const ColumnMapEntry* entry, int32_t id);
  // The text of the current row of |cell| as |entry|'s cell type shows it.
  void FormatCell(const Statement& cell, const nsString& column_id, const ColumnMapEntry* entry,
                  nsAString& text);
  // The same of a value kept from such a row.
  void FormatValue(const CellValue& value, const nsString& column_id, const ColumnMapEntry* entry,
                   nsAString& text);
  // The bundle's text of |key|, or "i18n error".
  // An enumerated cell's text: the bundle's text of the column's key and
  // the value.
  void EnumText(const CellValue& cell, const nsString& column_id, const ColumnMapEntry* entry,
                nsAString& text);
  void Translate(const nsString& key, nsAString& text);
  void TranslateFromBundle(const nsString& key, nsAString& text);

  // ---- Number formatting in the process's numeric conventions ------------
  static nsCString LocalizeNumber(const nsCString& number);
  // Micros as money with the account currency's decimals.
  nsString LocalizeCurrency(int64_t micros) const;
  static nsString LocalizeLongLong(int64_t value);
  // Two decimals; the empty text for a value that is not finite or too
  // large to show.
  static nsString LocalizeDouble(double value);
  // Hundredths of a percent with "%".
  static nsString LocalizeCTR(int64_t hundredths);

  // ---- Versions, blending and state (cell properties) -------------------
  // Where version 0 base, 1 annex, 2 advisory of a row in state |state|
  // comes from: nowhere, the row itself, or its partner in the Deltas table.
  enum VersionSource { kVersionNone, kVersionItself, kVersionPartner };
  static VersionSource SourceOfVersion(int32_t state, int version);
  // Version 0 base, 1 annex, 2 advisory of |item|, a new item owned by the
  // caller, or null when the item has no such version.
  RyxDbItem* GetPureItem(const RyxDbItem* item, int version);
  // The proposal version shown in place of |item| while proposals wait
  // (null otherwise), and the field-difference masks local, proposal and
  // between for the outputs given. |item| is as read from the store: where
  // it is its own base or annex version it stands for that version.
  RyxDbItem* GetBlendedItem(RyxDbItem* item, FieldMask* local, FieldMask* proposal,
                            FieldMask* between);
  // A disguised delete shows NORMAL as NOT_ACTIVE and IS_EDIT as DELETED.
  static void AdjustDisplayState(RyxDbItem* item);
  // The state shown for a stored state: the proposed states as their
  // plain counterparts.
  static State DisplayMapping(State state);
  static nsString StyleClassForState(int32_t state);
  nsString TextForState(int32_t state);

  int32_t update_mode() const { return update_mode_; }
  const RowTables& rows() const { return *rows_; }
  MultiColumnStrategy* strategy() const { return strategy_.get(); }

 private:
  ~MultiColumnView() override;

  // The stored state of the row's item, 0 when it has none.
  int32_t RowState(int32_t row);
  // Tells the listing's cache that a call on |row| begins.
  void ListingAt(int32_t row) {
    if (cache_.Serving()) cache_.AtRow(row);
  }
  // GetPrimaryItem's read from the store, past the listing's cache.
  RyxDbItem* ReadPrimaryItem(int32_t row);
  // GetPureItem's read from the store, past the listing's cache.
  RyxDbItem* ReadPureItem(const RyxDbItem* item, int version);
  nsresult AppendCellProperties(int32_t row, nsITreeColumn* column, nsISupportsArray* properties);

  // ---- The steps of a cell's properties ----------------------------------
  // The field-difference masks of a row's blending.
  struct CellMasks {
    FieldMask local = 0;
    FieldMask proposal = 0;
    FieldMask between = 0;
  };
  // The row marker and the state property a cell gets, each null when it
  // gets none.
  struct CellMarkers {
    const nsString* row = nullptr;
    const nsString* state = nullptr;
  };
  // The state the cell shows for |item|; the item keeps its stored state.
  static State CellDisplayState(RyxDbItem* item, FieldMask proposal);
  // The markers of display state |s|; |proposed| when the item shown is a
  // proposal or update row.
  CellMarkers StateMarkers(State s, bool proposed) const;
  // Replaces the row marker by what the column's field changed; true when
  // the column keeps quiet about the local change, so that "changed" is
  // not added either.
  bool ApplyFieldMarker(const ColumnMapEntry* entry, const CellMasks& masks,
                        CellMarkers* markers) const;
  // The update marker on an item new on the service since the refresh;
  // NS_ERROR_FAILURE when it cannot be added.
  nsresult AppendRefreshMarker(const RyxDbItem* primary, FieldMask m, const CellMasks& masks,
                               nsISupportsArray* properties);
  // "changed" on a locally changed field; NS_ERROR_FAILURE when it cannot
  // be added.
  nsresult AppendChangedField(FieldMask m, State s, const CellMasks& masks,
                              nsISupportsArray* properties) const;
  // The icon, validity or comment property of such a column; NS_ERROR_FAILURE
  // when an icon's class cannot be added.
  nsresult AppendColumnKindProperty(const ColumnMapEntry* entry, int32_t id, State s,
                                    const RyxDbItem* item, nsISupportsArray* properties);
  // "default" on a bid the item takes from its parent.
  void AppendDefaultBid(const ColumnMapEntry* entry, RyxDbItem* item, nsISupportsArray* properties);
  // The status property of a status column, or the diagnostic line for a
  // value without one.
  void AppendStatusProperty(const ColumnMapEntry* entry, const RyxDbItem* item, int32_t id,
                            nsISupportsArray* properties);
  // The property name of a status column's value, or null.
  static const char16_t* StatusPropertyName(int64_t status);
  // Steps |entry|'s statement bound to |id|: the integer value, or false
  // without a row.
  bool StepInt(const ColumnMapEntry* entry, int32_t id, int64_t* value);
  nsresult CollectTooltipDataGeneral(RyxDbItem* item, const nsString& column_id, int32_t id,
                                     const ColumnMapEntry* entry, nsIDOMElement* element);
  class AbstractTooltipStrategy;
  class ChangeIconTooltipStrategy;
  class CommentTooltipStrategy;
  nsresult CollectTooltipDataIcon(AbstractTooltipStrategy* strategy, RyxDbItem* item,
                                  nsIDOMElement* element, int32_t* count);

  Database* db_;
  // What a listing has read of its current row (WIRyxListing).
  CellRowCache cache_;
  std::unique_ptr<MultiColumnPropertyBag> request_;
  std::unique_ptr<MultiColumnStrategy> strategy_;
  int32_t update_mode_ = kUpdatesNone;
  int16_t tab_type_ = TAB_KEYWORDS;
  int16_t row_kind_ = TAB_KEYWORDS;
  int32_t stats_interval_ = -1;
  int query_result_ = 0;
  std::unique_ptr<RowTables> rows_;
  const ColumnMap* column_map_;
  nsCOMPtr<nsITreeBoxObject> tree_;
  nsCOMPtr<nsITreeSelection> selection_;
  nsCOMPtr<nsIDateTimeFormat> date_format_;
  nsCOMPtr<nsIStringBundle> bundle_;
  // The bundle's texts looked up during the open listing, by key (a
  // failed look-up kept as its "i18n error" text).
  std::map<nsString, nsString> translations_;
  // The columns asked during the open listing with their ids and entries
  // (and the "_alt" ones), each held so that its address names it alone.
  struct ListingColumn {
    nsCOMPtr<nsITreeColumn> column;
    nsString id;
    const ColumnMapEntry* entry = nullptr;
    nsString alt_id;
    const ColumnMapEntry* alt = nullptr;
  };
  std::vector<ListingColumn> listing_columns_;
  // The texts of enumerated cells during the open listing, by entry and
  // value (NULL apart).
  static constexpr size_t kMaxEnumTexts = 4096;
  std::map<std::tuple<const ColumnMapEntry*, bool, int64_t>, nsString> enum_texts_;
  // GetCellText's text on its way to the caller.
  nsString cell_text_;
  // The listing's entry of |column|, found once; null when a listing is
  // not open.
  const ListingColumn* ListingColumnOf(nsITreeColumn* column);
  nsString preview_column_;
  nsString preview_value_;
  nsString preview_third_;
  int32_t currency_decimals_ = 2;
  const nsString* local_marker_ = nullptr;
  const nsString* update_marker_ = nullptr;
};

#endif  // VIEWS_MULTI_COLUMN_VIEW_H_
