/*
 * Tells the exporter, level by level, which rows to read and in what order: each override ignores
 * the parent id and has one helper fill in the shared filter, the full field mask and its sort
 * order, and the campaign level alone narrows the filter further.
 */
#include "exchange/bulksheet_export.h"

#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"

BulksheetExport::BulksheetExport(Database* db, RyxFormatter* formatter)
    : RyxExport(db, formatter), row_filter_(Statements::DoSubstitution(kBulksheetRowFilter)) {}

nsresult BulksheetExport::InitWithFile(nsIFile* file) { return OpenFileStream(file); }

nsresult BulksheetExport::GetCommonInfo(ItemsInfo* info, const char* order) const {
  info->complete = true;
  info->field_mask = kAllFieldsMask;
  info->filter = row_filter_;
  info->order = order;
  return NS_OK;
}

nsresult BulksheetExport::GetCampaignsInfo(int32_t, ItemsInfo* info) {
  GetCommonInfo(info, kOrderByName);
  // Has to follow GetCommonInfo, which assigns the filter and would wipe out a condition added
  // earlier. Only the copy in |info| grows; row_filter_ stays as the other levels need it.
  info->filter += kBulksheetNoScratchpads;
  return NS_OK;
}

nsresult BulksheetExport::GetAdGroupsInfo(int32_t, ItemsInfo* info) {
  return GetCommonInfo(info, kOrderByName);
}

nsresult BulksheetExport::GetTextAdsInfo(int32_t, ItemsInfo* info) {
  return GetCommonInfo(info, kOrderByHeadline);
}

nsresult BulksheetExport::GetKeywordsInfo(int32_t, ItemsInfo* info) {
  return GetCommonInfo(info, kOrderByText);
}

nsresult BulksheetExport::GetCampaignKeywordsInfo(int32_t, ItemsInfo* info) {
  return GetCommonInfo(info, kOrderByText);
}

nsresult BulksheetExport::GetWebsitesInfo(int32_t, ItemsInfo* info) {
  return GetCommonInfo(info, kOrderByUrl);
}

nsresult BulksheetExport::GetCampaignWebsitesInfo(int32_t, ItemsInfo* info) {
  return GetCommonInfo(info, kOrderByUrl);
}
