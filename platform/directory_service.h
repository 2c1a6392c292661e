// The directory service of our runtime stand-in: a table of paths by key
// that the host (or a test) fills. Any thread may use it.
#ifndef PLATFORM_DIRECTORY_SERVICE_H_
#define PLATFORM_DIRECTORY_SERVICE_H_

#include <map>
#include <mutex>
#include <string>

#include "platform/nsIDirectoryService.h"

class DirectoryService : public nsIDirectoryService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a new, empty service under NS_DIRECTORY_SERVICE_CONTRACTID,
  // replacing any registered before. Returns the registration's result.
  static nsresult Install();
  // Removes the registered service. Returns the unregistration's result.
  static nsresult Uninstall();

  NS_IMETHOD GetPath(const char* key, nsACString& path) override;
  NS_IMETHOD SetPath(const char* key, const nsACString& path) override;

 private:
  DirectoryService() = default;
  ~DirectoryService() override = default;

  std::mutex lock_;
  std::map<std::string, std::string> paths_;
};

#endif  // PLATFORM_DIRECTORY_SERVICE_H_
