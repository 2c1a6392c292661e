// ryxhost: opens (creating or migrating) the main store of a profile folder
// and reports what it holds.
//
//   ryxhost --profile DIR
//   ryxhost --profile DIR check-update [--url URL] [--internal] [--download]
//
// Exits 0 after the report, 1 on a bad argument or a store that cannot be
// opened.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/check_update_command.h"
#include "platform/nspr.h"
#include "store/database.h"
#include "store/db_creator.h"
#include "store/statements.h"

namespace {

const char kMainFileName[] = "ryx.db";

int Usage(const char* message) {
  fprintf(stderr, "ryxhost: %s\nusage: ryxhost --profile DIR\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && strcmp(argv[1], "--profile") == 0 && strcmp(argv[3], "check-update") == 0) {
    return RunCheckUpdate(std::vector<std::string>(argv + 4, argv + argc));
  }
  if (argc != 3 || strcmp(argv[1], "--profile") != 0) return Usage("bad arguments");
  std::string profile = argv[2];
  if (profile.empty()) return Usage("the profile folder is empty");
  PRFileInfo64 info;
  if (PR_GetFileInfo64(profile.c_str(), &info) != PR_SUCCESS || info.type != PR_FILE_DIRECTORY) {
    fprintf(stderr, "ryxhost: %s is not a folder\n", profile.c_str());
    return 1;
  }

  const char separator = PR_GetDirectorySeparator();
  std::string path = profile;
  if (path.back() != separator) path += separator;
  path += kMainFileName;

  Database db(path.c_str());
  if (!db.main_db()) {
    fprintf(stderr, "ryxhost: cannot open the store %s\n", path.c_str());
    return 1;
  }
  printf("store: %s\n", path.c_str());
  printf("schema version: %d\n", DbCreator::GetVersion(db.main_db()));

  std::vector<int32_t> logins;
  db.statements()->BindZeroVectorHelper(Statements::kGetAccountLoginIds, &logins);
  printf("accounts: %zu\n", logins.size());
  for (int32_t login : logins) printf("account login %d\n", login);
  return 0;
}
