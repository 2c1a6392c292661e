// The scriptable creative (text ad): WIRyxCreativeItem over a
// RyxCreativeItem.
//
// Failures: as WIRyxCreativeItem says. Threads: user-interface thread only.
#ifndef ITEMS_WRYX_CREATIVE_ITEM_H_
#define ITEMS_WRYX_CREATIVE_ITEM_H_

#include <cstdint>

#include "interfaces/WIRyxCreativeItem.h"
#include "items/wryx_db_item_impl.h"
#include "store/items/ryx_creative_item.h"

// A forward declaration is enough, since only a pointer to it appears here.
class Database;

// Adds the ad's own fields to what WIRyxDbItemImpl supplies, and keeps no data members of its own:
// values live in the raw item.
class WRyxCreativeItem : public WIRyxDbItemImpl<RyxCreativeItem, WIRyxCreativeItem> {
  NS_DECL_ISUPPORTS

 public:
  // Takes over |raw| (never null); |database| must outlive the object.
  WRyxCreativeItem(RyxCreativeItem* raw, Database* database, bool has_proposal,
                   bool has_conflicting_proposal);

  // ---- WIRyxCreativeItem ----------------------------------------------------
  NS_IMETHOD GetCreativeId(int32_t* creative_id) override;
  NS_IMETHOD GetLocalAdGroupId(int32_t* local_ad_group_id) override;
  // Needs an id of at least 1, else NS_ERROR_INVALID_ARG.
  NS_IMETHOD SetLocalAdGroupId(int32_t local_ad_group_id) override;
  NS_IMETHOD GetAdGroupId(int32_t* ad_group_id) override;
  // Unchecked, and separate from the local id above.
  NS_IMETHOD SetAdGroupId(int32_t ad_group_id) override;
  // Fails with NS_ERROR_INVALID_ARG when the stored status is out of range.
  NS_IMETHOD GetStatus(int16_t* status) override;
  // Accepts STATUS_ENABLED to STATUS_PAUSED.
  NS_IMETHOD SetStatus(int16_t status) override;
  NS_IMETHOD GetDisapproved(bool* disapproved) override;
  NS_IMETHOD SetDisapproved(bool disapproved) override;
  NS_IMETHOD GetHeadline(nsAString& text) override;
  // Like the other text setters, refuses text that fails IsXmlText and keeps the old value.
  NS_IMETHOD SetHeadline(const nsAString& text) override;
  NS_IMETHOD GetDescription1(nsAString& text) override;
  NS_IMETHOD SetDescription1(const nsAString& text) override;
  NS_IMETHOD GetDescription2(nsAString& text) override;
  NS_IMETHOD SetDescription2(const nsAString& text) override;
  NS_IMETHOD GetDisplayUrl(nsAString& url) override;
  NS_IMETHOD SetDisplayUrl(const nsAString& url) override;
  NS_IMETHOD GetDestinationUrl(nsAString& url) override;
  NS_IMETHOD SetDestinationUrl(const nsAString& url) override;
  NS_IMETHOD GetExemptionRequest(nsAString& request) override;
  NS_IMETHOD SetExemptionRequest(const nsAString& request) override;

  // ---- WIRyxDbItem ----------------------------------------------------------
  NS_IMETHOD ClipboardMutate() override;

 protected:
  // Protected, so that outside code releases its reference instead of deleting the object.
  ~WRyxCreativeItem() override;

  // Any creative not Disabled.
  nsresult GetDeletableImpl(bool* deletable) override;
};

#endif  // ITEMS_WRYX_CREATIVE_ITEM_H_
