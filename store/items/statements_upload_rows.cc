// The upload preview and the saved upload progress of Statements.
#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "store/rows/item_state.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/internal/registry_connections.h"
#include "store/sql/statement.h"

int Statements::FillUploadReport(UploadReport* report) {
  if (!report) return SQLITE_MISUSE;
  RyxCampaignItem campaign;
  RyxAdGroupItem ad_group;
  RyxKeywordItem keyword;
  RyxWebsiteItem website;
  RyxCreativeItem creative;
  struct Pass {
    Entry entry;
    RyxDbItem* scratch;
    bool failed;
  };
  const Pass passes[] = {
      {kSelectCampaignsToPost, &campaign, false},
      {kSelectCampaignBudgetDecreasesToPost, &campaign, false},
      {kSelectUnpostableCampaigns, &campaign, true},
      {kSelectAdGroupsToPost, &ad_group, false},
      {kSelectUnpostableAdGroups, &ad_group, true},
      {kSelectKeywordsToPost, &keyword, false},
      {kSelectUnpostableKeywords, &keyword, true},
      {kSelectCampaignNegativesToPost, &keyword, false},
      {kSelectUnpostableCampaignNegatives, &keyword, true},
      {kSelectWebsitesToPost, &website, false},
      {kSelectUnpostableWebsites, &website, true},
      {kSelectCampaignNegativeWebsitesToPost, &website, false},
      {kSelectUnpostableCampaignNegativeWebsites, &website, true},
      {kSelectCreativesToPost, &creative, false},
      {kSelectUnpostableCreatives, &creative, true},
  };
  DeletedParents deleted_parents;
  const int before = store_failure_;
  // A pass the store failed to read counts short: no later pass hides it.
  for (const Pass& pass : passes) {
    const int rc =
        FillUploadHelper(pass.entry, pass.scratch, pass.failed, report, &deleted_parents);
    if (rc != SQLITE_OK) return rc;
  }
  // So does an item, base or campaign name the store failed to read.
  return before == 0 ? store_failure_ : SQLITE_OK;
}

int Statements::HeldBackUnderDeletedParent(const RyxDbItem* item, DeletedParents* known,
                                           bool* held) {
  *held = false;
  const State state = item->state();
  if (state != NEW && state != IS_EDIT && state != MOVED_TO && state != MOVED_TO_IS_EDIT) {
    return SQLITE_OK;
  }
  // The parents the upload asks about, as its post managers name them.
  std::pair<int32_t, int32_t> parents(-1, -1);
  if (const auto* criterion = dynamic_cast<const AbstractCriterionItem*>(item)) {
    if (criterion->is_campaign_negative()) {
      parents.first = criterion->local_campaign_id();
    } else {
      parents.second = item->LocalParentId();
    }
  } else if (dynamic_cast<const RyxAdGroupItem*>(item)) {
    parents.first = item->LocalParentId();
  } else if (dynamic_cast<const RyxCreativeItem*>(item)) {
    parents.second = item->LocalParentId();
  }
  if (parents.first == -1 && parents.second == -1) return SQLITE_OK;
  auto found = known->find(parents);
  if (found == known->end()) {
    bool deleted = false;
    const int rc = IsDeletedParent(parents.first, parents.second, &deleted);
    if (rc != SQLITE_OK) return rc;
    found = known->emplace(parents, deleted).first;
  }
  *held = found->second;
  // Sent, a child would land in the ad group its row names on the service,
  // which may not be its local parent's.
  const int64_t service_parent = item->NonLocalParentId();
  if (*held || parents.second == -1 || service_parent <= 0) return SQLITE_OK;
  const std::pair<int32_t, int32_t> key(kByServiceId, static_cast<int32_t>(service_parent));
  found = known->find(key);
  if (found == known->end()) {
    bool deleted = false;
    const int rc = IsServiceDeletedAdGroup(service_parent, &deleted);
    if (rc != SQLITE_OK) return rc;
    found = known->emplace(key, deleted).first;
  }
  *held = found->second;
  return SQLITE_OK;
}

