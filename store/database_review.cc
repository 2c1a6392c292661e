// The review of one item's proposal, as the user does it one by one.
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_db_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"

namespace {

// The local id of the item whose proposal is row |proposal_row|, by |sql|
// of its kind; -1 when no item names it.
int32_t OwnerOfProposal(Statements* statements, const char* sql, int32_t proposal_row) {
  Statement owner(statements, sql, Statement::OnPrepareFailure::kQuiet);
  if (!owner.is_valid()) return -1;
  owner.BindInt(1, proposal_row);
  return owner.Step() ? owner.ColumnInt(0) : -1;
}

}  // namespace

void Database::AcceptOne(RyxDbItem* item) {
  if (!item) return;
  Begin();
  Accept(item);
  RecountProposalMarks();
  TryEnd(true);
}

int32_t Database::RejectOne(RyxDbItem* item, bool merge) {
  if (!item) return -1;
  if (!ProposalsPending()) return item->local_id();
  Begin();
  const int32_t result = Reject(item, merge);
  RecountProposalMarks();
  TryEnd(true);
  return result;
}

void Database::RecountProposalMarks() {
  // Reject takes back only the item's own mark and Accept none of its
  // parents': counted from the rows, the tree marks what still waits. Only
  // a parent that is marked now or has a proposal row under it can have a
  // mark other than 0, so those alone are counted, from the proposal rows,
  // and written where the mark changes: a review costs what the proposals
  // do, not what the account holds. A proposal row that no grid lists
  // waits for no review: it marks nothing, as no count holds it.
  std::vector<Statements::ProposalRow> rows;
  int32_t total = 0;
  if (statements_->ListProposalRows(INT32_MAX, Statements::ProposalRows::kUnlisted, &rows,
                                    &total) != sql_result::kOk) {
    return;
  }
  std::set<std::pair<int, int32_t>> unlisted;
  for (const Statements::ProposalRow& row : rows) unlisted.emplace(row.table, row.local_id);
  SetProposalMarks(kProposalsUnderAdGroups, unlisted, kMarkedAdGroups, kSetAdGroupMark);
  SetProposalMarks(kProposalsUnderCampaigns, unlisted, kMarkedCampaigns, kSetCampaignMark);
}

void Database::SetProposalMarks(const char* proposals_sql,
                                const std::set<std::pair<int, int32_t>>& unlisted,
                                const char* marked_sql, const char* set_sql) {
  std::map<int32_t, int32_t> counts;
  Statement proposals(statements_, Statements::DoSubstitution(proposals_sql).c_str());
  while (proposals.Step()) {
    if (unlisted.count({proposals.ColumnInt(2), proposals.ColumnInt(3)}) != 0) continue;
    // A parent column that is NULL names no parent.
    const bool named = !proposals.ColumnIsNull(0);
    const int32_t parent = proposals.ColumnInt(0);
    if (named) ++counts[parent];
    if (proposals.ColumnIsNull(1)) continue;
    const int32_t other = proposals.ColumnInt(1);
    if (!named || other != parent) ++counts[other];
  }
  if (!proposals.done()) return;
  // Each marked parent's mark against its count (0 when none is left).
  std::vector<std::pair<int32_t, int32_t>> changed;
  Statement marked(statements_, marked_sql);
  while (marked.Step()) {
    const int32_t parent = marked.ColumnInt(0);
    auto count = counts.find(parent);
    const int32_t now = count == counts.end() ? 0 : count->second;
    if (marked.ColumnInt(1) != now) changed.emplace_back(parent, now);
    if (count != counts.end()) counts.erase(count);
  }
  if (!marked.done()) return;
  // What is left of the counts is under parents without a mark.
  for (const auto& [parent, count] : counts) changed.emplace_back(parent, count);
  Statement set(statements_, set_sql);
  for (const auto& [parent, count] : changed) {
    set.BindInt(1, parent);
    set.BindInt(2, count);
    if (set.Run() != sql_result::kOk) return;
    set.Reset();
  }
}

void Database::TakeHungRows(RyxDbItem* proposal, const RyxDbItem* holder) {
  // Proposed new rows go with their own children.
  proposal->RevertChildren(this, statements_, true);
  if (!dynamic_cast<RyxAdGroupItem*>(proposal)) return;
  // What else hangs there is another item's move into the proposed row,
  // still proposed or accepted alone, or a new item accepted alone: it
  // stays, aimed at the ad group where this copy has it. A row that no
  // item names goes alone, and so does the sender's copy of one of this
  // copy's own children.
  RyxKeywordItem keyword;
  RyxWebsiteItem website;
  RyxCreativeItem creative;
  std::unique_ptr<RyxDbItem> owners[] = {std::make_unique<RyxKeywordItem>(),
                                         std::make_unique<RyxWebsiteItem>(),
                                         std::make_unique<RyxCreativeItem>()};
  RyxDbItem* const rows[] = {&keyword, &website, &creative};
  const char* const owner_sql[] = {kKeywordOfProposal, kWebsiteOfProposal, kCreativeOfProposal};
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<int32_t> ids;
    if (kind == 0) statements_->GetContainedIdsKeyword(proposal->local_id(), &ids, true);
    if (kind == 1) statements_->GetContainedIdsWebsite(proposal->local_id(), &ids, true);
    if (kind == 2) statements_->GetContainedIdsCreative(proposal->local_id(), &ids, true, true);
    for (int32_t id : ids) {
      RyxDbItem* row = rows[kind];
      row->set_local_id(id);
      if (!row->FillFromLocalId(statements_)) continue;
      if (!IsUpdateState(row->state())) {
        ReaimHungRow(row, holder);
        continue;
      }
      RyxDbItem* owner = owners[kind].get();
      owner->set_local_id(OwnerOfProposal(statements_, owner_sql[kind], id));
      if (owner->local_id() >= 0 && owner->FillFromLocalId(statements_)) {
        if (holder && owner->LocalParentId() != holder->local_id()) {
          ReaimHungRow(row, holder);
        } else {
          Reject(owner, false);
        }
      } else {
        row->Delete(statements_);
      }
    }
  }
}

void Database::ReaimHungRow(RyxDbItem* row, const RyxDbItem* holder) {
  if (!holder) return;
  std::unique_ptr<RyxDbItem> home(row->Copy());
  home->SetLocalParentId(holder->local_id());
  home->SetNonLocalParentId(static_cast<int32_t>(holder->NonLocalId()));
  auto* criterion = dynamic_cast<AbstractCriterionItem*>(home.get());
  const auto* ad_group = dynamic_cast<const RyxAdGroupItem*>(holder);
  if (criterion && ad_group) {
    criterion->set_local_campaign_id(ad_group->local_campaign_id());
    criterion->set_campaign_id(ad_group->campaign_id());
  }
  if (row->state() == NEW) {
    // The sender's copy of a child this copy holds there already.
    std::unique_ptr<RyxDbItem> same(home->ItemFromAttributes(statements_));
    if (same) {
      DropNewRow(row);
      return;
    }
  }
  if (row->state() == MOVED_TO || row->state() == MOVED_TO_IS_EDIT) {
    std::unique_ptr<RyxDbItem> base(row->GetBaseItem(statements_));
    if (base && base->LocalParentId() == holder->local_id()) {
      // Aimed back at its own place: no move is left.
      Revert(row);
      return;
    }
  }
  RewriteRowUnderParent(home.get());
}
