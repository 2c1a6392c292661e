#include "store/download_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::string DownloadMark::PathFor(const std::string& account_path) {
  return account_path + "-download";
}

DownloadMark::DownloadMark(const std::string& account_path) : path_(PathFor(account_path)) {
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // Another download of the same file holds it already: this one does not
  // own the mark and leaves it alone.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

DownloadMark::~DownloadMark() {
  if (fd_ < 0) return;
  // Removed while still locked, so that nobody finds an unlocked mark of a
  // download that is still ending.
  unlink(path_.c_str());
  close(fd_);
}

bool DownloadMark::Shown(const std::string& account_path) {
  const int fd = open(PathFor(account_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return locked;
}
