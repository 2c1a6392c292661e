// The scriptable formatter: the user interface writes single items in the
// bulk-sheet format with flags of its own choosing.
#ifndef INTERFACES_WIRYXFORMATTER_H_
#define INTERFACES_WIRYXFORMATTER_H_

#include <cstdint>

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nsIUnicharOutputStream.h"

class WIRyxDbItem;

// The user-interface thread only.
class WIRyxFormatter : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXFORMATTER_IID)

  // NS_ERROR_NULL_POINTER for a null stream, NS_ERROR_UNEXPECTED without a
  // formatter, else the formatter's Init (NS_ERROR_INVALID_ARG without an
  // item-kind flag).
  NS_IMETHOD Init(nsIUnicharOutputStream* stream, int32_t flags) = 0;
  // Writes one line for a campaign, ad group, keyword, website or text ad.
  // NS_ERROR_NULL_POINTER for a null item, NS_ERROR_UNEXPECTED without a
  // formatter or a stream, NS_ERROR_INVALID_ARG for another kind of item,
  // else the write's result.
  NS_IMETHOD WriteItem(WIRyxDbItem* item) = 0;
  // Names the campaign or ad group of the lines that follow, writing
  // nothing; the same failures, NS_ERROR_INVALID_ARG for other kinds.
  NS_IMETHOD SetParentFields(WIRyxDbItem* item) = 0;
  // NS_ERROR_UNEXPECTED without a formatter, else the formatter's Close.
  NS_IMETHOD Close() = 0;
};

#endif  // INTERFACES_WIRYXFORMATTER_H_
