/*
 * Opens a zip file through minizip, names its first entry and hands out streams that inflate an
 * entry as it is read. Open has to succeed first. A minizip handle has a single current file, so
 * |entry_open_| refuses both lookups while a stream is reading; the stream clears it when it
 * closes or reaches its end.
 */
#include "platform/zip_reader.h"

#include <minizip/unzip.h>

#include "platform/zip_entry_input_stream.h"

NS_IMPL_QUERY_INTERFACE(nsZipReader, nsISupports)

nsZipReader::~nsZipReader() { Close(); }

void nsZipReader::Close() {
  if (zip_) unzClose(static_cast<unzFile>(zip_));
  // An unfinished stream tests this pointer before it reads, so null keeps it off the closed
  // handle.
  zip_ = nullptr;
}

nsresult nsZipReader::Open(nsIFile* file) {
  if (!file) return NS_ERROR_NULL_POINTER;
  if (zip_) return NS_ERROR_ALREADY_INITIALIZED;
  // Starts false, so if Exists fails without setting it, the file counts as not found.
  bool exists = false;
  file->Exists(&exists);
  if (!exists) return NS_ERROR_FILE_NOT_FOUND;
  nsCString path;
  nsresult rv = file->GetNativePath(path);
  if (NS_FAILED(rv)) return rv;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return NS_ERROR_FILE_CORRUPTED;
  unz_global_info64 info;
  if (unzGetGlobalInfo64(zip, &info) != UNZ_OK) {
    unzClose(zip);
    return NS_ERROR_FILE_CORRUPTED;
  }
  if (info.number_entry > max_entries_) {
    unzClose(zip);
    return NS_ERROR_FILE_TOO_BIG;
  }
  // Set only after every check has passed, so Open may be called again after a failure.
  zip_ = zip;
  return NS_OK;
}

nsresult nsZipReader::FindFirstEntry(std::string* name) {
  if (!zip_) return NS_ERROR_NOT_INITIALIZED;
  if (!name) return NS_ERROR_NULL_POINTER;
  unzFile zip = static_cast<unzFile>(zip_);
  if (entry_open_ || unzGoToFirstFile(zip) != UNZ_OK) return NS_ERROR_FAILURE;
  char buffer[1024];
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, buffer, sizeof(buffer), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return NS_ERROR_FAILURE;
  }
  // A name that does not fit is cut: one of 2000 bytes gives its first 1023.
  name->assign(buffer,
               info.size_filename < sizeof(buffer) ? info.size_filename : sizeof(buffer) - 1);
  return NS_OK;
}

nsresult nsZipReader::GetInputStream(const std::string& name, nsIInputStream** stream) {
  if (!stream) return NS_ERROR_NULL_POINTER;
  *stream = nullptr;
  if (!zip_) return NS_ERROR_NOT_INITIALIZED;
  if (entry_open_) return NS_ERROR_UNEXPECTED;
  unzFile zip = static_cast<unzFile>(zip_);
  // c_str() ends at the first NUL, so a name with one inside could otherwise match a shorter
  // entry.
  if (name.find('\0') != std::string::npos || unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) {
    return NS_ERROR_FILE_NOT_FOUND;
  }
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return NS_ERROR_FAILURE;
  }
  // Encrypted entries would read as garbage; other methods are not ours.
  if ((info.flag & 1) || (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  // A size the directory states past the cap is refused before a byte is
  // inflated; minizip never gives more than the stated size.
  if (info.uncompressed_size > max_inflated_) return NS_ERROR_FILE_TOO_BIG;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return NS_ERROR_FAILURE;
  entry_open_ = true;
  // The stream holds a reference to this reader, which therefore outlives any stream still
  // reading.
  nsCOMPtr<nsIInputStream> entry = new ZipEntryInputStream(this, info.uncompressed_size);
  *stream = entry.forget();
  return NS_OK;
}
