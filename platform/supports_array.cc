/*
 * Keeps an ordered list of counted references. An appended element is held until Clear or the end
 * of the array, and GetElementAt adds a reference that its caller must release.
 */
#include "platform/supports_array.h"

NS_IMPL_QUERY_INTERFACE(SupportsArray, nsISupportsArray)

NS_IMETHODIMP SupportsArray::AppendElement(nsISupports* element) {
  if (!element) return NS_ERROR_NULL_POINTER;
  elements_.emplace_back(element);
  return NS_OK;
}

NS_IMETHODIMP SupportsArray::Count(uint32_t* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = static_cast<uint32_t>(elements_.size());
  return NS_OK;
}

NS_IMETHODIMP SupportsArray::GetElementAt(uint32_t index, nsISupports** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  // An index equal to the count fails too, with |*result| already null. AppendElement refuses
  // nulls, so an element found here can be AddRef'ed unchecked.
  if (index >= elements_.size()) return NS_ERROR_INVALID_ARG;
  *result = elements_[index].get();
  (*result)->AddRef();
  return NS_OK;
}

NS_IMETHODIMP SupportsArray::Clear() {
  elements_.clear();
  return NS_OK;
}

nsresult NS_NewISupportsArray(nsISupportsArray** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = new SupportsArray();
  (*result)->AddRef();
  return NS_OK;
}
