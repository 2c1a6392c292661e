/*
 * Converts UTF-16 units to bytes in a buffer and passes the full buffer to the stream below. Init
 * must come first, as it opens the ICU converter and sets that stream. Writes go through Encode,
 * which appends at |filled_| with the converter or, for plain UTF-16LE text, with EncodeUtf16Le;
 * both call Drain when room runs out. After Close, Write and Flush fail with NS_ERROR_UNEXPECTED.
 */
#include "platform/converter_output_stream.h"

#include <algorithm>
#include <cstring>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

NS_IMPL_QUERY_INTERFACE(nsConverterOutputStream, nsIConverterOutputStream, nsIUnicharOutputStream)

nsConverterOutputStream::~nsConverterOutputStream() { Close(); }

NS_IMETHODIMP nsConverterOutputStream::Init(nsIOutputStream* out, const char* charset,
                                            uint32_t buffer_size, PRUnichar replacement) {
  if (!out) return NS_ERROR_NULL_POINTER;
  if (out_ || converter_) return NS_ERROR_ALREADY_INITIALIZED;
  const char* icu_name;
  if (!charset || std::strcmp(charset, "UTF-8") == 0) {
    icu_name = "UTF-8";
  } else if (std::strcmp(charset, "UTF-16") == 0) {
    // ICU's own "UTF-16" writes big-endian; the bulk sheet is little-endian.
    icu_name = "UTF-16LE";
    bom_pending_ = true;
    utf16le_ = true;
  } else {
    return NS_ERROR_NOT_AVAILABLE;
  }
  UErrorCode status = U_ZERO_ERROR;
  converter_ = ucnv_open(icu_name, &status);
  if (U_FAILURE(status)) {
    converter_ = nullptr;
    return NS_ERROR_FAILURE;
  }
  // Zero makes a unit that cannot be encoded, such as a lone surrogate, fail the write; any other
  // value has ICU put its own substitute character there.
  if (replacement == 0) {
    ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
  } else {
    ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                          &status);
  }
  // Room for a few encoded units at least, whatever size is asked for.
  buffer_.resize(buffer_size ? std::max<uint32_t>(buffer_size, 16) : 64 * 1024);
  filled_ = 0;
  out_ = out;
  return NS_OK;
}

nsresult nsConverterOutputStream::WriteAll(const char* bytes, uint32_t count) {
  while (count > 0) {
    uint32_t n = 0;
    nsresult rv = out_->Write(bytes, count, &n);
    if (NS_FAILED(rv)) return rv;
    // A stream that takes nothing yet reports success would keep this loop running for ever.
    if (n == 0) return NS_ERROR_FAILURE;
    bytes += n;
    count -= n;
  }
  return NS_OK;
}

nsresult nsConverterOutputStream::Drain() {
  uint32_t count = filled_;
  // The buffer counts as empty even if the write fails, so refused bytes are not sent twice; the
  // first failure is kept for Close.
  filled_ = 0;
  nsresult rv = count ? WriteAll(buffer_.data(), count) : NS_OK;
  if (NS_FAILED(rv) && NS_SUCCEEDED(sink_failure_)) sink_failure_ = rv;
  return rv;
}

