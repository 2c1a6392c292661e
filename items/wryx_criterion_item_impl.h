// What the two criterion kinds' scriptable objects share: WIRyxDbItemImpl
// (items/wryx_db_item_impl.h) with WIRyxCriterionItem added, over the
// keyword's or website's raw store item (Raw) and the kind's interface
// (Iface).
//
// Failures: as the interface says; the getters refuse a null out pointer
// (NS_ERROR_NULL_POINTER) and the text setters a text the service's XML
// cannot carry (NS_ERROR_INVALID_ARG). Threads: user-interface thread only,
// as its base.
#ifndef ITEMS_WRYX_CRITERION_ITEM_IMPL_H_
#define ITEMS_WRYX_CRITERION_ITEM_IMPL_H_

#include <cstdint>

#include "interfaces/WIRyxCriterionItem.h"
#include "items/wryx_db_item_impl.h"
#include "platform/nsString.h"
#include "store/rows/item_state.h"

template <class Raw, class Iface>
class WIRyxCriterionItemImpl : public WIRyxDbItemImpl<Raw, Iface> {
 public:
  using Base = WIRyxDbItemImpl<Raw, Iface>;
  using Base::Base;

  // ---- WIRyxCriterionItem ---------------------------------------------------

  NS_IMETHOD GetCriterionId(int64_t* criterion_id) override {
    if (!criterion_id) return NS_ERROR_NULL_POINTER;
    *criterion_id = this->raw()->criterion_id();
    return NS_OK;
  }

  NS_IMETHOD GetLocalAdGroupId(int32_t* local_ad_group_id) override {
    if (!local_ad_group_id) return NS_ERROR_NULL_POINTER;
    *local_ad_group_id = this->raw()->local_ad_group_id();
    return NS_OK;
  }

  NS_IMETHOD SetLocalAdGroupId(int32_t local_ad_group_id) override {
    if (local_ad_group_id < 1) return NS_ERROR_INVALID_ARG;
    this->raw()->set_local_ad_group_id(local_ad_group_id);
    // A criterion under an ad group is no campaign negative.
    this->raw()->set_campaign_negative(false);
    return NS_OK;
  }

  NS_IMETHOD GetAdGroupId(int32_t* ad_group_id) override {
    if (!ad_group_id) return NS_ERROR_NULL_POINTER;
    *ad_group_id = this->raw()->ad_group_id();
    return NS_OK;
  }

  NS_IMETHOD SetAdGroupId(int32_t ad_group_id) override {
    this->raw()->set_ad_group_id(ad_group_id);
    return NS_OK;
  }

  NS_IMETHOD GetLocalCampaignId(int32_t* local_campaign_id) override {
    if (!local_campaign_id) return NS_ERROR_NULL_POINTER;
    *local_campaign_id = this->raw()->local_campaign_id();
    return NS_OK;
  }

  NS_IMETHOD SetLocalCampaignId(int32_t local_campaign_id) override {
    this->raw()->set_local_campaign_id(local_campaign_id);
    // The flag picks which parent ids the store uses.
    this->raw()->set_campaign_negative(local_campaign_id != -1);
    return NS_OK;
  }

  NS_IMETHOD GetCampaignId(int32_t* campaign_id) override {
    if (!campaign_id) return NS_ERROR_NULL_POINTER;
    *campaign_id = this->raw()->campaign_id();
    return NS_OK;
  }

  NS_IMETHOD SetCampaignId(int32_t campaign_id) override {
    this->raw()->set_campaign_id(campaign_id);
    return NS_OK;
  }

  NS_IMETHOD GetDestinationUrl(nsAString& url) override {
    Base::ToScript(this->raw()->destination_url(), url);
    return NS_OK;
  }

  NS_IMETHOD SetDestinationUrl(const nsAString& url) override {
    if (!Base::IsXmlText(url)) return NS_ERROR_INVALID_ARG;
    this->raw()->set_destination_url(Base::FromScript(url));
    return NS_OK;
  }

  NS_IMETHOD GetNegative(bool* negative) override {
    if (!negative) return NS_ERROR_NULL_POINTER;
    *negative = this->raw()->negative();
    return NS_OK;
  }

  NS_IMETHOD SetNegative(bool negative) override {
    this->raw()->set_negative(negative);
    return NS_OK;
  }

  NS_IMETHOD GetCampaignNegative(bool* campaign_negative) override {
    if (!campaign_negative) return NS_ERROR_NULL_POINTER;
    *campaign_negative = this->raw()->is_campaign_negative();
    return NS_OK;
  }

  NS_IMETHOD SetCampaignNegative(bool campaign_negative) override {
    this->raw()->set_campaign_negative(campaign_negative);
    return NS_OK;
  }

  // Each kind names its criterion its own way.
  NS_IMETHOD GetEffectiveText(nsAString& /*text*/) override { return NS_ERROR_FAILURE; }
  NS_IMETHOD SetEffectiveText(const nsAString& /*text*/) override { return NS_ERROR_FAILURE; }

  // 3 is no match type: what a website answers.
  NS_IMETHOD GetEffectiveMatchType(int16_t* match_type) override {
    if (!match_type) return NS_ERROR_NULL_POINTER;
    *match_type = 3;
    return NS_OK;
  }

  NS_IMETHOD SetEffectiveMatchType(int16_t /*match_type*/) override { return NS_OK; }

  NS_IMETHOD GetPaused(bool* paused) override {
    if (!paused) return NS_ERROR_NULL_POINTER;
    *paused = this->raw()->paused();
    return NS_OK;
  }

  NS_IMETHOD SetPaused(bool paused) override {
    this->raw()->set_paused(paused);
    return NS_OK;
  }

  NS_IMETHOD GetExemptionRequest(nsAString& request) override {
    Base::ToScript(this->raw()->exemption_request(), request);
    return NS_OK;
  }

  NS_IMETHOD SetExemptionRequest(const nsAString& request) override {
    if (!Base::IsXmlText(request)) return NS_ERROR_INVALID_ARG;
    this->raw()->set_exemption_request(Base::FromScript(request));
    return NS_OK;
  }

  NS_IMETHOD GetKeptEditTwin(int32_t* local_id) override {
    if (!local_id) return NS_ERROR_NULL_POINTER;
    Statements* statements = this->statements();
    *local_id = statements ? statements->KeptEditTwin(this->raw()) : -1;
    return NS_OK;
  }

 protected:
  ~WIRyxCriterionItemImpl() override = default;

  // A criterion can be deleted unless it is gone already.
  nsresult GetDeletableImpl(bool* deletable) override {
    const int32_t state = this->raw()->state();
    *deletable = state != DELETED && state != NO_LONGER_ON_SERVER;
    return NS_OK;
  }
};

#endif  // ITEMS_WRYX_CRITERION_ITEM_IMPL_H_
