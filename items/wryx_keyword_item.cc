/*
 * Passes script's reads and edits of one keyword through to the raw item that the base class owns.
 * Text is converted between UTF-16 and UTF-8 on the way, and the text and match type setters check
 * a value before touching the item. Edits stay in memory until an inherited operation such as Add
 * or Change hands the item to the store.
 */
#include "items/wryx_keyword_item.h"

namespace {

// Takes 32 bits so that GetMatchType can pass the stored value whole. Both ends of the range are
// valid.
bool ValidMatchType(int32_t match_type) {
  return match_type >= RyxKeywordItem::MATCH_BROAD && match_type <= RyxKeywordItem::MATCH_PHRASE;
}

}  // namespace

NS_IMPL_QUERY_INTERFACE(WRyxKeywordItem, WIRyxKeywordItem, WIRyxCriterionItem, WIRyxDbItem)

WRyxKeywordItem::WRyxKeywordItem(RyxKeywordItem* raw, Database* database, bool has_proposal,
                                 bool has_conflicting_proposal)
    : WIRyxCriterionItemImpl(raw, database, has_proposal, has_conflicting_proposal) {}

WRyxKeywordItem::~WRyxKeywordItem() = default;

NS_IMETHODIMP WRyxKeywordItem::GetKeywordId(int64_t* keyword_id) {
  if (!keyword_id) return NS_ERROR_NULL_POINTER;
  *keyword_id = raw()->criterion_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxKeywordItem::GetMaxCpc(int64_t* micros) {
  if (!micros) return NS_ERROR_NULL_POINTER;
  *micros = raw()->max_cpc();
  return NS_OK;
}

NS_IMETHODIMP WRyxKeywordItem::SetMaxCpc(int64_t micros) {
  raw()->set_max_cpc(micros);
  return NS_OK;
}

NS_IMETHODIMP WRyxKeywordItem::GetMinCpc(int64_t* micros) {
  if (!micros) return NS_ERROR_NULL_POINTER;
  *micros = raw()->min_cpc();
  return NS_OK;
}

NS_IMETHODIMP WRyxKeywordItem::GetText(nsAString& text) {
  ToScript(raw()->text(), text);
  return NS_OK;
}

NS_IMETHODIMP WRyxKeywordItem::SetText(const nsAString& text) {
  if (!IsXmlText(text)) return NS_ERROR_INVALID_ARG;
  raw()->set_text(FromScript(text));
  return NS_OK;
}

NS_IMETHODIMP WRyxKeywordItem::GetMatchType(int16_t* match_type) {
  if (!match_type) return NS_ERROR_NULL_POINTER;
  // Checked before narrowing, so that no stored value reads as another.
  const int32_t stored = raw()->match_type();
  // A stored 65537 cut to 16 bits would read as 1; checked whole it is refused, and |*match_type|
  // stays untouched.
  if (!ValidMatchType(stored)) return NS_ERROR_INVALID_ARG;
  *match_type = static_cast<int16_t>(stored);
  return NS_OK;
}

NS_IMETHODIMP WRyxKeywordItem::SetMatchType(int16_t match_type) {
  if (!ValidMatchType(match_type)) return NS_ERROR_INVALID_ARG;
  raw()->set_match_type(match_type);
  return NS_OK;
}

NS_IMETHODIMP WRyxKeywordItem::GetEffectiveText(nsAString& text) { return GetText(text); }

// Forwarding keeps the XML check in force for edits made through WIRyxCriterionItem.
NS_IMETHODIMP WRyxKeywordItem::SetEffectiveText(const nsAString& text) { return SetText(text); }

NS_IMETHODIMP WRyxKeywordItem::GetEffectiveMatchType(int16_t* match_type) {
  return GetMatchType(match_type);
}

NS_IMETHODIMP WRyxKeywordItem::SetEffectiveMatchType(int16_t match_type) {
  return SetMatchType(match_type);
}

// Text, match type, maximum bid and local id are left alone, and nothing is stored here.
NS_IMETHODIMP WRyxKeywordItem::ClipboardMutate() {
  // A pasted copy is a new keyword: no service id, review status or
  // minimum bid of its own, and it runs.
  raw()->set_criterion_id(-1);
  raw()->set_status(AbstractCriterionItem::STATUS_NORMAL);
  raw()->set_min_cpc(0);
  raw()->set_paused(false);
  return NS_OK;
}
