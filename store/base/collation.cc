#include "store/base/collation.h"

#include <sqlite3.h>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "platform/nsString.h"

const char kInsensitiveCollationName[] = "_UTF8_INSENSITIVE";

namespace {

inline unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// An invalid byte's key: its own value, above every UTF-16 unit, so that two
// different invalid bytes stay apart and the order stays total.
constexpr uint32_t kInvalidByteKey = 0x10000;

// Walks a UTF-8 text as the comparison keys of its UTF-16 units: each unit
// in its simple lower case, a supplementary character as its two surrogates,
// each byte of an ill-formed sequence as an invalid byte.
class KeyCursor {
 public:
  KeyCursor(const unsigned char* text, int length) : text_(text), length_(length) {}

  // The next key into |key|; false at the end of the text.
  bool Next(uint32_t* key) {
    if (trail_) {
      *key = trail_;
      trail_ = 0;
      return true;
    }
    if (at_ >= length_) return false;
    int32_t start = at_;
    UChar32 c;
    U8_NEXT(text_, at_, length_, c);
    if (c < 0) {
      at_ = start + 1;
      *key = kInvalidByteKey + text_[start];
    } else if (c > 0xFFFF) {
      *key = U16_LEAD(c);
      trail_ = U16_TRAIL(c);
    } else {
      *key = LowerCaseUnit(static_cast<PRUnichar>(c));
    }
    return true;
  }

 private:
  const unsigned char* text_;
  int32_t length_;
  int32_t at_ = 0;
  uint32_t trail_ = 0;
};

int CompareKeys(const unsigned char* a, int length1, const unsigned char* b, int length2) {
  KeyCursor left(a, length1);
  KeyCursor right(b, length2);
  for (;;) {
    uint32_t ka = 0;
    uint32_t kb = 0;
    bool more_a = left.Next(&ka);
    bool more_b = right.Next(&kb);
    if (!more_a || !more_b) return more_a ? 1 : (more_b ? -1 : 0);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
}

}  // namespace

int CollateInsensitive(void* /*unused*/, int length1, const void* text1, int length2,
                       const void* text2) {
  const unsigned char* a = static_cast<const unsigned char*>(text1);
  const unsigned char* b = static_cast<const unsigned char*>(text2);
  int n = length1 < length2 ? length1 : length2;
  for (int i = 0; i < n; ++i) {
    if (a[i] >= 0x80 || b[i] >= 0x80) return CompareKeys(a, length1, b, length2);
    unsigned char fa = FoldAscii(a[i]);
    unsigned char fb = FoldAscii(b[i]);
    if (fa != fb) return static_cast<int>(fa) - static_cast<int>(fb);
  }
  return length1 - length2;
}

int RegisterInsensitiveCollation(sqlite3* db) {
  if (!db) return SQLITE_MISUSE;
  return sqlite3_create_collation(db, kInsensitiveCollationName, SQLITE_UTF8, nullptr,
                                  &CollateInsensitive);
}
