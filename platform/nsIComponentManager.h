// The component manager: component instances by class or contract ID.
#ifndef PLATFORM_NSICOMPONENTMANAGER_H_
#define PLATFORM_NSICOMPONENTMANAGER_H_

#include "platform/nsID.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_COMPONENTMANAGER_CONTRACTID "@platform/component-manager;1"

#define NS_ICOMPONENTMANAGER_IID                                                   \
  {                                                                                \
    0xf17ce5d8, 0xae9a, 0x4104, { 0xae, 0xc9, 0xcc, 0xa4, 0x8c, 0xdd, 0x4c, 0x98 } \
  }

class nsIComponentManager : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ICOMPONENTMANAGER_IID)

  // A new instance of the component, as |iid|, AddRef'ed, in |*result|.
  // NS_ERROR_FACTORY_NOT_REGISTERED for an unknown ID; the factory's
  // failure otherwise; |*result| null on failure. Any thread.
  NS_IMETHOD CreateInstance(const nsCID& cid, nsISupports* outer, const nsIID& iid,
                            void** result) = 0;
  NS_IMETHOD CreateInstanceByContractID(const char* contract_id, nsISupports* outer,
                                        const nsIID& iid, void** result) = 0;
};

#endif  // PLATFORM_NSICOMPONENTMANAGER_H_
