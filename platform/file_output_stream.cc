#include "platform/file_output_stream.h"

#include <cerrno>

#include <fcntl.h>
#include <prio.h>
#include <unistd.h>

NS_IMPL_QUERY_INTERFACE(nsFileOutputStream, nsIOutputStream, nsISeekableStream)

nsFileOutputStream::~nsFileOutputStream() { Close(); }

nsresult nsFileOutputStream::Init(nsIFile* file, int32_t io_flags, int32_t permissions,
                                  int32_t behavior) {
  if (!file) return NS_ERROR_NULL_POINTER;
  if (fd_ >= 0) return NS_ERROR_ALREADY_INITIALIZED;
  nsCString path;
  nsresult rv = file->GetNativePath(path);
  if (NS_FAILED(rv)) return rv;

  int flags = O_CLOEXEC;
  if (io_flags & PR_RDWR) {
    flags |= O_RDWR;
  } else {
    flags |= O_WRONLY;
  }
  if (io_flags & PR_CREATE_FILE) flags |= O_CREAT;
  if (io_flags & PR_TRUNCATE) flags |= O_TRUNC;
  if (io_flags & PR_APPEND) flags |= O_APPEND;
  if (io_flags & PR_EXCL) flags |= O_EXCL;
  mode_t mode = permissions < 0 ? 0664 : static_cast<mode_t>(permissions);

  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return NS_ERROR_FILE_NOT_FOUND;
    if (errno == EEXIST) return NS_ERROR_FILE_ALREADY_EXISTS;
    return NS_ERROR_FAILURE;
  }
  fd_ = fd;
  behavior_ = behavior;
  return NS_OK;
}

nsresult nsFileOutputStream::WriteFailure() {
  return errno == ENOSPC || errno == EDQUOT ? NS_ERROR_FILE_NO_DEVICE_SPACE : NS_ERROR_FAILURE;
}

NS_IMETHODIMP nsFileOutputStream::Close() {
  if (fd_ < 0) return NS_OK;
  nsresult rv = NS_OK;
  if ((behavior_ & kSyncOnClose) && ::fsync(fd_) != 0) rv = WriteFailure();
  if (::close(fd_) != 0 && NS_SUCCEEDED(rv)) rv = WriteFailure();
  fd_ = -1;
  return rv;
}

NS_IMETHODIMP nsFileOutputStream::Flush() { return fd_ < 0 ? NS_ERROR_UNEXPECTED : NS_OK; }

NS_IMETHODIMP nsFileOutputStream::Write(const char* buf, uint32_t count, uint32_t* written) {
  if (!written) return NS_ERROR_NULL_POINTER;
  *written = 0;
  if (fd_ < 0) return NS_ERROR_UNEXPECTED;
  if (count && !buf) return NS_ERROR_NULL_POINTER;
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, buf + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already taken are reported; the failure shows on the next call.
      if (done > 0) break;
      return WriteFailure();
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  *written = done;
  return NS_OK;
}

NS_IMETHODIMP nsFileOutputStream::WriteFrom(nsIInputStream*, uint32_t, uint32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

NS_IMETHODIMP nsFileOutputStream::WriteSegments(void*, void*, uint32_t, uint32_t*) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

NS_IMETHODIMP nsFileOutputStream::IsNonBlocking(bool* non_blocking) {
  if (!non_blocking) return NS_ERROR_NULL_POINTER;
  *non_blocking = false;
  return NS_OK;
}

NS_IMETHODIMP nsFileOutputStream::Seek(int32_t whence, int64_t offset) {
  if (fd_ < 0) return NS_ERROR_UNEXPECTED;
  int how;
  switch (whence) {
    case NS_SEEK_SET: how = SEEK_SET; break;
    case NS_SEEK_CUR: how = SEEK_CUR; break;
    case NS_SEEK_END: how = SEEK_END; break;
    default: return NS_ERROR_INVALID_ARG;
  }
  if (::lseek(fd_, static_cast<off_t>(offset), how) < 0) {
    return errno == EINVAL ? NS_ERROR_INVALID_ARG : NS_ERROR_FAILURE;
  }
  return NS_OK;
}

NS_IMETHODIMP nsFileOutputStream::Tell(int64_t* position) {
  if (!position) return NS_ERROR_NULL_POINTER;
  if (fd_ < 0) return NS_ERROR_UNEXPECTED;
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return NS_ERROR_FAILURE;
  *position = at;
  return NS_OK;
}

NS_IMETHODIMP nsFileOutputStream::SetEOF() {
  if (fd_ < 0) return NS_ERROR_UNEXPECTED;
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(fd_, at) != 0) return NS_ERROR_FAILURE;
  return NS_OK;
}
