/*
 * Publishes a fixed name and version as a service that callers find by contract ID.
 */
#include "platform/app_info.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"

NS_IMPL_QUERY_INTERFACE(AppInfo, nsIXULAppInfo)

nsresult AppInfo::Install(const std::string& name, const std::string& version) {
  // Holds a reference during registration; on return the object survives only if something else
  // kept one.
  nsCOMPtr<nsIXULAppInfo> info = new AppInfo(name, version);
  return ServiceManager::RegisterInstance(XULAPPINFO_SERVICE_CONTRACTID, info);
}

nsresult AppInfo::Uninstall() {
  return ServiceManager::UnregisterService(XULAPPINFO_SERVICE_CONTRACTID);
}

NS_IMETHODIMP AppInfo::GetName(nsACString& name) {
  name.Assign(name_);
  return NS_OK;
}

NS_IMETHODIMP AppInfo::GetVersion(nsACString& version) {
  version.Assign(version_);
  return NS_OK;
}
