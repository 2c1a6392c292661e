/*
 * Keeps the account tree as one flat vector of rows in display order, with the account at index 0
 * and children directly after their parent. BuildQuery composes the SQL, ReadRows turns each
 * result row into a TreeItem with flags and a prefixed name, and RebuildView and OpenCampaign
 * splice those items into the vector. The tree getters then answer from the vector without
 * querying. Parents and siblings are found by arithmetic on each row's n, so every insertion or
 * removal must keep those counts right. open_campaigns_ remembers expanded campaigns while their
 * rows are thrown away and read again.
 */
#include "views/wryx_account_view.h"

#include <algorithm>

#include "items/account_display_name.h"
#include "platform/nsIAtomService.h"
#include "platform/nsIStringBundle.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/base/string_printf.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"
#include "views/multi_column_property_names.h"
#include "views/multi_column_strategy.h"
#include "views/multi_column_view.h"

namespace {

constexpr char kBundleUrl[] = "chrome://ryx/locale/ryx.properties";

// The cell properties in atom order: the three row types, then the flags
// from bit 0 up.
constexpr const char16_t* kAtomNames[12] = {u"folder",      u"campaignfolder", u"adgroupfolder",
                                            u"paused",      u"deleted",        u"changed",
                                            u"recent",      u"proposed",       u"proposedfolder",
                                            u"containsred", u"containsyellow", u"scratchpadfolder"};
// Flag bit b uses atom kFirstFlagAtom + b, so kChanged (0x4, bit 2) is atom 5, "changed". A new
// flag needs its name at the end of the list, a higher kFlagCount, and a larger size both in
// atoms_ and in the constructor's loop.
constexpr int kFirstFlagAtom = 3;
constexpr int kFlagCount = 9;

// Validation classes of the OverallValid functions.
constexpr int kValidYellow = 2;
constexpr int kValidRedExemptable = 3;
constexpr int kValidRed = 4;

// The bundle's text of |key| with one blank appended; empty when the
// bundle or the key is missing, so that no stray blank leads a name.
nsString Prefix(nsIStringBundle* bundle, const char16_t* key) {
  // The bundle hands out an allocated string that the caller must free. The text is copied first,
  // and the free below is reached on the failure paths too, with the pointer still null if nothing
  // was handed out.
  nsString prefix;
  PRUnichar* text = nullptr;
  if (bundle && NS_SUCCEEDED(bundle->GetStringFromName(key, &text)) && text) {
    prefix.assign(text);
    prefix.push_back(u' ');
  }
  nsMemory::Free(text);
  return prefix;
}

// The row query of campaigns (|ad_groups| false) or of one campaign's ad
// groups; |rows| orders the rows, else one row tells existence.
nsCString BuildQuery(bool ad_groups, bool blending, bool rows) {
  const char* kind = ad_groups ? "AdGroup" : "Campaign";
  // The templates are filled printf-style, so the arguments must match their conversions in
  // number, type and order. The parent id is not spliced in; ReadRows binds it as :parentid.
  nsCString query = StringPrintf(kTreeSelect, ad_groups ? kTreeAdGroupStatus : kTreeCampaignStatus,
                                 kind, ad_groups ? kTreeAdGroupCpm : kTreeCampaignCpm);
  if (blending) {
    StringAppendF(&query, kTreeFromBlended, kind, kind, kind, IS_EDIT, kind);
  } else {
    StringAppendF(&query, kTreeFromPlain, kind, kind);
  }
  StringAppendF(&query, kTreeWhere, ad_groups ? kTreeAdGroupParent : kTreeCampaignParent, NORMAL,
                IS_EDIT, DELETED, NEW, MOVED_FROM, MOVED_TO, MOVED_FROM_EDITED, MOVED_TO_IS_EDIT,
                PROPOSED_NEW);
  const char* hide_preference = ad_groups ? "hideDeletedAdGroups" : "hideDeletedCampaigns";
  // The filter goes into the existence query as well as the row query, so a parent whose children
  // are all hidden is reported as empty and does not offer to open onto nothing.
  if (MultiColumnStrategy::HidePreference(hide_preference)) {
    // These are the statuses that StatusFlags maps to kDeleted: deleted for ad groups, deleted and
    // ended for campaigns. Changing one place without the other would let the preference and the
    // icon disagree.
    const nsCString shown =
        ad_groups ? StringPrintf(kTreeAdGroupNotDeleted, RyxAdGroupItem::kStatusDeleted)
                  : StringPrintf(kTreeCampaignNotDeleted, RyxCampaignItem::kStatusDeleted,
                                 RyxCampaignItem::kStatusEnded);
    StringAppendF(&query, kTreeHideDeleted, shown.c_str(), NORMAL);
  }
  if (rows) {
    const nsCString order =
        ad_groups ? nsCString()
                  : StringPrintf(kTreeCampaignOrder, RyxCampaignItem::kStatusScratchpad);
    StringAppendF(&query, kTreeOrder, order.c_str());
  } else {
    query += kTreeExists;
  }
  return query;
}

// Yields at most one flag, since a row has one status. Several campaign statuses share a flag:
// pending and suspended look paused, ended looks deleted. Ad groups never get kScratchpadFolder,
// so ReadRows gives the draft prefix to campaigns only.
uint32_t StatusFlags(bool ad_group, int64_t status) {
  if (ad_group) {
    if (status == RyxAdGroupItem::kStatusPaused) return WRyxAccountView::kPaused;
    if (status == RyxAdGroupItem::kStatusDeleted) return WRyxAccountView::kDeleted;
    return 0;
  }
  switch (status) {
    case RyxCampaignItem::kStatusPending:
    case RyxCampaignItem::kStatusPaused:
    case RyxCampaignItem::kStatusSuspended: return WRyxAccountView::kPaused;
    case RyxCampaignItem::kStatusEnded:
    case RyxCampaignItem::kStatusDeleted: return WRyxAccountView::kDeleted;
    case RyxCampaignItem::kStatusScratchpad: return WRyxAccountView::kScratchpadFolder;
    default: return 0;
  }
}

}  // namespace

