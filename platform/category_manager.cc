/*
 * Keeps a table from category to entry to value in memory, behind one mutex. Install publishes an
 * instance through the service manager, and callers then reach it by contract ID. Each operation
 * holds the lock while it touches the table and gives out copies, so no caller is left with a
 * pointer into it. Nothing is written to disk: the persist arguments are ignored.
 */
#include "platform/category_manager.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"

NS_IMPL_QUERY_INTERFACE(CategoryManager, nsICategoryManager)

nsresult CategoryManager::Install() {
  nsCOMPtr<nsICategoryManager> manager = new CategoryManager();
  return ServiceManager::RegisterInstance(NS_CATEGORYMANAGER_CONTRACTID, manager);
}

nsresult CategoryManager::Uninstall() {
  return ServiceManager::UnregisterService(NS_CATEGORYMANAGER_CONTRACTID);
}

NS_IMETHODIMP CategoryManager::AddCategoryEntry(const char* category, const char* entry,
                                                const char* value, bool, bool replace,
                                                char** old_value) {
  if (old_value) *old_value = nullptr;
  if (!category || !entry || !value) return NS_ERROR_NULL_POINTER;
  std::lock_guard<std::mutex> hold(lock_);
  std::map<std::string, std::string>& entries = categories_[category];
  auto found = entries.find(entry);
  if (found != entries.end()) {
    // Without |replace| an existing entry is refused, even when the new value equals the old one.
    if (!replace) return NS_ERROR_INVALID_ARG;
    // The old value is copied out before it is overwritten, so running out of memory here leaves
    // the entry as it was.
    if (old_value) {
      *old_value = ToNewCString(nsCString(found->second));
      if (!*old_value) return NS_ERROR_OUT_OF_MEMORY;
    }
  }
  entries[entry] = value;
  return NS_OK;
}

NS_IMETHODIMP CategoryManager::DeleteCategoryEntry(const char* category, const char* entry, bool) {
  if (!category || !entry) return NS_ERROR_NULL_POINTER;
  std::lock_guard<std::mutex> hold(lock_);
  auto found = categories_.find(category);
  // An unknown category or entry still counts as success, so deleting twice is harmless.
  if (found != categories_.end()) found->second.erase(entry);
  return NS_OK;
}

NS_IMETHODIMP CategoryManager::GetCategoryEntry(const char* category, const char* entry,
                                                char** value) {
  if (!category || !entry || !value) return NS_ERROR_NULL_POINTER;
  *value = nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  auto found = categories_.find(category);
  if (found == categories_.end()) return NS_ERROR_NOT_AVAILABLE;
  auto item = found->second.find(entry);
  if (item == found->second.end()) return NS_ERROR_NOT_AVAILABLE;
  *value = ToNewCString(nsCString(item->second));
  return *value ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

std::vector<std::pair<std::string, std::string>> CategoryManager::Entries(const char* category) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!category) return out;
  std::lock_guard<std::mutex> hold(lock_);
  auto found = categories_.find(category);
  if (found == categories_.end()) return out;
  // The map is sorted by key, so the pairs come out in order of entry name, not of adding: "b"
  // added before "a" still gives "a", "b".
  out.assign(found->second.begin(), found->second.end());
  return out;
}
