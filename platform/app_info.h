// The application-info service of our runtime stand-in: a name and a
// version that the host gives. Any thread.
#ifndef PLATFORM_APP_INFO_H_
#define PLATFORM_APP_INFO_H_

#include <string>

#include "platform/nsIXULAppInfo.h"

class AppInfo : public nsIXULAppInfo {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a service with these values under
  // XULAPPINFO_SERVICE_CONTRACTID, replacing any registered before.
  // Returns the registration's result.
  static nsresult Install(const std::string& name, const std::string& version);
  // Removes the registered service. Returns the unregistration's result.
  static nsresult Uninstall();

  NS_IMETHOD GetName(nsACString& name) override;
  NS_IMETHOD GetVersion(nsACString& version) override;

 private:
  AppInfo(const std::string& name, const std::string& version) : name_(name), version_(version) {}
  ~AppInfo() override = default;

  const std::string name_;
  const std::string version_;
};

#endif  // PLATFORM_APP_INFO_H_
