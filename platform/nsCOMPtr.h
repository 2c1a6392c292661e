// An owning smart pointer for reference-counted interfaces.
#ifndef PLATFORM_NSCOMPTR_H_
#define PLATFORM_NSCOMPTR_H_

#include <utility>

#include "platform/nsISupports.h"

// A non-null raw_ stands for one reference that this object owns and releases when it is destroyed
// or reassigned. Copies take a reference of their own; moves pass the existing one on and leave
// the source null.
template <class T>
class nsCOMPtr {
 public:
  nsCOMPtr() = default;
  nsCOMPtr(std::nullptr_t) {}
  // Adds a reference, so a pointer that already carries one for the caller would leak here; such
  // pointers come in through StartAssignment.
  nsCOMPtr(T* raw) : raw_(raw) {
    if (raw_) raw_->AddRef();
  }
  nsCOMPtr(const nsCOMPtr& other) : nsCOMPtr(other.raw_) {}
  nsCOMPtr(nsCOMPtr&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
  ~nsCOMPtr() {
    if (raw_) raw_->Release();
  }

  nsCOMPtr& operator=(T* raw) {
    // AddRef comes before Release so that assigning the pointer already held cannot drop its last
    // reference.
    if (raw) raw->AddRef();
    T* old = raw_;
    raw_ = raw;
    if (old) old->Release();
    return *this;
  }
  nsCOMPtr& operator=(const nsCOMPtr& other) { return *this = other.raw_; }
  nsCOMPtr& operator=(nsCOMPtr&& other) noexcept {
    if (this != &other) {
      T* old = raw_;
      raw_ = other.raw_;
      other.raw_ = nullptr;
      // Released last, when both pointers are already updated, because Release may run a
      // destructor that reaches them.
      if (old) old->Release();
    }
    return *this;
  }

  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  T& operator*() const { return *raw_; }
  operator T*() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

  // Gives up ownership without releasing.
  T* forget() {
    T* raw = raw_;
    raw_ = nullptr;
    return raw;
  }
  // For out-parameters that hand over an AddRef'ed pointer.
  T** StartAssignment() {
    // Drops the old reference first, since the callee overwrites raw_ without releasing it.
    if (raw_) raw_->Release();
    raw_ = nullptr;
    return &raw_;
  }

  // Queries |source| for T; null when it does not implement it.
  static nsCOMPtr Query(nsISupports* source) {
    nsCOMPtr result;
    if (source) {
      // The reference QueryInterface adds becomes the one that result owns, so no further AddRef
      // follows.
      source->QueryInterface(NS_GET_IID(T), reinterpret_cast<void**>(result.StartAssignment()));
    }
    return result;
  }

 private:
  T* raw_ = nullptr;
};

template <class T>
T** getter_AddRefs(nsCOMPtr<T>& ptr) {
  return ptr.StartAssignment();
}

template <class T>
nsCOMPtr<T> do_QueryInterface(nsISupports* source) {
  return nsCOMPtr<T>::Query(source);
}

#endif  // PLATFORM_NSCOMPTR_H_
