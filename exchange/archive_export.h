// The archive's choice of rows: a snapshot of the account as the user sees
// it, every item with all its fields, presented as unchanged. A campaign or
// ad group this copy deleted is written with the deleted status; deleted
// keywords, websites and text ads are left out.
//
// Threads: the exporting thread.
#ifndef EXCHANGE_ARCHIVE_EXPORT_H_
#define EXCHANGE_ARCHIVE_EXPORT_H_

#include <string>

#include "exchange/downloaded_probe.h"
#include "exchange/ryx_export.h"

class ArchiveExport : public RyxExport {
 public:
  // Takes ownership of |formatter|.
  ArchiveExport(Database* db, RyxFormatter* formatter);

  // A zip container with the one entry "data.xml".
  nsresult InitWithFile(nsIFile* file) override;

 protected:
  nsresult GetCampaignsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetCampaignKeywordsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetCampaignWebsitesInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetAdGroupsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetTextAdsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetKeywordsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetWebsitesInfo(int32_t parent, ItemsInfo* info) override;
  void AdjustCampaignItem(RyxCampaignItem* item, RyxDbItem* related) override;
  void AdjustAdGroupItem(RyxAdGroupItem* item, RyxDbItem* related) override;
  void AdjustTextAdItem(RyxCreativeItem* item, RyxDbItem* related) override;
  void AdjustKeywordItem(RyxKeywordItem* item, RyxDbItem* related) override;
  void AdjustWebsiteItem(RyxWebsiteItem* item, RyxDbItem* related) override;

 private:
  static void GetCommonInfo(ItemsInfo* info);
  static void AdjustDBItem(RyxDbItem* item);
  template <class Criterion>
  static void AdjustNewCriterion(Criterion* item);

  std::string campaign_filter_;
  std::string ad_group_filter_;
  std::string child_filter_;
  DownloadedProbe probe_;
};

#endif  // EXCHANGE_ARCHIVE_EXPORT_H_
