// A stream whose position can be moved; asked for by QueryInterface.
#ifndef PLATFORM_NSISEEKABLESTREAM_H_
#define PLATFORM_NSISEEKABLESTREAM_H_

#include <cstdint>

#include "platform/nsISupports.h"

#define NS_ISEEKABLESTREAM_IID                                                     \
  {                                                                                \
    0x8429d350, 0x1040, 0x4661, { 0x8b, 0x71, 0xf2, 0xa6, 0xba, 0x45, 0x50, 0x25 } \
  }

// For the thread that owns the stream.
class nsISeekableStream : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISEEKABLESTREAM_IID)

  enum { NS_SEEK_SET = 0, NS_SEEK_CUR = 1, NS_SEEK_END = 2 };

  // NS_ERROR_INVALID_ARG for an unknown |whence| or a position before the
  // start, NS_ERROR_UNEXPECTED when closed, NS_ERROR_FAILURE when the layer
  // beneath refuses. Buffered data is written out first.
  NS_IMETHOD Seek(int32_t whence, int64_t offset) = 0;
  // NS_ERROR_NULL_POINTER for a null argument, NS_ERROR_UNEXPECTED when
  // closed.
  NS_IMETHOD Tell(int64_t* position) = 0;
  // Cuts the stream at the current position. NS_ERROR_UNEXPECTED when
  // closed, NS_ERROR_FAILURE when the layer beneath refuses.
  NS_IMETHOD SetEOF() = 0;
};

#endif  // PLATFORM_NSISEEKABLESTREAM_H_
