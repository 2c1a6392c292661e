/*
 * Builds a zip container on an output stream, one entry at a time. The caller initialises the
 * writer with a file or stream, then takes an entry stream, fills it and closes it before asking
 * for the next; closing the writer adds the central directory. byte_count_ follows the length of
 * the output and supplies the recorded offsets, so bytes that reach the stream must be counted
 * exactly once. Directory records collect in central_ as entries finish, and an entry that fails
 * gets none.
 */
#include "exchange/wzip_writer.h"

#include <prio.h>

#include "exchange/zip_entry_output_stream.h"
#include "platform/file_output_stream.h"
#include "platform/nsISeekableStream.h"

namespace {

// Stores the low byte first whatever the host's byte order, as zip fields require: 0x04034B50
// becomes 50 4B 03 04.
void longtox(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

void inttox(uint16_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

PRExplodedTime LocalNow() {
  PRExplodedTime now;
  PR_ExplodeTime(PR_Now(), PR_LocalTimeParameters, &now);
  return now;
}

// Entry names other readers would place outside their target folder, or
// cut short, are refused: only plain relative names are written.
bool IsAcceptableName(const std::string& name) {
  // The name length goes into a 16-bit header field, so 65535 bytes is the longest name that fits.
  if (name.empty() || name.size() > 0xFFFF) return false;
  if (name.front() == '/') return false;
  if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) {
    return false;
  }
  std::string::size_type start = 0;
  // Checks each piece between slashes, the last one included: "a/../b" and "a/.." are refused,
  // while "a..b" and "..." pass because the whole piece must equal two dots.
  while (start <= name.size()) {
    std::string::size_type end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

NS_IMPL_QUERY_INTERFACE(WZipWriter, WIZipWriter)

WZipWriter::WZipWriter() : clock_(LocalNow) {}

// Finishes a container the caller left open. A failure here reaches nobody, so callers who need
// the result call Close themselves.
WZipWriter::~WZipWriter() { Close(); }

nsresult WZipWriterConstructor(nsISupports* outer, const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (outer) return NS_ERROR_NO_AGGREGATION;
  nsCOMPtr<WIZipWriter> writer = new (std::nothrow) WZipWriter();
  if (!writer) return NS_ERROR_OUT_OF_MEMORY;
  return writer->QueryInterface(iid, result);
}

NS_IMETHODIMP WZipWriter::InitWithFile(nsIFile* file) {
  if (!file) return NS_ERROR_INVALID_ARG;
  nsCOMPtr<nsFileOutputStream> out = new nsFileOutputStream();
  nsresult rv = out->Init(file, PR_WRONLY | PR_CREATE_FILE | PR_TRUNCATE, -1, 0);
  if (NS_FAILED(rv)) return rv;
  return InitWithStream(out);
}

NS_IMETHODIMP WZipWriter::InitWithStream(nsIOutputStream* stream) {
  if (!stream) return NS_ERROR_INVALID_ARG;
  if (stream_) return NS_ERROR_ALREADY_INITIALIZED;
  // Header rewrites seek to offsets counted from the writer's first byte,
  // so a seekable stream must start there.
  nsCOMPtr<nsISeekableStream> seekable = do_QueryInterface<nsISeekableStream>(stream);
  if (seekable) {
    int64_t position = -1;
    if (NS_FAILED(seekable->Tell(&position)) || position != 0) return NS_ERROR_INVALID_ARG;
  }
  stream_ = stream;
  return NS_OK;
}

nsresult WZipWriter::Write(const uint8_t* bytes, uint32_t length) {
  if (!stream_) return NS_ERROR_UNEXPECTED;
  // A stream may take part of a write and tell its failure (a full disk)
  // only on the next: the rest is written until it does.
  uint32_t done = 0;
  while (done < length) {
    uint32_t written = 0;
    nsresult rv =
        stream_->Write(reinterpret_cast<const char*>(bytes) + done, length - done, &written);
    // Counted even when the call fails, so the count still matches what the stream reported as
    // taken.
    byte_count_ += written;
    done += written;
    if (NS_FAILED(rv)) return rv;
    // A stream that reports success but takes nothing would otherwise keep this loop running for
    // ever.
    if (written == 0) return NS_ERROR_FAILURE;
  }
  return NS_OK;
}

NS_IMETHODIMP WZipWriter::GetOutputStream(const nsACString& name, nsIOutputStream** stream) {
  if (!IsAcceptableName(name)) return NS_ERROR_INVALID_ARG;
  if (!stream) return NS_ERROR_NULL_POINTER;
  *stream = nullptr;
  if (!stream_ || open_entry_) return NS_ERROR_UNEXPECTED;
  if (central_.size() >= kMaxEntries) return NS_ERROR_FILE_TOO_BIG;
  // Only the header and name can be checked now; the data's size is not known until FinishedEntry.
  if (byte_count_ + kLocalHeaderSize + name.size() > size_limit_) return NS_ERROR_FILE_TOO_BIG;

  nsCOMPtr<ZipEntryOutputStream> entry = new ZipEntryOutputStream(this, stream_);
  // A plain pointer that owns nothing. While it is set no second entry can start; FinishedEntry,
  // AbandonedEntry or the failure path below clears it.
  open_entry_ = entry;
  nsresult rv = entry->Init();
  if (NS_SUCCEEDED(rv)) {
    name_ = name;
    header_offset_ = byte_count_;
    PRExplodedTime now = clock_();
    // Packs hours, minutes and two-second units into 16 bits: 13:45:30 gives 13<<11 | 45<<5 | 15,
    // which is 0x6DAF.
    uint16_t time = static_cast<uint16_t>(((now.tm_hour & 0x1F) << 11) |
                                          ((now.tm_min & 0x3F) << 5) | (now.tm_sec / 2));
    // Years count from 1980 and tm_month from 0, hence the added 1: 15 March 2008 gives 28<<9 |
    // 3<<5 | 15, which is 0x386F.
    uint16_t date = static_cast<uint16_t>(
        (((now.tm_year - 1980) << 9) | (((now.tm_month + 1) & 0x0F) << 5) | (now.tm_mday & 0x1F)) &
        0xFFFF);
    header_.fill(0);
    longtox(0x04034B50, &header_[0]);
    inttox(10, &header_[4]);
    // Flag 8 announces a data descriptor, since the CRC and sizes at offsets 14 to 25 are still
    // zero. FinishedEntry clears it when it can go back and fill them in.
    inttox(8, &header_[6]);
    inttox(8, &header_[8]);
    inttox(time, &header_[10]);
    inttox(date, &header_[12]);
    inttox(static_cast<uint16_t>(name_.size()), &header_[26]);
    rv = Write(header_.data(), kLocalHeaderSize);
    if (NS_SUCCEEDED(rv)) {
      rv = Write(reinterpret_cast<const uint8_t*>(name_.data()),
                 static_cast<uint32_t>(name_.size()));
    }
  }
  if (NS_FAILED(rv)) {
    // The half-written entry is dropped: it gets no central record.
    entry->Abandon();
    open_entry_ = nullptr;
    name_.clear();
    return rv;
  }
  *stream = entry.forget();
  return NS_OK;
}

void WZipWriter::AbandonedEntry() {
  open_entry_ = nullptr;
  name_.clear();
}

nsresult WZipWriter::FinishedEntry(uint32_t crc, uint64_t compressed, uint64_t uncompressed) {
  byte_count_ += compressed;
  nsresult rv = NS_OK;
  nsCOMPtr<nsISeekableStream> seekable = do_QueryInterface<nsISeekableStream>(stream_);
  uint16_t flags = 8;
  if (!stream_) {
    rv = NS_ERROR_UNEXPECTED;
  } else if (compressed > size_limit_ || uncompressed > size_limit_ ||
             byte_count_ + (seekable ? 0 : kDescriptorSize) > size_limit_) {
    // The sizes would not fit their 32-bit fields.
    rv = NS_ERROR_FILE_TOO_BIG;
  } else if (seekable) {
    flags = 0;
    inttox(0, &header_[6]);
    longtox(crc, &header_[14]);
    longtox(static_cast<uint32_t>(compressed), &header_[18]);
    longtox(static_cast<uint32_t>(uncompressed), &header_[22]);
    // Rewriting the header counts its 30 bytes a second time, so the true end is kept and
    // restored. A header at 100 with a 5-byte name and 40 bytes of data ends at 175; the rewrite
    // moves the count to 205 and the assignment below puts it back to 175.
    uint64_t end = byte_count_;
    rv = seekable->Seek(nsISeekableStream::NS_SEEK_SET, static_cast<int64_t>(header_offset_));
    if (NS_SUCCEEDED(rv)) rv = Write(header_.data(), kLocalHeaderSize);
    if (NS_SUCCEEDED(rv))
      rv = seekable->Seek(nsISeekableStream::NS_SEEK_SET, static_cast<int64_t>(end));
    byte_count_ = end;
  } else {
    uint8_t descriptor[kDescriptorSize];
    longtox(crc, &descriptor[0]);
    longtox(static_cast<uint32_t>(compressed), &descriptor[4]);
    longtox(static_cast<uint32_t>(uncompressed), &descriptor[8]);
    rv = Write(descriptor, kDescriptorSize);
  }
  if (NS_SUCCEEDED(rv)) {
    std::array<uint8_t, kCentralRecordSize> record{};
    longtox(0x02014B50, &record[0]);
    inttox(10, &record[4]);
    inttox(10, &record[6]);
    inttox(flags, &record[8]);
    inttox(8, &record[10]);
    record[12] = header_[10];
    record[13] = header_[11];
    record[14] = header_[12];
    record[15] = header_[13];
    longtox(crc, &record[16]);
    longtox(static_cast<uint32_t>(compressed), &record[20]);
    longtox(static_cast<uint32_t>(uncompressed), &record[24]);
    inttox(static_cast<uint16_t>(name_.size()), &record[28]);
    longtox(static_cast<uint32_t>(header_offset_), &record[42]);
    central_.emplace_back(record, name_);
  }
  open_entry_ = nullptr;
  name_.clear();
  return rv;
}

NS_IMETHODIMP WZipWriter::Close() {
  nsresult rv = NS_OK;
  if (open_entry_) {
    // Closing the entry clears open_entry_ through FinishedEntry; keep the
    // stream alive meanwhile.
    nsCOMPtr<ZipEntryOutputStream> entry = open_entry_;
    rv = entry->Close();
  }
  if (!stream_) return rv;
  // When the open entry fails to finish, no directory is written, yet the stream is still closed
  // below.
  if (NS_SUCCEEDED(rv)) {
    uint64_t directory_offset = byte_count_;
    for (const auto& [record, name] : central_) {
      rv = Write(record.data(), kCentralRecordSize);
      if (NS_SUCCEEDED(rv)) {
        rv = Write(reinterpret_cast<const uint8_t*>(name.data()),
                   static_cast<uint32_t>(name.size()));
      }
      if (NS_FAILED(rv)) break;
    }
    // Checked after the records are written, so the directory's offset and size are both known to
    // fit their fields.
    if (NS_SUCCEEDED(rv) && byte_count_ + kEndRecordSize > size_limit_) {
      rv = NS_ERROR_FILE_TOO_BIG;
    }
    if (NS_SUCCEEDED(rv)) {
      uint8_t end[kEndRecordSize] = {};
      longtox(0x06054B50, &end[0]);
      inttox(static_cast<uint16_t>(central_.size()), &end[8]);
      inttox(static_cast<uint16_t>(central_.size()), &end[10]);
      longtox(static_cast<uint32_t>(byte_count_ - directory_offset), &end[12]);
      longtox(static_cast<uint32_t>(directory_offset), &end[16]);
      rv = Write(end, kEndRecordSize);
    }
  }
  central_.clear();
  nsresult close_rv = stream_->Close();
  stream_ = nullptr;
  // The first failure wins. The stream is closed and released either way, so a second Close finds
  // nothing to do.
  return NS_FAILED(rv) ? rv : close_rv;
}
