// The selected rows of a tree widget.
#ifndef PLATFORM_NSITREESELECTION_H_
#define PLATFORM_NSITREESELECTION_H_

#include <cstdint>

#include "platform/nsISupports.h"

#define NS_ITREESELECTION_IID \
  { 0xf3185e64, 0xc7a9, 0x4d25, { 0xbc, 0x3b, 0x7d, 0x6e, 0x49, 0x7f, 0xe6, 0x3c } }

class nsITreeSelection : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITREESELECTION_IID)

  // Whether row |index| is selected; NS_ERROR_NULL_POINTER for a null
  // output. User-interface thread.
  NS_IMETHOD IsSelected(int32_t index, bool* result) = 0;
};

#endif  // PLATFORM_NSITREESELECTION_H_
