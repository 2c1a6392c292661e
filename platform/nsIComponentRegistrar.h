// Registration of factories with the component manager, as a module's
// RegisterSelf does it for each of its components.
#ifndef PLATFORM_NSICOMPONENTREGISTRAR_H_
#define PLATFORM_NSICOMPONENTREGISTRAR_H_

#include "platform/nsID.h"
#include "platform/nsIFactory.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_ICOMPONENTREGISTRAR_IID                                                 \
  {                                                                                \
    0x5d1f4a38, 0x0e6b, 0x4c7f, { 0x9b, 0x52, 0x31, 0xa8, 0x6e, 0xd4, 0x07, 0xc3 } \
  }

class nsIComponentRegistrar : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ICOMPONENTREGISTRAR_IID)

  // Makes |factory| the factory of |cid| and, when |contract_id| is given,
  // of that contract (whose service then comes from it). A second
  // registration of either replaces the first. NS_ERROR_NULL_POINTER for a
  // null factory. Any thread.
  NS_IMETHOD RegisterFactory(const nsCID& cid, const char* description, const char* contract_id,
                             nsIFactory* factory) = 0;
  // Forgets the factory of |cid| (and its contract); NS_OK also when none
  // was there.
  NS_IMETHOD UnregisterFactory(const nsCID& cid) = 0;
};

#endif  // PLATFORM_NSICOMPONENTREGISTRAR_H_
