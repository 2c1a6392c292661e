// The factory the generic module makes for each component row: it calls the
// row's constructor. Any thread.
#ifndef PLATFORM_GENERIC_FACTORY_H_
#define PLATFORM_GENERIC_FACTORY_H_

#include "platform/nsIFactory.h"
#include "platform/nsIModule.h"

class GenericFactory : public nsIFactory {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // |info| must outlive the factory.
  explicit GenericFactory(const nsModuleComponentInfo* info) : info_(info) {}

  // The row's constructor's result; NS_ERROR_FACTORY_NOT_REGISTERED for a
  // row without one; NS_ERROR_NULL_POINTER for a null |result|.
  NS_IMETHOD CreateInstance(nsISupports* outer, const nsIID& iid, void** result) override;
  NS_IMETHOD LockFactory(bool) override { return NS_OK; }

  const nsModuleComponentInfo* info() const { return info_; }

 private:
  // Runs the row's factory destructor, if any.
  ~GenericFactory() override;

  const nsModuleComponentInfo* info_;
};

#endif  // PLATFORM_GENERIC_FACTORY_H_
