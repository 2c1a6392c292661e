// ryxhost: opens (creating or migrating) the main store of a profile folder
// and reports what it holds.
//
//   ryxhost --profile DIR
//   ryxhost --profile DIR check-update [--url URL] [--internal] [--download]
//   ryxhost --profile DIR [--endpoint URL] [--noupdate] COMMAND [ARGS]
//
// where COMMAND is signin, accounts, remove-account or forget-all (see
// host/account_commands.h); those load the component library and drive
// it as the user interface would, --endpoint being handed to it as the
// command line's -endpoint. The command line always holds -noupdate, so no
// update watcher runs in the host; --noupdate is still accepted.
//
// Exits 0 on success, 1 after a line "ryxhost: <what failed>" (a profile
// that is no folder, a store that cannot be opened, a failed command), 2
// for bad arguments.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/account_commands.h"
#include "host/check_update_command.h"
#include "host/host_runtime.h"
#include "platform/nspr.h"
#include "store/database.h"
#include "store/db_creator.h"
#include "store/statements.h"

namespace {

const char kMainFileName[] = "ryx.db";

int Usage(const char* message) {
  fprintf(stderr,
          "ryxhost: %s\nusage: ryxhost --profile DIR [--endpoint URL] [--noupdate] "
          "[signin LOGIN [--client EMAIL] | accounts [--tsv] | remove-account LOGIN_ID | "
          "forget-all [--yes] | check-update ...]\n",
          message);
  return 1;
}

// The account commands, over the loaded component.
int RunAccountCommand(const std::string& profile, const std::vector<std::string>& flags,
                      const std::string& command, const std::vector<std::string>& args) {
  HostRuntime runtime;
  std::string error;
  if (!runtime.InstallServices(profile, RYX_HOST_RESOURCES, &error) ||
      !runtime.StartComponent(RYX_COMPONENT_LIBRARY, flags, &error)) {
    fprintf(stderr, "ryxhost: %s\n", error.c_str());
    return 1;
  }
  return AccountCommands(runtime.application(), stdout).Run(command, args);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && strcmp(argv[1], "--profile") == 0 && strcmp(argv[3], "check-update") == 0) {
    return RunCheckUpdate(std::vector<std::string>(argv + 4, argv + argc));
  }
  if (argc > 3 && strcmp(argv[1], "--profile") == 0) {
    // The host never runs the update watcher; check-update is its way to
    // reach the update server.
    std::vector<std::string> flags{"-noupdate"};
    int i = 3;
    for (; i < argc && argv[i][0] == '-'; ++i) {
      if (strcmp(argv[i], "--endpoint") == 0 && i + 1 < argc) {
        flags.push_back("-endpoint");
        flags.push_back(argv[++i]);
      } else if (strcmp(argv[i], "--noupdate") == 0) {
        continue;  // always given
      } else {
        Usage("bad arguments");
        return 2;
      }
    }
    if (i == argc || !AccountCommands::Handles(argv[i])) {
      Usage("bad arguments");
      return 2;
    }
    return RunAccountCommand(argv[2], flags, argv[i],
                             std::vector<std::string>(argv + i + 1, argv + argc));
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
