// The scriptable keyword: WIRyxKeywordItem over a RyxKeywordItem; its text
// and match type are the criterion's effective text and match type.
//
// Failures: as WIRyxKeywordItem says. Threads: user-interface thread only.
#ifndef ITEMS_WRYX_KEYWORD_ITEM_H_
#define ITEMS_WRYX_KEYWORD_ITEM_H_

#include <cstdint>

#include "interfaces/WIRyxKeywordItem.h"
#include "items/wryx_criterion_item_impl.h"
#include "store/items/ryx_keyword_item.h"

class Database;

class WRyxKeywordItem : public WIRyxCriterionItemImpl<RyxKeywordItem, WIRyxKeywordItem> {
  NS_DECL_ISUPPORTS

 public:
  // Takes over |raw| (never null); |database| must outlive the object.
  WRyxKeywordItem(RyxKeywordItem* raw, Database* database, bool has_proposal,
                  bool has_conflicting_proposal);

  // ---- WIRyxKeywordItem -----------------------------------------------------
  NS_IMETHOD GetKeywordId(int64_t* keyword_id) override;
  NS_IMETHOD GetMaxCpc(int64_t* micros) override;
  NS_IMETHOD SetMaxCpc(int64_t micros) override;
  NS_IMETHOD GetMinCpc(int64_t* micros) override;
  NS_IMETHOD GetText(nsAString& text) override;
  NS_IMETHOD SetText(const nsAString& text) override;
  NS_IMETHOD GetMatchType(int16_t* match_type) override;
  NS_IMETHOD SetMatchType(int16_t match_type) override;

  // ---- WIRyxCriterionItem ---------------------------------------------------
  NS_IMETHOD GetEffectiveText(nsAString& text) override;
  NS_IMETHOD SetEffectiveText(const nsAString& text) override;
  NS_IMETHOD GetEffectiveMatchType(int16_t* match_type) override;
  NS_IMETHOD SetEffectiveMatchType(int16_t match_type) override;

  // ---- WIRyxDbItem ----------------------------------------------------------
  NS_IMETHOD ClipboardMutate() override;

 protected:
  ~WRyxKeywordItem() override;
};

#endif  // ITEMS_WRYX_KEYWORD_ITEM_H_
