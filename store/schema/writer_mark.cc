#include "store/schema/writer_mark.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole file, as one open-file lock of |type| (F_WRLCK, F_UNLCK).
struct flock WholeFile(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// Whether |fd| is still the file at |path|: a run that ends unlinks its
// mark, and a lock taken on the unlinked file would mark nothing.
bool StillAt(int fd, const std::string& path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::string WriterMark::PathFor(const std::string& account_path, Kind kind) {
  return account_path + (kind == kDownload ? "-download" : "-upload");
}

WriterMark::WriterMark(const std::string& account_path, Kind kind)
    : path_(PathFor(account_path, kind)) {
  // A few tries: each one that loses does so to a run that ended between
  // the open and the lock and took its file away.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      cause_ = errno;
      return;
    }
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      const int failed = errno;
      close(fd_);
      fd_ = -1;
      if (failed == EAGAIN || failed == EACCES) {
        taken_ = kHeldElsewhere;
      } else {
        cause_ = failed;
      }
      return;
    }
    if (StillAt(fd_, path_)) {
      taken_ = kHeld;
      return;
    }
    close(fd_);
    fd_ = -1;
  }
}

WriterMark::~WriterMark() {
  if (fd_ < 0) return;
  // Removed while still locked, so that nobody finds an unlocked mark of a
  // run that is still ending.
  unlink(path_.c_str());
  close(fd_);
}

bool WriterMark::Shown(const std::string& account_path, Kind kind) {
  const int fd = open(PathFor(account_path, kind).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = WholeFile(F_WRLCK);
  const bool locked = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return locked;
}
