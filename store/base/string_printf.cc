#include "store/base/string_printf.h"

#include <cstdio>
#include <memory>

namespace {

constexpr int kStackBufferSize = 1024;
// No text of the store comes near this; a formatter that keeps failing
// would otherwise double its buffer until memory runs out.
constexpr size_t kMaxBufferSize = size_t{64} << 20;

}  // namespace

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  char stack_buffer[kStackBufferSize];
  // Each attempt consumes its own copy: a va_list may be walked only once.
  va_list try_ap;
  va_copy(try_ap, ap);
  int result = vsnprintf(stack_buffer, sizeof(stack_buffer), format, try_ap);
  va_end(try_ap);
  if (result >= 0 && result < kStackBufferSize) {
    dst->append(stack_buffer, static_cast<size_t>(result));
    return;
  }

  size_t size = kStackBufferSize;
  while (true) {
    if (result < 0) {
      // The formatter gave no length; grow until it fits.
      size *= 2;
    } else {
      size = static_cast<size_t>(result) + 1;
    }
    if (size > kMaxBufferSize) {
      fprintf(stderr, "StringAppendV: the text needs more than 64 MiB; nothing appended\n");
      return;
    }
    std::unique_ptr<char[]> heap_buffer(new char[size]);
    va_copy(try_ap, ap);
    result = vsnprintf(heap_buffer.get(), size, format, try_ap);
    va_end(try_ap);
    if (result >= 0 && static_cast<size_t>(result) < size) {
      dst->append(heap_buffer.get(), static_cast<size_t>(result));
      return;
    }
  }
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

const std::string& SStringPrintf(std::string* dst, const char* format, ...) {
  dst->clear();
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
  return *dst;
}

std::string StringPrintf(const char* format, ...) {
  std::string result;
  va_list ap;
  va_start(ap, format);
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

// The format is the caller's, so -Wformat-nonliteral has nothing to check.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
std::string StringPrintfVector(const char* format, const std::vector<std::string>& v) {
  if (v.size() > static_cast<size_t>(kStringPrintfVectorMaxArgs)) {
    fprintf(stderr,
            "StringPrintfVector currently only supports up to %d arguments. Feel free to add "
            "support for more if you need it.\n",
            kStringPrintfVectorMaxArgs);
    return std::string();
  }
  const char* a[kStringPrintfVectorMaxArgs];
  for (size_t i = 0; i < kStringPrintfVectorMaxArgs; ++i) {
    a[i] = i < v.size() ? v[i].c_str() : "";
  }
  // Unused trailing arguments are ignored by the formatter.
  return StringPrintf(format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                      a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21],
                      a[22], a[23], a[24], a[25], a[26], a[27], a[28], a[29], a[30], a[31]);
}
#pragma GCC diagnostic pop
