// An ordered list of counted references; the tree views collect style atoms
// in one.
#ifndef PLATFORM_NSISUPPORTSARRAY_H_
#define PLATFORM_NSISUPPORTSARRAY_H_

#include <cstdint>

#include "platform/nsISupports.h"

#define NS_ISUPPORTSARRAY_IID                                                      \
  {                                                                                \
    0x26fe0925, 0xd3f9, 0x4c77, { 0xb8, 0x23, 0x78, 0xaf, 0xf5, 0x0b, 0x86, 0x16 } \
  }

class nsISupportsArray : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISUPPORTSARRAY_IID)

  // Appends |element| with a reference of its own. NS_ERROR_NULL_POINTER for
  // a null element.
  NS_IMETHOD AppendElement(nsISupports* element) = 0;
  // The number of elements; NS_ERROR_NULL_POINTER for a null output.
  NS_IMETHOD Count(uint32_t* result) = 0;
  // Element |index|, AddRef'ed. NS_ERROR_NULL_POINTER for a null output,
  // NS_ERROR_INVALID_ARG (and null) past the end.
  NS_IMETHOD GetElementAt(uint32_t index, nsISupports** result) = 0;
  // Drops every element; always NS_OK.
  NS_IMETHOD Clear() = 0;
};

#endif  // PLATFORM_NSISUPPORTSARRAY_H_
