#include "platform/file_input_stream.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NS_IMPL_QUERY_INTERFACE(nsFileInputStream, nsIInputStream)

nsFileInputStream::~nsFileInputStream() { Close(); }

nsresult nsFileInputStream::Init(nsIFile* file) {
  if (!file) return NS_ERROR_NULL_POINTER;
  if (fd_ >= 0) return NS_ERROR_ALREADY_INITIALIZED;
  nsCString path;
  nsresult rv = file->GetNativePath(path);
  if (NS_FAILED(rv)) return rv;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? NS_ERROR_FILE_NOT_FOUND : NS_ERROR_FAILURE;
  fd_ = fd;
  return NS_OK;
}

NS_IMETHODIMP nsFileInputStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return NS_OK;
}

NS_IMETHODIMP nsFileInputStream::Available(uint64_t* available) {
  if (!available) return NS_ERROR_NULL_POINTER;
  if (fd_ < 0) return NS_ERROR_UNEXPECTED;
  struct stat st;
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (::fstat(fd_, &st) != 0 || at < 0) return NS_ERROR_FAILURE;
  *available = st.st_size > at ? static_cast<uint64_t>(st.st_size - at) : 0;
  return NS_OK;
}

NS_IMETHODIMP nsFileInputStream::Read(char* buf, uint32_t count, uint32_t* read) {
  if (!buf || !read) return NS_ERROR_NULL_POINTER;
  *read = 0;
  if (fd_ < 0) return NS_ERROR_UNEXPECTED;
  ssize_t n;
  do {
    n = ::read(fd_, buf, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return NS_ERROR_FAILURE;
  *read = static_cast<uint32_t>(n);
  return NS_OK;
}

NS_IMETHODIMP nsFileInputStream::IsNonBlocking(bool* non_blocking) {
  if (!non_blocking) return NS_ERROR_NULL_POINTER;
  *non_blocking = false;
  return NS_OK;
}
