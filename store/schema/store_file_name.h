// The names of the store's files in the profile folder, for the
// application object that opens them and the host that reports on them.
// Stateless; any thread.
#ifndef STORE_STORE_FILE_NAME_H_
#define STORE_STORE_FILE_NAME_H_

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/nsString.h"

class StoreFileName {
 public:
  // The main file of the default service.
  static constexpr char kDefaultMain[] = "ryx.db";

  // The main file's name for |endpoint| (with its scheme): the text after
  // the first "://", with ':' and every character outside [A-Za-z0-9._-]
  // (and a leading '.') made '_', then ".db".
  static nsCString ForEndpoint(const nsCString& endpoint);

  // The folder of |main_path|, up to and including its last separator;
  // empty when the path has none.
  static nsCString Folder(const nsCString& main_path);
  // The name of |main_path| without its folder and its last extension.
  static nsCString BaseName(const nsCString& main_path);
  // The account file of |customer_id| beside the main file |main_path|:
  // folder, base name, "_", the id in decimal, ".db".
  static nsCString ForAccount(const nsCString& main_path, int64_t customer_id);

  // Why the store file at |path| cannot be opened or created, as far as
  // the file system tells: "it is a folder", the system's text for a file
  // or folder that may not be read or written, else "SQLite cannot open
  // it".
  static std::string WhyNotOpened(const std::string& path);

  // The names under which the store keeps the bytes of a file it cannot
  // use (a damaged file, a main file being migrated): |path| + "temp" for
  // |n| 0, else |path| + "temp" + n, for n up to kMaxSetAside.
  static constexpr int kMaxSetAside = 99;
  static nsCString SetAsideName(const nsCString& path, int n);
  // The set-aside copy of |path| that was moved into place last, when that
  // was at or after |since| (seconds since 1970); empty when there is none.
  // A rename changes the moved file's status time, which tells it.
  static std::string LatestSetAside(const std::string& path, time_t since);
};

#endif  // STORE_STORE_FILE_NAME_H_
