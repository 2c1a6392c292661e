/*
 * Gathers small writes in a fixed-size buffer and passes them to a sink stream when the buffer is
 * full, or on Flush or Close. Init must come first, as Write and Flush fail without a sink. Close
 * drops the sink, so later writes fail too.
 */
#include "platform/buffered_output_stream.h"

#include <cstring>

NS_IMPL_QUERY_INTERFACE(nsBufferedOutputStream, nsIOutputStream)

nsBufferedOutputStream::~nsBufferedOutputStream() { Close(); }

nsresult nsBufferedOutputStream::Init(nsIOutputStream* sink, uint32_t size) {
  if (!sink) return NS_ERROR_NULL_POINTER;
  if (sink_) return NS_ERROR_ALREADY_INITIALIZED;
  sink_ = sink;
  buffer_.resize(size ? size : 4096);
  return NS_OK;
}

nsresult nsBufferedOutputStream::Drain() {
  uint32_t done = 0;
  while (done < filled_) {
    uint32_t n = 0;
    nsresult rv = sink_->Write(buffer_.data() + done, filled_ - done, &n);
    if (NS_FAILED(rv)) return rv;
    // A sink that accepts nothing without an error would otherwise keep this loop running forever.
    if (n == 0) return NS_ERROR_FAILURE;
    done += n;
  }
  filled_ = 0;
  return NS_OK;
}

// The sink is closed even when draining fails, and the drain's error wins over the close's. A
// repeated call returns NS_OK, so the destructor may follow an explicit Close.
NS_IMETHODIMP nsBufferedOutputStream::Close() {
  if (!sink_) return NS_OK;
  nsresult rv = Drain();
  nsresult close_rv = sink_->Close();
  sink_ = nullptr;
  return NS_FAILED(rv) ? rv : close_rv;
}

NS_IMETHODIMP nsBufferedOutputStream::Flush() {
  if (!sink_) return NS_ERROR_UNEXPECTED;
  nsresult rv = Drain();
  return NS_FAILED(rv) ? rv : sink_->Flush();
}

NS_IMETHODIMP nsBufferedOutputStream::Write(const char* buf, uint32_t count, uint32_t* written) {
  if (!written) return NS_ERROR_NULL_POINTER;
  *written = 0;
  if (!sink_) return NS_ERROR_UNEXPECTED;
  if (count && !buf) return NS_ERROR_NULL_POINTER;
  uint32_t size = static_cast<uint32_t>(buffer_.size());
  // A write of at least a buffer's worth into an empty buffer goes straight
  // to the sink: copying it first would only split it into more calls.
  if (filled_ == 0 && count >= size) {
    while (*written < count) {
      uint32_t n = 0;
      nsresult rv = sink_->Write(buf + *written, count - *written, &n);
      // Once some bytes are taken, a failure is reported as NS_OK with a short count, so callers
      // must check |*written|.
      if (NS_FAILED(rv)) return *written ? NS_OK : rv;
      if (n == 0) return *written ? NS_OK : NS_ERROR_FAILURE;
      *written += n;
    }
    return NS_OK;
  }
  while (*written < count) {
    if (filled_ == size) {
      nsresult rv = Drain();
      if (NS_FAILED(rv)) return *written ? NS_OK : rv;
    }
    // With size 4096, 4000 bytes held and 200 coming, the first pass copies 96; the next drains
    // the full buffer and copies the other 104.
    uint32_t n = std::min(size - filled_, count - *written);
    std::memcpy(buffer_.data() + filled_, buf + *written, n);
    filled_ += n;
    *written += n;
  }
  return NS_OK;
}

// Callers have to use Write; the two bulk forms leave the count untouched.
NS_IMETHODIMP nsBufferedOutputStream::WriteFrom(nsIInputStream*, uint32_t, uint32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

NS_IMETHODIMP nsBufferedOutputStream::WriteSegments(void*, void*, uint32_t, uint32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

NS_IMETHODIMP nsBufferedOutputStream::IsNonBlocking(bool* non_blocking) {
  if (!non_blocking) return NS_ERROR_NULL_POINTER;
  *non_blocking = false;
  return NS_OK;
}
