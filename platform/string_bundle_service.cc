/*
 * Hands out parsed string bundles by chrome URL. CreateBundle turns the URL into a file path,
 * reads and parses that file on the first request, and gives later callers the same object from a
 * map guarded by a mutex. A failed read stores nothing, so the next call tries again.
 */
#include "platform/string_bundle_service.h"

#include <fstream>
#include <sstream>

#include "platform/nsServiceManagerUtils.h"
#include "platform/string_bundle.h"

NS_IMPL_QUERY_INTERFACE(StringBundleService, nsIStringBundleService)

StringBundleService::StringBundleService(const std::string& chrome_root)
    : chrome_root_(chrome_root) {}

nsresult StringBundleService::Install(const std::string& chrome_root) {
  nsCOMPtr<nsIStringBundleService> service = new StringBundleService(chrome_root);
  return ServiceManager::RegisterInstance(NS_STRINGBUNDLE_CONTRACTID, service);
}

nsresult StringBundleService::Uninstall() {
  return ServiceManager::UnregisterService(NS_STRINGBUNDLE_CONTRACTID);
}

std::string StringBundleService::PathOfUrl(const std::string& chrome_root, const std::string& url) {
  static const char kScheme[] = "chrome://";
  if (url.compare(0, sizeof(kScheme) - 1, kScheme) != 0) return "";
  std::string rest = url.substr(sizeof(kScheme) - 1);
  // Segments are checked one by one so that no address reaches outside the
  // chrome root.
  int segments = 0;
  size_t start = 0;
  while (true) {
    size_t slash = rest.find('/', start);
    std::string segment = rest.substr(start, slash == std::string::npos ? slash : slash - start);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find('\\') != std::string::npos || segment.find('\0') != std::string::npos)
      return "";
    ++segments;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (segments < 3) return "";
  std::string path = chrome_root;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + rest;
}

NS_IMETHODIMP StringBundleService::CreateBundle(const char* url, nsIStringBundle** result) {
  if (!url || !result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  std::string path = PathOfUrl(chrome_root_, url);
  if (path.empty()) return NS_ERROR_INVALID_ARG;

  // Held across the read as well as the lookup, so two threads asking for one URL cannot both
  // parse it.
  std::lock_guard<std::mutex> hold(lock_);
  auto found = bundles_.find(url);
  if (found == bundles_.end()) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return NS_ERROR_FILE_NOT_FOUND;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return NS_ERROR_FILE_NOT_FOUND;
    found = bundles_.emplace(url, nsCOMPtr<nsIStringBundle>(new StringBundle(text.str()))).first;
  }
  *result = found->second.get();
  (*result)->AddRef();
  return NS_OK;
}
