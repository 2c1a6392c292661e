// Interface and class identifiers.
#ifndef PLATFORM_NSID_H_
#define PLATFORM_NSID_H_

#include <cstdint>
#include <cstring>
#include <string>

struct nsID {
  uint32_t m0;
  uint16_t m1;
  uint16_t m2;
  uint8_t m3[8];

  bool Equals(const nsID& other) const {
    return m0 == other.m0 && m1 == other.m1 && m2 == other.m2 &&
           std::memcmp(m3, other.m3, sizeof(m3)) == 0;
  }
  bool operator==(const nsID& other) const { return Equals(other); }
  bool operator!=(const nsID& other) const { return !Equals(other); }

  // The registry form: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
  std::string ToString() const;
  // Parses the registry form, braces optional. False on malformed text.
  bool Parse(const char* text);
};

typedef nsID nsIID;
typedef nsID nsCID;
typedef const nsIID& REFNSIID;

// Declares the static IID accessor of an interface class.
#define NS_DECLARE_STATIC_IID_ACCESSOR(the_iid) \
  static const nsIID& GetIID() {                \
    static const nsIID iid = the_iid;           \
    return iid;                                 \
  }

#define NS_GET_IID(T) (T::GetIID())

#endif  // PLATFORM_NSID_H_
