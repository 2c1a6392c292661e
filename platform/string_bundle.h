// One string bundle: the key-value pairs of a .properties file (UTF-8, '#'
// and '!' comments, '=' or ':' or white space between key and value,
// backslash escapes including \uXXXX, a trailing backslash continuing the
// line). Immutable once parsed, so any thread may read it.
#ifndef PLATFORM_STRING_BUNDLE_H_
#define PLATFORM_STRING_BUNDLE_H_

#include <map>
#include <string>

#include "platform/nsIStringBundle.h"
#include "platform/nsString.h"

class StringBundle : public nsIStringBundle {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Parses |text|, the contents of a .properties file. Never fails: a line
  // without a key is passed over, and a later duplicate key wins.
  explicit StringBundle(const std::string& text);

  NS_IMETHOD GetStringFromName(const PRUnichar* name, PRUnichar** result) override;
  NS_IMETHOD GetStringFromID(int32_t id, PRUnichar** result) override;
  NS_IMETHOD FormatStringFromName(const PRUnichar* name, const PRUnichar** params, uint32_t length,
                                  PRUnichar** result) override;

  // The text of |name| in |*value|; false when there is none. For callers
  // inside the platform that need no allocation.
  bool Lookup(const std::u16string& name, nsString* value) const;

 private:
  ~StringBundle() override = default;

  std::map<std::u16string, nsString> strings_;
};

#endif  // PLATFORM_STRING_BUNDLE_H_
