/*
 * Tells who writes a store file from two sources, asked in order: the marks beside the file, then
 * SQLite's write lock. A mark names the kind of run, while the lock shows only that some
 * connection writes, so it is probed only when no mark shows. The search by customer id uses marks
 * alone.
 */
#include "store/schema/store_file_writer.h"

#include <dirent.h>
#include <sqlite3.h>

#include "store/schema/writer_mark.h"
#include "store/sql/fixed_statements.h"

namespace {

// Whether another connection holds the write lock of |path|: takes it
// ("begin immediate") without waiting and lets it go at once.
bool WriteLockHeld(const std::string& path) {
  sqlite3* db = nullptr;
  bool held = false;
  // Without SQLITE_OPEN_CREATE, asking about a missing file does not create it.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK) {
    // No wait: the question is whether the lock is free now.
    sqlite3_busy_timeout(db, 0);
    const int rc = sqlite3_exec(db, kProbeWriteLock, nullptr, nullptr, nullptr);
    held = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    if (rc == SQLITE_OK) sqlite3_exec(db, kEndWriteLockProbe, nullptr, nullptr, nullptr);
  }
  // Closed after a failed open too, since SQLite usually hands out a handle even then.
  sqlite3_close(db);
  return held;
}

}  // namespace

StoreFileWriter::Writer StoreFileWriter::Of(const std::string& path) {
  const Writer marked = MarkOf(path);
  if (marked != kNone) return marked;
  return WriteLockHeld(path) ? kOtherProgram : kNone;
}

StoreFileWriter::Writer StoreFileWriter::MarkOf(const std::string& path) {
  if (WriterMark::Shown(path, WriterMark::kDownload)) return kDownload;
  return WriterMark::Shown(path, WriterMark::kUpload) ? kUpload : kNone;
}

StoreFileWriter::Writer StoreFileWriter::MarkOfAccount(const std::string& folder,
                                                       int64_t customer_id) {
  if (customer_id < 0) return kNone;
  // The leading underscore keeps id 23 from matching "x_123.db".
  const std::string suffix = "_" + std::to_string(customer_id) + ".db";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return kNone;
  Writer found = kNone;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const Writer marked = MarkOf(folder + "/" + name);
    // A download replaces an upload found earlier but not the reverse, so the order of the
    // folder's entries does not matter.
    if (marked == kDownload || found == kNone) found = marked;
  }
  closedir(dir);
  return found;
}
