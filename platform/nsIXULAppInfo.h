// The application-info service: the running application's name and
// version. Any thread.
#ifndef PLATFORM_NSIXULAPPINFO_H_
#define PLATFORM_NSIXULAPPINFO_H_

#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

// The service manager compares contract IDs byte for byte, so registration and look-up must both
// use this exact string.
#define XULAPPINFO_SERVICE_CONTRACTID "@platform/xre/app-info;1"

#define NS_IXULAPPINFO_IID                                                         \
  {                                                                                \
    0x7b12d5fe, 0x6942, 0x4d09, { 0x8b, 0xb9, 0xe2, 0xaa, 0x89, 0xb9, 0xa9, 0x8f } \
  }

class nsIXULAppInfo : public nsISupports {
 public:
  // Supplies the interface ID that do_GetService<nsIXULAppInfo> passes on to the service's
  // QueryInterface.
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IXULAPPINFO_IID)

  // Always NS_OK.
  NS_IMETHOD GetName(nsACString& name) = 0;
  NS_IMETHOD GetVersion(nsACString& version) = 0;
};

#endif  // PLATFORM_NSIXULAPPINFO_H_
