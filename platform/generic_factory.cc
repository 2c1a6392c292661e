#include "platform/generic_factory.h"

NS_IMPL_QUERY_INTERFACE(GenericFactory, nsIFactory)

GenericFactory::~GenericFactory() {
  if (info_->factory_destructor) info_->factory_destructor();
}

NS_IMETHODIMP GenericFactory::CreateInstance(nsISupports* outer, const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (!info_->constructor) return NS_ERROR_FACTORY_NOT_REGISTERED;
  return info_->constructor(outer, iid, result);
}
