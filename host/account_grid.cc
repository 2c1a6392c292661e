/*
 * Shows the account tree with no window behind it, hands out grids under a chosen tree row, and
 * reads grid rows as items, cell texts and words about unsent changes. ShowClosed makes the view
 * and gives it a selection and a box. SelectContext then moves that selection, and Prepare asks
 * the view for a grid of it, opening the tree first if need be. The static row readers need only
 * the grid. RowChange also looks up parents and proposals and keeps the answers in the object,
 * which does not clear them, so an object kept across a change of the store can give old answers.
 */
#include "host/account_grid.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "host/command_support.h"
#include "host/host_runtime.h"
#include "host/host_tree_column.h"
#include "host/standard_output.h"
#include "interfaces/WIRyxAdGroupItem.h"
#include "interfaces/WIRyxCampaignItem.h"
#include "interfaces/WIRyxKeywordItem.h"
#include "interfaces/WIRyxMultiColumnView.h"
#include "interfaces/WIRyxWebsiteItem.h"
#include "platform/nsIAtom.h"
#include "platform/nsMemory.h"
#include "platform/property_bag.h"
#include "platform/supports_array.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "views/multi_column_property_names.h"

namespace {

// Indexed by the context type, so the order must stay that of the types and |type| must lie
// between 0 and 2.
const char* const kContextNames[] = {"account", "campaign", "ad group"};

}  // namespace

namespace {

// Head of a chain of living listings, linked through outer_; null while there is none.
AccountGrid::Listing* g_innermost_listing = nullptr;

// The tree column of id |column|, made once for the cell calls of every
// row: a column holds only its id.
nsITreeColumn* ColumnNamed(const std::string& column) {
  // The map owns the reference behind the raw pointer returned. A later call with a new id may
  // clear the map and free the column, so a caller that keeps one needs the owning pointer that
  // AccountGrid::Column gives.
  static std::map<std::string, nsCOMPtr<nsITreeColumn>> columns;
  auto found = columns.find(column);
  if (found != columns.end()) return found->second;
  // Ids come from the column map and the command line: few, but bounded.
  if (columns.size() >= 512) columns.clear();
  nsCOMPtr<nsITreeColumn> made = new HostTreeColumn(Utf16(column));
  return columns.emplace(column, made).first->second;
}

}  // namespace

// outer_ takes the old head of the chain before the body puts this listing in its place. A view
// that offers no listing leaves listing_ null but still joins the chain, so the destructor can
// unlink it in the same way.
AccountGrid::Listing::Listing(nsITreeView* view)
    : listing_(do_QueryInterface<WIRyxListing>(view)), outer_(g_innermost_listing) {
  if (listing_) listing_->BeginListing();
  g_innermost_listing = this;
  // Nested listings set the same function again, which changes nothing; it finds the current
  // listing through the global.
  StandardOutput::SetBeforeWaitingWrite(&YieldInnermost);
}

// Listings must end in the reverse order of their making, as nested scopes do; otherwise the
// global would point to a dead one. The head moves outward before EndListing, so the hook can no
// longer reach this listing once its read ends. The hook itself goes only with the outermost
// listing.
AccountGrid::Listing::~Listing() {
  g_innermost_listing = outer_;
  if (!outer_) StandardOutput::SetBeforeWaitingWrite(nullptr);
  if (listing_) listing_->EndListing();
}

void AccountGrid::Listing::YieldInnermost() {
  // The outer listings' reads are the same held read of the store.
  if (g_innermost_listing && g_innermost_listing->listing_) {
    g_innermost_listing->listing_->YieldListing();
  }
}

