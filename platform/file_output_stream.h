// The local-file output stream: unbuffered writes to a file descriptor,
// seekable.
#ifndef PLATFORM_FILE_OUTPUT_STREAM_H_
#define PLATFORM_FILE_OUTPUT_STREAM_H_

#include <cstdint>

#include "platform/nsIFile.h"
#include "platform/nsIOutputStream.h"
#include "platform/nsISeekableStream.h"

// For the thread that owns the stream.
class nsFileOutputStream : public nsIOutputStream, public nsISeekableStream {
  NS_DECL_ISUPPORTS

 public:
  // Behaviour flag of ours: Close makes the data durable (fsync) before
  // closing, and reports it when the system cannot.
  static constexpr int32_t kSyncOnClose = 0x100;

  nsFileOutputStream() = default;

  // Opens |file| with NSPR's open flags (PR_WRONLY, PR_CREATE_FILE,
  // PR_TRUNCATE, PR_APPEND, PR_EXCL, PR_RDWR) and |permissions| (-1 for
  // 0664). NS_ERROR_NULL_POINTER for a null file, NS_ERROR_ALREADY_INITIALIZED
  // on a second call, NS_ERROR_FILE_NOT_FOUND when a folder of the path is
  // missing, NS_ERROR_FILE_ALREADY_EXISTS with PR_EXCL on an existing file,
  // NS_ERROR_FAILURE for other refusals (rights, read-only disk).
  nsresult Init(nsIFile* file, int32_t io_flags, int32_t permissions, int32_t behavior);

  // Write and Close give NS_ERROR_FILE_NO_DEVICE_SPACE when the disk is
  // full, NS_ERROR_FAILURE for the other refusals of the system.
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
  ~nsFileOutputStream() override;

  // The result of a write (or close) that failed with errno:
  // NS_ERROR_FILE_NO_DEVICE_SPACE when the disk (or the user's quota) is
  // full, else NS_ERROR_FAILURE.
  static nsresult WriteFailure();

  int fd_ = -1;
  int32_t behavior_ = 0;
};

#endif  // PLATFORM_FILE_OUTPUT_STREAM_H_
