// The module the runtime builds over a library's static description
// (NS_NewGenericModule2): one generic factory per component row, made on
// first request and kept. Any thread.
#ifndef PLATFORM_GENERIC_MODULE_H_
#define PLATFORM_GENERIC_MODULE_H_

#include <mutex>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsIFactory.h"
#include "platform/nsIModule.h"

class GenericModule : public nsIModule {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // |info| must outlive the module.
  explicit GenericModule(const nsModuleInfo* info);

  NS_IMETHOD GetClassObject(nsIComponentManager* manager, const nsCID& cid, const nsIID& iid,
                            void** result) override;
  // Registers each row's factory with |manager|'s registrar (when it has
  // one), then runs the row's self-register hook.
  NS_IMETHOD RegisterSelf(nsIComponentManager* manager, nsIFile* location,
                          const char* registry_location, const char* component_type) override;
  NS_IMETHOD UnregisterSelf(nsIComponentManager* manager, nsIFile* location,
                            const char* registry_location) override;

  const nsModuleInfo* info() const { return info_; }

 private:
  // Runs the module destructor, if any.
  ~GenericModule() override;
  // The row's factory, made on first use; null when |index| is out of range.
  nsIFactory* FactoryAt(uint32_t index);

  const nsModuleInfo* info_;
  std::mutex lock_;
  std::vector<nsCOMPtr<nsIFactory>> factories_;
};

#endif  // PLATFORM_GENERIC_MODULE_H_
