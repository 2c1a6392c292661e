// The error service: which string bundle holds the texts of an error
// module's result codes. Any thread.
#ifndef PLATFORM_NSIERRORSERVICE_H_
#define PLATFORM_NSIERRORSERVICE_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

#define NS_ERRORSERVICE_CONTRACTID "@platform/error-service;1"

#define NS_IERRORSERVICE_IID                                                       \
  {                                                                                \
    0x49d1f19d, 0x5e41, 0x45aa, { 0x8c, 0x0a, 0x05, 0xad, 0x77, 0xf6, 0x81, 0xe8 } \
  }

class nsIErrorService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IERRORSERVICE_IID)

  // Names |url| as the bundle of |module|'s texts, replacing an earlier one.
  // NS_ERROR_NULL_POINTER for a null URL.
  NS_IMETHOD RegisterErrorStringBundle(int16_t module, const char* url) = 0;
  NS_IMETHOD UnregisterErrorStringBundle(int16_t module) = 0;
  // The bundle of |module| in |url|. NS_ERROR_NOT_AVAILABLE when none was
  // registered (|url| untouched).
  NS_IMETHOD GetErrorStringBundle(int16_t module, nsACString& url) = 0;
};

#endif  // PLATFORM_NSIERRORSERVICE_H_
