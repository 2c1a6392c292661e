// The names of the store's files in the profile folder, for the
// application object that opens them and the host that reports on them.
// Stateless; any thread.
#ifndef STORE_STORE_FILE_NAME_H_
#define STORE_STORE_FILE_NAME_H_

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

  // Why the store file at |path| cannot be opened or created, as far as
  // the file system tells: "it is a folder", the system's text for a file
  // or folder that may not be read or written, else "SQLite cannot open
  // it".
  static std::string WhyNotOpened(const std::string& path);
};

#endif  // STORE_STORE_FILE_NAME_H_
