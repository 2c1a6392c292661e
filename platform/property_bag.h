// The runtime's hash property bag: named values kept in memory, readable
// and writable through nsIWritablePropertyBag2 (and so nsIPropertyBag2).
//
// The reference count is atomic so that a bag may be handed to another
// thread; its values are used by one thread at a time.
#ifndef PLATFORM_PROPERTY_BAG_H_
#define PLATFORM_PROPERTY_BAG_H_

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/nsIWritablePropertyBag2.h"

class HashPropertyBag : public nsIWritablePropertyBag2 {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  HashPropertyBag() = default;

  NS_IMETHOD GetPropertyAsInt32(const nsAString& name, int32_t* value) override;
  NS_IMETHOD GetPropertyAsUint32(const nsAString& name, uint32_t* value) override;
  NS_IMETHOD GetPropertyAsInt64(const nsAString& name, int64_t* value) override;
  NS_IMETHOD GetPropertyAsUint64(const nsAString& name, uint64_t* value) override;
  NS_IMETHOD GetPropertyAsDouble(const nsAString& name, double* value) override;
  NS_IMETHOD GetPropertyAsBool(const nsAString& name, bool* value) override;
  NS_IMETHOD GetPropertyAsAString(const nsAString& name, nsAString& value) override;
  NS_IMETHOD GetPropertyAsACString(const nsAString& name, nsACString& value) override;
  NS_IMETHOD GetPropertyAsAUTF8String(const nsAString& name, nsACString& value) override;

  NS_IMETHOD SetPropertyAsInt32(const nsAString& name, int32_t value) override;
  NS_IMETHOD SetPropertyAsUint32(const nsAString& name, uint32_t value) override;
  NS_IMETHOD SetPropertyAsInt64(const nsAString& name, int64_t value) override;
  NS_IMETHOD SetPropertyAsUint64(const nsAString& name, uint64_t value) override;
  NS_IMETHOD SetPropertyAsDouble(const nsAString& name, double value) override;
  NS_IMETHOD SetPropertyAsBool(const nsAString& name, bool value) override;
  NS_IMETHOD SetPropertyAsAString(const nsAString& name, const nsAString& value) override;
  NS_IMETHOD SetPropertyAsACString(const nsAString& name, const nsACString& value) override;
  NS_IMETHOD SetPropertyAsAUTF8String(const nsAString& name, const nsACString& value) override;

  // One stored value. Integers keep their signedness so that the full range
  // of both 64-bit kinds survives; 8-bit text is UTF-8 on this platform, so
  // bytes and UTF-8 strings share one kind.
  struct Value {
    enum Kind { kSigned, kUnsigned, kDouble, kBool, kWide, kNarrow } kind = kSigned;
    int64_t signed_value = 0;
    uint64_t unsigned_value = 0;
    double double_value = 0;
    bool bool_value = false;
    std::u16string wide;
    std::string narrow;
  };

 private:
  ~HashPropertyBag() override = default;

  // The value of |name|, or null.
  const Value* Find(const nsAString& name) const;
  template <class T>
  nsresult GetInteger(const nsAString& name, T* value) const;
  nsresult GetNarrow(const nsAString& name, nsACString& value) const;
  // Stores |value| as |name|'s value of |kind|, replacing any earlier one.
  nsresult Put(const nsAString& name, Value::Kind kind, Value value);

  std::unordered_map<std::u16string, Value> values_;
};

// Creates an empty hash property bag. NS_ERROR_NULL_POINTER for a null
// |result|; otherwise NS_OK with an AddRef'ed bag. Any thread.
nsresult NS_NewHashPropertyBag(nsIWritablePropertyBag2** result);

#endif  // PLATFORM_PROPERTY_BAG_H_
