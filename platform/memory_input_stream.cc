/*
 * Serves reads by copying bytes out of a string from position_, which Read alone advances and
 * never moves past the end.
 */
#include "platform/memory_input_stream.h"

#include <algorithm>
#include <cstring>

NS_IMPL_QUERY_INTERFACE(MemoryInputStream, nsIInputStream)

NS_IMETHODIMP MemoryInputStream::Close() {
  closed_ = true;
  return NS_OK;
}

NS_IMETHODIMP MemoryInputStream::Available(uint64_t* available) {
  if (!available) return NS_ERROR_NULL_POINTER;
  if (closed_) return NS_ERROR_UNEXPECTED;
  *available = data_.size() - position_;
  return NS_OK;
}

NS_IMETHODIMP MemoryInputStream::Read(char* buf, uint32_t count, uint32_t* read) {
  if (!buf || !read) return NS_ERROR_NULL_POINTER;
  *read = 0;
  if (closed_) return NS_ERROR_UNEXPECTED;
  // With 10 bytes held and position_ at 8, a request for 5 copies 2. At the end the result is
  // NS_OK with a count of zero.
  size_t n = std::min<size_t>(count, data_.size() - position_);
  std::memcpy(buf, data_.data() + position_, n);
  position_ += n;
  *read = static_cast<uint32_t>(n);
  return NS_OK;
}

NS_IMETHODIMP MemoryInputStream::IsNonBlocking(bool* non_blocking) {
  if (!non_blocking) return NS_ERROR_NULL_POINTER;
  *non_blocking = false;
  return NS_OK;
}
