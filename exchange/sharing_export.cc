/*
 * Decides, container by container, which rows a sharing file gets and with which fields. The
 * constructor prepares one query per kind of edited row; the Get...Info methods run the matching
 * one for a parent, join the changed fields of the rows it finds into a mask, and fill ItemsInfo
 * from it. A mask of zero means no field edits, and a filter for changed rows is used; any other
 * mask selects the filter of all states. Below the campaigns, a container with edits is complete
 * only if the probe finds its parent downloaded.
 */
#include "exchange/sharing_export.h"

#include <memory>

#include "service/error_codes.h"
#include "store/database.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"

SharingExport::SharingExport(Database* db, RyxFormatter* formatter)
    : RyxExport(db, formatter),
      all_states_filter_(Statements::DoSubstitution(kBulksheetRowFilter)),
      changed_states_filter_(Statements::DoSubstitution(kSharingChangedStates)),
      campaign_filter_(Statements::DoSubstitution(kSharingCampaignFilter)),
      ad_group_filter_(Statements::DoSubstitution(kSharingAdGroupFilter)),
      probe_(db) {
  // The order must follow the Edited enum, whose values index both this table and edited_. A
  // swapped pair would give one kind's row ids to another kind's item class.
  static const char* const kTexts[kEditedCount] = {
      kSharingEditedCampaigns, kSharingEditedCampaignKeywords, kSharingEditedCampaignWebsites,
      kSharingEditedAdGroups,  kSharingEditedKeywords,         kSharingEditedNegativeKeywords,
      kSharingEditedWebsites,  kSharingEditedCreatives,
  };
  for (int i = 0; i < kEditedCount; ++i) {
    edited_[i].db = statements();
    if (!statements()) continue;
    // A query that cannot be prepared does not stop construction; CalculateFieldMask finds it
    // invalid and returns kExportSqlError once its container is asked for.
    edited_[i].stmt = Statement(statements(), Statements::DoSubstitution(kTexts[i]).c_str(),
                                Statement::OnPrepareFailure::kQuiet);
  }
}

SharingExport::~SharingExport() {
  for (SQLStatement& statement : edited_) statement.Finalize();
}

nsresult SharingExport::InitWithFile(nsIFile* file) { return OpenZipEntryStream(file, "data.xml"); }

template <class Item>
FieldMask SharingExport::CalculateItemFieldMask(int32_t local_id) {
  Item item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements())) return 0;
  std::unique_ptr<RyxDbItem> partner;
  // An edited row is compared with its base row, but the old half of an edited move with its
  // annex. Deleted rows and moves without an edit fall to the default: they change no field, so
  // they do not widen the container.
  switch (item.state()) {
    case IS_EDIT:
    case MOVED_TO_IS_EDIT: partner.reset(item.GetBaseItem(statements())); break;
    case MOVED_FROM_EDITED: partner.reset(item.GetAnnexItem(statements())); break;
    case NEW: return kAllFieldsMask;
    default: return 0;
  }
  // Without its partner an edited row counts no fields.
  return partner ? item.DifferingFieldsMask(partner.get()) : 0;
}

template <class Item>
nsresult SharingExport::CalculateFieldMask(int32_t parent_id, Edited which, FieldMask* mask) {
  Statement& statement = edited_[which].stmt;
  if (!statement.is_valid()) return NS_ERROR_GENERATE_RYX(ErrorCodes::kExportSqlError);
  statement.BindInt(1, parent_id);
  FieldMask result = 0;
  std::vector<int32_t> ids;
  while (statement.Step()) ids.push_back(statement.ColumnInt(0));
  // Step() returns false at the last row and on an error alike; done() tells them apart and is
  // read before Reset(). The ids are gathered first so that this query is finished before the
  // items are read through other statements.
  const bool done = statement.done();
  statement.Reset();
  if (!done) return NS_ERROR_GENERATE_RYX(ErrorCodes::kExportSqlError);
  // Rows that changed fields 0x1 and 0x4 give 0x5, and both fields then apply to the whole
  // container.
  for (int32_t id : ids) result |= CalculateItemFieldMask<Item>(id);
  *mask = result;
  return NS_OK;
}