// Built on first use and kept until the program ends, so pointers to its tabs stay valid.
// RowChange makes the state icon's column id from the prefix, as "k_" and "icon" give "k_icon"; a
// new tab needs a column named that way.
const std::vector<AccountGrid::Tab>& AccountGrid::Tabs() {
  static const std::vector<Tab> tabs = {
      {"keywords",
       0,
       "k_",
       {"k_icon",         "k_validation",     "k_comment",
        "k_campaignname", "k_adgroupname",    "k_mixedstatus",
        "k_text",         "k_matchtype",      "k_mincpc",
        "k_maxcpc",       "k_destinationurl", "k_status",
        "k_clicks",       "k_impressions",    "k_ctr",
        "k_averagecpc",   "k_cost",           "k_averageposition",
        "k_conversions",  "k_conversionrate", "k_costperconversion"},
       {"k_campaignname", "k_adgroupname", "k_text", "k_matchtype", "k_maxcpc", "k_status",
        "k_clicks"}},
      {"websites",
       1,
       "w_",
       {"w_icon", "w_validation", "w_comment", "w_campaignname", "w_adgroupname", "w_mixedstatus",
        "w_site", "w_maxcpm", "w_destinationurl", "w_status", "w_clicks", "w_impressions", "w_ctr",
        "w_averagecpm", "w_cost", "w_conversions", "w_conversionrate", "w_costperconversion"},
       {"w_campaignname", "w_adgroupname", "w_site", "w_maxcpm", "w_status", "w_clicks"}},
      {"textads",
       2,
       "cr_",
       {"cr_icon",
        "cr_validation",
        "cr_comment",
        "cr_campaignname",
        "cr_adgroupname",
        "cr_mixedstatus",
        "cr_headline",
        "cr_description1",
        "cr_description2",
        "cr_displayurl",
        "cr_destinationurl",
        "cr_status",
        "cr_clicks",
        "cr_impressions",
        "cr_ctr",
        "cr_averagecpc",
        "cr_averagecpm",
        "cr_cost",
        "cr_averageposition",
        "cr_conversions",
        "cr_conversionrate",
        "cr_costperconversion"},
       {"cr_campaignname", "cr_adgroupname", "cr_headline", "cr_description1", "cr_description2",
        "cr_displayurl", "cr_status"}},
      {"negatives",
       3,
       "n_",
       {"n_icon", "n_validation", "n_comment", "n_campaignname", "n_adgroupname", "n_mixedstatus",
        "n_text", "n_matchtype", "n_status", "n_adgroupname_alt", "n_mixedstatus_alt", "n_icon_alt",
        "n_validation_alt", "n_comment_alt", "n_text_alt", "n_matchtype_alt", "n_status_alt"},
       {"n_campaignname", "n_adgroupname", "n_text", "n_matchtype", "n_status"}},
      {"adgroups",
       4,
       "ag_",
       {"ag_icon", "ag_validation", "ag_comment", "ag_campaignname", "ag_name", "ag_maxcpc",
        "ag_maxcontentcpc", "ag_maxcpm", "ag_mixedstatus", "ag_clicks", "ag_impressions", "ag_ctr",
        "ag_averagecpc", "ag_averagecpm", "ag_cost", "ag_averageposition", "ag_conversions",
        "ag_conversionrate", "ag_costperconversion"},
       {"ag_campaignname", "ag_name", "ag_maxcpc", "ag_maxcontentcpc", "ag_mixedstatus",
        "ag_clicks"}},
      {"campaigns",
       5,
       "c_",
       {"c_icon",
        "c_validation",
        "c_comment",
        "c_name",
        "c_dailybudget",
        "c_startdate",
        "c_enddate",
        "c_optincontent",
        "c_contentbids",
        "c_optinsearch",
        "c_status",
        "c_clicks",
        "c_impressions",
        "c_ctr",
        "c_averagecpc",
        "c_averagecpm",
        "c_cost",
        "c_averageposition",
        "c_conversions",
        "c_conversionrate",
        "c_costperconversion"},
       {"c_name", "c_dailybudget", "c_startdate", "c_enddate", "c_status", "c_clicks"}},
  };
  return tabs;
}

