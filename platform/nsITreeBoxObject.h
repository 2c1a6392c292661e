// The tree widget as its view sees it: told when rows come and go and when
// shown rows must be drawn again. The methods are in the runtime's order.
// User-interface thread only; each returns the widget's result.
#ifndef PLATFORM_NSITREEBOXOBJECT_H_
#define PLATFORM_NSITREEBOXOBJECT_H_

#include <cstdint>

#include "platform/nsISupports.h"

#define NS_ITREEBOXOBJECT_IID                                                      \
  {                                                                                \
    0x5b324d30, 0xaafe, 0x43b0, { 0xaf, 0x36, 0xad, 0xd9, 0xfa, 0xc8, 0x80, 0xee } \
  }

class nsITreeBoxObject : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITREEBOXOBJECT_IID)

  // Every shown row is drawn again.
  NS_IMETHOD Invalidate() = 0;
  // Row |index| is drawn again.
  NS_IMETHOD InvalidateRow(int32_t index) = 0;
  // |count| rows appeared (above 0) or went (below 0) at |index|.
  NS_IMETHOD RowCountChanged(int32_t index, int32_t count) = 0;
  // Changes between the two are drawn once, at the end.
  NS_IMETHOD BeginUpdateBatch() = 0;
  NS_IMETHOD EndUpdateBatch() = 0;
};

#endif  // PLATFORM_NSITREEBOXOBJECT_H_
