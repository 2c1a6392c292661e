/*
 * Turns the plain bytes of one zip entry into raw deflate data, gathered in a fixed buffer that is
 * written on when it fills, while a CRC and zlib's totals build up for the entry's record. Init
 * has to succeed before the first write; Close finishes the deflate stream, empties the buffer and
 * hands the CRC and both sizes to the writer. A null writer_ marks the stream closed, whether by
 * Close or by Abandon.
 */
#include "exchange/zip_entry_output_stream.h"

#include "exchange/wzip_writer.h"

nsresult ziperr2nsresult(int zerr) {
  switch (zerr) {
    case Z_OK: return NS_OK;
    case Z_STREAM_ERROR:
    case Z_BUF_ERROR: return NS_ERROR_INVALID_ARG;
    case Z_DATA_ERROR: return NS_ERROR_FILE_CORRUPTED;
    case Z_MEM_ERROR: return NS_ERROR_OUT_OF_MEMORY;
    default: return NS_ERROR_FAILURE;
  }
}

NS_IMPL_QUERY_INTERFACE(ZipEntryOutputStream, nsIOutputStream)

ZipEntryOutputStream::ZipEntryOutputStream(WZipWriter* writer, nsIOutputStream* out)
    : writer_(writer), out_(out) {}

ZipEntryOutputStream::~ZipEntryOutputStream() { Close(); }

nsresult ZipEntryOutputStream::Init() {
  // Negative window bits ask zlib for raw deflate, without header or trailer, as a zip entry holds
  // it. The data then carries no checksum, so crc_ is kept apart.
  int zerr = deflateInit2(&zstream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (zerr != Z_OK) return ziperr2nsresult(zerr);
  deflating_ = true;
  zstream_.next_out = buffer_;
  zstream_.avail_out = kBufferSize;
  crc_ = crc32(0L, Z_NULL, 0);
  return NS_OK;
}

void ZipEntryOutputStream::EndDeflate() {
  if (deflating_) deflateEnd(&zstream_);
  deflating_ = false;
}

void ZipEntryOutputStream::Abandon() {
  EndDeflate();
  if (writer_) writer_->AbandonedEntry();
  writer_ = nullptr;
  out_ = nullptr;
}

nsresult ZipEntryOutputStream::FlushBuffer() {
  // With 1000 of the 1024 bytes still free, 24 are waiting and go out.
  uint32_t filled = kBufferSize - zstream_.avail_out;
  nsresult rv = NS_OK;
  // A stream may take part of a write and tell its failure (a full disk)
  // only on the next: the rest is written until it does.
  uint32_t done = 0;
  while (NS_SUCCEEDED(rv) && done < filled) {
    uint32_t written = 0;
    rv = out_->Write(reinterpret_cast<const char*>(buffer_) + done, filled - done, &written);
    // A successful write of 0 bytes would repeat for ever, so it counts as a failure.
    if (NS_SUCCEEDED(rv) && written == 0) rv = NS_ERROR_FAILURE;
    done += written;
  }
  zstream_.next_out = buffer_;
  zstream_.avail_out = kBufferSize;
  return rv;
}

nsresult ZipEntryOutputStream::Deflate(const char* buf, uint32_t count) {
  bool finishing = buf == nullptr;
  zstream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(buf));
  zstream_.avail_in = finishing ? 0 : count;
  int flush = finishing ? Z_FINISH : Z_NO_FLUSH;
  while (finishing || zstream_.avail_in > 0) {
    int zerr = deflate(&zstream_, flush);
    // Reached only when finishing. The last bytes may still wait in the buffer, which is why Close
    // flushes it afterwards.
    if (zerr == Z_STREAM_END) return NS_OK;
    if (zerr != Z_OK) return ziperr2nsresult(zerr);
    if (zstream_.avail_out == 0) {
      nsresult rv = FlushBuffer();
      if (NS_FAILED(rv)) return rv;
    }
  }
  return NS_OK;
}

NS_IMETHODIMP ZipEntryOutputStream::Write(const char* buf, uint32_t count, uint32_t* written) {
  if (!buf) return NS_ERROR_INVALID_ARG;
  if (!written) return NS_ERROR_NULL_POINTER;
  if (!writer_) return NS_ERROR_UNEXPECTED;
  *written = 0;
  // Checked before deflate sees a byte: with a limit of 100 and 90 taken, 10 more fit and 11 are
  // refused whole.
  if (zstream_.total_in + count > writer_->size_limit()) {
    write_failure_ = NS_ERROR_FILE_TOO_BIG;
    return write_failure_;
  }
  uLong before = zstream_.total_in;
  nsresult rv = Deflate(buf, count);
  *written = static_cast<uint32_t>(zstream_.total_in - before);
  // Covers just the bytes deflate consumed, so the CRC and total_in describe the same data even
  // when the write failed part-way.
  crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(buf), *written);
  if (NS_FAILED(rv)) write_failure_ = rv;
  return rv;
}

NS_IMETHODIMP ZipEntryOutputStream::Flush() {
  if (!writer_) return NS_ERROR_UNEXPECTED;
  nsresult rv = FlushBuffer();
  if (NS_FAILED(rv)) return rv;
  return out_->Flush();
}

NS_IMETHODIMP ZipEntryOutputStream::Close() {
  if (!writer_) return NS_OK;
  nsresult rv = write_failure_;
  if (NS_SUCCEEDED(rv)) rv = Deflate(nullptr, 0);
  if (NS_SUCCEEDED(rv)) rv = FlushBuffer();
  // The writer is told of the entry after a failure too, but the earliest failure is the one
  // returned.
  nsresult finished = writer_->FinishedEntry(crc_, zstream_.total_out, zstream_.total_in);
  if (NS_SUCCEEDED(rv)) rv = finished;
  EndDeflate();
  // The writer may go with this reference; nothing of it is used after.
  nsCOMPtr<WZipWriter> writer = std::move(writer_);
  out_ = nullptr;
  return rv;
}

NS_IMETHODIMP ZipEntryOutputStream::WriteFrom(nsIInputStream*, uint32_t, uint32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

NS_IMETHODIMP ZipEntryOutputStream::WriteSegments(void*, void*, uint32_t, uint32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

NS_IMETHODIMP ZipEntryOutputStream::IsNonBlocking(bool* non_blocking) {
  if (!non_blocking) return NS_ERROR_NULL_POINTER;
  *non_blocking = false;
  return NS_OK;
}
