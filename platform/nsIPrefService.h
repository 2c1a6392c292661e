// The preferences service: branches over the process's preferences. A
// branch from GetBranch reads the user's value of a name and falls back to
// its default; one from GetDefaultBranch reads and writes the defaults only.
#ifndef PLATFORM_NSIPREFSERVICE_H_
#define PLATFORM_NSIPREFSERVICE_H_

#include "platform/nsIPrefBranch.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_PREFSERVICE_CONTRACTID "@platform/preferences-service;1"

#define NS_IPREFSERVICE_IID                                                        \
  {                                                                                \
    0x9e0a7d42, 0x31c6, 0x4b8f, { 0x8b, 0x52, 0x07, 0xd4, 0xe9, 0x6a, 0x1c, 0x3b } \
  }

class nsIPrefService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IPREFSERVICE_IID)

  // Gives the branch of |root| ("application.settings."; null or "" for the
  // whole tree), AddRef'ed, in |*result|. NS_ERROR_NULL_POINTER for a null
  // |result|.
  NS_IMETHOD GetBranch(const char* root, nsIPrefBranch** result) = 0;
  NS_IMETHOD GetDefaultBranch(const char* root, nsIPrefBranch** result) = 0;
};

#endif  // PLATFORM_NSIPREFSERVICE_H_