// The match is exact, including case.
const AccountGrid::Tab* AccountGrid::FindTab(const std::string& name) {
  for (const Tab& tab : Tabs()) {
    if (name == tab.name) return &tab;
  }
  return nullptr;
}

const AccountGrid::Tab* AccountGrid::TabOfKind(const std::string& kind) {
  if (kind == "campaign") return FindTab("campaigns");
  if (kind == "adgroup") return FindTab("adgroups");
  if (kind == "keyword") return FindTab("keywords");
  if (kind == "website") return FindTab("websites");
  if (kind == "textad") return FindTab("textads");
  // Two kinds share this tab, so finding an id in its grid does not settle the kind; FindShownItem
  // checks the object's interface as well.
  if (kind == "negative" || kind == "negative-website") return FindTab("negatives");
  return nullptr;
}

bool AccountGrid::Open(bool campaigns_closed) {
  if (!ShowClosed()) return false;
  // The campaigns' ad groups are read under one held read.
  Listing listing(tree_);
  bool open = false;
  // ToggleOpenState flips the row, so it may run only on a row known to be closed; on an open one
  // it would hide the campaigns.
  if (NS_SUCCEEDED(tree_->IsContainerOpen(0, &open)) && !open) tree_->ToggleOpenState(0);
  if (campaigns_closed) return true;
  int32_t count = 0;
  // Counted after the account row is open, so that the campaigns are included.
  tree_->GetRowCount(&count);
  // From the bottom up, so that the rows an opened campaign inserts below
  // it do not move the campaigns still to open.
  for (int32_t row = count - 1; row > 0; --row) {
    int32_t level = -1;
    bool empty = true;
    // Level 1 holds the campaigns. With campaigns at rows 1, 2 and 3, opening row 3 adds its ad
    // groups from row 4 on, and rows 1 and 2 stay put. Going down instead, opening row 1 with two
    // ad groups would push the second campaign to row 4.
    if (NS_FAILED(tree_->GetLevel(row, &level)) || level != 1) continue;
    // A row whose open state cannot be read is left alone, since a toggle might close it.
    if (NS_FAILED(tree_->IsContainerOpen(row, &open)) || open) continue;
    // Only a sure answer of "empty" skips the campaign; when the question fails, it is opened all
    // the same.
    if (NS_SUCCEEDED(tree_->IsContainerEmpty(row, &empty)) && empty) continue;
    tree_->ToggleOpenState(row);
  }
  return true;
}

// Success with a null tree counts as a failure too, so after a true return tree_ and account_view_
// are both set, two interfaces of one view.
bool AccountGrid::ShowClosed() {
  nsresult rv = application_->PrepareAccountView(getter_AddRefs(tree_));
  if (NS_FAILED(rv) || !tree_) {
    CommandFailed("cannot show the account tree: " + HostRuntime::DescribeFailure(rv));
    return false;
  }
  account_view_ = do_QueryInterface<WIRyxAccountView>(tree_);
  if (!account_view_) {
    CommandFailed("the account tree offers no account view");
    return false;
  }
  // As the widget does: the selection first, then the box, which makes
  // the view follow the store's commits.
  selection_ = new HostTreeSelection();
  box_ = new HostTreeBox();
  tree_->SetSelection(selection_);
  tree_->SetTree(box_);
  // Row 0 is the account, so a grid prepared before SelectContext is called covers the whole
  // account.
  selection_->Select(0);
  return true;
}

// The tree must have been shown before, since this uses the view and the selection that ShowClosed
// sets. Type 0 goes straight to row 0 and ignores |local_id|.
bool AccountGrid::SelectContext(int16_t type, int32_t local_id) {
  int32_t row = 0;
  if (type != 0) {
    // The result code of GetRow is not looked at; the preset -1 stands for "not found" unless the
    // view writes a row.
    row = -1;
    account_view_->GetRow(type, local_id, &row);
    if (row < 0) {
      CommandFailed(std::string("the tree shows no ") + kContextNames[type] + " " +
                    std::to_string(local_id));
      return false;
    }
  }
  selection_->Select(row);
  return true;
}

