// A read-only bag of named, typed values: grid requests, item filters and
// the subjects of observer notifications.
//
// Each getter converts the stored value to the type asked for when that loses
// nothing: the integer getters take integers in their range and integral
// doubles, the double getter any number, the bool getter only bools, and the
// string getters any string, converting between UTF-8 and UTF-16. A missing
// or unconvertible value is a failure and leaves the output untouched, so
// callers keep their defaults.
//
// A bag is used by one thread at a time; it may be handed between threads.
#ifndef PLATFORM_NSIPROPERTYBAG2_H_
#define PLATFORM_NSIPROPERTYBAG2_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

#define NS_IPROPERTYBAG2_IID                                                       \
  {                                                                                \
    0x474ff4c0, 0x781a, 0x40e1, { 0xae, 0x04, 0x18, 0xa0, 0x10, 0x31, 0x74, 0x05 } \
  }

// The value exists but is not of a type the getter can convert from.
constexpr nsresult NS_ERROR_CANNOT_CONVERT_DATA = 0x80460001u;

class nsIPropertyBag2 : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IPROPERTYBAG2_IID)

  // Each getter: NS_ERROR_NULL_POINTER for a null output;
  // NS_ERROR_NOT_AVAILABLE when the bag has no value of that name;
  // NS_ERROR_CANNOT_CONVERT_DATA when the value does not convert (out of
  // range, not integral, or of another kind).
  NS_IMETHOD GetPropertyAsInt32(const nsAString& name, int32_t* value) = 0;
  NS_IMETHOD GetPropertyAsUint32(const nsAString& name, uint32_t* value) = 0;
  NS_IMETHOD GetPropertyAsInt64(const nsAString& name, int64_t* value) = 0;
  NS_IMETHOD GetPropertyAsUint64(const nsAString& name, uint64_t* value) = 0;
  NS_IMETHOD GetPropertyAsDouble(const nsAString& name, double* value) = 0;
  NS_IMETHOD GetPropertyAsBool(const nsAString& name, bool* value) = 0;
  // The string getters: as the getters above, without the null output.
  NS_IMETHOD GetPropertyAsAString(const nsAString& name, nsAString& value) = 0;
  // 8-bit text: bytes stored as such, or UTF-16 text as UTF-8.
  NS_IMETHOD GetPropertyAsACString(const nsAString& name, nsACString& value) = 0;
  NS_IMETHOD GetPropertyAsAUTF8String(const nsAString& name, nsACString& value) = 0;
};

#endif  // PLATFORM_NSIPROPERTYBAG2_H_
