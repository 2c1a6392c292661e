/*
 * Runs the policy check over candidate rows or previews it. Rows are read in full, filtered by
 * validity and edit state, then either tallied in the report or grouped by campaign and ad group.
 * Each group is queued, sent through the subclass's DoValidateCall inside a transaction, and
 * cleared before the next. The current campaign's targeting flag and service record are kept
 * between groups, so calls for one campaign share a single load.
 */
#include "upload/ryx_validate_manager.h"

#include <map>
#include <set>
#include <utility>

#include "csH.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_db_item.h"
#include "store/sql/statement.h"
#include "upload/upload_transaction.h"

namespace {

// Validity classes of the candidate rows.
constexpr int32_t kOk = 0;
constexpr int32_t kGreen = 1;  // passed the check already
constexpr int32_t kYellow = 2;
constexpr int32_t kRedExemptable = 3;
constexpr int32_t kRed = 4;

struct CheckRow {
  int32_t local_id;
  int32_t validity;
  int32_t campaign_id;
};

// Every row of the candidate statement |entry|, whose single parameter is
// bound to 1; stops early on a pause.
std::vector<CheckRow> ReadRows(Statements* statements, Statements::Entry entry,
                               const UploadReport* report) {
  // Rows are collected before the caller handles them, so this statement is no longer being
  // stepped while items are loaded and findings written. A failed bind gives an empty list, which
  // callers treat as nothing to check.
  std::vector<CheckRow> rows;
  Statement statement(statements, entry);
  if (statement.BindInt(1, 1) == sql_result::kOk) {
    while (!report->cancel() && statement.Step()) {
      rows.push_back({statement.ColumnInt(0), statement.ColumnInt(1), statement.ColumnInt(2)});
    }
  }
  return rows;
}

}  // namespace

RyxValidateManager::RyxValidateManager(Statements* statements, RyxSoapHeader* header,
                                       UploadReport* report, ViolationHandler* handler,
                                       SuccessTracker* outside_tracker)
    : statements_(statements),
      header_(header),
      report_(report),
      own_tracker_(statements, report),
      outside_tracker_(outside_tracker),
      handler_(handler),
      current_campaign_(-1),
      targeting_changed_(false),
      campaign_record_(nullptr) {}

RyxValidateManager::~RyxValidateManager() { RyxCampaignItem::DeleteSoapCampaign(campaign_record_); }

void RyxValidateManager::ValidateChanges(Statements::Entry entry) {
  ValidateOrCountChanges(entry, false);
}

void RyxValidateManager::CountValidations(Statements::Entry entry) {
  ValidateOrCountChanges(entry, true);
}

