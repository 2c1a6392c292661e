#include "platform/generic_module.h"

#include "platform/generic_factory.h"
#include "platform/nsIComponentManager.h"
#include "platform/nsIComponentRegistrar.h"

NS_IMPL_QUERY_INTERFACE(GenericModule, nsIModule)

GenericModule::GenericModule(const nsModuleInfo* info) : info_(info), factories_(info->count) {}

GenericModule::~GenericModule() {
  if (info_->dtor) info_->dtor(this);
}

nsIFactory* GenericModule::FactoryAt(uint32_t index) {
  if (index >= info_->count) return nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  if (!factories_[index]) factories_[index] = new GenericFactory(&info_->components[index]);
  return factories_[index];
}

NS_IMETHODIMP GenericModule::GetClassObject(nsIComponentManager*, const nsCID& cid,
                                            const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  for (uint32_t i = 0; i < info_->count; ++i) {
    if (info_->components[i].cid.Equals(cid)) return FactoryAt(i)->QueryInterface(iid, result);
  }
  return NS_ERROR_FACTORY_NOT_REGISTERED;
}

NS_IMETHODIMP GenericModule::RegisterSelf(nsIComponentManager* manager, nsIFile* location,
                                          const char* registry_location,
                                          const char* component_type) {
  nsCOMPtr<nsIComponentRegistrar> registrar = do_QueryInterface<nsIComponentRegistrar>(manager);
  nsresult first_failure = NS_OK;
  for (uint32_t i = 0; i < info_->count; ++i) {
    const nsModuleComponentInfo& row = info_->components[i];
    nsresult rv = NS_OK;
    if (registrar) {
      rv = registrar->RegisterFactory(row.cid, row.description, row.contract_id, FactoryAt(i));
    }
    if (NS_SUCCEEDED(rv) && row.register_self) {
      rv = row.register_self(manager, location, registry_location, component_type, &row);
    }
    if (NS_FAILED(rv) && NS_SUCCEEDED(first_failure)) first_failure = rv;
  }
  return first_failure;
}

NS_IMETHODIMP GenericModule::UnregisterSelf(nsIComponentManager* manager, nsIFile* location,
                                            const char* registry_location) {
  nsCOMPtr<nsIComponentRegistrar> registrar = do_QueryInterface<nsIComponentRegistrar>(manager);
  for (uint32_t i = 0; i < info_->count; ++i) {
    const nsModuleComponentInfo& row = info_->components[i];
    if (row.unregister_self) row.unregister_self(manager, location, registry_location, &row);
    if (registrar) registrar->UnregisterFactory(row.cid);
  }
  return NS_OK;
}

nsresult NS_NewGenericModule2(const nsModuleInfo* info, nsIModule** result) {
  if (!info || !result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (info->version != NS_MODULEINFO_VERSION) return NS_ERROR_INVALID_ARG;
  nsCOMPtr<nsIModule> module = new GenericModule(info);
  if (info->ctor) {
    nsresult rv = info->ctor(module);
    if (NS_FAILED(rv)) return rv;
  }
  *result = module.forget();
  return NS_OK;
}
