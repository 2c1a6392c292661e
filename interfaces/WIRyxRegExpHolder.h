// What local validation needs of the application service: the
// regular-expression object the user interface handed in. The application
// object answers QueryInterface for it; its GetRegExp serves this interface
// and its own scriptable one alike.
#ifndef INTERFACES_WIRYXREGEXPHOLDER_H_
#define INTERFACES_WIRYXREGEXPHOLDER_H_

#include "interfaces/WIRyxRegExp.h"
#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

class WIRyxRegExpHolder : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXREGEXPHOLDER_IID)

  // Gives the held object, AddRef'ed. NS_ERROR_NULL_POINTER for a null
  // |result|, NS_ERROR_UNEXPECTED while none was set.
  NS_IMETHOD GetRegExp(WIRyxRegExp** result) = 0;
};

#endif  // INTERFACES_WIRYXREGEXPHOLDER_H_
