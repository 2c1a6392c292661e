/*
 * Maps keys to paths in memory under one lock, for callers that find the service by its contract
 * ID. A key either has a path or is absent: setting an empty path removes the key, so GetPath
 * never succeeds with an empty one.
 */
#include "platform/directory_service.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"

NS_IMPL_QUERY_INTERFACE(DirectoryService, nsIDirectoryService)

nsresult DirectoryService::Install() {
  nsCOMPtr<nsIDirectoryService> service = new DirectoryService();
  return ServiceManager::RegisterInstance(NS_DIRECTORY_SERVICE_CONTRACTID, service.get());
}

nsresult DirectoryService::Uninstall() {
  return ServiceManager::UnregisterService(NS_DIRECTORY_SERVICE_CONTRACTID);
}

NS_IMETHODIMP DirectoryService::GetPath(const char* key, nsACString& path) {
  if (!key) return NS_ERROR_NULL_POINTER;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = paths_.find(key);
  // An unset key leaves |path| as the caller had it.
  if (it == paths_.end()) return NS_ERROR_FAILURE;
  path.Assign(it->second);
  return NS_OK;
}

NS_IMETHODIMP DirectoryService::SetPath(const char* key, const nsACString& path) {
  if (!key) return NS_ERROR_NULL_POINTER;
  std::lock_guard<std::mutex> guard(lock_);
  if (path.empty()) {
    paths_.erase(key);
  } else {
    paths_[key] = path;
  }
  return NS_OK;
}
