/*
 * Stores each named value as a kind tag plus the one field that kind uses, and converts only on
 * reading. Setters end in Put, which replaces any earlier value of that name, whatever its kind.
 * The integer getters share GetInteger and the range-checked ToInteger, while text is converted
 * between UTF-8 and UTF-16 as the getter needs. A missing name gives NS_ERROR_NOT_AVAILABLE and a
 * value that does not fit the request NS_ERROR_CANNOT_CONVERT_DATA; both leave the output
 * untouched.
 */
#include "platform/property_bag.h"

#include <cmath>
#include <limits>
#include <type_traits>

NS_IMPL_QUERY_INTERFACE(HashPropertyBag, nsIWritablePropertyBag2, nsIPropertyBag2)

namespace {

// Converts |value| to T when it is an integer or an integral double within
// T's range; bools, strings and fractions do not convert.
template <class T>
bool ToInteger(const HashPropertyBag::Value& value, T* out) {
  using Limits = std::numeric_limits<T>;
  switch (value.kind) {
    case HashPropertyBag::Value::kSigned: {
      int64_t v = value.signed_value;
      if constexpr (std::is_signed<T>::value) {
        // Widening the limits to int64_t loses nothing, so the test is exact: 3000000000 is
        // refused for int32_t, whose maximum is 2147483647.
        if (v < static_cast<int64_t>(Limits::min()) || v > static_cast<int64_t>(Limits::max())) {
          return false;
        }
      } else {
        // The sign must be tested first. Cast to uint64_t, -1 becomes 2^64 - 1, which would pass
        // as in range for uint64_t.
        if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(Limits::max())) return false;
      }
      *out = static_cast<T>(v);
      return true;
    }
    case HashPropertyBag::Value::kUnsigned: {
      uint64_t v = value.unsigned_value;
      // The maximum is positive for signed T too, so the cast keeps its value: 2^63 is refused for
      // int64_t but fits uint64_t.
      if (v > static_cast<uint64_t>(Limits::max())) return false;
      *out = static_cast<T>(v);
      return true;
    }
    case HashPropertyBag::Value::kDouble: {
      double d = value.double_value;
      // An infinity equals its own trunc, so the finite test is what refuses it; 2.5 fails the
      // second test.
      if (!std::isfinite(d) || std::trunc(d) != d) return false;
      // Bounds as doubles: min() is a power of two (or 0) and exact; max() + 1
      // is a power of two too, so "below max() + 1" is an exact test.
      const double low = static_cast<double>(Limits::min());
      // |digits| leaves out the sign bit, so int32_t gives 2^31: 2147483647.0 passes and
      // 2147483648.0 does not. For 64-bit types max() itself would round up as a double, and a
      // "not above max()" test would let an out-of-range value reach the cast.
      const double high = std::ldexp(1.0, Limits::digits);
      if (d < low || d >= high) return false;
      *out = static_cast<T>(d);
      return true;
    }
    default: return false;
  }
}

}  // namespace

// The pointer leads into the map. Rehashing does not move the value, but a later Put under the
// same name overwrites it.
const HashPropertyBag::Value* HashPropertyBag::Find(const nsAString& name) const {
  auto found = values_.find(name);
  return found == values_.end() ? nullptr : &found->second;
}

// T is deduced from the getter's out pointer and so sets the range ToInteger enforces: a stored -1
// can be read by both signed getters and is refused by both unsigned ones.
template <class T>
nsresult HashPropertyBag::GetInteger(const nsAString& name, T* value) const {
  if (!value) return NS_ERROR_NULL_POINTER;
  const Value* stored = Find(name);
  if (!stored) return NS_ERROR_NOT_AVAILABLE;
  T converted;
  if (!ToInteger(*stored, &converted)) return NS_ERROR_CANNOT_CONVERT_DATA;
  *value = converted;
  return NS_OK;
}

NS_IMETHODIMP HashPropertyBag::GetPropertyAsInt32(const nsAString& name, int32_t* value) {
  return GetInteger(name, value);
}

NS_IMETHODIMP HashPropertyBag::GetPropertyAsUint32(const nsAString& name, uint32_t* value) {
  return GetInteger(name, value);
}

NS_IMETHODIMP HashPropertyBag::GetPropertyAsInt64(const nsAString& name, int64_t* value) {
  return GetInteger(name, value);
}

NS_IMETHODIMP HashPropertyBag::GetPropertyAsUint64(const nsAString& name, uint64_t* value) {
  return GetInteger(name, value);
}

