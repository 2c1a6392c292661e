/*
 * Turns component libraries into modules, factories and instances. A module's RegisterSelf is
 * given this manager, whose RegisterFactory fills the tables that the two CreateInstance methods
 * read. One mutex guards the tables and the module list. It is let go before modules register or
 * unregister, factories create or the service manager is called, because such calls may come back
 * here and the mutex is not recursive.
 */
#include "platform/component_manager.h"

#include <cstdio>

#include "platform/nsServiceManagerUtils.h"
#include "platform/nspr.h"

#include <prerror.h>
#include <prlink.h>

NS_IMPL_QUERY_INTERFACE(ComponentManager, nsIComponentManager, nsIComponentRegistrar)

nsresult ComponentManager::Install() {
  nsCOMPtr<nsIComponentManager> manager = static_cast<nsIComponentManager*>(new ComponentManager());
  return ServiceManager::RegisterInstance(NS_COMPONENTMANAGER_CONTRACTID, manager);
}

nsresult ComponentManager::Uninstall() {
  nsCOMPtr<ComponentManager> manager = Get();
  // Modules go first, while the manager is still registered, since their UnregisterSelf may look
  // it up.
  if (manager) manager->UnregisterModules();
  return ServiceManager::UnregisterService(NS_COMPONENTMANAGER_CONTRACTID);
}

nsCOMPtr<ComponentManager> ComponentManager::Get() {
  nsCOMPtr<nsIComponentManager> manager =
      do_GetService<nsIComponentManager>(NS_COMPONENTMANAGER_CONTRACTID);
  // The downcast holds only because Install puts a ComponentManager under this contract ID;
  // another implementation registered there would break it. Null stays null.
  return static_cast<ComponentManager*>(manager.get());
}

nsresult ComponentManager::LoadComponentLibrary(const char* path) {
  if (!path) return NS_ERROR_NULL_POINTER;
  PRLibrary* library = PR_LoadLibrary(path);
  if (!library) {
    char text[512] = "";
    PRInt32 length = PR_GetErrorTextLength();
    // The text is fetched only if it fits with its terminating null; one of 512 bytes or more is
    // left out, and the message then gives no reason.
    if (length > 0 && length < static_cast<PRInt32>(sizeof(text))) PR_GetErrorText(text);
    fprintf(stderr, "Cannot load component library %s: %s\n", path, text);
    return NS_ERROR_FILE_NOT_FOUND;
  }
  // The library is never unloaded: its objects may live until the process ends.
  auto get_module =
      reinterpret_cast<nsGetModuleProc>(PR_FindFunctionSymbol(library, "NSGetModule"));
  if (!get_module) return NS_ERROR_FAILURE;
  return RegisterStaticModule(get_module);
}

nsresult ComponentManager::RegisterStaticModule(nsGetModuleProc get_module) {
  if (!get_module) return NS_ERROR_NULL_POINTER;
  nsCOMPtr<nsIModule> module;
  nsresult rv = get_module(this, nullptr, getter_AddRefs(module));
  if (NS_FAILED(rv)) return rv;
  if (!module) return NS_ERROR_FAILURE;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Kept before RegisterSelf runs, so that UnregisterModules also reaches a module whose
    // registration stopped half way.
    modules_.push_back(module);
  }
  return module->RegisterSelf(this, nullptr, "", "application/x-shared-library");
}

nsresult ComponentManager::UnregisterModules() {
  std::vector<nsCOMPtr<nsIModule>> modules;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Taking the list out under the lock lets UnregisterSelf call back into this manager, and
    // leaves a second call with nothing to do.
    modules.swap(modules_);
  }
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
    (*it)->UnregisterSelf(this, nullptr, "");
  }
  return NS_OK;
}

NS_IMETHODIMP ComponentManager::CreateInstance(const nsCID& cid, nsISupports* outer,
                                               const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  nsCOMPtr<nsIFactory> factory;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = by_cid_.find(cid.ToString());
    if (found == by_cid_.end()) return NS_ERROR_FACTORY_NOT_REGISTERED;
    // This extra reference keeps the factory alive if another thread unregisters it after the lock
    // is released.
    factory = found->second;
  }
  return factory->CreateInstance(outer, iid, result);
}

NS_IMETHODIMP ComponentManager::CreateInstanceByContractID(const char* contract_id,
                                                           nsISupports* outer, const nsIID& iid,
                                                           void** result) {
  if (!result || !contract_id) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  nsCOMPtr<nsIFactory> factory;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = by_contract_.find(contract_id);
    if (found == by_contract_.end()) return NS_ERROR_FACTORY_NOT_REGISTERED;
    factory = found->second;
  }
  return factory->CreateInstance(outer, iid, result);
}

NS_IMETHODIMP ComponentManager::RegisterFactory(const nsCID& cid, const char*,
                                                const char* contract_id, nsIFactory* factory) {
  if (!factory) return NS_ERROR_NULL_POINTER;
  std::string key = cid.ToString();
  {
    std::lock_guard<std::mutex> hold(lock_);
    by_cid_[key] = factory;
    // With a null or empty contract ID the class can be created by |cid| alone. Otherwise the ID
    // is remembered by class, because UnregisterFactory is told only the class.
    if (contract_id && *contract_id) {
      contract_of_cid_[key] = contract_id;
      by_contract_[contract_id] = factory;
    }
  }
  if (contract_id && *contract_id) return ServiceManager::RegisterFactory(contract_id, factory);
  return NS_OK;
}

NS_IMETHODIMP ComponentManager::UnregisterFactory(const nsCID& cid) {
  std::string key = cid.ToString();
  std::string contract;
  {
    std::lock_guard<std::mutex> hold(lock_);
    by_cid_.erase(key);
    auto found = contract_of_cid_.find(key);
    if (found != contract_of_cid_.end()) {
      contract = found->second;
      by_contract_.erase(contract);
      contract_of_cid_.erase(found);
    }
  }
  // The string is empty for an unknown class or one without a contract ID, and the service manager
  // then has nothing to remove.
  if (!contract.empty()) ServiceManager::UnregisterService(contract.c_str());
  return NS_OK;
}