bool AccountGrid::Prepare(nsIWritablePropertyBag2* request, nsCOMPtr<nsITreeView>* grid) {
  // Opens the campaigns as well, so that ad groups have rows in the tree. A caller that needs only
  // the account can call ShowClosed first, as FindShownItem does, and spare that reading.
  if (!tree_ && !Open(false)) return false;
  nsresult rv = account_view_->PrepareMultiColumnView(request, getter_AddRefs(*grid));
  if (NS_FAILED(rv) || !*grid) {
    CommandFailed("cannot show the grid: " + HostRuntime::DescribeFailure(rv));
    return false;
  }
  return true;
}

// The request names only the tab and asks for updates; which part of the account is covered
// depends on the row selected at the time of the call.
bool AccountGrid::PrepareUpdates(const Tab& tab, nsCOMPtr<nsITreeView>* grid) {
  nsCOMPtr<nsIWritablePropertyBag2> request;
  if (NS_FAILED(NS_NewHashPropertyBag(getter_AddRefs(request)))) {
    CommandFailed("cannot make a grid request");
    return false;
  }
  request->SetPropertyAsInt32(MultiColumnPropertyNames::kTabType, tab.type);
  request->SetPropertyAsBool(MultiColumnPropertyNames::kViewUpdates, true);
  return Prepare(request, grid);
}

nsCOMPtr<WIRyxDbItem> AccountGrid::RowItem(nsITreeView* grid, int32_t row) {
  nsCOMPtr<WIRyxMultiColumnView> view = do_QueryInterface<WIRyxMultiColumnView>(grid);
  if (!view) return nullptr;
  nsID* iid = nullptr;
  nsCOMPtr<nsISupports> object;
  // Unblended: the stored item, whose id the item commands take.
  if (NS_FAILED(view->GetDbItem(row, 1, &iid, getter_AddRefs(object)))) return nullptr;
  // GetDbItem allocates the interface id for its caller, who must free it even when, as here, only
  // the object is wanted.
  nsMemory::Free(iid);
  return do_QueryInterface<WIRyxDbItem>(object);
}

int32_t AccountGrid::RowLocalId(nsITreeView* grid, int32_t row) {
  nsCOMPtr<WIRyxDbItem> item = RowItem(grid, row);
  int32_t id = -1;
  if (item) item->GetLocalId(&id);
  return id;
}

// The raw item is read while |item| still holds the object. A row without an item and an item
// without a raw one both give -1.
int32_t AccountGrid::RowState(nsITreeView* grid, int32_t row) {
  nsCOMPtr<WIRyxDbItem> item = RowItem(grid, row);
  const RyxDbItem* stored = item ? item->GetRawItem() : nullptr;
  return stored ? stored->state() : -1;
}

// Makes new buffers and looks the column up by name for each call. A loop over many rows does
// better with Column once and CellTextInto per row.
std::string AccountGrid::CellText(nsITreeView* view, int32_t row, const std::string& column) {
  nsString scratch;
  std::string text;
  CellTextInto(view, row, ColumnNamed(column), &scratch, &text);
  return text;
}

nsCOMPtr<nsITreeColumn> AccountGrid::Column(const std::string& column) {
  return ColumnNamed(column);
}

void AccountGrid::CellTextInto(nsITreeView* view, int32_t row, nsITreeColumn* column,
                               nsString* scratch, std::string* text) {
  // The conversion below appends, so without this the text of the row before would stay in front,
  // or stay alone when the view fails.
  text->clear();
  if (NS_FAILED(view->GetCellText(row, column, *scratch))) return;
  AppendUTF16toUTF8(*scratch, *text);
}

