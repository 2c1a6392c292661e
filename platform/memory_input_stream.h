// An input stream over bytes held in memory (a copy).
#ifndef PLATFORM_MEMORY_INPUT_STREAM_H_
#define PLATFORM_MEMORY_INPUT_STREAM_H_

#include <string>

#include "platform/nsIInputStream.h"

// For the thread that owns the stream.
class MemoryInputStream : public nsIInputStream {
  NS_DECL_ISUPPORTS

 public:
  explicit MemoryInputStream(std::string data) : data_(std::move(data)) {}

  NS_IMETHOD Close() override;
  NS_IMETHOD Available(uint64_t* available) override;
  NS_IMETHOD Read(char* buf, uint32_t count, uint32_t* read) override;
  NS_IMETHOD IsNonBlocking(bool* non_blocking) override;

 private:
  ~MemoryInputStream() override = default;

  std::string data_;
  size_t position_ = 0;
  bool closed_ = false;
};

#endif  // PLATFORM_MEMORY_INPUT_STREAM_H_
