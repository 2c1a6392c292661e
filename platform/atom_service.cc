/*
 * Interns names: equal strings yield the same atom pointer, so callers can compare atoms by
 * address. The service object holds no state of its own; GetAtom works on a process-wide table,
 * which is why atoms survive Uninstall and a later Install finds them again.
 */
#include "platform/atom_service.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/nsServiceManagerUtils.h"

namespace {

// Atoms are never freed, so their reference counting does nothing and a
// pointer handed out once stays valid for the process.
class PermanentAtom : public nsIAtom {
 public:
  explicit PermanentAtom(const std::u16string& text) : text_(text) {}

  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override {
    return platform::QueryInterfaceHelper<nsIAtom>(this, iid, result);
  }
  // Constant counts, never zero, so a caller that balances its references cannot end an atom's
  // life.
  NS_IMETHOD_(nsrefcnt) AddRef() override { return 2; }
  NS_IMETHOD_(nsrefcnt) Release() override { return 1; }
  NS_IMETHOD ToString(nsAString& result) override {
    result.assign(text_);
    return NS_OK;
  }

 private:
  const std::u16string text_;
};

struct AtomTable {
  std::mutex lock;
  std::unordered_map<std::u16string, std::unique_ptr<PermanentAtom>> atoms;
};

AtomTable& Table() {
  // Leaked on purpose: atoms must outlive every static that holds one.
  static AtomTable* table = new AtomTable();
  return *table;
}

}  // namespace

NS_IMPL_QUERY_INTERFACE(AtomService, nsIAtomService)

nsresult AtomService::Install() {
  // The result is ignored, since there may be nothing to remove.
  ServiceManager::UnregisterService(NS_ATOMSERVICE_CONTRACTID);
  return ServiceManager::RegisterConstructor(NS_ATOMSERVICE_CONTRACTID, &AtomService::Create);
}

// The caller receives the new object with one reference, which it must release.
nsresult AtomService::Create(nsISupports** result) {
  *result = static_cast<nsIAtomService*>(new AtomService());
  (*result)->AddRef();
  return NS_OK;
}

nsresult AtomService::Uninstall() {
  return ServiceManager::UnregisterService(NS_ATOMSERVICE_CONTRACTID);
}

NS_IMETHODIMP AtomService::GetAtom(const PRUnichar* name, nsIAtom** result) {
  if (!name || !result) return NS_ERROR_NULL_POINTER;
  AtomTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  // A new name gets an empty slot here, filled on the next line. The lock spans both steps, so two
  // threads asking for one name get the same atom.
  std::unique_ptr<PermanentAtom>& atom = table.atoms[std::u16string(name)];
  if (!atom) atom.reset(new PermanentAtom(name));
  *result = atom.get();
  return NS_OK;
}
