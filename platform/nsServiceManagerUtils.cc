/*
 * Keeps a process-wide table from contract ID to a maker and a cached instance, and creates a
 * missing instance at look-up. GetService copies what it needs under the lock, runs the maker
 * unlocked, then locks again to store the result. Two threads may therefore both create an object,
 * but the first one stored is shared and the other is released.
 */
#include "platform/nsServiceManagerUtils.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct ServiceEntry {
  nsServiceConstructor constructor = nullptr;
  nsCOMPtr<nsIFactory> factory;
  nsISupports* instance = nullptr;  // owned reference, or null
};

std::mutex& TableLock() {
  // Built on first use, so code that runs during static initialization can already take the lock.
  static std::mutex lock;
  return lock;
}

// Never destroyed: services may be looked up while statics are torn down.
std::map<std::string, ServiceEntry>& Table() {
  static auto* table = new std::map<std::string, ServiceEntry>();
  return *table;
}

bool IsValidContractId(const char* contract_id) { return contract_id && *contract_id; }

}  // namespace

nsresult ServiceManager::RegisterConstructor(const char* contract_id,
                                             nsServiceConstructor constructor) {
  if (!IsValidContractId(contract_id) || !constructor) return NS_ERROR_INVALID_ARG;
  std::lock_guard<std::mutex> guard(TableLock());
  Table()[contract_id].constructor = constructor;
  return NS_OK;
}

nsresult ServiceManager::RegisterFactory(const char* contract_id, nsIFactory* factory) {
  if (!IsValidContractId(contract_id) || !factory) return NS_ERROR_INVALID_ARG;
  // Declared outside the locked block so that the old factory is released after the lock is given
  // up; its destructor could otherwise re-enter the service manager and deadlock on the
  // non-recursive mutex.
  nsCOMPtr<nsIFactory> old;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    ServiceEntry& entry = Table()[contract_id];
    old = std::move(entry.factory);
    entry.factory = factory;
    // GetService prefers a constructor to a factory, so one left here would hide the new factory.
    entry.constructor = nullptr;
  }
  return NS_OK;
}

nsresult ServiceManager::RegisterInstance(const char* contract_id, nsISupports* instance) {
  if (!IsValidContractId(contract_id) || !instance) return NS_ERROR_INVALID_ARG;
  // Taken before the old instance is released, so registering the same object again cannot drop
  // its last reference.
  instance->AddRef();
  nsISupports* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    ServiceEntry& entry = Table()[contract_id];
    old = entry.instance;
    entry.instance = instance;
  }
  // Released outside the lock: a destructor may use the service manager.
  if (old) old->Release();
  return NS_OK;
}

nsresult ServiceManager::UnregisterService(const char* contract_id) {
  if (!IsValidContractId(contract_id)) return NS_ERROR_INVALID_ARG;
  nsISupports* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(contract_id);
    if (it == Table().end()) return NS_ERROR_FACTORY_NOT_REGISTERED;
    old = it->second.instance;
    Table().erase(it);
  }
  if (old) old->Release();
  return NS_OK;
}

nsresult ServiceManager::GetService(const char* contract_id, const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (!IsValidContractId(contract_id)) return NS_ERROR_INVALID_ARG;

  nsCOMPtr<nsISupports> service;
  nsServiceConstructor constructor = nullptr;
  nsCOMPtr<nsIFactory> factory;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(contract_id);
    if (it == Table().end()) return NS_ERROR_FACTORY_NOT_REGISTERED;
    if (it->second.instance) {
      // This reference keeps the object alive if another thread unregisters the service before
      // QueryInterface runs below.
      service = it->second.instance;
    } else {
      constructor = it->second.constructor;
      factory = it->second.factory;
      if (!constructor && !factory) return NS_ERROR_FACTORY_NOT_REGISTERED;
    }
  }

  if (!service) {
    nsISupports* created = nullptr;
    nsresult rv = constructor ? constructor(&created)
                              : factory->CreateInstance(nullptr, NS_GET_IID(nsISupports),
                                                        reinterpret_cast<void**>(&created));
    if (NS_FAILED(rv)) {
      if (created) created->Release();
      return rv;
    }
    // A maker that reports success but gives no object counts as a failure, so null is never
    // cached.
    if (!created) return NS_ERROR_FAILURE;
    nsISupports* loser = nullptr;
    {
      std::lock_guard<std::mutex> guard(TableLock());
      ServiceEntry& entry = Table()[contract_id];
      if (entry.instance) {
        // Another thread cached one first; everyone shares that one.
        loser = created;
      } else {
        entry.instance = created;
        created->AddRef();
      }
      service = entry.instance;
    }
    // |created| came with one reference of its own; the table took another.
    if (loser) {
      loser->Release();
    } else {
      // For a new object with a count of 1, the table made it 2 and |service| made it 3; this
      // brings it back to 2.
      created->Release();
    }
  }
  // The caller's reference comes from QueryInterface; the one in |service| goes when this returns.
  return service->QueryInterface(iid, result);
}
