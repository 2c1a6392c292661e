// printf-style formatting into byte strings.
//
// Every SQL text built at run time, every path and every number text goes
// through these. The format follows the platform's vsnprintf. None of them
// fails towards its caller: a formatter error only makes the retry buffer
// grow, up to 64 MiB; a text that would need more, or a formatter that still
// fails there, appends nothing and writes one line to standard error. They
// keep no state and any thread may call them.
#ifndef STORE_STRING_PRINTF_H_
#define STORE_STRING_PRINTF_H_

#include <cstdarg>
#include <string>
#include <vector>

#define RYX_PRINTF_FORMAT(format_param, dots_param) \
  __attribute__((format(printf, format_param, dots_param)))

// Appends the formatted text to |dst|.
void StringAppendV(std::string* dst, const char* format, va_list ap) RYX_PRINTF_FORMAT(2, 0);

// Appends the formatted text to |dst|.
void StringAppendF(std::string* dst, const char* format, ...) RYX_PRINTF_FORMAT(2, 3);

// Replaces the contents of |dst| with the formatted text; returns |*dst|.
const std::string& SStringPrintf(std::string* dst, const char* format, ...) RYX_PRINTF_FORMAT(2, 3);

// Returns the formatted text.
std::string StringPrintf(const char* format, ...) RYX_PRINTF_FORMAT(1, 2);

// The largest list StringPrintfVector accepts.
constexpr int kStringPrintfVectorMaxArgs = 32;

// Applies |format| to the texts of |v| as its %s arguments, in order. With
// more than kStringPrintfVectorMaxArgs strings it writes a diagnostic to
// standard error and returns an empty string.
std::string StringPrintfVector(const char* format, const std::vector<std::string>& v);

#endif  // STORE_STRING_PRINTF_H_
