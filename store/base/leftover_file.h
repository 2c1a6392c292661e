// Files that a process makes beside a target under a name of its own and
// that a kill leaves behind: the store's half-made account files, the
// export's unfinished output. Stateless; any thread.
#ifndef STORE_LEFTOVER_FILE_H_
#define STORE_LEFTOVER_FILE_H_

#include <sys/types.h>

#include <string>

class LeftoverFile {
 public:
  // How long a leftover is left alone before it may go.
  static constexpr int kMinAgeSeconds = 60;

  // Removes |file|, named for process |pid|, when that process is gone
  // (kill(pid, 0) fails with ESRCH) and is not this one, and the file is a
  // regular file last changed at least |min_age_seconds| ago. A pid that
  // exists may be the maker or one reused, and a file on a shared folder
  // may be another machine's live one: only a file both orphaned here and
  // left alone for a while goes. Returns whether it was removed.
  static bool RemoveIfOrphaned(const std::string& file, pid_t pid, int min_age_seconds);
};

#endif  // STORE_LEFTOVER_FILE_H_
