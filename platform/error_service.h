// The error service of our runtime stand-in: bundle addresses by error
// module, in memory. Any thread.
#ifndef PLATFORM_ERROR_SERVICE_H_
#define PLATFORM_ERROR_SERVICE_H_

#include <map>
#include <mutex>
#include <string>

#include "platform/nsIErrorService.h"

class ErrorService : public nsIErrorService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a new, empty service under NS_ERRORSERVICE_CONTRACTID,
  // replacing any registered before. Returns the registration's result.
  static nsresult Install();
  // Removes the registered service. Returns the unregistration's result.
  static nsresult Uninstall();

  NS_IMETHOD RegisterErrorStringBundle(int16_t module, const char* url) override;
  NS_IMETHOD UnregisterErrorStringBundle(int16_t module) override;
  NS_IMETHOD GetErrorStringBundle(int16_t module, nsACString& url) override;

  // The text of |rv| from its module's bundle (the key is the code's
  // decimal number), as UTF-8; false when the module, its bundle or the
  // key is missing.
  static bool MessageFor(nsresult rv, nsACString* text);

 private:
  ErrorService() = default;
  ~ErrorService() override = default;

  std::mutex lock_;
  std::map<int16_t, std::string> bundles_;
};

#endif  // PLATFORM_ERROR_SERVICE_H_
