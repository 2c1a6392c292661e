// What keywords and websites share as scriptable objects, so that a list of
// mixed criteria (the campaign negatives) can be read and edited through one
// interface: ids, parents, destination URL, the negative and
// campaign-negative flags, the criterion's text and match type, paused and
// the exemption request.
//
// Setters write the item in memory only and set the field's mask bit where
// it has one; Change or Add stores them. Text getters give UTF-16, setters
// store UTF-8, whole; malformed UTF-16 becomes U+FFFD.
//
// Failures: NS_ERROR_NULL_POINTER for a null out-parameter;
// NS_ERROR_INVALID_ARG for an ad group id below 1 or a match type outside
// 0-2 (nothing changed). Threads: user-interface thread only.
#ifndef INTERFACES_WIRYXCRITERIONITEM_H_
#define INTERFACES_WIRYXCRITERIONITEM_H_

#include <cstdint>

#include "interfaces/WIRyxDbItem.h"
#include "interfaces/ryx_iids.h"

class WIRyxCriterionItem : public WIRyxDbItem {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXCRITERIONITEM_IID)

  // The service id; not positive while the criterion is not on the service.
  NS_IMETHOD GetCriterionId(int64_t* criterion_id) = 0;
  NS_IMETHOD GetLocalAdGroupId(int32_t* local_ad_group_id) = 0;
  // Makes the criterion one of ad group |local_ad_group_id| (no longer a
  // campaign negative). NS_ERROR_INVALID_ARG below 1.
  NS_IMETHOD SetLocalAdGroupId(int32_t local_ad_group_id) = 0;
  NS_IMETHOD GetAdGroupId(int32_t* ad_group_id) = 0;
  NS_IMETHOD SetAdGroupId(int32_t ad_group_id) = 0;
  NS_IMETHOD GetLocalCampaignId(int32_t* local_campaign_id) = 0;
  // Any id but -1 makes the criterion a negative of that campaign; -1 makes
  // it an ad group's criterion again.
  NS_IMETHOD SetLocalCampaignId(int32_t local_campaign_id) = 0;
  NS_IMETHOD GetCampaignId(int32_t* campaign_id) = 0;
  NS_IMETHOD SetCampaignId(int32_t campaign_id) = 0;
  NS_IMETHOD GetDestinationUrl(nsAString& url) = 0;
  NS_IMETHOD SetDestinationUrl(const nsAString& url) = 0;
  NS_IMETHOD GetNegative(bool* negative) = 0;
  NS_IMETHOD SetNegative(bool negative) = 0;
  NS_IMETHOD GetCampaignNegative(bool* campaign_negative) = 0;
  NS_IMETHOD SetCampaignNegative(bool campaign_negative) = 0;
  // The text that names the criterion: a keyword's text, a website's URL.
  NS_IMETHOD GetEffectiveText(nsAString& text) = 0;
  NS_IMETHOD SetEffectiveText(const nsAString& text) = 0;
  // A keyword's match type; 3 (no match type) for a website.
  NS_IMETHOD GetEffectiveMatchType(int16_t* match_type) = 0;
  // Sets a keyword's match type; a website ignores it and succeeds.
  NS_IMETHOD SetEffectiveMatchType(int16_t match_type) = 0;
  NS_IMETHOD GetPaused(bool* paused) = 0;
  NS_IMETHOD SetPaused(bool paused) = 0;
  NS_IMETHOD GetExemptionRequest(nsAString& request) = 0;
  NS_IMETHOD SetExemptionRequest(const nsAString& request) = 0;
  // A criterion the service removed while this copy held an edit of it
  // lives on as two rows, the removed one and a new one that keeps the
  // edit to add it again: for either, the local id of the other; -1 for
  // any other row or when the store cannot tell.
  NS_IMETHOD GetKeptEditTwin(int32_t* local_id) = 0;
};

#endif  // INTERFACES_WIRYXCRITERIONITEM_H_
