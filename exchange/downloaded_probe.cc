/*
 * Decides whether an item's children count as downloaded, running the prepared query only when the
 * row that counts is marked deleted; otherwise the answer is yes. Both public calls remember their
 * last answer and share one template, which they give the item type and the statement to use. The
 * database has to outlive the object, because each new id is read through its statements.
 */
#include "exchange/downloaded_probe.h"

#include <memory>

#include "store/database.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"

namespace {

void Prepare(Statements* statements, const char* text, RyxExport::SQLStatement* statement) {
  statement->db = statements;
  statement->stmt = Statement(statements, Statements::DoSubstitution(text).c_str(),
                              Statement::OnPrepareFailure::kQuiet);
}

bool IsStatusDeleted(const RyxCampaignItem& campaign) { return campaign.StatusSimilarToDeleted(); }
bool IsStatusDeleted(const RyxAdGroupItem& ad_group) { return ad_group.status() == 2; }

}  // namespace

DownloadedProbe::DownloadedProbe(Database* db) : statements_(db ? db->statements() : nullptr) {
  Prepare(statements_, kProbeCampaignDownloaded, &campaign_probe_);
  Prepare(statements_, kProbeAdGroupDownloaded, &ad_group_probe_);
}

DownloadedProbe::~DownloadedProbe() {
  campaign_probe_.Finalize();
  ad_group_probe_.Finalize();
}

bool DownloadedProbe::IsCampaignDownloaded(int32_t local_id) {
  // Only the last id is remembered, and its answer is not refreshed if the store changes in
  // between.
  if (local_id != last_campaign_) {
    last_campaign_answer_ = ProbeCampaignAdGroup<RyxCampaignItem>(local_id, &campaign_probe_);
    last_campaign_ = local_id;
  }
  return last_campaign_answer_;
}

bool DownloadedProbe::IsAdGroupDownloaded(int32_t local_id) {
  if (local_id != last_ad_group_) {
    last_ad_group_answer_ = ProbeCampaignAdGroup<RyxAdGroupItem>(local_id, &ad_group_probe_);
    last_ad_group_ = local_id;
  }
  return last_ad_group_answer_;
}

template <class Item>
bool DownloadedProbe::ProbeCampaignAdGroup(int32_t local_id, RyxExport::SQLStatement* probe) {
  Item item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements_)) return true;
  std::unique_ptr<Item> base;
  const Item* tested = &item;
  int32_t tested_id = local_id;
  // Picks the row whose status and id count. A moved row 40 with base 17 is judged by row 17 and
  // probes 17; an edited row is judged by its base but probes the id passed in. States not listed,
  // NEW among them, count as downloaded without a query.
  switch (item.state()) {
    case NORMAL:
    case DELETED:
    case MOVED_FROM:
    case MOVED_FROM_EDITED: break;
    case IS_EDIT:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT:
      base.reset(static_cast<Item*>(item.GetBaseItem(statements_)));
      if (!base) return true;
      tested = base.get();
      // An in-place edit keeps the local id its children use; a move's
      // server children hang under the moved-away row.
      if (item.state() != IS_EDIT) tested_id = base->local_id();
      break;
    default: return true;
  }
  if (!IsStatusDeleted(*tested)) return true;
  Statement& statement = probe->stmt;
  if (!statement.is_valid()) return false;
  statement.BindInt(1, tested_id);
  bool downloaded = statement.Step() && statement.ColumnInt(0) != 0;
  // The column is read before the reset, which readies the statement for the next id.
  statement.Reset();
  return downloaded;
}
