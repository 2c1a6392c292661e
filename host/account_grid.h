// The account tree and the grids under it, as the main window holds them:
// the application's account view shown in a host tree widget with a
// selection, the node the user picks, and the grid the view prepares for
// it. The commands that show trees and grids, and the accept command that
// needs a row's object as its grid shows it, work through this one class.
//
// Every operation that returns bool returns false after printing one line
// "ryxhost: <what failed>" on standard error. Main thread only; the
// current account must be chosen before Open.
#ifndef HOST_ACCOUNT_GRID_H_
#define HOST_ACCOUNT_GRID_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host_tree_box.h"
#include "host/host_tree_selection.h"
#include "interfaces/WIRyxAccountView.h"
#include "interfaces/WIRyxApplication.h"
#include "interfaces/WIRyxDbItem.h"
#include "interfaces/WIRyxListing.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsITreeView.h"
#include "platform/nsIWritablePropertyBag2.h"

class RyxDbItem;

class AccountGrid {
 public:
  // A grid tab: its name on the command line, its tab type and its columns
  // (ids of the column map; |shown| the ones printed when none are asked).
  struct Tab {
    const char* name;
    int32_t type;
    const char* prefix;  // of its column ids
    std::vector<const char*> columns;
    std::vector<const char*> shown;
  };

  // Reads the grid |view| as one listing (WIRyxListing) while it lives:
  // the rows' cells share the store's read, each row read once for the
  // calls on its cells; the read is given up before a write of the
  // standard output waits for its reader. Nothing for a view that offers
  // no listing. Listings nest; main thread.
  class Listing {
   public:
    explicit Listing(nsITreeView* view);
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

   private:
    // The innermost listing's yield, the standard output's hook.
    static void YieldInnermost();

    nsCOMPtr<WIRyxListing> listing_;
    Listing* outer_;
  };

  explicit AccountGrid(WIRyxApplication* application) : application_(application) {}

  // The six tabs, and the one named |name| (null when none is).
  static const std::vector<Tab>& Tabs();
  static const Tab* FindTab(const std::string& name);
  // The tab that lists items of an item command's kind, null for none.
  static const Tab* TabOfKind(const std::string& kind);

  // Makes the account view and shows it: the account row open and, unless
  // |campaigns_closed|, every campaign open.
  bool Open(bool campaigns_closed);
  nsITreeView* tree() const { return tree_; }
  WIRyxAccountView* account_view() const { return account_view_; }

  // Selects the tree row of context |type| (0 the account, 1 a campaign, 2
  // an ad group) and |local_id|; fails when the tree shows no such row.
  bool SelectContext(int16_t type, int32_t local_id);

  // The grid for |request|, which holds the tab type and the filters; the
  // view adds the selected context. Opens the tree with every campaign
  // open first when it is not yet.
  bool Prepare(nsIWritablePropertyBag2* request, nsCOMPtr<nsITreeView>* grid);
  // Prepare of |tab|'s update grid (--updates) over the selected node.
  bool PrepareUpdates(const Tab& tab, nsCOMPtr<nsITreeView>* grid);

  // The stored item of grid row |row| (not the proposal a grid blends in),
  // null when it has none.
  static nsCOMPtr<WIRyxDbItem> RowItem(nsITreeView* grid, int32_t row);
  // The local id of the stored item of grid row |row|, -1 when it has none.
  static int32_t RowLocalId(nsITreeView* grid, int32_t row);
  // The stored state of that item, -1 when it has none.
  static int32_t RowState(nsITreeView* grid, int32_t row);
  // The text of |column|'s cell, and the names of its cell's properties.
  static std::string CellText(nsITreeView* view, int32_t row, const std::string& column);
  // The tree column of id |column|, for the cell calls of many rows.
  static nsCOMPtr<nsITreeColumn> Column(const std::string& column);
  // CellText of the column |column| into |*text| (empty when the view
  // fails), through |*scratch|: a listing's loop keeps both for every row.
  static void CellTextInto(nsITreeView* view, int32_t row, nsITreeColumn* column, nsString* scratch,
                           std::string* text);
  static std::vector<std::string> CellProperties(nsITreeView* view, int32_t row,
                                                 const std::string& column);
  // Whether |column| is a comment column, whose cell is an icon only.
  static bool IsCommentColumn(const std::string& column);
  // The comment text of the item grid row |row| shows; empty when it has
  // none or the row has no item.
  static std::string CommentText(nsITreeView* grid, int32_t row);

