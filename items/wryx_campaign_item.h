// The scriptable campaign: WIRyxCampaignItem over a RyxCampaignItem.
//
// Failures: as WIRyxCampaignItem says. Threads: user-interface thread only.
#ifndef ITEMS_WRYX_CAMPAIGN_ITEM_H_
#define ITEMS_WRYX_CAMPAIGN_ITEM_H_

#include <cstdint>
#include <string>

#include "interfaces/WIRyxCampaignItem.h"
#include "items/wryx_db_item_impl.h"
#include "store/items/ryx_campaign_item.h"

class Database;
class nsIPropertyBag2;

class WRyxCampaignItem : public WIRyxDbItemImpl<RyxCampaignItem, WIRyxCampaignItem> {
  NS_DECL_ISUPPORTS

 public:
  // Takes over |raw| (never null); |database| must outlive the object.
  WRyxCampaignItem(RyxCampaignItem* raw, Database* database, bool has_proposal,
                   bool has_conflicting_proposal);

  // The text of a query over the ad groups of one campaign: "select
  // |select_list|" over AdGroups as ag, with vag the version shown (its
  // pending proposal when |blending|, else the row itself), of the campaign
  // that |campaign_id_expression| names, in the states the tree shows,
  // narrowed by the booleans of |filter| (null: none). The hidden-deleted
  // preference is read when the filter asks for it. Never fails; texts of
  // the caller's choosing only, so no value of script enters the SQL.
  static std::string BuildAdGroupsQuery(nsIPropertyBag2* filter, bool blending,
                                        const char* select_list,
                                        const char* campaign_id_expression);

  // ---- WIRyxCampaignItem ----------------------------------------------------
  NS_IMETHOD GetCampaignId(int32_t* campaign_id) override;
  NS_IMETHOD GetName(nsAString& name) override;
  NS_IMETHOD SetName(const nsAString& name) override;
  NS_IMETHOD GetDailyBudget(int64_t* micros) override;
  NS_IMETHOD SetDailyBudget(int64_t micros) override;
  NS_IMETHOD GetStartDate(int32_t* date) override;
  NS_IMETHOD SetStartDate(int32_t date) override;
  NS_IMETHOD GetEndDate(int32_t* date) override;
  NS_IMETHOD SetEndDate(int32_t date) override;
  NS_IMETHOD GetOptInContent(bool* on) override;
  NS_IMETHOD SetOptInContent(bool on) override;
  NS_IMETHOD GetEnableContentBids(bool* on) override;
  NS_IMETHOD SetEnableContentBids(bool on) override;
  NS_IMETHOD GetOptInSearch(int16_t* choice) override;
  NS_IMETHOD SetOptInSearch(int16_t choice) override;
  NS_IMETHOD GetStatus(int16_t* status) override;
  NS_IMETHOD SetStatus(int16_t status) override;
  NS_IMETHOD GetTargeting(int16_t* targeting) override;
  NS_IMETHOD SetTargeting(int16_t targeting) override;
  NS_IMETHOD GetIsCpm(bool* cpm) override;
  NS_IMETHOD GetLanguages(nsAString& languages) override;
  NS_IMETHOD SetLanguages(const nsAString& languages) override;
  NS_IMETHOD GetCountries(nsAString& countries) override;
  NS_IMETHOD SetCountries(const nsAString& countries) override;
  NS_IMETHOD GetComplexGeoTarget(bool* complex) override;
  NS_IMETHOD GetWarnBeforeDeletion(bool* warn) override;
  NS_IMETHOD GetCanMakeScratchpad(bool* can) override;
  NS_IMETHOD GetNegativeLocalIds(uint32_t* count, int32_t** ids) override;
  NS_IMETHOD GetNegativeWebsiteLocalIds(uint32_t* count, int32_t** ids) override;
  NS_IMETHOD GetAdGroupLocalIds(nsIPropertyBag2* filter, int32_t** ids, PRUnichar*** names,
                                uint32_t* count) override;

  // ---- WIRyxDbItem ----------------------------------------------------------
  NS_IMETHOD ClipboardMutate() override;

 protected:
  ~WRyxCampaignItem() override;

  // Active, Paused and Scratchpad campaigns, and any in a NEW row.
  nsresult GetDeletableImpl(bool* deletable) override;
};

#endif  // ITEMS_WRYX_CAMPAIGN_ITEM_H_
