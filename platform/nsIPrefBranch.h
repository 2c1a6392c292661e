// A branch of the preferences: the values whose names begin with the
// branch's root, read and written by the name after the root.
//
// The core only reads preferences; the host (or a test) fills them. Every
// getter reports a missing value, or one of another type, as a failure and
// then leaves the output untouched, so callers keep their defaults.
#ifndef PLATFORM_NSIPREFBRANCH_H_
#define PLATFORM_NSIPREFBRANCH_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

#define NS_IPREFBRANCH_IID                                                         \
  {                                                                                \
    0x5c4b1f3e, 0x8d2a, 0x4e61, { 0xa4, 0x0b, 0x6e, 0x1f, 0x2c, 0x93, 0x7d, 0x15 } \
  }

class nsIPrefBranch : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IPREFBRANCH_IID)

  // Each getter: NS_ERROR_NULL_POINTER for a null name or output;
  // NS_ERROR_UNEXPECTED when the preference is missing or of another type.
  NS_IMETHOD GetBoolPref(const char* name, bool* value) = 0;
  NS_IMETHOD GetIntPref(const char* name, int32_t* value) = 0;
  NS_IMETHOD GetCharPref(const char* name, nsACString& value) = 0;

  // Each setter replaces any value of the name, whatever its type.
  // NS_ERROR_NULL_POINTER for a null name.
  NS_IMETHOD SetBoolPref(const char* name, bool value) = 0;
  NS_IMETHOD SetIntPref(const char* name, int32_t value) = 0;
  NS_IMETHOD SetCharPref(const char* name, const nsACString& value) = 0;

  // Removes the value of the name on this branch (a default stays); success
  // also when there was none. NS_ERROR_NULL_POINTER for a null name.
  NS_IMETHOD ClearUserPref(const char* name) = 0;
};

#endif  // PLATFORM_NSIPREFBRANCH_H_
