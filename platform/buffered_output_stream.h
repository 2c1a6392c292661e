// Collects small writes into one buffer before handing them on.
#ifndef PLATFORM_BUFFERED_OUTPUT_STREAM_H_
#define PLATFORM_BUFFERED_OUTPUT_STREAM_H_

#include <cstdint>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsIOutputStream.h"

// For the thread that owns the stream.
class nsBufferedOutputStream : public nsIOutputStream {
  NS_DECL_ISUPPORTS

 public:
  nsBufferedOutputStream() = default;

  // Buffers |size| bytes (4096 when 0) in front of |sink|.
  // NS_ERROR_NULL_POINTER for a null sink, NS_ERROR_ALREADY_INITIALIZED on a
  // second call.
  nsresult Init(nsIOutputStream* sink, uint32_t size);

  NS_IMETHOD Close() override;
  NS_IMETHOD Flush() override;
  NS_IMETHOD Write(const char* buf, uint32_t count, uint32_t* written) override;
  NS_IMETHOD WriteFrom(nsIInputStream* from, uint32_t count, uint32_t* written) override;
  NS_IMETHOD WriteSegments(void* reader, void* closure, uint32_t count, uint32_t* written) override;
  NS_IMETHOD IsNonBlocking(bool* non_blocking) override;

 private:
  ~nsBufferedOutputStream() override;
  // Hands the whole buffer on; NS_ERROR_FAILURE on a short write.
  nsresult Drain();

  nsCOMPtr<nsIOutputStream> sink_;
  std::vector<char> buffer_;
  uint32_t filled_ = 0;
};

#endif  // PLATFORM_BUFFERED_OUTPUT_STREAM_H_
