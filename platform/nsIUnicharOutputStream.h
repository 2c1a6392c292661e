// A sink of UTF-16 text, and the converter that encodes it onto bytes.
#ifndef PLATFORM_NSIUNICHAROUTPUTSTREAM_H_
#define PLATFORM_NSIUNICHAROUTPUTSTREAM_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsString.h"

#define NS_IUNICHAROUTPUTSTREAM_IID                                                \
  {                                                                                \
    0x2d00b1bb, 0x8b21, 0x4a63, { 0xbc, 0xc6, 0x7b, 0x32, 0x3b, 0x69, 0x11, 0x5e } \
  }
#define NS_ICONVERTEROUTPUTSTREAM_IID                                              \
  {                                                                                \
    0x4b71113a, 0xcb0d, 0x479f, { 0x8e, 0xd5, 0x01, 0xda, 0xea, 0xe0, 0x6e, 0x1c } \
  }

class nsIOutputStream;

// For the thread that owns the stream.
class nsIUnicharOutputStream : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IUNICHAROUTPUTSTREAM_IID)

  // Encodes |count| code units. |*ok| says whether all were taken.
  // NS_ERROR_NULL_POINTER for a null |ok| (or null |chars| with a count),
  // NS_ERROR_UNEXPECTED when closed, or the failure of the byte stream.
  NS_IMETHOD Write(uint32_t count, const PRUnichar* chars, bool* ok) = 0;
  // The same for a whole string.
  NS_IMETHOD WriteString(const nsAString& text, bool* ok) = 0;
  // Writes out what is held and flushes the byte stream. NS_ERROR_UNEXPECTED
  // when closed.
  NS_IMETHOD Flush() = 0;
  // Writes out what is held and closes the byte stream; success when already
  // closed, else the first failure of writing out and closing.
  NS_IMETHOD Close() = 0;
};

class nsIConverterOutputStream : public nsIUnicharOutputStream {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ICONVERTEROUTPUTSTREAM_IID)

  // Encodes onto |out| in |charset| ("UTF-8" when null). |buffer_size| 0
  // takes the default; |replacement| 0 makes an unencodable unit a
  // failure. NS_ERROR_NULL_POINTER for a null |out|, NS_ERROR_ALREADY_INITIALIZED
  // on a second call, NS_ERROR_NOT_AVAILABLE for a charset we do not write.
  NS_IMETHOD Init(nsIOutputStream* out, const char* charset, uint32_t buffer_size,
                  PRUnichar replacement) = 0;
};

#endif  // PLATFORM_NSIUNICHAROUTPUTSTREAM_H_
