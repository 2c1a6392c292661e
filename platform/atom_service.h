// The atom service of our runtime stand-in: one process-wide table of
// interned names, guarded by a lock so that any thread may intern.
#ifndef PLATFORM_ATOM_SERVICE_H_
#define PLATFORM_ATOM_SERVICE_H_

#include "platform/nsIAtomService.h"

class AtomService : public nsIAtomService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers the service under NS_ATOMSERVICE_CONTRACTID, replacing any
  // registered before. Returns the registration's result.
  static nsresult Install();
  // Removes the registered service; atoms handed out stay valid.
  static nsresult Uninstall();

  NS_IMETHOD GetAtom(const PRUnichar* name, nsIAtom** result) override;

 private:
  static nsresult Create(nsISupports** result);

  AtomService() = default;
  ~AtomService() override = default;
};

#endif  // PLATFORM_ATOM_SERVICE_H_
