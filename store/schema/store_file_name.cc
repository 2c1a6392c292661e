/*
 * Derives the store's file names by text work alone, and asks the file system only to explain a
 * failed open and to find set-aside copies. An account file's path is built from its main file's
 * folder and base name, so main files with different base names in one folder keep separate files
 * for one customer id. Nothing is kept between calls.
 */
#include "store/schema/store_file_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/nspr.h"
#include "store/base/string_printf.h"

constexpr char StoreFileName::kDefaultMain[];

nsCString StoreFileName::ForEndpoint(const nsCString& endpoint) {
  size_t scheme = endpoint.find("://");
  nsCString name(scheme == std::string::npos ? std::string(endpoint) : endpoint.substr(scheme + 3));
  // Only a plain file name: an endpoint such as "../../x" must not reach
  // outside the profile root.
  for (char& c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  // After the loop "../../x" is ".._.._x"; this makes it "_._.._x", so the name does not start
  // with a dot.
  if (!name.empty() && name[0] == '.') name[0] = '_';
  name.Append(".db");
  return name;
}

nsCString StoreFileName::Folder(const nsCString& main_path) {
  size_t separator = main_path.rfind(PR_GetDirectorySeparator());
  if (separator == nsCString::npos) return nsCString();
  return nsCString(main_path.substr(0, separator + 1));
}

nsCString StoreFileName::BaseName(const nsCString& main_path) {
  size_t separator = main_path.rfind(PR_GetDirectorySeparator());
  std::string name =
      separator == nsCString::npos ? std::string(main_path) : main_path.substr(separator + 1);
  // Searched after the folder is cut off, so a dot in a folder's name is not taken for the
  // extension.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return nsCString(name);
}

nsCString StoreFileName::ForAccount(const nsCString& main_path, int64_t customer_id) {
  std::string path = Folder(main_path);
  path += BaseName(main_path);
  StringAppendF(&path, "_%lld.db", static_cast<long long>(customer_id));
  return nsCString(path);
}

std::string StoreFileName::WhyNotOpened(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (access(path.c_str(), R_OK | W_OK) != 0) return strerror(errno);
    return "SQLite cannot open it";
  }
  if (errno != ENOENT) return strerror(errno);
  const size_t slash = path.rfind('/');
  // The slash is kept so that a file in the root folder yields "/" and not an empty path.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return strerror(errno);
  return "SQLite cannot open it";
}

nsCString StoreFileName::SetAsideName(const nsCString& path, int n) {
  nsCString name(path);
  name.Append("temp");
  if (n > 0) name.AppendInt(n);
  return name;
}

std::string StoreFileName::LatestSetAside(const std::string& path, time_t since) {
  std::string latest;
  // Starting at |since| with zero nanoseconds lets a copy changed within that very second count;
  // among equal times the higher number wins.
  struct timespec newest = {since, 0};
  for (int n = 0; n <= kMaxSetAside; ++n) {
    const nsCString candidate = SetAsideName(nsCString(path), n);
    struct stat status;
    // A free name does not end the search, as higher numbers may still be taken.
    if (stat(candidate.get(), &status) != 0) continue;
    const struct timespec changed = status.st_ctim;
    if (changed.tv_sec > newest.tv_sec ||
        (changed.tv_sec == newest.tv_sec && changed.tv_nsec >= newest.tv_nsec)) {
      newest = changed;
      latest = candidate;
    }
  }
  return latest;
}
