// The scriptable face of one website (a site placement), of an ad group or
// a campaign negative; the criterion methods come first
// (WIRyxCriterionItem).
//
// Failures: NS_ERROR_NULL_POINTER for a null out-parameter. Threads:
// user-interface thread only.
#ifndef INTERFACES_WIRYXWEBSITEITEM_H_
#define INTERFACES_WIRYXWEBSITEITEM_H_

#include <cstdint>

#include "interfaces/WIRyxCriterionItem.h"
#include "interfaces/ryx_iids.h"

class WIRyxWebsiteItem : public WIRyxCriterionItem {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXWEBSITEITEM_IID)

  NS_IMETHOD GetWebsiteId(int64_t* website_id) = 0;
  NS_IMETHOD GetMaxCpm(int64_t* micros) = 0;
  // Any value, 0 and negative ones included; local validation judges it.
  NS_IMETHOD SetMaxCpm(int64_t micros) = 0;
  NS_IMETHOD GetUrl(nsAString& url) = 0;
  NS_IMETHOD SetUrl(const nsAString& url) = 0;
};

#endif  // INTERFACES_WIRYXWEBSITEITEM_H_
