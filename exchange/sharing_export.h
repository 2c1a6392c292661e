// The sharing file's choice of rows: what the user changed, each with its
// operation and partner, plus the unchanged containers that lead to the
// changes and, where some item of a container was edited, every item of it
// with the union of the edited fields.
//
// Threads: the exporting thread.
#ifndef EXCHANGE_SHARING_EXPORT_H_
#define EXCHANGE_SHARING_EXPORT_H_

#include <string>

#include "exchange/downloaded_probe.h"
#include "exchange/ryx_export.h"

class SharingExport : public RyxExport {
 public:
  // Takes ownership of |formatter|; prepares its statements.
  SharingExport(Database* db, RyxFormatter* formatter);
  ~SharingExport() override;

  // A zip container with the one entry "data.xml".
  nsresult InitWithFile(nsIFile* file) override;

 protected:
  nsresult GetCampaignsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetCampaignKeywordsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetCampaignWebsitesInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetAdGroupsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetTextAdsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetKeywordsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetNegativeKeywordsInfo(int32_t parent, ItemsInfo* info) override;
  nsresult GetWebsitesInfo(int32_t parent, ItemsInfo* info) override;
  bool NeedRelatedItem() override { return true; }

 private:
  enum Edited {
    kEditedCampaigns,
    kEditedCampaignKeywords,
    kEditedCampaignWebsites,
    kEditedAdGroups,
    kEditedKeywords,
    kEditedNegativeKeywords,
    kEditedWebsites,
    kEditedCreatives,
    kEditedCount,
  };

  // The fields the local edit of one row changed (all for a new row).
  template <class Item>
  FieldMask CalculateItemFieldMask(int32_t local_id);
  // The union over the edited rows of a container; 302 when the query
  // fails, the mask then unwritten.
  template <class Item>
  nsresult CalculateFieldMask(int32_t parent_id, Edited statement, FieldMask* mask);
  void GetCommonInfo(ItemsInfo* info, FieldMask mask) const;
  // A child container: its edited rows' mask, complete when some row was
  // edited and the parent's children were downloaded.
  template <class Item>
  nsresult GetChildInfo(int32_t parent, Edited which, bool campaign_level, ItemsInfo* info);

  std::string all_states_filter_;
  std::string changed_states_filter_;
  std::string campaign_filter_;
  std::string ad_group_filter_;
  DownloadedProbe probe_;
  SQLStatement edited_[kEditedCount];
};

#endif  // EXCHANGE_SHARING_EXPORT_H_
