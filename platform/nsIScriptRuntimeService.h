// The script engine's runtime as the core sees it: whether a script
// context exists, and the number format (thousands separator, decimal
// separator, digit grouping) with which scripts format numbers.
// User-interface thread only.
#ifndef PLATFORM_NSISCRIPTRUNTIMESERVICE_H_
#define PLATFORM_NSISCRIPTRUNTIMESERVICE_H_

#include <string>

#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_SCRIPTRUNTIMESERVICE_CONTRACTID "@platform/js/runtime-service;1"

#define NS_ISCRIPTRUNTIMESERVICE_IID                                               \
  {                                                                                \
    0x08c09531, 0x644a, 0x42e9, { 0xb6, 0x39, 0x32, 0xe2, 0x3e, 0x84, 0xeb, 0xef } \
  }

class nsIScriptRuntimeService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISCRIPTRUNTIMESERVICE_IID)

  // Whether the runtime has a script context whose format can be set.
  // NS_ERROR_NULL_POINTER for a null output.
  NS_IMETHOD HasContext(bool* has) = 0;
  // Replaces the three texts. NS_ERROR_NOT_AVAILABLE without a context.
  NS_IMETHOD SetNumberFormat(const std::string& thousands, const std::string& decimal,
                             const std::string& grouping) = 0;
  // Reads them. NS_ERROR_NOT_AVAILABLE without a context.
  NS_IMETHOD GetNumberFormat(std::string* thousands, std::string* decimal,
                             std::string* grouping) = 0;
};

#endif  // PLATFORM_NSISCRIPTRUNTIMESERVICE_H_
