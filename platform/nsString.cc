/*
 * Converts text between UTF-8, UTF-16 and ASCII, and compares and lower-cases UTF-16, with ICU
 * decoding code points and supplying the case mappings. The Copy forms between UTF-8 and UTF-16
 * clear the destination and leave the work to the Append forms. The comparator maps one unit at a
 * time and keeps lengths, while ToLowerCase maps whole strings and may change them.
 */
#include "platform/nsString.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdio>

void nsCString::AppendInt(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters and a terminating zero.
  char buf[24];
  std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(value));
  append(buf);
}

void nsString::AppendInt(int64_t value) {
  char buf[24];
  std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(value));
  AppendASCII(buf);
}

void nsString::AppendASCII(const char* s) {
  if (!s) return;
  // Without the cast a signed char would be sign-extended: byte 0xE9 must become 0x00E9, not
  // 0xFFE9.
  for (; *s; ++s) push_back(static_cast<unsigned char>(*s));
}

void AppendUTF8toUTF16(const std::string& source, nsAString& dest) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(source.data());
  int32_t length = static_cast<int32_t>(source.size());
  // Enough for any input, as no UTF-8 sequence yields more units than it has bytes.
  dest.reserve(dest.size() + source.size());
  int32_t i = 0;
  while (i < length) {
    // Most text is ASCII: a unit per byte.
    if (s[i] < 0x80) {
      dest.push_back(static_cast<char16_t>(s[i++]));
      continue;
    }
    UChar32 c;
    // Moves |i| past the sequence: E2 82 AC gives U+20AC and advances by three. Malformed bytes
    // give a negative |c| but still advance |i|, so the loop ends.
    U8_NEXT(s, i, length, c);
    if (c < 0) c = 0xFFFD;
    if (U_IS_BMP(c)) {
      dest.push_back(static_cast<char16_t>(c));
    } else {
      // Above U+FFFF a character takes two units: U+1F600 becomes D83D DE00.
      dest.push_back(static_cast<char16_t>(U16_LEAD(c)));
      dest.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
}

void AppendUTF16toUTF8(const std::u16string& source, std::string& dest) {
  const char16_t* s = source.data();
  int32_t length = static_cast<int32_t>(source.size());
  // Only a starting size: a single unit can need three bytes, so |dest| may still grow.
  dest.reserve(dest.size() + source.size());
  int32_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      dest.push_back(static_cast<char>(s[i++]));
      continue;
    }
    UChar32 c;
    U16_NEXT(s, i, length, c);
    if (U_IS_SURROGATE(c)) c = 0xFFFD;  // unpaired surrogate
    // Four bytes is the longest UTF-8 form, and the append macro does not check for room.
    uint8_t buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    dest.append(reinterpret_cast<const char*>(buf), n);
  }
}

void CopyUTF8toUTF16(const std::string& source, nsAString& dest) {
  dest.clear();
  AppendUTF8toUTF16(source, dest);
}

void CopyUTF16toUTF8(const std::u16string& source, nsACString& dest) {
  dest.clear();
  AppendUTF16toUTF8(source, dest);
}

void LossyCopyUTF16toASCII(const std::u16string& source, nsACString& dest) {
  dest.clear();
  dest.reserve(source.size());
  for (char16_t c : source) dest.push_back(c < 0x80 ? static_cast<char>(c) : '?');
}

void CopyASCIItoUTF16(const std::string& source, nsAString& dest) {
  dest.clear();
  dest.AppendASCII(source.c_str());
}

nsresult NS_CopyNativeToUnicode(const nsACString& native, nsAString& unicode) {
  CopyUTF8toUTF16(native, unicode);
  return NS_OK;
}

int nsCaseInsensitiveStringComparator::operator()(const PRUnichar* a, uint32_t a_length,
                                                  const PRUnichar* b, uint32_t b_length) const {
  uint32_t n = a_length < b_length ? a_length : b_length;
  for (uint32_t i = 0; i < n; ++i) {
    PRUnichar la = LowerCaseUnit(a[i]);
    PRUnichar lb = LowerCaseUnit(b[i]);
    // The first differing unit decides, by number: "a" against "B" compares 0x61 with 0x62 and
    // gives -1.
    if (la != lb) return la < lb ? -1 : 1;
  }
  return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

PRUnichar LowerCaseUnit(PRUnichar unit) {
  // A surrogate is no character of its own; every other unit maps to one
  // unit, as the simple mapping of a BMP character stays in the BMP.
  if (U16_IS_SURROGATE(unit)) return unit;
  UChar32 lower = u_tolower(unit);
  return lower <= 0xFFFF ? static_cast<PRUnichar>(lower) : unit;
}

void ToLowerCase(const nsAString& source, nsAString& dest) {
  if (source.empty()) {
    dest.clear();
    return;
  }
  std::u16string out(source.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(&out[0]), static_cast<int32_t>(out.size()),
                           reinterpret_cast<const UChar*>(source.data()),
                           static_cast<int32_t>(source.size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // Lower-casing can lengthen text, as when U+0130 becomes two units. ICU reports the full
    // length in |n| even on overflow, so the second call has room.
    out.assign(n, u'\0');
    // ICU functions return at once when |status| already holds a failure, so it must be reset
    // before the retry.
    status = U_ZERO_ERROR;
    n = u_strToLower(reinterpret_cast<UChar*>(&out[0]), n,
                     reinterpret_cast<const UChar*>(source.data()),
                     static_cast<int32_t>(source.size()), "", &status);
  }
  // A result that exactly fills the buffer only sets a warning, which does not count as a failure
  // here.
  if (U_FAILURE(status)) {
    dest = source;
    return;
  }
  // The result can also be shorter than the buffer; this cuts off the unused zeros.
  out.resize(n);
  dest.assign(out);
}

void ToLowerCase(nsAString& text) {
  nsString lowered;
  ToLowerCase(text, lowered);
  text.swap(lowered);
}