void SharingExport::GetCommonInfo(ItemsInfo* info, FieldMask mask) const {
  info->field_mask = mask;
  info->complete = mask != 0;
  info->filter = mask != 0 ? all_states_filter_ : changed_states_filter_;
  info->order.clear();
}

nsresult SharingExport::GetCampaignsInfo(int32_t parent, ItemsInfo* info) {
  FieldMask mask = 0;
  // With a context campaign its row alone decides: edits of other campaigns add no fields, and the
  // query is not run.
  if (context_campaign() >= 0) {
    mask = CalculateItemFieldMask<RyxCampaignItem>(context_campaign());
  } else {
    nsresult rv = CalculateFieldMask<RyxCampaignItem>(parent, kEditedCampaigns, &mask);
    if (NS_FAILED(rv)) return rv;
  }
  GetCommonInfo(info, mask);
  // Replaces the changed-rows filter, which would leave out an unchanged campaign that holds a
  // changed keyword.
  if (mask == 0) info->filter = campaign_filter_;
  return NS_OK;
}

nsresult SharingExport::GetAdGroupsInfo(int32_t campaign, ItemsInfo* info) {
  FieldMask mask = 0;
  if (context_ad_group() >= 0) {
    mask = CalculateItemFieldMask<RyxAdGroupItem>(context_ad_group());
  } else {
    nsresult rv = CalculateFieldMask<RyxAdGroupItem>(campaign, kEditedAdGroups, &mask);
    if (NS_FAILED(rv)) return rv;
  }
  GetCommonInfo(info, mask);
  if (mask == 0) {
    info->filter = ad_group_filter_;
  } else {
    // GetCommonInfo has already set complete for any non-zero mask; this narrows it to campaigns
    // whose children were downloaded.
    info->complete = probe_.IsCampaignDownloaded(campaign);
  }
  return NS_OK;
}

template <class Item>
nsresult SharingExport::GetChildInfo(int32_t parent, Edited which, bool campaign_level,
                                     ItemsInfo* info) {
  FieldMask mask = 0;
  nsresult rv = CalculateFieldMask<Item>(parent, which, &mask);
  if (NS_FAILED(rv)) return rv;
  GetCommonInfo(info, mask);
  if (mask != 0) {
    // |campaign_level| has to agree with the kind of |parent|, or the probe would look up a
    // campaign's id as an ad group's. With a zero mask the probe is not asked and complete stays
    // false.
    info->complete =
        campaign_level ? probe_.IsCampaignDownloaded(parent) : probe_.IsAdGroupDownloaded(parent);
  }
  return NS_OK;
}

nsresult SharingExport::GetCampaignKeywordsInfo(int32_t campaign, ItemsInfo* info) {
  return GetChildInfo<RyxKeywordItem>(campaign, kEditedCampaignKeywords, true, info);
}

nsresult SharingExport::GetCampaignWebsitesInfo(int32_t campaign, ItemsInfo* info) {
  return GetChildInfo<RyxWebsiteItem>(campaign, kEditedCampaignWebsites, true, info);
}

// Negative and ordinary keywords share one item class, so only the query chosen here keeps edits
// of one from widening the other.
nsresult SharingExport::GetNegativeKeywordsInfo(int32_t ad_group, ItemsInfo* info) {
  return GetChildInfo<RyxKeywordItem>(ad_group, kEditedNegativeKeywords, false, info);
}

nsresult SharingExport::GetKeywordsInfo(int32_t ad_group, ItemsInfo* info) {
  return GetChildInfo<RyxKeywordItem>(ad_group, kEditedKeywords, false, info);
}

nsresult SharingExport::GetWebsitesInfo(int32_t ad_group, ItemsInfo* info) {
  return GetChildInfo<RyxWebsiteItem>(ad_group, kEditedWebsites, false, info);
}

nsresult SharingExport::GetTextAdsInfo(int32_t ad_group, ItemsInfo* info) {
  return GetChildInfo<RyxCreativeItem>(ad_group, kEditedCreatives, false, info);
}
