// Encodes UTF-16 text onto a byte stream: "UTF-8" (the default) or
// "UTF-16" (little-endian, with one byte order mark FF FE before the first
// byte written).
#ifndef PLATFORM_CONVERTER_OUTPUT_STREAM_H_
#define PLATFORM_CONVERTER_OUTPUT_STREAM_H_

#include <cstdint>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsIOutputStream.h"
#include "platform/nsIUnicharOutputStream.h"

struct UConverter;

// For the thread that owns the stream. A surrogate pair split between two
// writes is encoded whole. Encoded bytes are gathered (64 KiB unless Init
// names a size) and handed on when the buffer fills, on Flush and on
// Close, so a failure of the stream below may be reported by a later
// write or by Close; once the stream below has failed, Close reports that
// failure too, as the bytes it refused are lost.
class nsConverterOutputStream : public nsIConverterOutputStream {
  NS_DECL_ISUPPORTS

 public:
  nsConverterOutputStream() = default;

  NS_IMETHOD Init(nsIOutputStream* out, const char* charset, uint32_t buffer_size,
                  PRUnichar replacement) override;
  NS_IMETHOD Write(uint32_t count, const PRUnichar* chars, bool* ok) override;
  NS_IMETHOD WriteString(const nsAString& text, bool* ok) override;
  NS_IMETHOD Flush() override;
  NS_IMETHOD Close() override;

 private:
  ~nsConverterOutputStream() override;
  // Encodes |count| units (|flush| ends the text) and hands the bytes on.
  nsresult Encode(const PRUnichar* chars, uint32_t count, bool flush);
  // UTF-16LE of units that hold no surrogate, without the converter.
  nsresult EncodeUtf16Le(const PRUnichar* chars, uint32_t count);
  // Hands the gathered bytes on.
  nsresult Drain();
  nsresult WriteAll(const char* bytes, uint32_t count);

  nsCOMPtr<nsIOutputStream> out_;
  UConverter* converter_ = nullptr;
  std::vector<char> buffer_;
  uint32_t filled_ = 0;
  nsresult sink_failure_ = NS_OK;
  bool bom_pending_ = false;
  bool utf16le_ = false;
};

#endif  // PLATFORM_CONVERTER_OUTPUT_STREAM_H_
