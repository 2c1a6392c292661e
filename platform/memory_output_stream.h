// An output stream into memory, seekable or not: for callers that build a
// file in memory, and for tests of stream users.
#ifndef PLATFORM_MEMORY_OUTPUT_STREAM_H_
#define PLATFORM_MEMORY_OUTPUT_STREAM_H_

#include <cstdint>
#include <string>

#include "platform/nsIOutputStream.h"
#include "platform/nsISeekableStream.h"

// For the thread that owns the stream.
class MemoryOutputStream : public nsIOutputStream, public nsISeekableStream {
  NS_DECL_ISUPPORTS

 public:
  // A stream that is not |seekable| answers QueryInterface for
  // nsISeekableStream with NS_ERROR_NO_INTERFACE.
  explicit MemoryOutputStream(bool seekable) : seekable_(seekable) {}

  // Everything written so far, also after Close.
  const std::string& data() const { return data_; }
  bool closed() const { return closed_; }
  // From then on every write fails with NS_ERROR_FAILURE once |limit| bytes
  // are held (a full disk).
  void set_limit(uint64_t limit) { limit_ = limit; }

  NS_IMETHOD Close() override;
  NS_IMETHOD Flush() override;
  NS_IMETHOD Write(const char* buf, uint32_t count, uint32_t* written) override;
  NS_IMETHOD WriteFrom(nsIInputStream* from, uint32_t count, uint32_t* written) override;
  NS_IMETHOD WriteSegments(void* reader, void* closure, uint32_t count, uint32_t* written) override;
  NS_IMETHOD IsNonBlocking(bool* non_blocking) override;

  NS_IMETHOD Seek(int32_t whence, int64_t offset) override;
  NS_IMETHOD Tell(int64_t* position) override;
  NS_IMETHOD SetEOF() override;

 private:
  ~MemoryOutputStream() override = default;

  const bool seekable_;
  bool closed_ = false;
  std::string data_;
  uint64_t position_ = 0;
  uint64_t limit_ = UINT64_MAX;
};

#endif  // PLATFORM_MEMORY_OUTPUT_STREAM_H_