nsresult nsConverterOutputStream::EncodeUtf16Le(const PRUnichar* chars, uint32_t count) {
  while (count > 0) {
    // Only whole units are placed: with 17 bytes of buffer and 16 filled, room is 0 and the buffer
    // is drained first.
    uint32_t room = static_cast<uint32_t>(buffer_.size() - filled_) / 2;
    if (room == 0) {
      nsresult rv = Drain();
      if (NS_FAILED(rv)) return rv;
      continue;
    }
    uint32_t n = std::min(room, count);
    char* out = buffer_.data() + filled_;
    for (uint32_t i = 0; i < n; ++i) {
      // Low byte first, whatever the host's byte order: 0x20AC becomes AC 20.
      out[2 * i] = static_cast<char>(chars[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(chars[i] >> 8);
    }
    filled_ += 2 * n;
    chars += n;
    count -= n;
  }
  return NS_OK;
}

nsresult nsConverterOutputStream::Encode(const PRUnichar* chars, uint32_t count, bool flush) {
  // An empty write leaves the mark pending, but closing an empty text still sends it, so the
  // output is then just FF FE.
  if (bom_pending_ && (count > 0 || flush)) {
    bom_pending_ = false;
    static const char kBom[2] = {'\xFF', '\xFE'};
    nsresult rv = WriteAll(kBom, 2);
    if (NS_FAILED(rv)) {
      sink_failure_ = rv;
      return rv;
    }
  }
  if (utf16le_ && !flush) {
    // Text without surrogates is its own encoding; the converter is needed
    // only to pair (or refuse) surrogates, and only when it holds no half
    // of a pair from an earlier write.
    UErrorCode status = U_ZERO_ERROR;
    bool plain = ucnv_fromUCountPending(converter_, &status) == 0 && U_SUCCESS(status);
    for (uint32_t i = 0; plain && i < count; ++i) {
      // The mask keeps the top five bits, so D800 to DFFF match: 0xDC01 gives 0xD800, while 0xE000
      // stays as it is.
      if ((chars[i] & 0xF800) == 0xD800) plain = false;
    }
    if (plain) return EncodeUtf16Le(chars, count);
  }
  const UChar* source = reinterpret_cast<const UChar*>(chars);
  const UChar* source_end = source + count;
  for (;;) {
    char* target = buffer_.data() + filled_;
    // Renewed on each pass, because ICU does nothing when handed a failure. |source| keeps its
    // place, so after a drain the conversion goes on where it stopped.
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter_, &target, buffer_.data() + buffer_.size(), &source, source_end,
                     nullptr, flush, &status);
    filled_ = static_cast<uint32_t>(target - buffer_.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      nsresult rv = Drain();
      if (NS_FAILED(rv)) return rv;
      continue;
    }
    if (U_FAILURE(status)) {
      // Forgets the bad unit so that the next write starts afresh. Bytes encoded before it stay in
      // the buffer; the rest of this write is not encoded.
      ucnv_resetFromUnicode(converter_);
      return NS_ERROR_FAILURE;
    }
    return NS_OK;
  }
}

NS_IMETHODIMP nsConverterOutputStream::Write(uint32_t count, const PRUnichar* chars, bool* ok) {
  if (!ok) return NS_ERROR_NULL_POINTER;
  *ok = false;
  if (!out_) return NS_ERROR_UNEXPECTED;
  if (count && !chars) return NS_ERROR_NULL_POINTER;
  nsresult rv = Encode(chars, count, false);
  *ok = NS_SUCCEEDED(rv);
  return rv;
}

NS_IMETHODIMP nsConverterOutputStream::WriteString(const nsAString& text, bool* ok) {
  return Write(static_cast<uint32_t>(text.size()), text.data(), ok);
}

NS_IMETHODIMP nsConverterOutputStream::Flush() {
  if (!out_) return NS_ERROR_UNEXPECTED;
  nsresult rv = Drain();
  return NS_FAILED(rv) ? rv : out_->Flush();
}

NS_IMETHODIMP nsConverterOutputStream::Close() {
  nsresult rv = NS_OK;
  // Once closed, |out_| is null, so closing again, as the destructor does, returns NS_OK and does
  // nothing.
  if (out_) {
    // Ending the text settles a high surrogate still held from the last write, as no partner can
    // follow.
    rv = Encode(nullptr, 0, true);
    if (NS_SUCCEEDED(rv)) rv = Drain();
    if (NS_SUCCEEDED(rv)) rv = sink_failure_;
    // The stream below is closed whatever failed before, but an earlier failure is the one
    // returned.
    nsresult close_rv = out_->Close();
    if (NS_SUCCEEDED(rv)) rv = close_rv;
    out_ = nullptr;
  }
  if (converter_) {
    ucnv_close(converter_);
    converter_ = nullptr;
  }
  return rv;
}
