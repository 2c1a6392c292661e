// A column of a tree widget, as the tree hands it to its view.
#ifndef PLATFORM_NSITREECOLUMN_H_
#define PLATFORM_NSITREECOLUMN_H_

#include "platform/nsISupports.h"
#include "platform/nsString.h"

#define NS_ITREECOLUMN_IID                                                         \
  {                                                                                \
    0x6b5b4a58, 0x7d93, 0x4f8c, { 0x8c, 0xe6, 0x87, 0xe6, 0x26, 0xd0, 0xf9, 0x32 } \
  }

class nsITreeColumn : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITREECOLUMN_IID)

  // The column's id as the user interface declared it. User-interface thread.
  NS_IMETHOD GetId(nsAString& id) = 0;
};

#endif  // PLATFORM_NSITREECOLUMN_H_
