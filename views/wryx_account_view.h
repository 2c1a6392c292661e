// The account tree: one row for the current account, below it the
// account's campaigns, below each open campaign its ad groups. Each row
// carries flags that become cell properties (icons and styles). While a
// tree widget is attached the store rebuilds the tree after every committed
// user change; open campaigns and the selected row survive a rebuild.
//
// Rows are read from the account file with two queries (the campaigns, the
// ad groups of one campaign); while proposals wait for review a row shows
// its proposal's name. A query that cannot be prepared gives no rows.
//
// Failures: rows outside 0 .. row count - 1 give NS_ERROR_INVALID_ARG and
// change nothing, null outputs NS_ERROR_NULL_POINTER, a null properties
// array NS_ERROR_INVALID_ARG; what the tree widget does not need of a view
// (row and column properties, drops, images, values, editing, actions)
// gives NS_ERROR_NOT_IMPLEMENTED. WIRyxAccountView.h names the rest.
//
// User-interface thread only, with that thread's Database, which must
// outlive the view. The reference count is a plain integer.
#ifndef VIEWS_WRYX_ACCOUNT_VIEW_H_
#define VIEWS_WRYX_ACCOUNT_VIEW_H_

#include <cstdint>
#include <set>
#include <vector>

#include "interfaces/WIRyxAccountView.h"
#include "interfaces/WIRyxListing.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIAtom.h"
#include "platform/nsITreeView.h"
#include "platform/nsString.h"
#include "store/account_tree_rebuilder.h"

class Database;

class WRyxAccountView : public WIRyxAccountView,
                        public nsITreeView,
                        public WIRyxListing,
                        public AccountTreeRebuilder {
  NS_DECL_ISUPPORTS

 public:
  // Cell property bits of a row.
  enum TreeItemFlags : uint32_t {
    kPaused = 0x1,
    kDeleted = 0x2,
    kChanged = 0x4,
    kRecent = 0x8,
    kProposed = 0x10,
    kProposedFolder = 0x20,
    kContainsRed = 0x40,
    kContainsYellow = 0x80,
    kScratchpadFolder = 0x100,
  };

  // Row types, which are also the rows' levels.
  static constexpr int16_t kAccountRow = 0;
  static constexpr int16_t kCampaignRow = 1;
  static constexpr int16_t kAdGroupRow = 2;

  struct TreeItem {
    int16_t type = kAccountRow;
    int32_t local_id = -1;
    nsString name;
    uint32_t flags = 0;
    bool open = false;
    bool empty = true;
    // Account and campaign rows: the child rows shown below (0 while
    // closed). Ad group rows: the position among the campaign's ad groups,
    // so that the campaign is the row n + 1 above.
    int32_t n = 0;

    bool operator==(const TreeItem& other) const {
      return type == other.type && local_id == other.local_id;
    }
  };

  // Binds the view to |db| and its current account; reads the atoms and
  // the draft and CPM prefixes, then the rows (the account row, closed).
  explicit WRyxAccountView(Database* db);

  // ---- AccountTreeRebuilder ---------------------------------------------
  void RebuildView(bool select_events) override;

  // ---- WIRyxAccountView -------------------------------------------------
  NS_IMETHOD PrepareMultiColumnView(nsIWritablePropertyBag2* request, nsITreeView** view) override;
  NS_IMETHOD GetLocalId(int32_t row, int32_t* local_id) override;
  NS_IMETHOD GetContextType(int32_t row, int16_t* type) override;
  NS_IMETHOD GetRow(int16_t type, int32_t local_id, int32_t* row) override;
  NS_IMETHOD Update() override;

  // ---- WIRyxListing -------------------------------------------------------
  // While a listing is open the tree's queries (opening campaigns, a
  // rebuild) share the store's held read; the rows themselves are kept.
  NS_IMETHOD BeginListing() override;
  NS_IMETHOD EndListing() override;
  NS_IMETHOD YieldListing() override;
  NS_IMETHOD GetMarksProposals(bool* result) override;

  // ---- nsITreeView --------------------------------------------------------
  NS_IMETHOD GetRowCount(int32_t* count) override;
  NS_IMETHOD GetSelection(nsITreeSelection** selection) override;
  NS_IMETHOD SetSelection(nsITreeSelection* selection) override;
  NS_IMETHOD GetRowProperties(int32_t index, nsISupportsArray* properties) override;
  // The atom of the row's type, then one per set flag in bit order.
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
  // The row's name, whatever the column.
  NS_IMETHOD GetCellText(int32_t row, nsITreeColumn* column, nsAString& result) override;
  // A tree registers the view with the store, so that commits rebuild it;
  // null unregisters it (another registered view stays registered).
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

  // ---- Rows ---------------------------------------------------------------
  // Whether the account has campaigns in the tree; with |items| their rows
  // replace its contents, in the tree's order.
  bool GetCampaigns(std::vector<TreeItem>* items);
  // The same for the ad groups of campaign |campaign_id|.
  bool GetAdGroups(int32_t campaign_id, std::vector<TreeItem>* items);
  // The single selected row, or -1.
  int32_t GetSelectionIndex();

  const std::vector<TreeItem>& rows() const { return rows_; }
  const std::set<int32_t>& open_campaigns() const { return open_campaigns_; }

 private:
  ~WRyxAccountView() override;

  bool ValidRow(int32_t row) const { return row >= 0 && static_cast<size_t>(row) < rows_.size(); }
  // Runs the campaign (|ad_groups| false) or ad group query bound to
  // |parent_id|; see GetCampaigns.
  bool QueryRows(bool ad_groups, int32_t parent_id, std::vector<TreeItem>* items);
  // QueryRows' statement and its rows.
  bool ReadRows(bool ad_groups, int32_t parent_id, std::vector<TreeItem>* items);
  // The account row's name from the current account.
  nsString AccountName() const;
  // The open campaign at |row| with its ad groups fetched and inserted
  // after it; the number of rows inserted.
  int32_t OpenCampaign(int32_t row);

  Database* db_;
  int32_t account_id_;
  std::vector<TreeItem> rows_;
  std::set<int32_t> open_campaigns_;
  // Open WIRyxListing levels.
  int listing_levels_ = 0;
  nsCOMPtr<nsITreeBoxObject> tree_;
  nsCOMPtr<nsITreeSelection> selection_;
  // "folder", "campaignfolder", "adgroupfolder", then one atom per flag bit.
  nsCOMPtr<nsIAtom> atoms_[12];
  nsString draft_prefix_;
  nsString cpm_prefix_;
};

#endif  // VIEWS_WRYX_ACCOUNT_VIEW_H_
