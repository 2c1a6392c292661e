// The category manager of our runtime stand-in: categories in memory. Any
// thread.
#ifndef PLATFORM_CATEGORY_MANAGER_H_
#define PLATFORM_CATEGORY_MANAGER_H_

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/nsICategoryManager.h"

class CategoryManager : public nsICategoryManager {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a new, empty manager under NS_CATEGORYMANAGER_CONTRACTID,
  // replacing any registered before. Returns the registration's result.
  static nsresult Install();
  // Removes the registered manager. Returns the unregistration's result.
  static nsresult Uninstall();

  NS_IMETHOD AddCategoryEntry(const char* category, const char* entry, const char* value,
                              bool persist, bool replace, char** old_value) override;
  NS_IMETHOD DeleteCategoryEntry(const char* category, const char* entry, bool persist) override;
  NS_IMETHOD GetCategoryEntry(const char* category, const char* entry, char** value) override;
  std::vector<std::pair<std::string, std::string>> Entries(const char* category) override;

 private:
  CategoryManager() = default;
  ~CategoryManager() override = default;

  std::mutex lock_;
  std::map<std::string, std::map<std::string, std::string>> categories_;
};

#endif  // PLATFORM_CATEGORY_MANAGER_H_
