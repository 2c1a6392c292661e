/*
 * Puts a text ad's raw store item behind its scriptable interface. Getters copy fields out;
 * setters check statuses, texts and the local ad group id before the raw item is touched, so a
 * refused value changes nothing. ClipboardMutate prepares a copy for pasting, and GetDeletableImpl
 * decides from the status alone.
 */
#include "items/wryx_creative_item.h"

namespace {

// Both ends are valid. Serves the stored status and the one from script alike, as a 16-bit value
// widens without loss.
bool ValidStatus(int32_t status) {
  return status >= RyxCreativeItem::STATUS_ENABLED && status <= RyxCreativeItem::STATUS_PAUSED;
}

}  // namespace

NS_IMPL_QUERY_INTERFACE(WRyxCreativeItem, WIRyxCreativeItem, WIRyxDbItem)

WRyxCreativeItem::WRyxCreativeItem(RyxCreativeItem* raw, Database* database, bool has_proposal,
                                   bool has_conflicting_proposal)
    : WIRyxDbItemImpl(raw, database, has_proposal, has_conflicting_proposal) {}

WRyxCreativeItem::~WRyxCreativeItem() = default;

NS_IMETHODIMP WRyxCreativeItem::GetCreativeId(int32_t* creative_id) {
  if (!creative_id) return NS_ERROR_NULL_POINTER;
  *creative_id = raw()->creative_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetLocalAdGroupId(int32_t* local_ad_group_id) {
  if (!local_ad_group_id) return NS_ERROR_NULL_POINTER;
  *local_ad_group_id = raw()->local_ad_group_id();
  return NS_OK;
}

// Local ids start at 1 here, so 0 and the -1 used elsewhere for "none" are refused.
NS_IMETHODIMP WRyxCreativeItem::SetLocalAdGroupId(int32_t local_ad_group_id) {
  if (local_ad_group_id < 1) return NS_ERROR_INVALID_ARG;
  raw()->set_local_ad_group_id(local_ad_group_id);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetAdGroupId(int32_t* ad_group_id) {
  if (!ad_group_id) return NS_ERROR_NULL_POINTER;
  *ad_group_id = raw()->ad_group_id();
  return NS_OK;
}

// Takes any value, -1 included. It does not touch the local ad group id, nor does
// SetLocalAdGroupId touch this one, so a caller moving an ad sets each itself.
NS_IMETHODIMP WRyxCreativeItem::SetAdGroupId(int32_t ad_group_id) {
  raw()->set_ad_group_id(ad_group_id);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetStatus(int16_t* status) {
  if (!status) return NS_ERROR_NULL_POINTER;
  // Checked before narrowing, so that no stored value reads as another.
  const int32_t stored = raw()->status();
  // A stored value out of range is reported as an error and the out value is left alone.
  if (!ValidStatus(stored)) return NS_ERROR_INVALID_ARG;
  *status = static_cast<int16_t>(stored);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::SetStatus(int16_t status) {
  if (!ValidStatus(status)) return NS_ERROR_INVALID_ARG;
  raw()->set_status(status);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetDisapproved(bool* disapproved) {
  if (!disapproved) return NS_ERROR_NULL_POINTER;
  *disapproved = raw()->disapproved();
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::SetDisapproved(bool disapproved) {
  raw()->set_disapproved(disapproved);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetHeadline(nsAString& text) {
  ToScript(raw()->headline(), text);
  return NS_OK;
}

// The text is checked in its script form, then converted. The other text setters below follow the
// same order.
NS_IMETHODIMP WRyxCreativeItem::SetHeadline(const nsAString& text) {
  if (!IsXmlText(text)) return NS_ERROR_INVALID_ARG;
  raw()->set_headline(FromScript(text));
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetDescription1(nsAString& text) {
  ToScript(raw()->description1(), text);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::SetDescription1(const nsAString& text) {
  if (!IsXmlText(text)) return NS_ERROR_INVALID_ARG;
  raw()->set_description1(FromScript(text));
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetDescription2(nsAString& text) {
  ToScript(raw()->description2(), text);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::SetDescription2(const nsAString& text) {
  if (!IsXmlText(text)) return NS_ERROR_INVALID_ARG;
  raw()->set_description2(FromScript(text));
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetDisplayUrl(nsAString& url) {
  ToScript(raw()->display_url(), url);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::SetDisplayUrl(const nsAString& url) {
  if (!IsXmlText(url)) return NS_ERROR_INVALID_ARG;
  raw()->set_display_url(FromScript(url));
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetDestinationUrl(nsAString& url) {
  ToScript(raw()->destination_url(), url);
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::SetDestinationUrl(const nsAString& url) {
  if (!IsXmlText(url)) return NS_ERROR_INVALID_ARG;
  raw()->set_destination_url(FromScript(url));
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::GetExemptionRequest(nsAString& request) {
  ToScript(raw()->exemption_request(), request);
  return NS_OK;
}

// ClipboardMutate does not clear this, so a pasted copy keeps the request of its source.
NS_IMETHODIMP WRyxCreativeItem::SetExemptionRequest(const nsAString& request) {
  if (!IsXmlText(request)) return NS_ERROR_INVALID_ARG;
  raw()->set_exemption_request(FromScript(request));
  return NS_OK;
}

NS_IMETHODIMP WRyxCreativeItem::ClipboardMutate() {
  // A pasted copy is a new, running ad that the service has not reviewed.
  raw()->set_creative_id(-1);
  // A paused ad is also enabled by pasting, unlike a campaign, whose copy stays paused.
  raw()->set_status(RyxCreativeItem::STATUS_ENABLED);
  raw()->set_disapproved(false);
  return NS_OK;
}

// A paused ad can be deleted. The row state plays no part, so a Disabled ad cannot be deleted even
// in a NEW row.
nsresult WRyxCreativeItem::GetDeletableImpl(bool* deletable) {
  *deletable = raw()->status() != RyxCreativeItem::STATUS_DISABLED;
  return NS_OK;
}
