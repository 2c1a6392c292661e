// The scriptable face of one ad group: its properties, the rule that it
// bids either per click or per thousand impressions, and the lists of its
// children.
//
// Setters write the ad group in memory and set the field's mask bit; Change
// or Add stores them. A bid that does not fit the ad group's kind is
// silently kept: success, nothing changed.
//
// Failures: NS_ERROR_NULL_POINTER for a null out-parameter;
// NS_ERROR_INVALID_ARG for a status outside 0-2, given or stored; a non-zero
// bid whose kind the campaign must decide: NS_ERROR_UNEXPECTED without a
// local campaign, NS_ERROR_FAILURE when the campaign cannot be read (nothing
// changed); the lists NS_ERROR_OUT_OF_MEMORY (0 and null) when a copy
// fails. Threads: user-interface thread only.
#ifndef INTERFACES_WIRYXADGROUPITEM_H_
#define INTERFACES_WIRYXADGROUPITEM_H_

#include <cstdint>

#include "interfaces/WIRyxDbItem.h"
#include "interfaces/ryx_iids.h"

class WIRyxAdGroupItem : public WIRyxDbItem {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXADGROUPITEM_IID)

  NS_IMETHOD GetAdGroupId(int32_t* ad_group_id) = 0;
  NS_IMETHOD GetLocalCampaignId(int32_t* local_campaign_id) = 0;
  // A new parent makes Change a move.
  NS_IMETHOD SetLocalCampaignId(int32_t local_campaign_id) = 0;
  NS_IMETHOD GetCampaignId(int32_t* campaign_id) = 0;
  NS_IMETHOD SetCampaignId(int32_t campaign_id) = 0;
  NS_IMETHOD GetMaxCpc(int64_t* micros) = 0;
  // 0 always; a non-zero bid only when the ad group is not CPM.
  NS_IMETHOD SetMaxCpc(int64_t micros) = 0;
  NS_IMETHOD GetMaxContentCpc(int64_t* micros) = 0;
  // As SetMaxCpc.
  NS_IMETHOD SetMaxContentCpc(int64_t micros) = 0;
  NS_IMETHOD GetMaxCpm(int64_t* micros) = 0;
  // 0 always; a non-zero bid only when the ad group is CPM.
  NS_IMETHOD SetMaxCpm(int64_t micros) = 0;
  NS_IMETHOD GetName(nsAString& name) = 0;
  NS_IMETHOD SetName(const nsAString& name) = 0;
  // 0 Enabled, 1 Paused, 2 Deleted.
  NS_IMETHOD GetStatus(int16_t* status) = 0;
  NS_IMETHOD SetStatus(int16_t status) = 0;
  // Whether deleting the ad group also removes local creations under it
  // (true too when it has no row).
  NS_IMETHOD GetWarnBeforeDeletion(bool* warn) = 0;
  // Local ids of the ad group's current keywords, websites and creatives
  // (Disabled creatives only with |include_deleted|), in nsMemory blocks the
  // caller frees; none: 0 and null.
  NS_IMETHOD GetKeywordLocalIds(uint32_t* count, int32_t** ids) = 0;
  NS_IMETHOD GetWebsiteLocalIds(uint32_t* count, int32_t** ids) = 0;
  NS_IMETHOD GetCreativeLocalIds(bool include_deleted, uint32_t* count, int32_t** ids) = 0;
};

#endif  // INTERFACES_WIRYXADGROUPITEM_H_
