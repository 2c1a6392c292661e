// The directory service: well-known directories of the process by key, as
// native paths.
#ifndef PLATFORM_NSIDIRECTORYSERVICE_H_
#define PLATFORM_NSIDIRECTORYSERVICE_H_

#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

#define NS_DIRECTORY_SERVICE_CONTRACTID "@platform/directory-service;1"

// The application's resource directory ("cacerts.pem", "rsa.pub").
#define NS_APP_RESOURCE_DIR "resource:app"
// The local root of the user's profiles directory (the main database).
#define NS_APP_USER_PROFILES_LOCAL_ROOT_DIR "DefProfLRt"

#define NS_IDIRECTORYSERVICE_IID                                                   \
  {                                                                                \
    0x2b7e64d1, 0x6f0c, 0x4a93, { 0xb1, 0x8e, 0x55, 0xc2, 0x0d, 0x9f, 0x3a, 0x74 } \
  }

class nsIDirectoryService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IDIRECTORYSERVICE_IID)

  // Sets |path| to the directory of |key|. NS_ERROR_NULL_POINTER for a null
  // key; NS_ERROR_FAILURE (|path| untouched) when the key is unknown.
  NS_IMETHOD GetPath(const char* key, nsACString& path) = 0;
  // Sets or replaces the directory of |key|; an empty path removes it.
  // NS_ERROR_NULL_POINTER for a null key.
  NS_IMETHOD SetPath(const char* key, const nsACString& path) = 0;
};

#endif  // PLATFORM_NSIDIRECTORYSERVICE_H_
