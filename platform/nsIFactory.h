// A factory makes new instances of one component.
#ifndef PLATFORM_NSIFACTORY_H_
#define PLATFORM_NSIFACTORY_H_

#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_IFACTORY_IID                                                            \
  {                                                                                \
    0x621d14f5, 0x84c7, 0x4206, { 0xbd, 0x93, 0xc0, 0x64, 0x86, 0xba, 0x01, 0x89 } \
  }

class nsIFactory : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IFACTORY_IID)

  // A new instance as interface |iid|, AddRef'ed, in |*result|.
  // NS_ERROR_NO_AGGREGATION for a non-null |outer|; the component's
  // failure otherwise, with |*result| null. Any thread the component allows.
  NS_IMETHOD CreateInstance(nsISupports* outer, const nsIID& iid, void** result) = 0;
  // Keeps the factory's library loaded while locked; always NS_OK here.
  NS_IMETHOD LockFactory(bool lock) = 0;
};

#endif  // PLATFORM_NSIFACTORY_H_
