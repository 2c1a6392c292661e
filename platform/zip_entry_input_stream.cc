#include "platform/zip_entry_input_stream.h"

#include <minizip/unzip.h>

#include <algorithm>

NS_IMPL_QUERY_INTERFACE(ZipEntryInputStream, nsIInputStream)

ZipEntryInputStream::~ZipEntryInputStream() { Close(); }

NS_IMETHODIMP ZipEntryInputStream::Close() {
  if (!reader_) return NS_OK;
  if (reader_->zip_) unzCloseCurrentFile(static_cast<unzFile>(reader_->zip_));
  reader_->entry_open_ = false;
  reader_ = nullptr;
  return NS_OK;
}

NS_IMETHODIMP ZipEntryInputStream::Available(uint64_t* available) {
  if (!available) return NS_ERROR_NULL_POINTER;
  if (!reader_) return NS_ERROR_UNEXPECTED;
  *available = size_ > read_ ? size_ - read_ : 0;
  return NS_OK;
}

NS_IMETHODIMP ZipEntryInputStream::Read(char* buf, uint32_t count, uint32_t* read) {
  if (!buf || !read) return NS_ERROR_NULL_POINTER;
  *read = 0;
  // Past the end, every read gives what the end gave.
  if (finished_) return end_;
  if (!reader_ || !reader_->zip_) return NS_ERROR_UNEXPECTED;
  unzFile zip = static_cast<unzFile>(reader_->zip_);
  uint64_t room = reader_->max_inflated_ > read_ ? reader_->max_inflated_ - read_ : 0;
  // One byte past the cap is asked for, so that reaching it is noticed.
  uint32_t ask = static_cast<uint32_t>(std::min<uint64_t>(count, room + 1));
  int n = unzReadCurrentFile(zip, buf, ask);
  if (n < 0) return NS_ERROR_FILE_CORRUPTED;
  read_ += static_cast<uint64_t>(n);
  if (read_ > reader_->max_inflated_) return NS_ERROR_FILE_TOO_BIG;
  if (n == 0 && count > 0) return Finish();
  if (read_ > size_) return NS_ERROR_FILE_CORRUPTED;
  // The bytes that complete the entry are given only once its CRC matched:
  // an entry read in one call is refused before any of it is used.
  if (read_ == size_ && NS_FAILED(Finish())) return NS_ERROR_FILE_CORRUPTED;
  *read = static_cast<uint32_t>(n);
  return NS_OK;
}

nsresult ZipEntryInputStream::Finish() {
  finished_ = true;
  unzFile zip = static_cast<unzFile>(reader_->zip_);
  // minizip checks the CRC only when the entry was read to its stated
  // size, so a short entry is caught by its count.
  int closed = unzCloseCurrentFile(zip);
  reader_->entry_open_ = false;
  if (closed != UNZ_OK || read_ != size_) end_ = NS_ERROR_FILE_CORRUPTED;
  reader_ = nullptr;
  return end_;
}

NS_IMETHODIMP ZipEntryInputStream::IsNonBlocking(bool* non_blocking) {
  if (!non_blocking) return NS_ERROR_NULL_POINTER;
  *non_blocking = false;
  return NS_OK;
}