std::vector<std::string> AccountGrid::CellProperties(nsITreeView* view, int32_t row,
                                                     const std::string& column) {
  std::vector<std::string> names;
  nsITreeColumn* tree_column = ColumnNamed(column);
  nsCOMPtr<nsISupportsArray> properties;
  // A failure here or in the view gives an empty list, which RowChange takes as a row with no
  // proposal mark.
  if (NS_FAILED(NS_NewISupportsArray(getter_AddRefs(properties)))) return names;
  if (NS_FAILED(view->GetCellProperties(row, tree_column, properties))) return names;
  uint32_t count = 0;
  properties->Count(&count);
  for (uint32_t i = 0; i < count; ++i) {
    nsCOMPtr<nsISupports> element;
    properties->GetElementAt(i, getter_AddRefs(element));
    nsCOMPtr<nsIAtom> atom = do_QueryInterface<nsIAtom>(element);
    nsString name;
    if (atom && NS_SUCCEEDED(atom->ToString(name))) names.push_back(Utf8(name));
  }
  return names;
}

namespace {

const char kAddedAgain[] = "added again: removed on the service, kept for this copy's edit";

// The other row of a criterion the service removed while this copy held
// an edit of it (WIRyxCriterionItem::GetKeptEditTwin); -1 for any other.
int32_t KeptEditTwin(WIRyxDbItem* item) {
  // Asked from both ends of the pair: RowChange uses it on the new row to tell "added again" from
  // "new", and on the removed row to name the new one.
  nsCOMPtr<WIRyxCriterionItem> criterion = do_QueryInterface<WIRyxCriterionItem>(item);
  int32_t twin = -1;
  if (!criterion || NS_FAILED(criterion->GetKeptEditTwin(&twin))) return -1;
  return twin;
}

}  // namespace

bool AccountGrid::IsRemovedWithKeptEdit(nsITreeView* grid, int32_t row) {
  nsCOMPtr<WIRyxMultiColumnView> view = do_QueryInterface<WIRyxMultiColumnView>(grid);
  if (!view) return false;
  nsID* iid = nullptr;
  nsCOMPtr<nsISupports> object;
  if (NS_FAILED(view->GetDbItem(row, 1, &iid, getter_AddRefs(object)))) return false;
  nsMemory::Free(iid);
  nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(object);
  const RyxDbItem* stored = item ? item->GetRawItem() : nullptr;
  // The state test is needed beside the twin, because the new row that keeps the edit has a twin
  // as well and would otherwise pass for the removed one.
  return stored && stored->state() == NO_LONGER_ON_SERVER && KeptEditTwin(item) >= 0;
}

