// The error service of our runtime stand-in: bundle addresses by error
// module, and the latest detail said with each failure code, in memory.
// Any thread.
#ifndef PLATFORM_ERROR_SERVICE_H_
#define PLATFORM_ERROR_SERVICE_H_

#include <cstdint>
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

  // What was said with a failure beyond its code's text: the remote side's
  // message (|remote_code| its own code, -1 for none), or, when
  // |names_cause|, our words naming the cause in place of the code's text.
  // The code stays what it is; this travels beside it.
  struct Detail {
    std::string text;
    int32_t remote_code = -1;
    bool names_cause = false;
  };
  // Keeps |detail| as the latest said with |rv|, process-wide; an empty
  // text forgets what |rv| had. Any thread.
  static void SetDetail(nsresult rv, const Detail& detail);
  // The latest detail kept for |rv|; false (|detail| untouched) when there
  // is none. Any thread.
  static bool DetailFor(nsresult rv, Detail* detail);

 private:
  ErrorService() = default;
  ~ErrorService() override = default;

  std::mutex lock_;
  std::map<int16_t, std::string> bundles_;
};

#endif  // PLATFORM_ERROR_SERVICE_H_
