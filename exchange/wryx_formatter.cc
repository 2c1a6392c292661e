/*
 * Adapts interface-typed items to the concrete formatter behind formatter_. An item is asked which
 * interface it supports, its raw item is cast to the matching type, and the call is forwarded.
 * Init must succeed before WriteItem is accepted, and Close ends that state; has_stream_ carries
 * it between the calls.
 */
#include "exchange/wryx_formatter.h"

#include "interfaces/WIRyxAdGroupItem.h"
#include "interfaces/WIRyxCampaignItem.h"
#include "interfaces/WIRyxCreativeItem.h"
#include "interfaces/WIRyxDbItem.h"
#include "interfaces/WIRyxKeywordItem.h"
#include "interfaces/WIRyxWebsiteItem.h"
#include "platform/nsCOMPtr.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"

NS_IMPL_QUERY_INTERFACE(WRyxFormatter, WIRyxFormatter)

namespace {

// The query's result is used only as a yes or no; callers go on with the raw item instead.
template <class Interface>
bool Is(WIRyxDbItem* item) {
  return static_cast<bool>(do_QueryInterface<Interface>(item));
}

}  // namespace

NS_IMETHODIMP WRyxFormatter::Init(nsIUnicharOutputStream* stream, int32_t flags) {
  if (!stream) return NS_ERROR_NULL_POINTER;
  if (!formatter_) return NS_ERROR_UNEXPECTED;
  nsresult rv = formatter_->Init(stream, flags);
  // A failed Init also clears the flag left by an earlier successful one, so writing is refused
  // until another Init succeeds.
  has_stream_ = NS_SUCCEEDED(rv);
  return rv;
}

NS_IMETHODIMP WRyxFormatter::WriteItem(WIRyxDbItem* item) {
  if (!item) return NS_ERROR_NULL_POINTER;
  // Without a stream nothing may be written (never initialised, or closed).
  if (!formatter_ || !has_stream_) return NS_ERROR_UNEXPECTED;
  RyxDbItem* raw = item->GetRawItem();
  if (!raw) return NS_ERROR_INVALID_ARG;
  // The static_casts are unchecked: they rely on the interface an item answers to matching the
  // class of its raw item. The first match wins.
  if (Is<WIRyxCampaignItem>(item)) {
    return formatter_->WriteCampaign(static_cast<RyxCampaignItem*>(raw), nullptr, kAllFieldsMask);
  }
  if (Is<WIRyxAdGroupItem>(item)) {
    return formatter_->WriteAdGroup(static_cast<RyxAdGroupItem*>(raw), nullptr, kAllFieldsMask);
  }
  if (Is<WIRyxKeywordItem>(item)) {
    return formatter_->WriteKeyword(static_cast<RyxKeywordItem*>(raw), nullptr, kAllFieldsMask);
  }
  if (Is<WIRyxWebsiteItem>(item)) {
    return formatter_->WriteWebsite(static_cast<RyxWebsiteItem*>(raw), nullptr, kAllFieldsMask);
  }
  if (Is<WIRyxCreativeItem>(item)) {
    return formatter_->WriteTextAd(static_cast<RyxCreativeItem*>(raw), nullptr, kAllFieldsMask);
  }
  return NS_ERROR_INVALID_ARG;
}

// Takes campaigns and ad groups only, and does not require a stream, unlike WriteItem.
NS_IMETHODIMP WRyxFormatter::SetParentFields(WIRyxDbItem* item) {
  if (!item) return NS_ERROR_NULL_POINTER;
  if (!formatter_) return NS_ERROR_UNEXPECTED;
  RyxDbItem* raw = item->GetRawItem();
  if (!raw) return NS_ERROR_INVALID_ARG;
  if (Is<WIRyxCampaignItem>(item)) {
    return formatter_->SetCampaignParentFields(static_cast<RyxCampaignItem*>(raw));
  }
  if (Is<WIRyxAdGroupItem>(item)) {
    return formatter_->SetAdGroupParentFields(static_cast<RyxAdGroupItem*>(raw));
  }
  return NS_ERROR_INVALID_ARG;
}

NS_IMETHODIMP WRyxFormatter::Close() {
  if (!formatter_) return NS_ERROR_UNEXPECTED;
  // Cleared before forwarding, so WriteItem is refused even if the formatter's Close fails.
  has_stream_ = false;
  return formatter_->Close();
}