  // What the next upload does to grid row |row| of |tab|, in words: "new",
  // "edited", "deleted", "moved away" (the old place of a move), "moved
  // here" (its new place), "added again: ..." (the new row that keeps
  // this copy's edit of a criterion the service removed; the removed row
  // says "removed on the service; ..." and names it), or the delete or
  // move of the ad group or
  // campaign it goes with ("deleted with ad group", "moved away with ad
  // group", "deleted with campaign"); ", proposed" (or "proposed" alone)
  // when a proposal waits for the row, or the row is one. Empty for a row
  // without unsent change. Read from the state of the stored item (and of
  // the ad group and campaign above it) and, for proposals, the properties
  // of the row's state icon cell, which the grid computes from the item's
  // versions. With |local_id|, the stored item's local id goes there too
  // (-1 for a row without an item), read with the same item as
  // RowLocalId's.
  std::string RowChange(nsITreeView* grid, int32_t row, const Tab& tab,
                        int32_t* local_id = nullptr);
  // Whether grid row |row| is a criterion the service removed while this
  // copy held an edit of it, which lives on as a new row (the conflict a
  // refresh tells); false for any other row or when it cannot be read.
  static bool IsRemovedWithKeptEdit(nsITreeView* grid, int32_t row);

  // The object of the row of item |local_id| of |kind| as the account's
  // grid of its kind shows it (a pending proposal over the stored item).
  // Fails when no row of that grid is the item, or with the store's cause
  // when the store failed to read a row; with |quiet| that failure prints
  // nothing.
  bool FindShownItem(const std::string& kind, int32_t local_id, nsCOMPtr<WIRyxDbItem>* item,
                     bool quiet = false);

 private:
  WIRyxApplication* application_;
  nsCOMPtr<nsITreeView> tree_;
  nsCOMPtr<WIRyxAccountView> account_view_;
  nsCOMPtr<HostTreeBox> box_;
  nsCOMPtr<HostTreeSelection> selection_;
  // Makes the account view and shows it with its account row closed and
  // selected: Open's first step, and all a grid of the account needs.
  bool ShowClosed();
  // The states of the ad groups (kind 0) and campaigns (kind 1) RowChange
  // looked at (-1 for none found), with an ad group's campaign, by local
  // id.
  std::map<std::pair<int, int32_t>, std::pair<int32_t, int32_t>> parent_states_;
  // The stored state of ad group (kind 0) or campaign (kind 1) |local_id|
  // and, in |*parent|, its campaign's local id (-1 for none).
  int32_t ParentState(int kind, int32_t local_id, int32_t* parent);
  // "cannot read the TAB grid" with the store's cause |rv| (unless
  // |quiet|); false.
  static bool GridUnread(const Tab& tab, nsresult rv, bool quiet);
  // The delete or move of an ad group or campaign above |item| that takes
  // it along, in RowChange's words; empty for none.
  std::string AncestorChange(const RyxDbItem* item);
  // Whether the criterion row |item|, which another user removed on the
  // service, takes a waiting proposal: while proposals wait, the grid marks
  // the removal as it marks a proposal. The rows that do are read from the
  // account file once per object; none when it cannot be read (after the
  // error line).
  bool RemovedRowTakesProposal(const RyxDbItem* item);
  std::set<std::pair<int, int32_t>> removed_with_proposals_;
  bool removed_with_proposals_read_ = false;
};

#endif  // HOST_ACCOUNT_GRID_H_