// The stored state gives the main words, the ancestors are asked only for an unchanged row, and
// the icon adds at most the mention of a proposal.
std::string AccountGrid::RowChange(nsITreeView* grid, int32_t row, const Tab& tab,
                                   int32_t* local_id) {
  // Set before the early returns, so the caller never reads an id left from another row.
  if (local_id) *local_id = -1;
  nsCOMPtr<WIRyxMultiColumnView> view = do_QueryInterface<WIRyxMultiColumnView>(grid);
  if (!view) return std::string();
  nsID* iid = nullptr;
  nsCOMPtr<nsISupports> object;
  if (NS_FAILED(view->GetDbItem(row, 1, &iid, getter_AddRefs(object)))) return std::string();
  nsMemory::Free(iid);
  nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(object);
  if (item && local_id) item->GetLocalId(local_id);
  const RyxDbItem* stored = item ? item->GetRawItem() : nullptr;
  if (!stored) return std::string();
  // States are compared by number below: those from PROPOSED_IS_EDIT up count as a proposal's own,
  // so the place of a new state in the enumeration matters.
  const int32_t state = stored->state();
  // A proposal's own row (a proposed new or moved item) is nothing of
  // this copy's yet.
  if (state >= PROPOSED_IS_EDIT) return "proposed";
  // A grid that blends in no proposals names none on its icons.
  nsCOMPtr<WIRyxListing> listing = do_QueryInterface<WIRyxListing>(grid);
  // A view that offers no listing, or does not answer, is taken to mark proposals, so its icon is
  // read.
  bool marks_proposals = true;
  if (listing) listing->GetMarksProposals(&marks_proposals);
  const std::vector<std::string> icon =
      marks_proposals ? CellProperties(grid, row, std::string(tab.prefix) + "icon")
                      : std::vector<std::string>();
  auto shows = [&icon](const char* name) {
    return std::find(icon.begin(), icon.end(), name) != icon.end();
  };
  // The row's own change is its stored state's: while proposals wait, the
  // icon shows the proposal's.
  std::string change;
  if (state == MOVED_FROM || state == MOVED_FROM_EDITED) {
    change = "moved away";
  } else if (state == MOVED_TO || state == MOVED_TO_IS_EDIT) {
    change = "moved here";
  } else if (state == DELETED || (state == IS_EDIT && stored->IsDisguisedDelete())) {
    // A disguised delete is stored as an edit, so it must be caught here, before the plain IS_EDIT
    // branch below would call it "edited".
    change = "deleted";
  } else if (state == NEW) {
    change = KeptEditTwin(item) >= 0 ? kAddedAgain : "new";
  } else if (state == NO_LONGER_ON_SERVER) {
    // Another user removed it; the row stays only to tell so, and names the
    // new item that keeps this copy's edit of it where there is one.
    const int32_t kept = KeptEditTwin(item);
    change = "removed on the service";
    if (kept >= 0) {
      // With 57 as the twin the whole text reads "removed on the service; this copy's edit kept as
      // the new item 57 (revert it to let the item go)".
      change += "; this copy's edit kept as the new item " + std::to_string(kept) +
                " (revert it to let the item go)";
    }
  } else if (state == IS_EDIT) {
    change = "edited";
  } else if (state == NORMAL) {
    // Only a row with no change of its own gets here, so an edited keyword in a deleted ad group
    // reads "edited", not "deleted with ad group".
    change = AncestorChange(stored);
  }
  bool proposed = shows("proposed") || shows("conflict");
  // For a removed row the icon alone proves nothing, as the removal can carry the same mark, so
  // the account's criteria with proposals decide.
  if (proposed && state == NO_LONGER_ON_SERVER) proposed = RemovedRowTakesProposal(stored);
  // "edited" becomes "edited, proposed", while a row without a change reads just "proposed".
  if (proposed) change += change.empty() ? "proposed" : ", proposed";
  return change;
}

bool AccountGrid::RemovedRowTakesProposal(const RyxDbItem* item) {
  if (!removed_with_proposals_read_) {
    // Set before the read, not after it, so a failed read is not tried again for each removed row;
    // the set then stays empty and the answer is false.
    removed_with_proposals_read_ = true;
    nsCOMPtr<WIRyxAccountInfo> account;
    std::vector<Statements::CriterionRow> rows;
    if (NS_SUCCEEDED(application_->GetCurrentAccount(getter_AddRefs(account))) && account &&
        ListCriteriaWithProposals(account, &rows)) {
      for (const Statements::CriterionRow& row : rows) {
        if (row.state == NO_LONGER_ON_SERVER)
          removed_with_proposals_.emplace(row.table, row.local_id);
      }
    }
  }
  // The table is part of the key because keyword and website ids overlap: {2, 5} and {3, 5} are
  // different rows. Any criterion that is not a website is looked up under 2.
  const int table = dynamic_cast<const RyxWebsiteItem*>(item) ? 3 : 2;
  return removed_with_proposals_.count({table, item->local_id()}) != 0;
}

