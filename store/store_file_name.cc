/*
 * Derives the name of an endpoint's main store file and explains, from what the file system tells,
 * why a store file could not be opened.
 */
#include "store/store_file_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  // So "../../x" first becomes ".._.._x" and ends as "_._.._x.db".
  if (!name.empty() && name[0] == '.') name[0] = '_';
  name.Append(".db");
  return name;
}

std::string StoreFileName::WhyNotOpened(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (access(path.c_str(), R_OK | W_OK) != 0) return strerror(errno);
    return "SQLite cannot open it";
  }
  // A missing file is no obstacle in itself, since opening may create it; the folder decides then.
  if (errno != ENOENT) return strerror(errno);
  const size_t slash = path.rfind('/');
  // The slash is kept, so "/ryx.db" checks "/" and not an empty path.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return strerror(errno);
  return "SQLite cannot open it";
}