void Statements::MovedHalfLine(const RyxDbItem* deleted, int32_t* campaign_id, int* line) {
  // The old half of a move that a cut-off run left: its new copy is on the
  // service already (NORMAL, still linked). The upload counts the move,
  // under the new place's campaign, as it counts a whole one.
  std::unique_ptr<RyxDbItem> moved(deleted->GetAnnexItem(this));
  if (!moved || moved->state() != NORMAL) return;
  const auto* criterion = dynamic_cast<const AbstractCriterionItem*>(moved.get());
  int32_t campaign = moved->LocalParentId();
  if (criterion && criterion->is_campaign_negative()) {
    campaign = criterion->local_campaign_id();
  } else if (!dynamic_cast<const RyxAdGroupItem*>(moved.get())) {
    RyxAdGroupItem group;
    group.set_local_id(moved->LocalParentId());
    campaign = FillAdGroup(&group) ? group.LocalParentId() : -1;
  }
  moved->set_state(MOVED_TO);
  *line = moved->GetUploadReportLineType(deleted);
  if (campaign != -1) *campaign_id = campaign;
}

int Statements::FillUploadHelper(Entry entry, RyxDbItem* scratch, bool failed, UploadReport* report,
                                 DeletedParents* deleted_parents) {
  if (!scratch || !report) return SQLITE_MISUSE;
  Statement candidates(this, entry);
  if (!candidates.is_valid()) return SQLITE_MISUSE;
  if (candidates.BindInt(1, 1) != SQLITE_OK) return candidates.Reset();
  // The item fills below run other statements; this one stays open on its
  // own handle meanwhile.
  while (candidates.Step()) {
    int32_t campaign_id = candidates.ColumnInt(1);
    scratch->set_local_id(candidates.ColumnInt(0));
    if (!scratch->FillFromLocalId(this)) continue;
    std::unique_ptr<RyxDbItem> base;
    if (scratch->state() == IS_EDIT) base.reset(scratch->GetBaseItem(this));
    int line = scratch->GetUploadReportLineType(base.get());
    if (scratch->state() == DELETED) MovedHalfLine(scratch, &campaign_id, &line);
    if (const int again = scratch->state() == NEW ? AddedAgainLineType(scratch) : 0) line = again;
    bool held = false;
    if (!failed) {
      const int rc = HeldBackUnderDeletedParent(scratch, deleted_parents, &held);
      if (rc != SQLITE_OK) {
        candidates.Reset();
        return rc;
      }
    }
    report->Augment(this, campaign_id, line, failed || held);
  }
  return candidates.Reset();
}

int Statements::FillUploadProgress(UploadReport* report) {
  if (!report) return SQLITE_MISUSE;
  Statement lines(this, kFillUploadProgress);
  if (!lines.is_valid()) return SQLITE_MISUSE;
  const int before = store_failure_;
  while (lines.Step()) {
    report->SetLine(this, lines.ColumnInt(0), lines.ColumnInt(1), lines.ColumnInt(2),
                    lines.ColumnInt(3));
  }
  const int rc = lines.Reset();
  if (rc != SQLITE_OK) return rc;
  // A campaign name the store failed to read would show its line unnamed.
  return before == 0 ? store_failure_ : SQLITE_OK;
}

int Statements::UpdateUploadProgress(int32_t campaign_id, int32_t line_type, int32_t positive,
                                     int32_t negative) {
  return BindIntsHelper(kUpdateUploadProgress, 4, campaign_id, line_type, positive, negative);
}

int Statements::ClearUploadProgress() { return BindZeroHelper(kClearUploadProgress); }

int Statements::ProveUploadRecord(bool clear_progress) {
  if (!account_db_ || in_transaction_ || !sqlite3_get_autocommit(account_db_)) return SQLITE_MISUSE;
  // Below every campaign id and line type a report uses.
  constexpr int32_t kProbeCampaign = -2;
  constexpr int32_t kProbeLine = 0;
  // The write lock first: a file that is busy or read-only is told so
  // before anything is written.
  BeginImmediateTransaction();
  if (store_failure_ == SQLITE_OK && clear_progress) {
    // Counts of the last run left standing would be told as this one's.
    const int cleared = ClearUploadProgress();
    if (cleared != SQLITE_OK && store_failure_ == SQLITE_OK) store_failure_ = cleared;
  }
  if (store_failure_ == SQLITE_OK) {
    const int written = UpdateUploadProgress(kProbeCampaign, kProbeLine, 0, 0);
    if (written != SQLITE_OK && store_failure_ == SQLITE_OK) store_failure_ = written;
    Statement remove(this, kRemoveUploadRecordProbe);
    int removed = remove.BindInt(1, kProbeCampaign);
    if (removed == SQLITE_OK) removed = remove.BindInt(2, kProbeLine);
    if (removed == SQLITE_OK) removed = remove.Run();
    // A row left behind would be counted as the run's.
    if (removed != SQLITE_OK && store_failure_ == SQLITE_OK) store_failure_ = removed;
  }
  // A write that failed (no journal could be made, a full disk) is the
  // store failure, and the end rolls everything back.
  return EndTransaction();
}