// Remembers each answer by kind and id, so the many rows of one ad group cost a single item load.
// |*parent| is written on each path, from the map or afresh.
int32_t AccountGrid::ParentState(int kind, int32_t local_id, int32_t* parent) {
  const auto key = std::make_pair(kind, local_id);
  auto known = parent_states_.find(key);
  if (known != parent_states_.end()) {
    *parent = known->second.second;
    return known->second.first;
  }
  *parent = -1;
  nsCOMPtr<nsISupports> made;
  const nsIID& iid = kind == 0 ? NS_GET_IID(WIRyxAdGroupItem) : NS_GET_IID(WIRyxCampaignItem);
  int32_t state = -1;
  // StartAssignment hands over the slot of |made| itself, so |made| owns the reference
  // CreateDbItem returns and releases it at the end.
  if (NS_SUCCEEDED(
          application_->CreateDbItem(iid, reinterpret_cast<void**>(made.StartAssignment())))) {
    nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(made);
    // If any step fails, the state stays -1 and AncestorChange reports nothing for this parent.
    if (item && NS_SUCCEEDED(item->SetLocalId(local_id)) && item->GetRawItem()) {
      state = item->GetRawItem()->state();
      if (kind == 0) *parent = item->GetRawItem()->LocalParentId();
    }
  }
  // Failures are stored too, so a parent that could not be read is not tried again by this object.
  parent_states_[key] = std::make_pair(state, *parent);
  return state;
}

// Finds the ad group or campaign directly above the item by its class, then climbs. A campaign
// matches none of the classes, so both ids stay -1 and the result is empty.
std::string AccountGrid::AncestorChange(const RyxDbItem* item) {
  int32_t ad_group = -1;
  int32_t campaign = -1;
  if (const auto* criterion = dynamic_cast<const AbstractCriterionItem*>(item)) {
    // A campaign negative has no ad group above it, so its campaign is taken directly.
    if (criterion->is_campaign_negative()) {
      campaign = criterion->local_campaign_id();
    } else {
      ad_group = criterion->LocalParentId();
    }
  } else if (dynamic_cast<const RyxCreativeItem*>(item)) {
    ad_group = item->LocalParentId();
  } else if (dynamic_cast<const RyxAdGroupItem*>(item)) {
    campaign = item->LocalParentId();
  }
  if (ad_group >= 0) {
    // Also fills |campaign| for the test below. For a keyword in an unchanged ad group 12 of a
    // deleted campaign 3, this call sets |campaign| to 3, and the lookup of campaign 3 then gives
    // "deleted with campaign".
    const int32_t state = ParentState(0, ad_group, &campaign);
    // The nearer parent wins: when ad group and campaign are both deleted, the ad group is named.
    if (state == DELETED) return "deleted with ad group";
    if (state == MOVED_FROM || state == MOVED_FROM_EDITED) return "moved away with ad group";
  }
  int32_t unused = -1;
  if (campaign >= 0 && ParentState(1, campaign, &unused) == DELETED) return "deleted with campaign";
  return std::string();
}

bool AccountGrid::IsCommentColumn(const std::string& column) {
  for (const char* end : {"_comment", "_comment_alt"}) {
    const size_t size = strlen(end);
    // The size test keeps the subtraction from wrapping below zero, and also refuses a bare
    // "_comment" with no prefix. "k_comment" has 9 characters and the ending 8, so the comparison
    // starts at 1 and matches.
    if (column.size() > size && column.compare(column.size() - size, size, end) == 0) return true;
  }
  return false;
}

std::string AccountGrid::CommentText(nsITreeView* grid, int32_t row) {
  nsCOMPtr<WIRyxMultiColumnView> view = do_QueryInterface<WIRyxMultiColumnView>(grid);
  if (!view) return std::string();
  nsID* iid = nullptr;
  nsCOMPtr<nsISupports> object;
  // The item the row shows: a proposal's comment over the stored one.
  if (NS_FAILED(view->GetDbItem(row, 0, &iid, getter_AddRefs(object)))) return std::string();
  nsMemory::Free(iid);
  nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(object);
  nsCString comment;
  if (!item || NS_FAILED(item->GetComment(comment))) return std::string();
  return std::string(comment.get(), comment.size());
}

