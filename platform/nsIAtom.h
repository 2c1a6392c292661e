// An interned name: the atom service hands out one atom per distinct text,
// so atoms compare by pointer. Atoms live for the whole process.
#ifndef PLATFORM_NSIATOM_H_
#define PLATFORM_NSIATOM_H_

#include "platform/nsISupports.h"
#include "platform/nsString.h"

#define NS_IATOM_IID                                                               \
  {                                                                                \
    0x1e90e3d1, 0x1312, 0x4b9f, { 0xa8, 0xfc, 0x1c, 0x06, 0xe4, 0x1d, 0x48, 0xc6 } \
  }

class nsIAtom : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IATOM_IID)

  // Copies the atom's text into |result|; always NS_OK. Any thread.
  NS_IMETHOD ToString(nsAString& result) = 0;
};

#endif  // PLATFORM_NSIATOM_H_
