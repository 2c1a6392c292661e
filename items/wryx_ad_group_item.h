// The scriptable ad group: WIRyxAdGroupItem over a RyxAdGroupItem.
//
// Failures: as WIRyxAdGroupItem says. Threads: user-interface thread only.
#ifndef ITEMS_WRYX_AD_GROUP_ITEM_H_
#define ITEMS_WRYX_AD_GROUP_ITEM_H_

#include <cstdint>

#include "interfaces/WIRyxAdGroupItem.h"
#include "items/wryx_db_item_impl.h"
#include "store/items/ryx_ad_group_item.h"

class Database;

class WRyxAdGroupItem : public WIRyxDbItemImpl<RyxAdGroupItem, WIRyxAdGroupItem> {
  NS_DECL_ISUPPORTS

 public:
  // Takes over |raw| (never null); |database| must outlive the object.
  WRyxAdGroupItem(RyxAdGroupItem* raw, Database* database, bool has_proposal,
                  bool has_conflicting_proposal);

  // Whether the ad group bids per thousand impressions: its own non-zero
  // CPC bid says no, else its non-zero CPM bid says yes, else its campaign
  // decides. NS_ERROR_UNEXPECTED when the campaign must decide and there is
  // no local campaign; NS_ERROR_FAILURE when the campaign's row cannot be
  // read; NS_ERROR_OUT_OF_MEMORY. |*cpm| is unchanged on failure.
  nsresult IsCpm(bool* cpm);

  // ---- WIRyxAdGroupItem -----------------------------------------------------
  NS_IMETHOD GetAdGroupId(int32_t* ad_group_id) override;
  NS_IMETHOD GetLocalCampaignId(int32_t* local_campaign_id) override;
  NS_IMETHOD SetLocalCampaignId(int32_t local_campaign_id) override;
  NS_IMETHOD GetCampaignId(int32_t* campaign_id) override;
  NS_IMETHOD SetCampaignId(int32_t campaign_id) override;
  NS_IMETHOD GetMaxCpc(int64_t* micros) override;
  NS_IMETHOD SetMaxCpc(int64_t micros) override;
  NS_IMETHOD GetMaxContentCpc(int64_t* micros) override;
  NS_IMETHOD SetMaxContentCpc(int64_t micros) override;
  NS_IMETHOD GetMaxCpm(int64_t* micros) override;
  NS_IMETHOD SetMaxCpm(int64_t micros) override;
  NS_IMETHOD GetName(nsAString& name) override;
  NS_IMETHOD SetName(const nsAString& name) override;
  NS_IMETHOD GetStatus(int16_t* status) override;
  NS_IMETHOD SetStatus(int16_t status) override;
  NS_IMETHOD GetWarnBeforeDeletion(bool* warn) override;
  NS_IMETHOD GetKeywordLocalIds(uint32_t* count, int32_t** ids) override;
  NS_IMETHOD GetWebsiteLocalIds(uint32_t* count, int32_t** ids) override;
  NS_IMETHOD GetCreativeLocalIds(bool include_deleted, uint32_t* count, int32_t** ids) override;

  // ---- WIRyxDbItem ----------------------------------------------------------
  NS_IMETHOD ClipboardMutate() override;

 protected:
  ~WRyxAdGroupItem() override;

  // Any ad group not Deleted.
  nsresult GetDeletableImpl(bool* deletable) override;

 private:
  // Whether a non-zero bid of the kind |want_cpm| fits: the IsCpm answer
  // in |*fits|, or IsCpm's failure.
  nsresult BidFits(bool want_cpm, bool* fits);
};

#endif  // ITEMS_WRYX_AD_GROUP_ITEM_H_