bool AccountGrid::GridUnread(const Tab& tab, nsresult rv, bool quiet) {
  if (!quiet) {
    CommandFailed("cannot read the " + std::string(tab.name) +
                  " grid: " + HostRuntime::DescribeFailure(rv));
  }
  return false;
}

// |quiet| silences only a failed search of the rows; failing to make the request, show the tree or
// prepare the grid still prints its line.
bool AccountGrid::FindShownItem(const std::string& kind, int32_t local_id,
                                nsCOMPtr<WIRyxDbItem>* item, bool quiet) {
  const Tab* tab = TabOfKind(kind);
  nsCOMPtr<nsIWritablePropertyBag2> request;
  if (!tab || NS_FAILED(NS_NewHashPropertyBag(getter_AddRefs(request)))) {
    CommandFailed("cannot make a grid request");
    return false;
  }
  request->SetPropertyAsInt32(MultiColumnPropertyNames::kTabType, tab->type);
  // The grid's own query kept to the item's rows: the row it shows, not
  // the whole grid to walk.
  request->SetPropertyAsInt32(MultiColumnPropertyNames::kViewLocalId, local_id);
  // The account's row is the context: the tree needs no campaign read.
  if (!tree_ && !ShowClosed()) return false;
  // Moves the shared selection to the account and leaves it there, so a caller working in another
  // context must select that again afterwards.
  if (!SelectContext(0, 0)) return false;
  nsCOMPtr<nsITreeView> grid;
  if (!Prepare(request, &grid)) return false;
  nsCOMPtr<WIRyxMultiColumnView> view = do_QueryInterface<WIRyxMultiColumnView>(grid);
  // Holds one read over the whole search, including the two GetDbItem calls for the matching row.
  Listing listing(grid);
  int32_t rows = 0;
  grid->GetRowCount(&rows);
  for (int32_t row = 0; view && row < rows; ++row) {
    nsID* iid = nullptr;
    nsCOMPtr<nsISupports> object;
    // The stored item first: its id is the one the commands take.
    nsresult rv = view->GetDbItem(row, 1, &iid, getter_AddRefs(object));
    // The store's own errors end the search, because the unread row might be the very item asked
    // for. Any other failure only means that this row has nothing to compare, and the next one is
    // tried.
    if (NS_IS_RYX_ERROR(rv)) return GridUnread(*tab, rv, quiet);
    if (NS_FAILED(rv)) continue;
    nsMemory::Free(iid);
    nsCOMPtr<WIRyxDbItem> stored = do_QueryInterface<WIRyxDbItem>(object);
    int32_t id = -1;
    if (stored) stored->GetLocalId(&id);
    if (id != local_id) continue;
    // The second read asks for the item as shown, with a pending proposal over it. |stored| keeps
    // its own reference, so |object| can be reused.
    rv = view->GetDbItem(row, 0, &iid, getter_AddRefs(object));
    if (NS_IS_RYX_ERROR(rv)) return GridUnread(*tab, rv, quiet);
    if (NS_FAILED(rv)) break;
    nsMemory::Free(iid);
    // The negatives grid lists keywords and websites, whose ids overlap.
    if (kind == "negative" && !do_QueryInterface<WIRyxKeywordItem>(object)) continue;
    // Goes on rather than failing: if keyword 7 and website 7 are both listed, the wrong one may
    // come first.
    if (kind == "negative-website" && !do_QueryInterface<WIRyxWebsiteItem>(object)) continue;
    *item = do_QueryInterface<WIRyxDbItem>(object);
    if (*item) return true;
  }
  if (!quiet) {
    CommandFailed("the " + std::string(tab->name) + " grid shows no " + kind + " " +
                  std::to_string(local_id));
  }
  return false;
}