NS_IMETHODIMP WRyxAccountView::QueryInterface(const nsIID& iid, void** result) {
  return platform::QueryInterfaceHelper<WIRyxAccountView, nsITreeView, WIRyxListing>(this, iid,
                                                                                     result);
}

// A null database leaves account id -1 and a tree of one unnamed account row. A missing atom
// service or string bundle is tolerated as well: atoms stay null and are skipped later, and
// prefixes stay empty.
WRyxAccountView::WRyxAccountView(Database* db)
    : db_(db), account_id_(db ? db->account().local_id() : -1) {
  nsCOMPtr<nsIAtomService> atoms = do_GetService<nsIAtomService>(NS_ATOMSERVICE_CONTRACTID);
  if (atoms) {
    for (int i = 0; i < 12; ++i) atoms->GetAtom(kAtomNames[i], getter_AddRefs(atoms_[i]));
  }
  nsCOMPtr<nsIStringBundleService> bundles =
      do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
  nsCOMPtr<nsIStringBundle> bundle;
  if (bundles) bundles->CreateBundle(kBundleUrl, getter_AddRefs(bundle));
  draft_prefix_ = Prefix(bundle.get(), u"draftcampaign");
  cpm_prefix_ = Prefix(bundle.get(), u"cpmcampaign");
  // The account row starts closed, so this creates it and only asks whether campaigns exist. No
  // tree or selection is attached yet, so nothing is notified.
  RebuildView(false);
}

// Levels a caller left open are closed here, so that the store's held read does not outlast the
// view. Each EndListing lowers the count by one, which ends the loop.
WRyxAccountView::~WRyxAccountView() {
  while (listing_levels_ > 0) EndListing();
  // Only this view: another view registered since stays followed.
  if (db_) db_->ClearAccountView(this);
}

// ---- WIRyxListing -----------------------------------------------------------

