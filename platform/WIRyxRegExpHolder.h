// What local validation needs of the application service: the
// regular-expression object the user interface handed in. The application
// object answers QueryInterface for it; its GetRegExp serves this interface
// and its own scriptable one alike.
#ifndef PLATFORM_WIRYXREGEXPHOLDER_H_
#define PLATFORM_WIRYXREGEXPHOLDER_H_

#include "platform/WIRyxRegExp.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

// The application component's contract ID; the user interface and local
// validation both look the one application service up by it.
#define RYX_APPLICATION_CONTRACTID "@ryx.example/ryx/RyxApplication;1"

#define WIRYXREGEXPHOLDER_IID \
  { 0x65d9a0af, 0x5c18, 0x41a0, { 0x97, 0x58, 0xa7, 0x42, 0xd0, 0xef, 0x23, 0x47 } }

class WIRyxRegExpHolder : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXREGEXPHOLDER_IID)

  // Gives the held object, AddRef'ed. NS_ERROR_NULL_POINTER for a null
  // |result|, NS_ERROR_UNEXPECTED while none was set.
  NS_IMETHOD GetRegExp(WIRyxRegExp** result) = 0;
};

#endif  // PLATFORM_WIRYXREGEXPHOLDER_H_
