// The bulk sheet's choice of rows: the local view of every item (EDITED rows
// and proposals left out, scratchpad campaigns too), each level in name
// order, every field.
//
// Threads: the exporting thread.
#ifndef EXCHANGE_BULKSHEET_EXPORT_H_
#define EXCHANGE_BULKSHEET_EXPORT_H_

#include <string>

#include "exchange/ryx_export.h"

class BulksheetExport : public RyxExport {
 public:
  // Takes ownership of |formatter|.
  BulksheetExport(Database* db, RyxFormatter* formatter);

  // A buffered file stream through the "UTF-16" converter.
  nsresult InitWithFile(nsIFile* file) override;

 protected:
  nsresult GetCampaignsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetCampaignKeywordsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetCampaignWebsitesInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetAdGroupsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetTextAdsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetKeywordsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetWebsitesInfo(int32_t parent, ItemsInfo* info) override;

 private:
  nsresult GetCommonInfo(ItemsInfo* info, const char* order) const;

  std::string row_filter_;
};

#endif  // EXCHANGE_BULKSHEET_EXPORT_H_
