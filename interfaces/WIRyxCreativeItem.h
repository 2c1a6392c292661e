// The scriptable face of one creative, a text ad of an ad group. No length
// or content limit is put on its texts here; local validation judges them.
//
// Setters write the creative in memory and set the field's mask bit where
// it has one; Change or Add stores them.
//
// Failures: NS_ERROR_NULL_POINTER for a null out-parameter;
// NS_ERROR_INVALID_ARG for an ad group id below 1 or a status outside 0-2,
// given or stored (nothing changed). Threads: user-interface thread only.
#ifndef INTERFACES_WIRYXCREATIVEITEM_H_
#define INTERFACES_WIRYXCREATIVEITEM_H_

#include <cstdint>

#include "interfaces/WIRyxDbItem.h"
#include "interfaces/ryx_iids.h"

class WIRyxCreativeItem : public WIRyxDbItem {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXCREATIVEITEM_IID)

  NS_IMETHOD GetCreativeId(int32_t* creative_id) = 0;
  NS_IMETHOD GetLocalAdGroupId(int32_t* local_ad_group_id) = 0;
  NS_IMETHOD SetLocalAdGroupId(int32_t local_ad_group_id) = 0;
  NS_IMETHOD GetAdGroupId(int32_t* ad_group_id) = 0;
  NS_IMETHOD SetAdGroupId(int32_t ad_group_id) = 0;
  // 0 Enabled, 1 Disabled (deleted), 2 Paused.
  NS_IMETHOD GetStatus(int16_t* status) = 0;
  NS_IMETHOD SetStatus(int16_t status) = 0;
  NS_IMETHOD GetDisapproved(bool* disapproved) = 0;
  // No mask bit: the flag is the service's.
  NS_IMETHOD SetDisapproved(bool disapproved) = 0;
  NS_IMETHOD GetHeadline(nsAString& text) = 0;
  NS_IMETHOD SetHeadline(const nsAString& text) = 0;
  NS_IMETHOD GetDescription1(nsAString& text) = 0;
  NS_IMETHOD SetDescription1(const nsAString& text) = 0;
  NS_IMETHOD GetDescription2(nsAString& text) = 0;
  NS_IMETHOD SetDescription2(const nsAString& text) = 0;
  NS_IMETHOD GetDisplayUrl(nsAString& url) = 0;
  NS_IMETHOD SetDisplayUrl(const nsAString& url) = 0;
  NS_IMETHOD GetDestinationUrl(nsAString& url) = 0;
  NS_IMETHOD SetDestinationUrl(const nsAString& url) = 0;
  NS_IMETHOD GetExemptionRequest(nsAString& request) = 0;
  NS_IMETHOD SetExemptionRequest(const nsAString& request) = 0;
};

#endif  // INTERFACES_WIRYXCREATIVEITEM_H_
