// The upload preview and the saved upload progress of Statements.
#include <sqlite3.h>

#include <cstdint>
#include <memory>

#include "store/item_state.h"
#include "store/ryx_ad_group_item.h"
#include "store/ryx_campaign_item.h"
#include "store/ryx_creative_item.h"
#include "store/ryx_keyword_item.h"
#include "store/ryx_website_item.h"
#include "store/statements.h"
#include "store/upload_report.h"

// Runs the passes below one after another into |report|; each picks rows with its entry and loads
// them into the scratch item of the matching type.
int Statements::FillUploadReport(UploadReport* report) {
  if (!report) return SQLITE_MISUSE;
  RyxCampaignItem campaign;
  RyxAdGroupItem ad_group;
  RyxKeywordItem keyword;
  RyxWebsiteItem website;
  RyxCreativeItem creative;
  struct Pass {
    Entry entry;
    // Not owned; it points at one of the items above, whose type must fit the rows the entry
    // selects.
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
  int rc = SQLITE_OK;
  // Passes may share a scratch item because one ends before the next starts and each row loads it
  // anew.
  for (const Pass& pass : passes) rc = FillUploadHelper(pass.entry, pass.scratch, pass.failed, report);
  return rc;
}

int Statements::FillUploadHelper(Entry entry, RyxDbItem* scratch, bool failed,
                                 UploadReport* report) {
  if (!scratch || !report) return SQLITE_MISUSE;
  PrepEntry(entry);
  sqlite3_stmt* stmt = statement(entry);
  if (!stmt) return SQLITE_MISUSE;
  if (sqlite3_bind_int(stmt, 1, 1) != SQLITE_OK) return sqlite3_reset(stmt);
  // The item fills below run other statements; this one stays open on its
  // own handle meanwhile.
  while (Step(stmt) == SQLITE_ROW) {
    int32_t campaign_id = sqlite3_column_int(stmt, 1);
    scratch->set_local_id(sqlite3_column_int(stmt, 0));
    // A row whose item cannot be loaded is left out of the report, and the pass goes on.
    if (!scratch->FillFromLocalId(this)) continue;
    std::unique_ptr<RyxDbItem> base;
    // Only an edited item has its base fetched; for any other state the line type is asked with
    // null. The pointer frees the base at the end of each row.
    if (scratch->state() == IS_EDIT) base.reset(scratch->GetBaseItem(this));
    report->Augment(this, campaign_id, scratch->GetUploadReportLineType(base.get()), failed);
  }
  // sqlite3_reset repeats the error of a failed last step, so a loop cut short by one still
  // reports it; after the last row it gives SQLITE_OK.
  return sqlite3_reset(stmt);
}

int Statements::FillUploadProgress(UploadReport* report) {
  if (!report) return SQLITE_MISUSE;
  PrepEntry(kFillUploadProgress);
  sqlite3_stmt* stmt = statement(kFillUploadProgress);
  if (!stmt) return SQLITE_MISUSE;
  while (Step(stmt) == SQLITE_ROW) {
    // The report is not emptied first; the saved lines are set onto what it holds.
    report->SetLine(this, sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1),
                    sqlite3_column_int(stmt, 2), sqlite3_column_int(stmt, 3));
  }
  return sqlite3_reset(stmt);
}

int Statements::UpdateUploadProgress(int32_t campaign_id, int32_t line_type, int32_t positive,
                                     int32_t negative) {
  // The 4 is the number of values after it and has to change with them.
  return BindIntsHelper(kUpdateUploadProgress, 4, campaign_id, line_type, positive, negative);
}

int Statements::ClearUploadProgress() { return BindZeroHelper(kClearUploadProgress); }
