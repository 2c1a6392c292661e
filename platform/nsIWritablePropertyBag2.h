// A property bag whose values can be set: a request the user interface
// fills and the core completes, or a notification's subject.
//
// Used by one thread at a time, like the bag it extends.
#ifndef PLATFORM_NSIWRITABLEPROPERTYBAG2_H_
#define PLATFORM_NSIWRITABLEPROPERTYBAG2_H_

#include <cstdint>

#include "platform/nsIPropertyBag2.h"

#define NS_IWRITABLEPROPERTYBAG2_IID                                               \
  {                                                                                \
    0xb31dc45b, 0x02df, 0x41e0, { 0xa8, 0xfe, 0x8f, 0x97, 0x42, 0xd1, 0xed, 0x43 } \
  }

class nsIWritablePropertyBag2 : public nsIPropertyBag2 {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IWRITABLEPROPERTYBAG2_IID)

  // Each setter replaces any value of the name, whatever its type, and
  // returns NS_OK; they do not fail.
  NS_IMETHOD SetPropertyAsInt32(const nsAString& name, int32_t value) = 0;
  NS_IMETHOD SetPropertyAsUint32(const nsAString& name, uint32_t value) = 0;
  NS_IMETHOD SetPropertyAsInt64(const nsAString& name, int64_t value) = 0;
  NS_IMETHOD SetPropertyAsUint64(const nsAString& name, uint64_t value) = 0;
  NS_IMETHOD SetPropertyAsDouble(const nsAString& name, double value) = 0;
  NS_IMETHOD SetPropertyAsBool(const nsAString& name, bool value) = 0;
  NS_IMETHOD SetPropertyAsAString(const nsAString& name, const nsAString& value) = 0;
  // Bytes kept as they are.
  NS_IMETHOD SetPropertyAsACString(const nsAString& name, const nsACString& value) = 0;
  // Bytes taken as UTF-8 text.
  NS_IMETHOD SetPropertyAsAUTF8String(const nsAString& name, const nsACString& value) = 0;
};

#endif  // PLATFORM_NSIWRITABLEPROPERTYBAG2_H_
