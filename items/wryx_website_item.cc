/*
 * Gives script access to one website placement by forwarding to the raw item that the base class
 * owns. The effective-text calls share the URL's own getter and setter, so both routes convert and
 * check alike. Changes stay in memory until an inherited operation such as Add or Change passes
 * the item to the store.
 */
#include "items/wryx_website_item.h"

NS_IMPL_QUERY_INTERFACE(WRyxWebsiteItem, WIRyxWebsiteItem, WIRyxCriterionItem, WIRyxDbItem)

WRyxWebsiteItem::WRyxWebsiteItem(RyxWebsiteItem* raw, Database* database, bool has_proposal,
                                 bool has_conflicting_proposal)
    : WIRyxCriterionItemImpl(raw, database, has_proposal, has_conflicting_proposal) {}

WRyxWebsiteItem::~WRyxWebsiteItem() = default;

NS_IMETHODIMP WRyxWebsiteItem::GetWebsiteId(int64_t* website_id) {
  if (!website_id) return NS_ERROR_NULL_POINTER;
  *website_id = raw()->criterion_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxWebsiteItem::GetMaxCpm(int64_t* micros) {
  if (!micros) return NS_ERROR_NULL_POINTER;
  *micros = raw()->max_cpm();
  return NS_OK;
}

NS_IMETHODIMP WRyxWebsiteItem::SetMaxCpm(int64_t micros) {
  raw()->set_max_cpm(micros);
  return NS_OK;
}

NS_IMETHODIMP WRyxWebsiteItem::GetUrl(nsAString& url) {
  ToScript(raw()->url(), url);
  return NS_OK;
}

NS_IMETHODIMP WRyxWebsiteItem::SetUrl(const nsAString& url) {
  // Tested before the conversion and the write, so a refused URL leaves the old one in place.
  if (!IsXmlText(url)) return NS_ERROR_INVALID_ARG;
  raw()->set_url(FromScript(url));
  return NS_OK;
}

NS_IMETHODIMP WRyxWebsiteItem::GetEffectiveText(nsAString& text) { return GetUrl(text); }

NS_IMETHODIMP WRyxWebsiteItem::SetEffectiveText(const nsAString& text) { return SetUrl(text); }

// The URL, maximum CPM and local id carry over to the copy.
NS_IMETHODIMP WRyxWebsiteItem::ClipboardMutate() {
  // A pasted copy is a new website: no service id or review status of its
  // own, and it runs.
  raw()->set_criterion_id(-1);
  raw()->set_status(AbstractCriterionItem::STATUS_NORMAL);
  raw()->set_paused(false);
  return NS_OK;
}
