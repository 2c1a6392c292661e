// The component manager of our runtime stand-in: loads component libraries
// (PR_LoadLibrary, then their NSGetModule), registers their modules, and
// hands out instances by class or contract ID; the factories of contract
// IDs also serve the service manager. Libraries stay loaded for the life of
// the process, as the runtime keeps them. Any thread.
#ifndef PLATFORM_COMPONENT_MANAGER_H_
#define PLATFORM_COMPONENT_MANAGER_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsIComponentManager.h"
#include "platform/nsIComponentRegistrar.h"
#include "platform/nsIModule.h"

class ComponentManager : public nsIComponentManager, public nsIComponentRegistrar {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a new, empty manager under NS_COMPONENTMANAGER_CONTRACTID,
  // replacing any registered before. Returns the registration's result.
  static nsresult Install();
  // Unregisters every module of the installed manager, then removes it.
  static nsresult Uninstall();
  // The installed manager, AddRef'ed; null when none is installed.
  static nsCOMPtr<ComponentManager> Get();

  // Loads the library at |path| and registers the module its NSGetModule
  // gives. NS_ERROR_FILE_NOT_FOUND when the library cannot be loaded (the
  // loader's text goes to standard error); NS_ERROR_FAILURE when it exports
  // no NSGetModule; otherwise RegisterStaticModule's result.
  nsresult LoadComponentLibrary(const char* path);
  // Asks |get_module| for the module and registers it (its RegisterSelf).
  // NS_ERROR_NULL_POINTER for null; the entry point's failure; the
  // registration's failure (the module is then still kept, as the runtime
  // keeps a module whose self-registration failed).
  nsresult RegisterStaticModule(nsGetModuleProc get_module);
  // Runs UnregisterSelf of every registered module, in reverse order, and
  // forgets them. NS_OK.
  nsresult UnregisterModules();

  NS_IMETHOD CreateInstance(const nsCID& cid, nsISupports* outer, const nsIID& iid,
                            void** result) override;
  NS_IMETHOD CreateInstanceByContractID(const char* contract_id, nsISupports* outer,
                                        const nsIID& iid, void** result) override;
  NS_IMETHOD RegisterFactory(const nsCID& cid, const char* description, const char* contract_id,
                             nsIFactory* factory) override;
  NS_IMETHOD UnregisterFactory(const nsCID& cid) override;

 private:
  ComponentManager() = default;
  ~ComponentManager() override = default;

  std::mutex lock_;
  std::map<std::string, nsCOMPtr<nsIFactory>> by_cid_;
  std::map<std::string, std::string> contract_of_cid_;
  std::map<std::string, nsCOMPtr<nsIFactory>> by_contract_;
  std::vector<nsCOMPtr<nsIModule>> modules_;
};

#endif  // PLATFORM_COMPONENT_MANAGER_H_
