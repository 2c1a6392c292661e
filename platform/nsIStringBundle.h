// String bundles: the user interface's localized texts by key, read from
// .properties files addressed by chrome URL ("chrome://ryx/locale/ryx.properties").
//
// A bundle never changes once made, so any thread may read it; the service
// may also be called from any thread (the update watcher reads its settings
// off the user-interface thread).
#ifndef PLATFORM_NSISTRINGBUNDLE_H_
#define PLATFORM_NSISTRINGBUNDLE_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_STRINGBUNDLE_CONTRACTID "@platform/intl/stringbundle;1"

#define NS_ISTRINGBUNDLE_IID                                                       \
  {                                                                                \
    0x4e1c7a92, 0x3b0d, 0x4f58, { 0x8a, 0x26, 0xd1, 0x5e, 0x77, 0x0c, 0x9b, 0x13 } \
  }

#define NS_ISTRINGBUNDLESERVICE_IID                                                \
  {                                                                                \
    0x0a7f3d64, 0x92c1, 0x4b0e, { 0xb5, 0x4f, 0x6c, 0x28, 0xe3, 0x11, 0x5a, 0xd0 } \
  }

class nsIStringBundle : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISTRINGBUNDLE_IID)

  // Sets |*result| to a copy of the text of |name|, allocated with nsMemory
  // and owned by the caller. NS_ERROR_NULL_POINTER for a null argument;
  // NS_ERROR_FAILURE (|*result| null) when the bundle has no such key;
  // NS_ERROR_OUT_OF_MEMORY.
  NS_IMETHOD GetStringFromName(const PRUnichar* name, PRUnichar** result) = 0;
  // The same for the key written as the decimal number |id| (the error
  // bundle keys its texts by code).
  NS_IMETHOD GetStringFromID(int32_t id, PRUnichar** result) = 0;
  // The text of |name| with its placeholders filled: "%S" takes the next of
  // the |length| |params|, "%N$S" the N-th (from 1), "%%" is a '%'. A
  // placeholder without a parameter becomes empty. Results as
  // GetStringFromName; NS_ERROR_NULL_POINTER also for null |params| with a
  // non-zero |length|.
  NS_IMETHOD FormatStringFromName(const PRUnichar* name, const PRUnichar** params, uint32_t length,
                                  PRUnichar** result) = 0;
};

class nsIStringBundleService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISTRINGBUNDLESERVICE_IID)

  // Gives the bundle of |url|, AddRef'ed. NS_ERROR_NULL_POINTER for a null
  // argument; NS_ERROR_INVALID_ARG for an address that is not a chrome URL
  // inside the chrome root; NS_ERROR_FILE_NOT_FOUND when its file cannot be
  // read. |*result| is null on failure.
  NS_IMETHOD CreateBundle(const char* url, nsIStringBundle** result) = 0;
};

#endif  // PLATFORM_NSISTRINGBUNDLE_H_
