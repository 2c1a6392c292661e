/*
 * Gives SQLite a text order that ignores case. Bytes are compared directly while both texts are
 * ASCII; the first other byte hands the comparison to the platform's UTF-16 comparator. A
 * collation belongs to one connection, so register it there before a statement uses its name.
 */
#include "store/collation.h"

#include <sqlite3.h>

#include <string>

#include "platform/nsString.h"

const char kInsensitiveCollationName[] = "_UTF8_INSENSITIVE";

namespace {

inline unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int CollateInsensitive(void* /*unused*/, int length1, const void* text1, int length2,
                       const void* text2) {
  const unsigned char* a = static_cast<const unsigned char*>(text1);
  const unsigned char* b = static_cast<const unsigned char*>(text2);
  int n = length1 < length2 ? length1 : length2;
  for (int i = 0; i < n; ++i) {
    if (a[i] >= 0x80 || b[i] >= 0x80) {
      nsString wide1, wide2;
      // Both texts are converted from their start, so no character is split at position i.
      AppendUTF8toUTF16(std::string(reinterpret_cast<const char*>(a), length1), wide1);
      AppendUTF8toUTF16(std::string(reinterpret_cast<const char*>(b), length2), wide2);
      return nsCaseInsensitiveStringComparator()(wide1, wide2);
    }
    unsigned char fa = FoldAscii(a[i]);
    unsigned char fb = FoldAscii(b[i]);
    if (fa != fb) return static_cast<int>(fa) - static_cast<int>(fb);
  }
  // With equal beginnings the shorter text sorts first: "abc" against "ABCD" gives 3 - 4 = -1.
  return length1 - length2;
}

int RegisterInsensitiveCollation(sqlite3* db) {
  if (!db) return SQLITE_MISUSE;
  return sqlite3_create_collation(db, kInsensitiveCollationName, SQLITE_UTF8, nullptr,
                                  &CollateInsensitive);
}