namespace {

// Runs the one-row count |sql| with |ids| (ids and statuses) bound in turn; SQLite's result,
// the count in |*count| on success.
int CountWithIds(Statements* statements, const char* sql, std::initializer_list<int32_t> ids,
                 int64_t* count) {
  if (!RegistryConnections::Account(*statements) || !count) return SQLITE_MISUSE;
  Statement query(statements, Statements::DoSubstitution(sql).c_str(),
                  Statement::OnPrepareFailure::kQuiet);
  if (!query.is_valid()) return query.prepare_result();
  int index = 1;
  for (int32_t id : ids) {
    const int rc = query.BindInt(index++, id);
    if (rc != SQLITE_OK) return rc;
  }
  // A count always gives its row; the end without one is a fault.
  if (!query.Step()) return query.done() ? SQLITE_ERROR : query.result();
  *count = query.ColumnInt64(0);
  return SQLITE_OK;
}

}  // namespace

int Statements::IsDeletedParent(int32_t local_campaign, int32_t local_ad_group, bool* deleted) {
  if (!deleted) return SQLITE_MISUSE;
  int64_t found = 0;
  const int rc =
      CountWithIds(this, kIsDeletedParent,
                   {local_campaign, local_ad_group, RyxCampaignItem::kStatusDeleted}, &found);
  if (rc == SQLITE_OK) *deleted = found != 0;
  return rc;
}

int Statements::CountUnsentUnder(int32_t local_campaign, int32_t local_ad_group, int32_t* count) {
  if (!count) return SQLITE_MISUSE;
  int64_t found = 0;
  const int rc = CountWithIds(this, kCountUnsentUnder, {local_campaign, local_ad_group}, &found);
  if (rc == SQLITE_OK) *count = static_cast<int32_t>(found);
  return rc;
}

int Statements::CountNewUnder(int32_t local_campaign, int32_t local_ad_group,
                              NewRowsUnder* counts) {
  if (!RegistryConnections::Account(*this) || !counts) return SQLITE_MISUSE;
  Statement query(this, DoSubstitution(kCountNewUnder).c_str(),
                  Statement::OnPrepareFailure::kQuiet);
  if (!query.is_valid()) return query.prepare_result();
  int rc = query.BindInt(1, local_campaign);
  if (rc == SQLITE_OK) rc = query.BindInt(2, local_ad_group);
  if (rc != SQLITE_OK) return rc;
  // The counts always give their row; the end without one is a fault.
  if (!query.Step()) return query.done() ? SQLITE_ERROR : query.result();
  int32_t* const columns[] = {&counts->ad_groups, &counts->keywords,  &counts->websites,
                              &counts->text_ads,  &counts->negatives, &counts->negative_websites};
  for (int i = 0; i < 6; ++i) *columns[i] = query.ColumnInt(i);
  return SQLITE_OK;
}

int Statements::IsServiceDeletedAdGroup(int64_t service_id, bool* deleted) {
  if (!deleted) return SQLITE_MISUSE;
  int64_t found = 0;
  const int rc =
      CountWithIds(this, kIsServiceDeletedAdGroup, {static_cast<int32_t>(service_id)}, &found);
  if (rc == SQLITE_OK) *deleted = found != 0;
  return rc;
}

namespace {

// The held-back work, all of it or (|on_service_only|) the part below a
// parent the service holds deleted.
int CountHeldBack(Statements* statements, bool on_service_only, int32_t* count) {
  if (!count) return SQLITE_MISUSE;
  int64_t found = 0;
  const int rc = CountWithIds(statements, kCountHeldBackWork,
                              {RyxCampaignItem::kStatusDeleted, on_service_only ? 1 : 0}, &found);
  if (rc == SQLITE_OK) *count = static_cast<int32_t>(found);
  return rc;
}

}  // namespace

int Statements::CountHeldBackWork(int32_t* count) { return CountHeldBack(this, false, count); }

int Statements::CountHeldBackOnService(int32_t* count) { return CountHeldBack(this, true, count); }
