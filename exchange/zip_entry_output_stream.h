// The stream of one zip entry: deflates what it is given onto the writer's
// output through a 1024-byte buffer and reports the entry to the writer
// when it closes.
#ifndef EXCHANGE_ZIP_ENTRY_OUTPUT_STREAM_H_
#define EXCHANGE_ZIP_ENTRY_OUTPUT_STREAM_H_

#include <cstdint>

#include <zlib.h>

#include "platform/nsCOMPtr.h"
#include "platform/nsIOutputStream.h"

class WZipWriter;

// zlib's result as ours.
nsresult ziperr2nsresult(int zerr);

// The writer's thread only.
class ZipEntryOutputStream : public nsIOutputStream {
  NS_DECL_ISUPPORTS

 public:
  static constexpr uint32_t kBufferSize = 1024;

  ZipEntryOutputStream(WZipWriter* writer, nsIOutputStream* out);

  // Starts raw deflate. zlib's failure mapped by ziperr2nsresult.
  nsresult Init();
  // Drops the entry without reporting it: for an entry whose header could
  // not be written.
  void Abandon();

  // Finishes the entry; success when already closed, else the first
  // failure of an earlier write, finishing deflate, writing out, or
  // recording the entry.
  NS_IMETHOD Close() override;
  // Writes out the compressed bytes waiting in the buffer (deflate keeps
  // what it holds). NS_ERROR_UNEXPECTED when closed.
  NS_IMETHOD Flush() override;
  // NS_ERROR_INVALID_ARG for null bytes, NS_ERROR_NULL_POINTER for a null
  // |written|, NS_ERROR_UNEXPECTED when closed, NS_ERROR_FILE_TOO_BIG when
  // the entry would pass the container's size bound, else the result of
  // deflating.
  NS_IMETHOD Write(const char* buf, uint32_t count, uint32_t* written) override;
  NS_IMETHOD WriteFrom(nsIInputStream* from, uint32_t count, uint32_t* written) override;
  NS_IMETHOD WriteSegments(void* reader, void* closure, uint32_t count, uint32_t* written) override;
  NS_IMETHOD IsNonBlocking(bool* non_blocking) override;

 private:
  ~ZipEntryOutputStream() override;
  // Deflates |count| bytes, or finishes the stream when |buf| is null.
  nsresult Deflate(const char* buf, uint32_t count);
  nsresult FlushBuffer();
  void EndDeflate();

  nsCOMPtr<WZipWriter> writer_;
  nsCOMPtr<nsIOutputStream> out_;
  z_stream zstream_{};
  bool deflating_ = false;
  uint8_t buffer_[kBufferSize];
  uint32_t crc_ = 0;
  // A failed write leaves the entry's data cut short: its close then fails
  // too, so the container gets no central directory.
  nsresult write_failure_ = NS_OK;
};

#endif  // EXCHANGE_ZIP_ENTRY_OUTPUT_STREAM_H_
