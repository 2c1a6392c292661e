// The zip writer component. Entries are raw-deflated; on a seekable stream
// each local header is rewritten with the entry's CRC and sizes, otherwise
// a data descriptor follows the data. No zip64 records are written, so a
// container past 4 GiB or 65535 entries is refused where it would overflow.
#ifndef EXCHANGE_WZIP_WRITER_H_
#define EXCHANGE_WZIP_WRITER_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <prtime.h>

#include "interfaces/WIZipWriter.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsID.h"

class ZipEntryOutputStream;

// Registered by the module under RYX_ZIPWRITER_CID and RYX_ZIPWRITER_CONTRACTID
// (interfaces/ryx_iids.h).

// One thread at a time (plain reference count).
class WZipWriter : public WIZipWriter {
  NS_DECL_ISUPPORTS

 public:
  static constexpr uint32_t kLocalHeaderSize = 30;
  static constexpr uint32_t kCentralRecordSize = 46;
  static constexpr uint32_t kEndRecordSize = 22;
  static constexpr uint32_t kDescriptorSize = 12;
  static constexpr uint32_t kMaxEntries = 0xFFFF;

  WZipWriter();

  NS_IMETHOD InitWithFile(nsIFile* file) override;
  NS_IMETHOD InitWithStream(nsIOutputStream* stream) override;
  NS_IMETHOD Close() override;
  NS_IMETHOD GetOutputStream(const nsACString& name, nsIOutputStream** stream) override;

  // The clock that stamps entries (local time); tests fix it.
  void SetClockForTesting(std::function<PRExplodedTime()> clock) { clock_ = std::move(clock); }
  // Lowers the 4 GiB bound of every size and offset, so tests can reach it.
  void SetSizeLimitForTesting(uint64_t limit) { size_limit_ = limit; }
  uint64_t size_limit() const { return size_limit_; }

 private:
  friend class ZipEntryOutputStream;
  using Header = std::array<uint8_t, kLocalHeaderSize>;

  ~WZipWriter() override;

  // Writes |length| bytes to the output and counts them. NS_ERROR_UNEXPECTED
  // without a stream, the stream's failure (NS_ERROR_FILE_NO_DEVICE_SPACE
  // for a full disk), NS_ERROR_FAILURE when it takes nothing more.
  nsresult Write(const uint8_t* bytes, uint32_t length);
  // Called once by the open entry's stream when it closes.
  nsresult FinishedEntry(uint32_t crc, uint64_t compressed, uint64_t uncompressed);
  // Called by an entry stream destroyed before it was handed out.
  void AbandonedEntry();

  nsCOMPtr<nsIOutputStream> stream_;
  uint64_t byte_count_ = 0;
  ZipEntryOutputStream* open_entry_ = nullptr;
  Header header_{};
  std::string name_;
  uint64_t header_offset_ = 0;
  std::vector<std::pair<std::array<uint8_t, kCentralRecordSize>, std::string>> central_;
  std::function<PRExplodedTime()> clock_;
  uint64_t size_limit_ = 0xFFFFFFFFu;
};

// Makes a writer as the module's factory would. NS_ERROR_NO_AGGREGATION
// for an |outer|, NS_ERROR_NULL_POINTER for a null |result|, else the
// QueryInterface result for |iid|. Any thread.
nsresult WZipWriterConstructor(nsISupports* outer, const nsIID& iid, void** result);

#endif  // EXCHANGE_WZIP_WRITER_H_
