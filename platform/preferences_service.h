// The preferences service of our runtime stand-in: values kept in memory,
// filled by the host or a test, read by the core from any thread.
#ifndef PLATFORM_PREFERENCES_SERVICE_H_
#define PLATFORM_PREFERENCES_SERVICE_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/nsIPrefService.h"

class PreferencesService : public nsIPrefService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a new, empty service under NS_PREFSERVICE_CONTRACTID, replacing
  // any registered before. Returns the registration's result.
  static nsresult Install();
  // Removes the registered service. Returns the unregistration's result.
  static nsresult Uninstall();

  NS_IMETHOD GetBranch(const char* root, nsIPrefBranch** result) override;
  NS_IMETHOD GetDefaultBranch(const char* root, nsIPrefBranch** result) override;

  // One stored value. Shared with the branches, which outlive no service
  // they were made from (they hold a reference to it).
  struct Value {
    enum Type { kBool, kInt, kString } type = kBool;
    bool bool_value = false;
    int32_t int_value = 0;
    std::string string_value;
  };
  struct Table {
    std::mutex lock;
    std::map<std::string, Value> user;
    std::map<std::string, Value> defaults;
  };

 private:
  PreferencesService();
  ~PreferencesService() override = default;

  std::shared_ptr<Table> table_;
};

#endif  // PLATFORM_PREFERENCES_SERVICE_H_