NS_IMETHODIMP WRyxAccountView::BeginListing() {
  // Only the outermost level starts the held read. For Begin, Begin, End, End the count runs 1, 2,
  // 1, 0: the read begins at the first call and ends at the last.
  if (listing_levels_++ == 0 && db_ && db_->statements()) db_->statements()->BeginHeldRead();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::EndListing() {
  // A surplus call is ignored, so the count never drops below zero and a later BeginListing still
  // sees itself as the outermost.
  if (listing_levels_ > 0 && --listing_levels_ == 0 && db_ && db_->statements()) {
    db_->statements()->EndHeldRead();
  }
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::YieldListing() {
  // The level count stays as it is, so the listing remains open; the next QueryRows asks for the
  // held read again through EnsureHeldRead.
  if (listing_levels_ > 0 && db_ && db_->statements()) db_->statements()->ReleaseHeldRead();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::GetMarksProposals(bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  // Not a grid: a caller asks its cells as it would without the answer.
  *result = true;
  return NS_OK;
}

// ---- Rows -------------------------------------------------------------------

bool WRyxAccountView::GetCampaigns(std::vector<TreeItem>* items) {
  return QueryRows(false, account_id_, items);
}

bool WRyxAccountView::GetAdGroups(int32_t campaign_id, std::vector<TreeItem>* items) {
  return QueryRows(true, campaign_id, items);
}

bool WRyxAccountView::QueryRows(bool ad_groups, int32_t parent_id, std::vector<TreeItem>* items) {
  // Outside a listing this stays null, which turns off both the held read and the row counting
  // below.
  Statements* statements = listing_levels_ > 0 && db_ ? db_->statements() : nullptr;
  // Under the listing's held read, when it can be had; else each query
  // reads on its own.
  if (statements) statements->EnsureHeldRead();
  const bool found = ReadRows(ad_groups, parent_id, items);
  // The rows count toward the run that ends the held read, once the
  // query no longer reads.
  const size_t rows = items ? items->size() : 1;
  for (size_t i = 0; statements && i < rows; ++i) statements->NoteHeldReadRow();
  return found;
}

bool WRyxAccountView::ReadRows(bool ad_groups, int32_t parent_id, std::vector<TreeItem>* items) {
  // Cleared before anything can fail, so a caller never keeps rows of an earlier query next to a
  // false result.
  if (items) items->clear();
  if (!db_) return false;
  // With proposals pending, the query reads from the blended source, and the update column below
  // means kProposed instead of kRecent.
  const bool blending = db_->account().has_updates() == UPDATES_PROPOSALS;
  const nsCString query = BuildQuery(ad_groups, blending, items != nullptr);
  // A tree that cannot be read shows no rows; nothing is written.
  Statement rows(db_->statements(), query.c_str(), Statement::OnPrepareFailure::kQuiet);
  if (!rows.is_valid()) return false;
  rows.BindInt(rows.ParameterIndex(":parentid"), parent_id);
  bool found = false;
  while (rows.Step()) {
    found = true;
    // Without a vector only existence matters, so the first row settles the answer.
    if (!items) break;
    TreeItem item;
    item.type = ad_groups ? kAdGroupRow : kCampaignRow;
    // The column numbers follow the select list of kTreeSelect: id, name, state, status, change
    // count, contained updates, validity, CPM. Reordering that list means renumbering here.
    item.local_id = rows.ColumnInt(0);
    nsString shown = rows.ColumnString16(1);
    const int state = rows.ColumnInt(2);
    const int64_t status = rows.ColumnInt64(3);
    const int64_t change_count = rows.ColumnInt64(4);
    const int64_t contains_update = rows.ColumnInt64(5);
    const int validity = rows.ColumnInt(6);
    const bool cpm = rows.ColumnInt(7) != 0;

    uint32_t flags = StatusFlags(ad_groups, status);
    // A row counts as changed either through its change count or through its own state, so a new
    // or deleted row is marked even when the count is zero.
    if (change_count > 0 || state == IS_EDIT || state == DELETED || state == NEW ||
        state == MOVED_TO || state == MOVED_TO_IS_EDIT) {
      flags |= kChanged;
    }
    if (contains_update != 0) flags |= blending ? kProposed : kRecent;
    // This relies on the numeric order of the item states: every state above MOVED_TO_IS_EDIT is
    // taken for a proposal. A state added at the end of the enumeration would fall in here too.
    if (state > MOVED_TO_IS_EDIT) flags |= kProposedFolder | kChanged;
    if (validity == kValidRedExemptable || validity == kValidRed) flags |= kContainsRed;
    if (validity == kValidYellow) flags |= kContainsYellow;
    item.flags = flags;

    // Both prefixes go in at position 0, so the one inserted last comes first: a CPM draft reads
    // draft prefix, CPM prefix, name. Each prefix brings its own trailing blank.
    if (cpm) shown.insert(0, cpm_prefix_);
    if (flags & kScratchpadFolder) shown.insert(0, draft_prefix_);
    item.name = shown;
    // The size before the push is the ad group's position: the first gets 0, the third 2. A
    // campaign starts with no rows shown below it; OpenCampaign sets its real count.
    item.n = ad_groups ? static_cast<int32_t>(items->size()) : 0;
    items->push_back(item);
  }
  return found;
}

nsString WRyxAccountView::AccountName() const {
  nsString name;
  if (!db_) return name;
  const AccountItem& account = db_->account();
  CopyUTF8toUTF16(AccountDisplayName::Of(account.description(), account.company_name(),
                                         account.account_email()),
                  name);
  return name;
}

int32_t WRyxAccountView::GetSelectionIndex() {
  if (!selection_) return -1;
  int32_t count = 0;
  // An empty selection and a multiple one both give -1. With exactly one row selected, the first
  // range covers just that row, so its lower end is the answer.
  if (NS_FAILED(selection_->GetCount(&count)) || count != 1) return -1;
  int32_t min = -1, max = -1;
  if (NS_FAILED(selection_->GetRangeAt(0, &min, &max))) return -1;
  return min;
}

// Expects a valid, closed campaign row; on an open one the ad groups would be inserted twice.
// Updating open_campaigns_ and the account row's count is left to the callers.
int32_t WRyxAccountView::OpenCampaign(int32_t row) {
  std::vector<TreeItem> ad_groups;
  TreeItem& campaign = rows_[row];
  // All writes through the reference come before the insert, which may reallocate the vector and
  // leave the reference dangling. For a campaign at row 2 with three ad groups, n becomes 3 and
  // the new rows are 3 to 5.
  campaign.empty = !GetAdGroups(campaign.local_id, &ad_groups);
  campaign.open = true;
  campaign.n = static_cast<int32_t>(ad_groups.size());
  rows_.insert(rows_.begin() + row + 1, ad_groups.begin(), ad_groups.end());
  return static_cast<int32_t>(ad_groups.size());
}

// Reads the tree again and restores open campaigns and the selection by id, since row numbers may
// have shifted. With select_events true a select event is let through even if the same item stays
// selected.
void WRyxAccountView::RebuildView(bool select_events) {
  // Only the constructor's call finds the vector empty. From then on row 0 is always the account
  // row, and other methods index it without checking.
  if (rows_.empty()) {
    TreeItem account;
    account.type = kAccountRow;
    account.local_id = account_id_;
    rows_.push_back(account);
  }
  rows_[0].name = AccountName();
  if (tree_) tree_->InvalidateRow(0);

  // A closed account shows no campaigns, so only its emptiness is refreshed. Switching the
  // suppression on and off moves no selection but fires the select event the caller asked for.
  if (!rows_[0].open) {
    rows_[0].empty = !GetCampaigns(nullptr);
    if (select_events && selection_) {
      selection_->SetSelectEventsSuppressed(true);
      selection_->SetSelectEventsSuppressed(false);
    }
    return;
  }

  // What was selected, so that the same item is selected afterwards.
  const int32_t old_count = static_cast<int32_t>(rows_.size());
  // Must be read before the rows are replaced, because the index is only meaningful against the
  // old vector.
  const int32_t old_index = GetSelectionIndex();
  // -1 equals no row type, so when there was no single selection the comparison with new_type
  // below fails and the event is not held back.
  int16_t old_type = old_index == 0 ? kAccountRow : -1;
  int32_t old_campaign = -1;
  int32_t old_ad_group = -1;
  if (old_index > 0 && old_index < old_count) {
    const TreeItem& selected = rows_[old_index];
    old_type = selected.type;
    if (selected.type == kCampaignRow) {
      old_campaign = selected.local_id;
    } else if (selected.type == kAdGroupRow) {
      // An ad group's campaign lies n + 1 rows above it: an ad group at row 7 with n = 2 belongs
      // to the campaign at row 4.
      old_campaign = rows_[old_index - selected.n - 1].local_id;
      old_ad_group = selected.local_id;
    }
  }

  // Copied out because the assign below replaces the whole vector; the copy carries the open state
  // over.
  TreeItem account = rows_[0];
  std::vector<TreeItem> campaigns;
  account.empty = !GetCampaigns(&campaigns);
  rows_.assign(1, account);
  // Collects only campaigns that are still in the tree, so ids of vanished ones drop out of
  // open_campaigns_ at the swap.
  std::set<int32_t> still_open;
  // The fallback runs upward: the same ad group if it is still there, else its campaign, else the
  // account row.
  int32_t new_index = 0;
  for (const TreeItem& campaign : campaigns) {
    const int32_t row = static_cast<int32_t>(rows_.size());
    rows_.push_back(campaign);
    if (campaign.local_id == old_campaign) new_index = row;
    if (open_campaigns_.count(campaign.local_id)) {
      still_open.insert(campaign.local_id);
      // The campaign is the last row at this point, so its ad groups land at the end and no row
      // number computed earlier shifts.
      const int32_t added = OpenCampaign(row);
      if (campaign.local_id == old_campaign && old_ad_group >= 0) {
        for (int32_t i = row + 1; i <= row + added; ++i) {
          if (rows_[i].local_id == old_ad_group) new_index = i;
        }
      }
    } else {
      // A closed campaign costs only an existence query, enough to tell whether it can be opened.
      rows_[row].empty = !GetAdGroups(campaign.local_id, nullptr);
    }
  }
  open_campaigns_.swap(still_open);
  const int32_t new_count = static_cast<int32_t>(rows_.size());
  // The account counts all rows below it, not just campaigns: three campaigns, one of them open
  // with four ad groups, make 8 rows and n = 7.
  rows_[0].n = new_count - 1;
  const int16_t new_type = rows_[new_index].type;

  if (tree_) tree_->BeginUpdateBatch();
  if (selection_) selection_->SetSelectEventsSuppressed(true);
  // Rows that went are reported where they went from, the end of the new
  // rows; rows that came at the old end.
  if (tree_ && new_count != old_count) {
    // Going from 10 rows to 7 reports (7, -3), going from 7 to 10 reports (7, 3). The vector
    // already has its new contents, as the tree may ask for them on being told.
    tree_->RowCountChanged(std::min(old_count, new_count), new_count - old_count);
  }
  if (tree_) tree_->Invalidate();
  if (selection_) {
    selection_->Select(new_index);
    // Equal types mean the same item here, because the fallback from a vanished item always ends
    // on a row of a different type.
    if (!select_events && new_type == old_type) {
      // Lifting the suppression fires a select event at an attached tree;
      // the same item kept selected must not look like a new choice.
      selection_->SetTree(nullptr);
      selection_->SetSelectEventsSuppressed(false);
      // This is the selection's own tree link, not the view's SetTree, so the registration with
      // the store is untouched.
      selection_->SetTree(tree_);
    } else {
      selection_->SetSelectEventsSuppressed(false);
    }
  }
  if (tree_) tree_->EndUpdateBatch();
}

// ---- WIRyxAccountView -------------------------------------------------------

NS_IMETHODIMP WRyxAccountView::PrepareMultiColumnView(nsIWritablePropertyBag2* request,
                                                      nsITreeView** view) {
  if (!view) return NS_ERROR_NULL_POINTER;
  *view = nullptr;
  if (!request) return NS_ERROR_INVALID_ARG;
  if (!selection_) return NS_ERROR_UNEXPECTED;
  const int32_t row = GetSelectionIndex();
  // No selection and a multiple selection both arrive as -1 and fail here, before the request is
  // written to.
  if (!ValidRow(row)) return NS_ERROR_FAILURE;
  request->SetPropertyAsInt32(MultiColumnPropertyNames::kContextType, rows_[row].type);
  request->SetPropertyAsInt32(MultiColumnPropertyNames::kContextId, rows_[row].local_id);
  MultiColumnView* grid = db_ ? db_->PrepareMultiColumnView(request) : nullptr;
  if (!grid) return NS_ERROR_OUT_OF_MEMORY;
  // Taken into a smart pointer before the result is checked, so the failure return releases the
  // reference; on success forget() passes it to the caller.
  nsCOMPtr<nsITreeView> tree_view = grid;
  // A grid whose query failed would read as one with nothing to show.
  if (grid->query_result() != sql_result::kOk) {
    return NS_ERROR_GENERATE_RYX(StoreErrorCode(grid->query_result()));
  }
  *view = tree_view.forget();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::GetLocalId(int32_t row, int32_t* local_id) {
  if (!local_id) return NS_ERROR_NULL_POINTER;
  if (!ValidRow(row)) return NS_ERROR_INVALID_ARG;
  *local_id = rows_[row].local_id;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::GetContextType(int32_t row, int16_t* type) {
  if (!type) return NS_ERROR_NULL_POINTER;
  if (!ValidRow(row)) return NS_ERROR_INVALID_ARG;
  *type = rows_[row].type;
  return NS_OK;
}

// Searches the rows currently shown, so an ad group of a closed campaign is not found. That is no
// error: the result is NS_OK with row -1.
NS_IMETHODIMP WRyxAccountView::GetRow(int16_t type, int32_t local_id, int32_t* row) {
  if (!row) return NS_ERROR_NULL_POINTER;
  *row = -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].type == type && rows_[i].local_id == local_id) {
      *row = static_cast<int32_t>(i);
      break;
    }
  }
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::Update() {
  if (!tree_ || !selection_) return NS_ERROR_UNEXPECTED;
  RebuildView(true);
  return NS_OK;
}

// ---- nsITreeView ------------------------------------------------------------

NS_IMETHODIMP WRyxAccountView::GetRowCount(int32_t* count) {
  if (!count) return NS_ERROR_NULL_POINTER;
  *count = static_cast<int32_t>(rows_.size());
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::GetSelection(nsITreeSelection** selection) {
  if (!selection) return NS_ERROR_NULL_POINTER;
  *selection = selection_.get();
  // The caller receives its own reference and has to release it, as usual for XPCOM out
  // parameters.
  if (*selection) (*selection)->AddRef();
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::SetSelection(nsITreeSelection* selection) {
  selection_ = selection;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::GetCellProperties(int32_t row, nsITreeColumn*,
                                                 nsISupportsArray* properties) {
  if (!properties) return NS_ERROR_INVALID_ARG;
  if (!ValidRow(row)) return NS_ERROR_INVALID_ARG;
  const TreeItem& item = rows_[row];
  // The row type doubles as the index of its atom. A paused, changed campaign (flags 0x5) yields
  // "campaignfolder", "paused", "changed".
  if (atoms_[item.type]) properties->AppendElement(atoms_[item.type]);
  for (int bit = 0; bit < kFlagCount; ++bit) {
    nsIAtom* atom = atoms_[kFirstFlagAtom + bit];
    if ((item.flags & (1u << bit)) && atom) properties->AppendElement(atom);
  }
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::IsContainer(int32_t index, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  if (!ValidRow(index)) return NS_ERROR_INVALID_ARG;
  *result = rows_[index].type != kAdGroupRow;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::IsContainerOpen(int32_t index, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  if (!ValidRow(index)) return NS_ERROR_INVALID_ARG;
  *result = rows_[index].open;
  return NS_OK;
}

// For a closed row the answer comes from the existence query of the last rebuild, so the tree can
// tell whether it opens without its children being loaded.
NS_IMETHODIMP WRyxAccountView::IsContainerEmpty(int32_t index, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  if (!ValidRow(index)) return NS_ERROR_INVALID_ARG;
  *result = rows_[index].empty;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::IsSeparator(int32_t, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = false;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::IsSorted(bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = false;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::CanDrop(int32_t, int32_t, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = false;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::GetParentIndex(int32_t row, int32_t* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  if (!ValidRow(row)) return NS_ERROR_INVALID_ARG;
  switch (rows_[row].type) {
    case kCampaignRow: *result = 0; break;
    case kAdGroupRow: *result = row - rows_[row].n - 1; break;
    default: *result = -1; break;
  }
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::HasNextSibling(int32_t row, int32_t after_index, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  if (!ValidRow(row)) return NS_ERROR_INVALID_ARG;
  const TreeItem& item = rows_[row];
  int32_t next = -1;
  if (item.type == kCampaignRow) {
    // Skips the campaign's shown ad groups: from row 1 with n = 2 the next campaign would be row
    // 4. ValidRow below rules out the position past the last row. The account row keeps -1 and so
    // has no sibling.
    next = row + item.n + 1;
  } else if (item.type == kAdGroupRow && ValidRow(row + 1) && rows_[row + 1].type == kAdGroupRow) {
    next = row + 1;
  }
  *result = next >= 0 && next > after_index && ValidRow(next);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::GetLevel(int32_t index, int32_t* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  if (!ValidRow(index)) return NS_ERROR_INVALID_ARG;
  *result = rows_[index].type;
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::GetCellText(int32_t row, nsITreeColumn*, nsAString& result) {
  if (!ValidRow(row)) return NS_ERROR_INVALID_ARG;
  result.assign(rows_[row].name);
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::SetTree(nsITreeBoxObject* tree) {
  tree_ = tree;
  if (!db_) return NS_OK;
  if (tree) {
    db_->set_account_view(this);
  } else {
    db_->ClearAccountView(this);
  }
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::ToggleOpenState(int32_t index) {
  if (!ValidRow(index)) return NS_ERROR_INVALID_ARG;
  // The reference points into the vector and is valid only until that grows or the row is removed;
  // each branch below is ordered around this.
  TreeItem& item = rows_[index];
  int32_t change = 0;
  if (item.type == kAccountRow) {
    item.open = !item.open;
    if (item.open) {
      // RebuildView reports its own changes to the tree, so returning here keeps them from being
      // reported twice.
      RebuildView(false);
      return NS_OK;
    }
    // Taken before the resize: 8 rows give -7. open_campaigns_ is left alone, so opening the
    // account again brings back the campaigns that were open.
    change = -static_cast<int32_t>(rows_.size() - 1);
    rows_.resize(1);
    rows_[0].n = 0;
  } else if (item.type == kCampaignRow) {
    if (item.open) {
      open_campaigns_.erase(item.local_id);
      change = -item.n;
      // Erasing rows after the campaign leaves the reference to it valid, so its fields can still
      // be reset. n is read for the count and the range before it goes to zero.
      rows_.erase(rows_.begin() + index + 1, rows_.begin() + index + 1 + item.n);
      item.open = false;
      item.n = 0;
    } else {
      open_campaigns_.insert(item.local_id);
      // The insertion may move the vector, so the id was stored beforehand and the reference is
      // not used again on this path.
      change = OpenCampaign(index);
    }
    rows_[0].n += change;
  } else {
    item.open = !item.open;
  }
  if (tree_) {
    tree_->InvalidateRow(index);
    // Children start right below the toggled row: closing a campaign at row 2 that shows three ad
    // groups reports (3, -3).
    if (change != 0) tree_->RowCountChanged(index + 1, change);
  }
  return NS_OK;
}

NS_IMETHODIMP WRyxAccountView::IsEditable(int32_t, nsITreeColumn*, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = false;
  return NS_OK;
}

// What the tree widget does not need of this view.
NS_IMETHODIMP WRyxAccountView::GetRowProperties(int32_t, nsISupportsArray*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::GetColumnProperties(nsITreeColumn*, nsISupportsArray*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::Drop(int32_t, int32_t) { return NS_ERROR_NOT_IMPLEMENTED; }
NS_IMETHODIMP WRyxAccountView::GetImageSrc(int32_t, nsITreeColumn*, nsAString&) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::GetProgressMode(int32_t, nsITreeColumn*, int32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::GetCellValue(int32_t, nsITreeColumn*, nsAString&) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::CycleHeader(nsITreeColumn*) { return NS_ERROR_NOT_IMPLEMENTED; }
NS_IMETHODIMP WRyxAccountView::SelectionChanged() { return NS_ERROR_NOT_IMPLEMENTED; }
NS_IMETHODIMP WRyxAccountView::CycleCell(int32_t, nsITreeColumn*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::SetCellValue(int32_t, nsITreeColumn*, const nsAString&) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::SetCellText(int32_t, nsITreeColumn*, const nsAString&) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::PerformAction(const PRUnichar*) { return NS_ERROR_NOT_IMPLEMENTED; }
NS_IMETHODIMP WRyxAccountView::PerformActionOnRow(const PRUnichar*, int32_t) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
NS_IMETHODIMP WRyxAccountView::PerformActionOnCell(const PRUnichar*, int32_t, nsITreeColumn*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}
