// Reads a zip container with minizip: entries are inflated as they are
// read, never extracted to disk. Only stored and deflated entries without
// encryption are read; caps on the number of entries and on the bytes
// inflated from one entry keep a hostile container from exhausting memory
// or time.
#ifndef PLATFORM_ZIP_READER_H_
#define PLATFORM_ZIP_READER_H_

#include <cstdint>
#include <string>

#include "platform/nsIFile.h"
#include "platform/nsIInputStream.h"

// One thread at a time; one entry stream open at a time.
class nsZipReader : public nsISupports {
  NS_DECL_ISUPPORTS

 public:
  static constexpr uint32_t kDefaultMaxEntries = 1000;
  static constexpr uint64_t kDefaultMaxInflated = 2ull << 30;

  nsZipReader() = default;

  // NS_ERROR_NULL_POINTER for a null file, NS_ERROR_ALREADY_INITIALIZED on
  // a second call, NS_ERROR_FILE_NOT_FOUND when missing,
  // NS_ERROR_FILE_CORRUPTED when the file is no zip container (and only
  // then), NS_ERROR_FILE_TOO_BIG past the entry cap.
  nsresult Open(nsIFile* file);
  // The name of the first entry. NS_ERROR_NOT_INITIALIZED before Open,
  // NS_ERROR_FAILURE for a container without entries.
  nsresult FindFirstEntry(std::string* name);
  // A stream of the entry's inflated bytes. NS_ERROR_NOT_INITIALIZED before
  // Open, NS_ERROR_UNEXPECTED while another entry stream is open,
  // NS_ERROR_FILE_NOT_FOUND for a missing entry, NS_ERROR_NOT_IMPLEMENTED
  // for an encrypted entry or a method other than stored or deflated,
  // NS_ERROR_FILE_TOO_BIG when its stated size is past the inflation cap,
  // NS_ERROR_FAILURE when minizip cannot open it. The stream's Read gives
  // NS_ERROR_FILE_CORRUPTED for damaged data (a CRC or size that does not
  // match), in place of the entry's last bytes, and NS_ERROR_FILE_TOO_BIG
  // past the inflation cap.
  nsresult GetInputStream(const std::string& name, nsIInputStream** stream);
  void Close();

  void SetMaxEntriesForTesting(uint32_t max) { max_entries_ = max; }
  void SetMaxInflatedForTesting(uint64_t max) { max_inflated_ = max; }

 private:
  friend class ZipEntryInputStream;
  ~nsZipReader() override;

  void* zip_ = nullptr;
  bool entry_open_ = false;
  uint32_t max_entries_ = kDefaultMaxEntries;
  uint64_t max_inflated_ = kDefaultMaxInflated;
};

#endif  // PLATFORM_ZIP_READER_H_
