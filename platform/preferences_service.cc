/*
 * Hands out branches that read and write one shared in-memory table of typed values. A branch puts
 * its root before each name to form the key, and holds the table's lock during each lookup, store
 * or clear, so branches can be used from different threads. An ordinary branch reads user values
 * first and then defaults, and writes user values; a defaults branch works on the defaults alone.
 * The service and its branches own the table jointly.
 */
#include "platform/preferences_service.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

using Value = PreferencesService::Value;
using Table = PreferencesService::Table;

class PrefBranch : public nsIPrefBranch {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // The root is joined to names with no separator: root "a." and name "b" give the key "a.b". A
  // null root becomes empty, so names are then full keys.
  PrefBranch(std::shared_ptr<Table> table, const char* root, bool defaults_only)
      : table_(std::move(table)), root_(root ? root : ""), defaults_only_(defaults_only) {}

  NS_IMETHOD GetBoolPref(const char* name, bool* value) override {
    if (!value) return NS_ERROR_NULL_POINTER;
    Value found;
    nsresult rv = Find(name, Value::kBool, &found);
    // Written only on success, so a value the caller put there beforehand survives a failed read.
    if (NS_SUCCEEDED(rv)) *value = found.bool_value;
    return rv;
  }
  NS_IMETHOD GetIntPref(const char* name, int32_t* value) override {
    if (!value) return NS_ERROR_NULL_POINTER;
    Value found;
    nsresult rv = Find(name, Value::kInt, &found);
    if (NS_SUCCEEDED(rv)) *value = found.int_value;
    return rv;
  }
  NS_IMETHOD GetCharPref(const char* name, nsACString& value) override {
    Value found;
    nsresult rv = Find(name, Value::kString, &found);
    if (NS_SUCCEEDED(rv)) value.Assign(found.string_value);
    return rv;
  }

  NS_IMETHOD SetBoolPref(const char* name, bool value) override {
    Value v;
    v.type = Value::kBool;
    v.bool_value = value;
    return Store(name, v);
  }
  NS_IMETHOD SetIntPref(const char* name, int32_t value) override {
    Value v;
    v.type = Value::kInt;
    v.int_value = value;
    return Store(name, v);
  }
  NS_IMETHOD SetCharPref(const char* name, const nsACString& value) override {
    Value v;
    v.type = Value::kString;
    v.string_value = value;
    return Store(name, v);
  }
  NS_IMETHOD ClearUserPref(const char* name) override {
    if (!name) return NS_ERROR_NULL_POINTER;
    std::lock_guard<std::mutex> guard(table_->lock);
    // Erasing an absent key is harmless and still returns NS_OK.
    Values().erase(root_ + name);
    return NS_OK;
  }

 private:
  ~PrefBranch() override = default;

  // Call with the table's lock held, and keep it while using the reference.
  std::map<std::string, Value>& Values() {
    return defaults_only_ ? table_->defaults : table_->user;
  }

  nsresult Find(const char* name, Value::Type type, Value* out) {
    if (!name) return NS_ERROR_NULL_POINTER;
    const std::string key = root_ + name;
    // Held until the copy into |out| is done, because |value| points into a map that another
    // branch may change.
    std::lock_guard<std::mutex> guard(table_->lock);
    const Value* value = nullptr;
    if (!defaults_only_) {
      auto it = table_->user.find(key);
      if (it != table_->user.end()) value = &it->second;
    }
    if (!value) {
      auto it = table_->defaults.find(key);
      if (it != table_->defaults.end()) value = &it->second;
    }
    // The type is tested after the lookup, so a user value of the wrong type hides a default of
    // the right one: the read fails rather than falling back.
    if (!value || value->type != type) return NS_ERROR_UNEXPECTED;
    *out = *value;
    return NS_OK;
  }

  nsresult Store(const char* name, const Value& value) {
    if (!name) return NS_ERROR_NULL_POINTER;
    std::lock_guard<std::mutex> guard(table_->lock);
    Values()[root_ + name] = value;
    return NS_OK;
  }

  const std::shared_ptr<Table> table_;
  const std::string root_;
  const bool defaults_only_;
};

NS_IMPL_QUERY_INTERFACE(PrefBranch, nsIPrefBranch)

}  // namespace

NS_IMPL_QUERY_INTERFACE(PreferencesService, nsIPrefService)

PreferencesService::PreferencesService() : table_(std::make_shared<Table>()) {}

nsresult PreferencesService::Install() {
  nsCOMPtr<nsIPrefService> service = new PreferencesService();
  return ServiceManager::RegisterInstance(NS_PREFSERVICE_CONTRACTID, service.get());
}

nsresult PreferencesService::Uninstall() {
  return ServiceManager::UnregisterService(NS_PREFSERVICE_CONTRACTID);
}

// The caller gets the branch with one reference added and must release it. The branch shares the
// table itself, so it keeps working after the service is gone.
NS_IMETHODIMP PreferencesService::GetBranch(const char* root, nsIPrefBranch** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = new PrefBranch(table_, root, false);
  (*result)->AddRef();
  return NS_OK;
}

NS_IMETHODIMP PreferencesService::GetDefaultBranch(const char* root, nsIPrefBranch** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = new PrefBranch(table_, root, true);
  (*result)->AddRef();
  return NS_OK;
}
