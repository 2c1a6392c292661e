/*
 * Unlinks a file only after its maker's absence, its type and its age have passed.
 */
#include "store/base/leftover_file.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

bool LeftoverFile::RemoveIfOrphaned(const std::string& file, pid_t pid, int min_age_seconds) {
  // This process's own files may be live on other threads.
  if (pid <= 0 || pid == getpid()) return false;
  // Failing with EPERM still means that the process exists.
  if (kill(pid, 0) == 0 || errno != ESRCH) return false;
  struct stat status;
  // lstat looks at a symbolic link itself, which S_ISREG then rejects.
  if (lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      time(nullptr) - status.st_mtime < min_age_seconds) {
    return false;
  }
  return unlink(file.c_str()) == 0;
}
