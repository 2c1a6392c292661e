// An in-memory nsISupportsArray. Used by one thread at a time.
#ifndef PLATFORM_SUPPORTS_ARRAY_H_
#define PLATFORM_SUPPORTS_ARRAY_H_

#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsISupportsArray.h"

class SupportsArray : public nsISupportsArray {
  NS_DECL_ISUPPORTS

 public:
  SupportsArray() = default;

  NS_IMETHOD AppendElement(nsISupports* element) override;
  NS_IMETHOD Count(uint32_t* result) override;
  NS_IMETHOD GetElementAt(uint32_t index, nsISupports** result) override;
  NS_IMETHOD Clear() override;

 private:
  ~SupportsArray() override = default;

  std::vector<nsCOMPtr<nsISupports>> elements_;
};

// A new empty array, AddRef'ed. NS_ERROR_NULL_POINTER for a null |result|.
nsresult NS_NewISupportsArray(nsISupportsArray** result);

#endif  // PLATFORM_SUPPORTS_ARRAY_H_
