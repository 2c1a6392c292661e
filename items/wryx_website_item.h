// The scriptable website (site placement): WIRyxWebsiteItem over a
// RyxWebsiteItem; its URL is the criterion's effective text, and it has no
// match type.
//
// Failures: as WIRyxWebsiteItem says. Threads: user-interface thread only.
#ifndef ITEMS_WRYX_WEBSITE_ITEM_H_
#define ITEMS_WRYX_WEBSITE_ITEM_H_

#include <cstdint>

#include "interfaces/WIRyxWebsiteItem.h"
#include "items/wryx_criterion_item_impl.h"
#include "store/items/ryx_website_item.h"

class Database;

class WRyxWebsiteItem : public WIRyxCriterionItemImpl<RyxWebsiteItem, WIRyxWebsiteItem> {
  NS_DECL_ISUPPORTS

 public:
  // Takes over |raw| (never null); |database| must outlive the object.
  WRyxWebsiteItem(RyxWebsiteItem* raw, Database* database, bool has_proposal,
                  bool has_conflicting_proposal);

  // ---- WIRyxWebsiteItem -----------------------------------------------------
  NS_IMETHOD GetWebsiteId(int64_t* website_id) override;
  NS_IMETHOD GetMaxCpm(int64_t* micros) override;
  NS_IMETHOD SetMaxCpm(int64_t micros) override;
  NS_IMETHOD GetUrl(nsAString& url) override;
  NS_IMETHOD SetUrl(const nsAString& url) override;

  // ---- WIRyxCriterionItem ---------------------------------------------------
  NS_IMETHOD GetEffectiveText(nsAString& text) override;
  NS_IMETHOD SetEffectiveText(const nsAString& text) override;

  // ---- WIRyxDbItem ----------------------------------------------------------
  NS_IMETHOD ClipboardMutate() override;

 protected:
  ~WRyxWebsiteItem() override;
};

#endif  // ITEMS_WRYX_WEBSITE_ITEM_H_