void RyxValidateManager::ValidateOrCountChanges(Statements::Entry entry, bool count_only) {
  // Only validate mode is held back by an earlier error; a preview still runs its begin and end
  // calls on the report.
  if (!count_only && (report_->cancel() || report_->error_code() != ErrorCodes::kSuccess)) return;
  RyxDbItem* item = GetReusableItem();
  // (campaign local id, ad group local id) -> item local ids.
  std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> groups;

  if (count_only) report_->BeginAugment();
  for (const CheckRow& row : ReadRows(statements_, entry, report_)) {
    // Leaves the loop rather than the method, so a cancelled preview still reaches EndAugment.
    if (report_->cancel()) break;
    if (row.validity == kGreen) continue;
    item->set_local_id(row.local_id);
    if (!item->FillFromLocalId(statements_)) continue;
    std::unique_ptr<RyxDbItem> base;
    if (item->state() == IS_EDIT) {
      base.reset(item->GetBaseItem(statements_));
      // An edit the service takes in place changes nothing the check reads.
      if (base && base->CanUpdateInPlace(item)) continue;
    }
    int32_t line_type = item->GetUploadReportLineType(base.get());
    // A nonzero answer replaces the line type worked out from the item and its base.
    if (const int32_t again = statements_->AddedAgainLineType(item)) line_type = again;
    if (row.validity == kRedExemptable || row.validity == kRed) {
      if (count_only) report_->Augment(statements_, row.campaign_id, line_type, true);
      continue;
    }
    if (row.validity != kOk && row.validity != kYellow) continue;
    // The map's order keeps a campaign's ad groups together: keys (5,1), (5,2), (7,3) load
    // campaign 5 once and campaign 7 once.
    groups[{row.campaign_id, item->LocalParentId()}].insert(row.local_id);
    if (count_only) {
      report_->Augment(statements_, row.campaign_id, line_type, false);
    } else {
      own_tracker_.Enter(row.local_id, row.campaign_id, line_type);
    }
  }
  if (count_only) {
    report_->EndAugment();
    return;
  }

  RyxAdGroupItem ad_group;
  for (const auto& group : groups) {
    if (report_->cancel()) return;
    for (int32_t local_id : group.second) {
      // The one reusable item held the last row read above, so each member is loaded again; a row
      // that no longer loads is left out of the call.
      item->set_local_id(local_id);
      if (item->FillFromLocalId(statements_)) QueueValidate(item);
    }
    ad_group.set_local_id(group.first.second);
    // A new ad group's items are checked under the campaign's targets.
    bool send_targets = ad_group.FillFromLocalId(statements_) && ad_group.NonLocalId() == -1;
    int result = DoValidate(group.first.first, send_targets);
    // Must follow every call, or this group's records would be sent again with the next ad group.
    ClearValidates();
    // Other failure codes don't end the pass; the next ad group is still tried.
    if (ErrorCodes::PostBailout(result)) {
      report_->set_error_code(result);
      return;
    }
  }
}

void RyxValidateManager::LoadCampaign(int32_t campaign_id) {
  RyxCampaignItem::DeleteSoapCampaign(campaign_record_);
  campaign_record_ = nullptr;
  // Set before the load can fail, so a campaign that can't be read isn't retried for each of its
  // ad groups; its record stays null and its calls go without targets.
  current_campaign_ = campaign_id;
  targeting_changed_ = false;
  RyxCampaignItem campaign;
  campaign.set_local_id(campaign_id);
  if (!campaign.FillFromLocalId(statements_)) return;
  switch (campaign.state()) {
    case IS_EDIT: {
      std::unique_ptr<RyxDbItem> base(campaign.GetBaseItem(statements_));
      auto* server = static_cast<RyxCampaignItem*>(base.get());
      // An edit with no base to compare against counts as changed, so the targets are sent.
      targeting_changed_ = !server || !server->HasSameTargeting(campaign);
      break;
    }
    case NEW:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: targeting_changed_ = true; break;
    default:
      // NORMAL, and every state that holds no change of its own.
      targeting_changed_ = false;
      break;
  }
  // The check takes the campaign's countries alone, whatever else it
  // targets.
  campaign.set_complex_geo_target(false);
  // Both adjustments must come before the conversion, since the record is built from the item as
  // it stands then.
  campaign.AddToFieldMask(RyxCampaignItem::kCountriesBit);
  campaign_record_ = campaign.ToSoapCampaign(kAllFieldsMask);
}

int RyxValidateManager::DoValidate(int32_t campaign_id, bool send_targets) {
  if (campaign_id != current_campaign_) LoadCampaign(campaign_id);
  UploadTransaction transaction(statements_);
  int result;
  // Without a campaign record no targets can be sent, even when the flags ask for them.
  if ((targeting_changed_ || send_targets) && campaign_record_) {
    result = DoValidateCall(campaign_record_->languageTargeting, campaign_record_->geoTargeting,
                            nullptr);
  } else {
    result = DoValidateCall(nullptr, nullptr, nullptr);
  }
  // Commits whatever the call returned, as even a failed call may have updated the rows.
  if (const int committed = transaction.Commit()) {
    // The findings are lost with the commit: stop rather than go on as if
    // they were written.
    report_->set_local_failure(true);
    // A code that already stops the run is kept; otherwise the store's code replaces it, so a
    // result of -1 with a failed commit is not returned as success.
    if (!ErrorCodes::PostBailout(result)) result = StoreErrorCode(committed);
  }
  return result;
}
