// The string bundle service of our runtime stand-in: maps a chrome URL
// "chrome://PACKAGE/PART/FILE" to the file PACKAGE/PART/FILE under a chrome
// root folder that the host (or a test) names, and keeps each bundle once
// read. Any thread may call it.
#ifndef PLATFORM_STRING_BUNDLE_SERVICE_H_
#define PLATFORM_STRING_BUNDLE_SERVICE_H_

#include <map>
#include <mutex>
#include <string>

#include "platform/nsCOMPtr.h"
#include "platform/nsIStringBundle.h"

class StringBundleService : public nsIStringBundleService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a new service reading under |chrome_root| as
  // NS_STRINGBUNDLE_CONTRACTID, replacing any registered before. Returns
  // the registration's result.
  static nsresult Install(const std::string& chrome_root);
  // Removes the registered service. Returns the unregistration's result.
  static nsresult Uninstall();

  NS_IMETHOD CreateBundle(const char* url, nsIStringBundle** result) override;

  // The file that |url| names under |chrome_root|, or "" when |url| is not
  // a chrome URL with package, part and file, or a segment of it is empty,
  // "." or "..", or holds a backslash.
  static std::string PathOfUrl(const std::string& chrome_root, const std::string& url);

 private:
  explicit StringBundleService(const std::string& chrome_root);
  ~StringBundleService() override = default;

  const std::string chrome_root_;
  std::mutex lock_;
  std::map<std::string, nsCOMPtr<nsIStringBundle>> bundles_;
};

#endif  // PLATFORM_STRING_BUNDLE_SERVICE_H_
