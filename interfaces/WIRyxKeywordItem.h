// The scriptable face of one keyword, of an ad group or a campaign
// negative; the criterion methods come first (WIRyxCriterionItem).
//
// Failures: NS_ERROR_NULL_POINTER for a null out-parameter;
// NS_ERROR_INVALID_ARG for a match type outside 0-2, given or stored.
// Threads: user-interface thread only.
#ifndef INTERFACES_WIRYXKEYWORDITEM_H_
#define INTERFACES_WIRYXKEYWORDITEM_H_

#include <cstdint>

#include "interfaces/WIRyxCriterionItem.h"
#include "interfaces/ryx_iids.h"

class WIRyxKeywordItem : public WIRyxCriterionItem {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXKEYWORDITEM_IID)

  NS_IMETHOD GetKeywordId(int64_t* keyword_id) = 0;
  NS_IMETHOD GetMaxCpc(int64_t* micros) = 0;
  // Any value, 0 and negative ones included; local validation judges it.
  NS_IMETHOD SetMaxCpc(int64_t micros) = 0;
  // The service's minimum bid; read only.
  NS_IMETHOD GetMinCpc(int64_t* micros) = 0;
  NS_IMETHOD GetText(nsAString& text) = 0;
  NS_IMETHOD SetText(const nsAString& text) = 0;
  // 0 Broad, 1 Exact, 2 Phrase.
  NS_IMETHOD GetMatchType(int16_t* match_type) = 0;
  NS_IMETHOD SetMatchType(int16_t match_type) = 0;
};

#endif  // INTERFACES_WIRYXKEYWORDITEM_H_
