// The root interface of every scriptable object, and the reference-counting
// helpers our components share.
//
// Release sets the count to 1 before destroying an object whose count reached
// 0, so a destructor that briefly takes and drops a reference to itself does
// not destroy the object twice.
#ifndef PLATFORM_NSISUPPORTS_H_
#define PLATFORM_NSISUPPORTS_H_

#include <atomic>
#include <tuple>

#include "platform/nsID.h"
#include "platform/nscore.h"

#define NS_ISUPPORTS_IID                                                           \
  {                                                                                \
    0x00000000, 0x0000, 0x0000, { 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } \
  }

class nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISUPPORTS_IID)

  // Gives an AddRef'ed pointer to the interface |iid| in |*result|.
  // NS_ERROR_NULL_POINTER for a null |result|, NS_ERROR_NO_INTERFACE (and a
  // null |*result|) when the object does not implement it.
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) = 0;
  NS_IMETHOD_(nsrefcnt) AddRef() = 0;
  NS_IMETHOD_(nsrefcnt) Release() = 0;

 protected:
  virtual ~nsISupports() = default;
};

namespace platform {

// Answers QueryInterface for |self| over nsISupports and the interfaces
// listed, in order. The first listed interface provides the nsISupports
// pointer, so the identity of the object is stable.
template <class First, class... Rest>
struct InterfaceList {
  template <class Self>
  static bool Find(Self* self, const nsIID& iid, void** result) {
    if (iid.Equals(NS_GET_IID(First))) {
      *result = static_cast<First*>(self);
      return true;
    }
    if constexpr (sizeof...(Rest) > 0) {
      return InterfaceList<Rest...>::Find(self, iid, result);
    }
    return false;
  }
};

template <class... Interfaces, class Self>
nsresult QueryInterfaceHelper(Self* self, const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  using List = InterfaceList<Interfaces...>;
  if (List::Find(self, iid, result)) {
    self->AddRef();
    return NS_OK;
  }
  if (iid.Equals(NS_GET_IID(nsISupports))) {
    *result = static_cast<nsISupports*>(
        static_cast<typename std::tuple_element<0, std::tuple<Interfaces...>>::type*>(self));
    self->AddRef();
    return NS_OK;
  }
  *result = nullptr;
  return NS_ERROR_NO_INTERFACE;
}

}  // namespace platform

// Reference counting for a class used on one thread only (grids, tree views,
// item objects): a plain integer.
#define NS_DECL_ISUPPORTS                                              \
 public:                                                               \
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override; \
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++mRefCnt; }        \
  NS_IMETHOD_(nsrefcnt) Release() override {                           \
    nsrefcnt count = --mRefCnt;                                        \
    if (count == 0) {                                                  \
      mRefCnt = 1;                                                     \
      delete this;                                                     \
    }                                                                  \
    return count;                                                      \
  }                                                                    \
                                                                       \
 protected:                                                            \
  nsrefcnt mRefCnt = 0;                                                \
                                                                       \
 public:

// The same for objects reached from several threads: an atomic count.
#define NS_DECL_THREADSAFE_ISUPPORTS                                   \
 public:                                                               \
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override; \
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++mRefCnt; }        \
  NS_IMETHOD_(nsrefcnt) Release() override {                           \
    nsrefcnt count = --mRefCnt;                                        \
    if (count == 0) {                                                  \
      mRefCnt = 1;                                                     \
      delete this;                                                     \
    }                                                                  \
    return count;                                                      \
  }                                                                    \
                                                                       \
 protected:                                                            \
  std::atomic<nsrefcnt> mRefCnt{0};                                    \
                                                                       \
 public:

// Defines QueryInterface of |Class| over the interfaces listed.
#define NS_IMPL_QUERY_INTERFACE(Class, ...)                                \
  NS_IMETHODIMP Class::QueryInterface(const nsIID& iid, void** result) {   \
    return platform::QueryInterfaceHelper<__VA_ARGS__>(this, iid, result); \
  }

#endif  // PLATFORM_NSISUPPORTS_H_
