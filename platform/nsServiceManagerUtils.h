// Process-wide services by contract ID, the way the component runtime's
// service manager hands them out: the first look-up of a contract ID creates
// its object through the registered constructor and caches it, and every
// later look-up returns that one instance.
//
// Any thread may call these; the table is guarded by a lock, and no lock is
// held while a constructor runs, so a constructor may look up other services.
#ifndef PLATFORM_NSSERVICEMANAGERUTILS_H_
#define PLATFORM_NSSERVICEMANAGERUTILS_H_

#include "platform/nsCOMPtr.h"
#include "platform/nsIFactory.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

// Makes a new object, AddRef'ed, as nsISupports in |*result|.
typedef nsresult (*nsServiceConstructor)(nsISupports** result);

class ServiceManager {
 public:
  // Makes |constructor| the factory of |contract_id|; an instance already
  // cached for it stays until UnregisterService. NS_ERROR_INVALID_ARG for a
  // null or empty contract ID or a null constructor.
  static nsresult RegisterConstructor(const char* contract_id, nsServiceConstructor constructor);

  // Makes |factory| (with a reference) the maker of |contract_id|'s service,
  // as RegisterConstructor does; the component manager registers a
  // component's factory so. NS_ERROR_INVALID_ARG as RegisterConstructor.
  static nsresult RegisterFactory(const char* contract_id, nsIFactory* factory);

  // Caches |instance| (with a reference) as the service of |contract_id|,
  // releasing any instance held before. NS_ERROR_INVALID_ARG for a null or
  // empty contract ID or a null instance.
  static nsresult RegisterInstance(const char* contract_id, nsISupports* instance);

  // Forgets the constructor and releases the cached instance of
  // |contract_id|. NS_ERROR_FACTORY_NOT_REGISTERED when neither was there.
  static nsresult UnregisterService(const char* contract_id);

  // Gives the service of |contract_id| as interface |iid|, AddRef'ed, in
  // |*result|. NS_ERROR_NULL_POINTER for a null |result|;
  // NS_ERROR_FACTORY_NOT_REGISTERED when nothing is registered for it; the
  // constructor's failure; NS_ERROR_NO_INTERFACE when the service lacks
  // |iid|. |*result| is null on every failure.
  static nsresult GetService(const char* contract_id, const nsIID& iid, void** result);
};

// The service of |contract_id| as T, null on failure; |rv| (if given) gets
// the result of the look-up.
template <class T>
nsCOMPtr<T> do_GetService(const char* contract_id, nsresult* rv = nullptr) {
  nsCOMPtr<T> service;
  nsresult result = ServiceManager::GetService(contract_id, NS_GET_IID(T),
                                               reinterpret_cast<void**>(service.StartAssignment()));
  if (rv) *rv = result;
  return service;
}

#endif  // PLATFORM_NSSERVICEMANAGERUTILS_H_
