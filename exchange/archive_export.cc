#include "exchange/archive_export.h"

#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"

ArchiveExport::ArchiveExport(Database* db, RyxFormatter* formatter)
    : RyxExport(db, formatter),
      campaign_filter_(Statements::DoSubstitution(kArchiveCampaignFilter)),
      ad_group_filter_(Statements::DoSubstitution(kBulksheetRowFilter)),
      child_filter_(Statements::DoSubstitution(kArchiveChildFilter)),
      probe_(db) {}

nsresult ArchiveExport::InitWithFile(nsIFile* file) { return OpenZipEntryStream(file, "data.xml"); }

void ArchiveExport::GetCommonInfo(ItemsInfo* info) {
  info->complete = true;
  info->field_mask = kAllFieldsMask;
  info->filter.clear();
  info->order.clear();
}

nsresult ArchiveExport::GetCampaignsInfo(int32_t, ItemsInfo* info) {
  GetCommonInfo(info);
  info->filter = campaign_filter_;
  return NS_OK;
}

nsresult ArchiveExport::GetAdGroupsInfo(int32_t campaign, ItemsInfo* info) {
  GetCommonInfo(info);
  info->filter = ad_group_filter_;
  info->complete = probe_.IsCampaignDownloaded(campaign);
  return NS_OK;
}

nsresult ArchiveExport::GetCampaignKeywordsInfo(int32_t campaign, ItemsInfo* info) {
  GetCommonInfo(info);
  info->filter = child_filter_;
  info->complete = probe_.IsCampaignDownloaded(campaign);
  return NS_OK;
}

nsresult ArchiveExport::GetCampaignWebsitesInfo(int32_t campaign, ItemsInfo* info) {
  return GetCampaignKeywordsInfo(campaign, info);
}

nsresult ArchiveExport::GetKeywordsInfo(int32_t ad_group, ItemsInfo* info) {
  GetCommonInfo(info);
  info->filter = child_filter_;
  info->complete = probe_.IsAdGroupDownloaded(ad_group);
  return NS_OK;
}

nsresult ArchiveExport::GetWebsitesInfo(int32_t ad_group, ItemsInfo* info) {
  return GetKeywordsInfo(ad_group, info);
}

nsresult ArchiveExport::GetTextAdsInfo(int32_t ad_group, ItemsInfo* info) {
  GetKeywordsInfo(ad_group, info);
  info->filter += kArchiveNoDisabledCreatives;
  return NS_OK;
}

void ArchiveExport::AdjustDBItem(RyxDbItem* item) { item->set_state(NORMAL); }

// The archive carries what this copy holds: a campaign or ad group this
// copy deleted, or moved away from here, reads as deleted, so that an
// import of the file neither keeps it live nor brings it back.
void ArchiveExport::AdjustCampaignItem(RyxCampaignItem* item, RyxDbItem*) {
  const State state = item->state();
  if (state == DELETED || state == MOVED_FROM || state == MOVED_FROM_EDITED) item->set_status(4);
  AdjustDBItem(item);
}

void ArchiveExport::AdjustAdGroupItem(RyxAdGroupItem* item, RyxDbItem*) {
  const State state = item->state();
  if (state == DELETED || state == MOVED_FROM || state == MOVED_FROM_EDITED) item->set_status(2);
  AdjustDBItem(item);
}

// A new row that still carries a service id is this copy's edit of an item
// the service no longer holds, kept to be added again: in the file it is a
// new item, which no id may name.
template <class Criterion>
void ArchiveExport::AdjustNewCriterion(Criterion* item) {
  if (item->state() == NEW) item->SetNonLocalId(-1);
}

void ArchiveExport::AdjustTextAdItem(RyxCreativeItem* item, RyxDbItem*) { AdjustDBItem(item); }
void ArchiveExport::AdjustKeywordItem(RyxKeywordItem* item, RyxDbItem*) {
  AdjustNewCriterion(item);
  AdjustDBItem(item);
}
void ArchiveExport::AdjustWebsiteItem(RyxWebsiteItem* item, RyxDbItem*) {
  AdjustNewCriterion(item);
  AdjustDBItem(item);
}
