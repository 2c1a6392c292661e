// The atom service: interns names into atoms.
#ifndef PLATFORM_NSIATOMSERVICE_H_
#define PLATFORM_NSIATOMSERVICE_H_

#include "platform/nsIAtom.h"

#define NS_IATOMSERVICE_IID                                                        \
  {                                                                                \
    0xf02ad914, 0x1b7c, 0x40a3, { 0x8b, 0xca, 0xb2, 0xa0, 0x2a, 0xc2, 0x4a, 0x93 } \
  }

#define NS_ATOMSERVICE_CONTRACTID "@platform/atom-service;1"

class nsIAtomService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IATOMSERVICE_IID)

  // The atom of |name|, AddRef'ed in |*result|: the same object for every
  // call with equal text. NS_ERROR_NULL_POINTER for a null |name| or
  // |result|. Any thread.
  NS_IMETHOD GetAtom(const PRUnichar* name, nsIAtom** result) = 0;
};

#endif  // PLATFORM_NSIATOMSERVICE_H_
