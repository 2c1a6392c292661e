// A sink of bytes.
#ifndef PLATFORM_NSIOUTPUTSTREAM_H_
#define PLATFORM_NSIOUTPUTSTREAM_H_

#include <cstdint>

#include "platform/nsISupports.h"

#define NS_IOUTPUTSTREAM_IID                                                       \
  {                                                                                \
    0x0d0acd2a, 0x61b4, 0x11d4, { 0x98, 0x77, 0x00, 0xc0, 0x4f, 0xa0, 0xcf, 0x4a } \
  }

class nsIInputStream;

// Every method is for the thread that owns the stream; none is locked.
class nsIOutputStream : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IOUTPUTSTREAM_IID)

  // Closes the stream; further writes fail. Success when already closed;
  // otherwise the failure of writing out or closing what lies beneath.
  NS_IMETHOD Close() = 0;
  // Writes out what is buffered. NS_ERROR_UNEXPECTED when closed.
  NS_IMETHOD Flush() = 0;
  // Takes up to |count| bytes and says in |*written| how many it took.
  // NS_ERROR_NULL_POINTER for a null |written|, NS_ERROR_UNEXPECTED when
  // closed, or the failure of the layer beneath (|*written| then 0).
  NS_IMETHOD Write(const char* buf, uint32_t count, uint32_t* written) = 0;
  // NS_ERROR_NOT_IMPLEMENTED in every stream of ours.
  NS_IMETHOD WriteFrom(nsIInputStream* from, uint32_t count, uint32_t* written) = 0;
  NS_IMETHOD WriteSegments(void* reader, void* closure, uint32_t count, uint32_t* written) = 0;
  // NS_ERROR_NULL_POINTER for a null argument.
  NS_IMETHOD IsNonBlocking(bool* non_blocking) = 0;
};

#endif  // PLATFORM_NSIOUTPUTSTREAM_H_