// Takes every numeric kind without a range check, so integers beyond 2^53 may be rounded:
// 9007199254740993 reads as 9007199254740992.
NS_IMETHODIMP HashPropertyBag::GetPropertyAsDouble(const nsAString& name, double* value) {
  if (!value) return NS_ERROR_NULL_POINTER;
  const Value* stored = Find(name);
  if (!stored) return NS_ERROR_NOT_AVAILABLE;
  switch (stored->kind) {
    case Value::kSigned: *value = static_cast<double>(stored->signed_value); return NS_OK;
    case Value::kUnsigned: *value = static_cast<double>(stored->unsigned_value); return NS_OK;
    case Value::kDouble: *value = stored->double_value; return NS_OK;
    default: return NS_ERROR_CANNOT_CONVERT_DATA;
  }
}

NS_IMETHODIMP HashPropertyBag::GetPropertyAsBool(const nsAString& name, bool* value) {
  if (!value) return NS_ERROR_NULL_POINTER;
  const Value* stored = Find(name);
  if (!stored) return NS_ERROR_NOT_AVAILABLE;
  // Only a stored bool will do; an integer 1 is not taken as true.
  if (stored->kind != Value::kBool) return NS_ERROR_CANNOT_CONVERT_DATA;
  *value = stored->bool_value;
  return NS_OK;
}

NS_IMETHODIMP HashPropertyBag::GetPropertyAsAString(const nsAString& name, nsAString& value) {
  const Value* stored = Find(name);
  if (!stored) return NS_ERROR_NOT_AVAILABLE;
  if (stored->kind == Value::kWide) {
    value.assign(stored->wide);
    return NS_OK;
  }
  if (stored->kind == Value::kNarrow) {
    CopyUTF8toUTF16(stored->narrow, value);
    return NS_OK;
  }
  // Numbers and bools are not formatted as text.
  return NS_ERROR_CANNOT_CONVERT_DATA;
}

// Serves both 8-bit getters, since bytes and UTF-8 share one kind.
nsresult HashPropertyBag::GetNarrow(const nsAString& name, nsACString& value) const {
  const Value* stored = Find(name);
  if (!stored) return NS_ERROR_NOT_AVAILABLE;
  if (stored->kind == Value::kNarrow) {
    value.assign(stored->narrow);
    return NS_OK;
  }
  if (stored->kind == Value::kWide) {
    CopyUTF16toUTF8(stored->wide, value);
    return NS_OK;
  }
  return NS_ERROR_CANNOT_CONVERT_DATA;
}

NS_IMETHODIMP HashPropertyBag::GetPropertyAsACString(const nsAString& name, nsACString& value) {
  return GetNarrow(name, value);
}

NS_IMETHODIMP HashPropertyBag::GetPropertyAsAUTF8String(const nsAString& name, nsACString& value) {
  return GetNarrow(name, value);
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsInt32(const nsAString& name, int32_t value) {
  // Widening keeps the value, and range is checked on reading, so a number set here can be read
  // back at any width that holds it.
  return SetPropertyAsInt64(name, value);
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsUint32(const nsAString& name, uint32_t value) {
  return SetPropertyAsUint64(name, value);
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsInt64(const nsAString& name, int64_t value) {
  Value stored;
  stored.signed_value = value;
  return Put(name, Value::kSigned, std::move(stored));
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsUint64(const nsAString& name, uint64_t value) {
  Value stored;
  stored.unsigned_value = value;
  return Put(name, Value::kUnsigned, std::move(stored));
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsDouble(const nsAString& name, double value) {
  Value stored;
  stored.double_value = value;
  return Put(name, Value::kDouble, std::move(stored));
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsBool(const nsAString& name, bool value) {
  Value stored;
  stored.bool_value = value;
  return Put(name, Value::kBool, std::move(stored));
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsAString(const nsAString& name, const nsAString& value) {
  Value stored;
  stored.wide = value;
  return Put(name, Value::kWide, std::move(stored));
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsACString(const nsAString& name,
                                                     const nsACString& value) {
  Value stored;
  stored.narrow = value;
  return Put(name, Value::kNarrow, std::move(stored));
}

NS_IMETHODIMP HashPropertyBag::SetPropertyAsAUTF8String(const nsAString& name,
                                                        const nsACString& value) {
  return SetPropertyAsACString(name, value);
}

nsresult HashPropertyBag::Put(const nsAString& name, Value::Kind kind, Value value) {
  // The setters leave |kind| at its default, kSigned. Without this tag a stored double or string
  // would read back as the integer 0.
  value.kind = kind;
  values_[name] = std::move(value);
  return NS_OK;
}

nsresult NS_NewHashPropertyBag(nsIWritablePropertyBag2** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = new HashPropertyBag();
  (*result)->AddRef();
  return NS_OK;
}
