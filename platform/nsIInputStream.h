// A source of bytes.
#ifndef PLATFORM_NSIINPUTSTREAM_H_
#define PLATFORM_NSIINPUTSTREAM_H_

#include <cstdint>

#include "platform/nsISupports.h"

#define NS_IINPUTSTREAM_IID                                                        \
  {                                                                                \
    0xfa9c7f6c, 0x61b3, 0x11d4, { 0x98, 0x77, 0x00, 0xc0, 0x4f, 0xa0, 0xcf, 0x4a } \
  }

// Every method is for the thread that owns the stream; none is locked.
class nsIInputStream : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IINPUTSTREAM_IID)

  // Success when already closed.
  NS_IMETHOD Close() = 0;
  // Bytes that can be read without blocking. NS_ERROR_NULL_POINTER for a
  // null argument, NS_ERROR_UNEXPECTED when closed.
  NS_IMETHOD Available(uint64_t* available) = 0;
  // Reads up to |count| bytes; |*read| 0 with success is the end of the
  // stream. NS_ERROR_NULL_POINTER for null arguments, NS_ERROR_UNEXPECTED
  // when closed, NS_ERROR_FILE_CORRUPTED when the data beneath is damaged,
  // or the failure of the layer beneath.
  NS_IMETHOD Read(char* buf, uint32_t count, uint32_t* read) = 0;
  // NS_ERROR_NULL_POINTER for a null argument.
  NS_IMETHOD IsNonBlocking(bool* non_blocking) = 0;
};

#endif  // PLATFORM_NSIINPUTSTREAM_H_
