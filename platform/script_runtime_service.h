// The script-runtime service of our runtime stand-in: holds the number
// format that scripts use; a host without scripts installs it without a
// context. User-interface thread only.
#ifndef PLATFORM_SCRIPT_RUNTIME_SERVICE_H_
#define PLATFORM_SCRIPT_RUNTIME_SERVICE_H_

#include <string>

#include "platform/nsIScriptRuntimeService.h"

class ScriptRuntimeService : public nsIScriptRuntimeService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a new service under NS_SCRIPTRUNTIMESERVICE_CONTRACTID,
  // replacing any registered before; |has_context| says whether it has a
  // script context. Its format starts as ",", "." and grouping 3.
  static nsresult Install(bool has_context);
  // Removes the registered service. Returns the unregistration's result.
  static nsresult Uninstall();

  NS_IMETHOD HasContext(bool* has) override;
  NS_IMETHOD SetNumberFormat(const std::string& thousands, const std::string& decimal,
                             const std::string& grouping) override;
  NS_IMETHOD GetNumberFormat(std::string* thousands, std::string* decimal,
                             std::string* grouping) override;

 private:
  explicit ScriptRuntimeService(bool has_context) : has_context_(has_context) {}
  ~ScriptRuntimeService() override = default;

  const bool has_context_;
  std::string thousands_ = ",";
  std::string decimal_ = ".";
  std::string grouping_ = "\3";
};

#endif  // PLATFORM_SCRIPT_RUNTIME_SERVICE_H_
