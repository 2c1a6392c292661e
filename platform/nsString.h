// UTF-16 and 8-bit string types, and the conversions between them.
//
// Inside the core text is UTF-8 bytes; the scriptable boundary speaks UTF-16.
// Native paths on this platform are UTF-8 bytes and pass through unchanged.
// Malformed input is converted with U+FFFD in place of each bad sequence;
// the conversions never fail.
#ifndef PLATFORM_NSSTRING_H_
#define PLATFORM_NSSTRING_H_

#include <cstdint>
#include <string>

#include "platform/nscore.h"

class nsCString : public std::string {
 public:
  using std::string::string;
  nsCString() = default;
  nsCString(const std::string& s) : std::string(s) {}
  nsCString(std::string&& s) : std::string(std::move(s)) {}

  const char* get() const { return c_str(); }
  uint32_t Length() const { return static_cast<uint32_t>(size()); }
  bool IsEmpty() const { return empty(); }
  void Assign(const std::string& s) { assign(s); }
  void Assign(const char* s) { assign(s ? s : ""); }
  void Append(const std::string& s) { append(s); }
  void Append(const char* s) { append(s ? s : ""); }
  void Append(char c) { push_back(c); }
  void AppendInt(int64_t value);
  void Truncate(uint32_t length = 0) {
    if (length < size()) resize(length);
  }
  bool Equals(const std::string& s) const { return *this == s; }
};

class nsString : public std::u16string {
 public:
  using std::u16string::u16string;
  nsString() = default;
  nsString(const std::u16string& s) : std::u16string(s) {}
  nsString(std::u16string&& s) : std::u16string(std::move(s)) {}

  const PRUnichar* get() const { return c_str(); }
  uint32_t Length() const { return static_cast<uint32_t>(size()); }
  bool IsEmpty() const { return empty(); }
  void Assign(const std::u16string& s) { assign(s); }
  void Assign(const PRUnichar* s) { assign(s ? s : u""); }
  void Append(const std::u16string& s) { append(s); }
  void Append(const PRUnichar* s) { append(s ? s : u""); }
  void Append(PRUnichar c) { push_back(c); }
  void AppendInt(int64_t value);
  // Appends ASCII text, one byte to one unit.
  void AppendASCII(const char* s);
  void AssignASCII(const char* s) {
    clear();
    AppendASCII(s);
  }
  void Truncate(uint32_t length = 0) {
    if (length < size()) resize(length);
  }
  bool Equals(const std::u16string& s) const { return *this == s; }
};

// The abstract string types of the runtime's signatures.
typedef nsString nsAString;
typedef nsCString nsACString;
typedef nsCString nsAutoCString;
typedef nsString nsAutoString;

#define NS_LITERAL_STRING(s) nsString(u"" s)
#define NS_LITERAL_CSTRING(s) nsCString(s)

void CopyUTF8toUTF16(const std::string& source, nsAString& dest);
void CopyUTF16toUTF8(const std::u16string& source, nsACString& dest);
void AppendUTF8toUTF16(const std::string& source, nsAString& dest);
// Into any 8-bit string: an nsACString or a caller's std::string.
void AppendUTF16toUTF8(const std::u16string& source, std::string& dest);
// ASCII-only narrowing: units above 0x7F become '?'.
void LossyCopyUTF16toASCII(const std::u16string& source, nsACString& dest);
void CopyASCIItoUTF16(const std::string& source, nsAString& dest);

// Native (file system) text to UTF-16. Always NS_OK here.
nsresult NS_CopyNativeToUnicode(const nsACString& native, nsAString& unicode);

class NS_ConvertUTF8toUTF16 : public nsString {
 public:
  explicit NS_ConvertUTF8toUTF16(const std::string& s) { AppendUTF8toUTF16(s, *this); }
  explicit NS_ConvertUTF8toUTF16(const char* s) { AppendUTF8toUTF16(s ? s : "", *this); }
};

class NS_ConvertUTF16toUTF8 : public nsCString {
 public:
  explicit NS_ConvertUTF16toUTF8(const std::u16string& s) { AppendUTF16toUTF8(s, *this); }
  explicit NS_ConvertUTF16toUTF8(const PRUnichar* s) { AppendUTF16toUTF8(s ? s : u"", *this); }
};

class NS_LossyConvertUTF16toASCII : public nsCString {
 public:
  explicit NS_LossyConvertUTF16toASCII(const std::u16string& s) { LossyCopyUTF16toASCII(s, *this); }
};

// Case-insensitive comparison of UTF-16 text unit by unit, each unit taken
// in its simple lower case (LowerCaseUnit), so "\u00DF" stays apart from "ss"
// and the long s from "s". The shorter of two texts equal so far sorts
// first. Returns <0, 0 or >0 like strcmp. Any thread.
class nsCaseInsensitiveStringComparator {
 public:
  int operator()(const PRUnichar* a, uint32_t a_length, const PRUnichar* b,
                 uint32_t b_length) const;
  int operator()(const std::u16string& a, const std::u16string& b) const {
    return (*this)(a.data(), static_cast<uint32_t>(a.size()), b.data(),
                   static_cast<uint32_t>(b.size()));
  }
};

// The simple lower case of one UTF-16 unit; a surrogate is returned as it
// is. Any thread.
PRUnichar LowerCaseUnit(PRUnichar unit);

// Lower-cases in place with the root locale's rules.
void ToLowerCase(nsAString& text);
void ToLowerCase(const nsAString& source, nsAString& dest);

#endif  // PLATFORM_NSSTRING_H_
