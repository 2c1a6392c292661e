/*
 * Writes go into a string at position_, replacing bytes already there and growing the string when
 * they run past its end. Seek moves that position without touching the data, and SetEOF makes the
 * string end at it. Close makes later writes and seeks fail but keeps the bytes.
 */
#include "platform/memory_output_stream.h"

NS_IMETHODIMP MemoryOutputStream::QueryInterface(const nsIID& iid, void** result) {
  // The class derives from nsISeekableStream in both modes, so the helper below would find it; the
  // refusal has to come first.
  if (!seekable_ && iid.Equals(NS_GET_IID(nsISeekableStream))) {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    return NS_ERROR_NO_INTERFACE;
  }
  return platform::QueryInterfaceHelper<nsIOutputStream, nsISeekableStream>(this, iid, result);
}

NS_IMETHODIMP MemoryOutputStream::Close() {
  closed_ = true;
  return NS_OK;
}

NS_IMETHODIMP MemoryOutputStream::Flush() { return closed_ ? NS_ERROR_UNEXPECTED : NS_OK; }

NS_IMETHODIMP MemoryOutputStream::Write(const char* buf, uint32_t count, uint32_t* written) {
  if (!written) return NS_ERROR_NULL_POINTER;
  *written = 0;
  if (closed_) return NS_ERROR_UNEXPECTED;
  if (count && !buf) return NS_ERROR_NULL_POINTER;
  // Testing first keeps the unsigned subtraction from wrapping after a seek beyond limit_. With
  // limit_ 10 and position_ 8, a write of 5 stores 2 and returns NS_OK; the next one fails.
  uint64_t room = position_ >= limit_ ? 0 : limit_ - position_;
  if (count > 0 && room == 0) return NS_ERROR_FAILURE;
  uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, room));
  // After a seek past the end this fills the gap with zero bytes; without it replace would throw
  // for a start beyond the size.
  if (data_.size() < position_ + n) data_.resize(position_ + n);
  data_.replace(position_, n, buf, n);
  position_ += n;
  *written = n;
  return NS_OK;
}

NS_IMETHODIMP MemoryOutputStream::WriteFrom(nsIInputStream*, uint32_t, uint32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

NS_IMETHODIMP MemoryOutputStream::WriteSegments(void*, void*, uint32_t, uint32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

NS_IMETHODIMP MemoryOutputStream::IsNonBlocking(bool* non_blocking) {
  if (!non_blocking) return NS_ERROR_NULL_POINTER;
  *non_blocking = false;
  return NS_OK;
}

NS_IMETHODIMP MemoryOutputStream::Seek(int32_t whence, int64_t offset) {
  if (closed_) return NS_ERROR_UNEXPECTED;
  int64_t base;
  switch (whence) {
    case NS_SEEK_SET: base = 0; break;
    case NS_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case NS_SEEK_END: base = static_cast<int64_t>(data_.size()); break;
    default: return NS_ERROR_INVALID_ARG;
  }
  // Only positions before the start are refused: with 10 bytes held, NS_SEEK_END with -4 gives 6,
  // while -11 fails.
  if (base + offset < 0) return NS_ERROR_INVALID_ARG;
  position_ = static_cast<uint64_t>(base + offset);
  return NS_OK;
}

NS_IMETHODIMP MemoryOutputStream::Tell(int64_t* position) {
  if (!position) return NS_ERROR_NULL_POINTER;
  if (closed_) return NS_ERROR_UNEXPECTED;
  *position = static_cast<int64_t>(position_);
  return NS_OK;
}

NS_IMETHODIMP MemoryOutputStream::SetEOF() {
  if (closed_) return NS_ERROR_UNEXPECTED;
  // Cuts the data at the position, or extends it with zero bytes when the position lies past the
  // end.
  data_.resize(position_);
  return NS_OK;
}
