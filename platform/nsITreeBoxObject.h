// The tree widget as its view sees it: told when rows come and go.
#ifndef PLATFORM_NSITREEBOXOBJECT_H_
#define PLATFORM_NSITREEBOXOBJECT_H_

#include <cstdint>

#include "platform/nsISupports.h"

#define NS_ITREEBOXOBJECT_IID \
  { 0x5b324d30, 0xaafe, 0x43b0, { 0xaf, 0x36, 0xad, 0xd9, 0xfa, 0xc8, 0x80, 0xee } }

class nsITreeBoxObject : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITREEBOXOBJECT_IID)

  // |count| rows appeared (above 0) or went (below 0) at |index|. The
  // widget's result. User-interface thread.
  NS_IMETHOD RowCountChanged(int32_t index, int32_t count) = 0;
};

#endif  // PLATFORM_NSITREEBOXOBJECT_H_
