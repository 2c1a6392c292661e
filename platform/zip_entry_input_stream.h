// The inflated bytes of one zip entry, read through its reader.
#ifndef PLATFORM_ZIP_ENTRY_INPUT_STREAM_H_
#define PLATFORM_ZIP_ENTRY_INPUT_STREAM_H_

#include <cstdint>

#include "platform/nsCOMPtr.h"
#include "platform/nsIInputStream.h"
#include "platform/zip_reader.h"

// The reader's thread only.
class ZipEntryInputStream : public nsIInputStream {
  NS_DECL_ISUPPORTS

 public:
  // |reader| has the entry open as minizip's current file, |size| its
  // uncompressed size as the directory states it.
  ZipEntryInputStream(nsZipReader* reader, uint64_t size) : reader_(reader), size_(size) {}

  NS_IMETHOD Close() override;
  NS_IMETHOD Available(uint64_t* available) override;
  // NS_ERROR_FILE_CORRUPTED for damaged data, NS_ERROR_FILE_TOO_BIG past the
  // reader's inflation cap; the end of the entry is checked against its CRC
  // and size before its last bytes are given.
  NS_IMETHOD Read(char* buf, uint32_t count, uint32_t* read) override;
  NS_IMETHOD IsNonBlocking(bool* non_blocking) override;

 private:
  ~ZipEntryInputStream() override;
  // Closes the entry at its end: NS_ERROR_FILE_CORRUPTED when its CRC or
  // the bytes read differ from what the directory states.
  nsresult Finish();

  nsCOMPtr<nsZipReader> reader_;
  uint64_t size_;
  uint64_t read_ = 0;
  bool finished_ = false;
  nsresult end_ = NS_OK;  // what Finish found
};

#endif  // PLATFORM_ZIP_ENTRY_INPUT_STREAM_H_
