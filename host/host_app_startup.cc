/*
 * Publishes a service that records quit requests without acting on them.
 */
#include "host/host_app_startup.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"

NS_IMPL_QUERY_INTERFACE(HostAppStartup, nsIAppStartup)

nsresult HostAppStartup::Install(HostAppStartup** installed) {
  nsCOMPtr<HostAppStartup> service = new HostAppStartup;
  const nsresult rv = ServiceManager::RegisterInstance(NS_APPSTARTUP_CONTRACTID, service.get());
  if (installed) *installed = NS_SUCCEEDED(rv) ? service.get() : nullptr;
  return rv;
}

NS_IMETHODIMP HostAppStartup::Quit(uint32_t mode) {
  if (mode != eConsiderQuit && mode != eAttemptQuit && mode != eForceQuit) {
    return NS_ERROR_INVALID_ARG;
  }
  uint32_t none = 0;
  // The exchange succeeds only while the stored mode is still 0, so a later request also returns
  // NS_OK but leaves the first mode in place.
  quit_mode_.compare_exchange_strong(none, mode);
  return NS_OK;
}
