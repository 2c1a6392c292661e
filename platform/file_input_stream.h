// The local-file input stream: unbuffered reads from a file descriptor.
#ifndef PLATFORM_FILE_INPUT_STREAM_H_
#define PLATFORM_FILE_INPUT_STREAM_H_

#include "platform/nsIFile.h"
#include "platform/nsIInputStream.h"

// For the thread that owns the stream.
class nsFileInputStream : public nsIInputStream {
  NS_DECL_ISUPPORTS

 public:
  nsFileInputStream() = default;

  // Opens |file| read only. NS_ERROR_NULL_POINTER for a null file,
  // NS_ERROR_ALREADY_INITIALIZED on a second call, NS_ERROR_FILE_NOT_FOUND
  // when missing, NS_ERROR_FAILURE for other refusals.
  nsresult Init(nsIFile* file);

  NS_IMETHOD Close() override;
  NS_IMETHOD Available(uint64_t* available) override;
  NS_IMETHOD Read(char* buf, uint32_t count, uint32_t* read) override;
  NS_IMETHOD IsNonBlocking(bool* non_blocking) override;

 private:
  ~nsFileInputStream() override;

  int fd_ = -1;
};

#endif  // PLATFORM_FILE_INPUT_STREAM_H_
