// Services looked up by class ID instead of contract ID. The service
// manager keys them by the class ID's registry form, so a component that
// registers itself under its class ID is found here.
#ifndef PLATFORM_NSSERVICEBYCID_H_
#define PLATFORM_NSSERVICEBYCID_H_

#include "platform/nsCOMPtr.h"
#include "platform/nsID.h"
#include "platform/nsServiceManagerUtils.h"

// Caches |instance| as the service of |cid|. Results as
// ServiceManager::RegisterInstance.
inline nsresult RegisterServiceByCID(const nsCID& cid, nsISupports* instance) {
  return ServiceManager::RegisterInstance(cid.ToString().c_str(), instance);
}

// Forgets the service of |cid|. Results as ServiceManager::UnregisterService.
inline nsresult UnregisterServiceByCID(const nsCID& cid) {
  return ServiceManager::UnregisterService(cid.ToString().c_str());
}

// The service of |cid| as T, null when none is registered or it lacks T;
// |rv| (if given) gets the result of the look-up. Any thread may call it.
template <class T>
nsCOMPtr<T> do_GetServiceByCID(const nsCID& cid, nsresult* rv = nullptr) {
  return do_GetService<T>(cid.ToString().c_str(), rv);
}

#endif  // PLATFORM_NSSERVICEBYCID_H_
