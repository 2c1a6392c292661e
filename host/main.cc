// ryxhost: opens (creating or migrating) the main store of a profile folder
// and reports what it holds, or runs one command over the component library.
//
//   ryxhost --profile DIR
//   ryxhost --profile DIR [--endpoint URL] [--resources DIR] [--noupdate]
//           [--account ID|E-MAIL] COMMAND [ARGS]
//
// COMMAND belongs to one of the families in kFamilies (host/*_commands.h);
// those load the component library and drive it as the user interface
// would, --endpoint being handed to it as the command line's -endpoint.
// check-update [--url URL] [--internal] [--download] runs over the same
// runtime services (certificate authorities, key file, bundles, proxy
// preferences) without the component. The
// command line always holds -noupdate, so no update watcher runs in the
// host; --noupdate is still accepted. --resources names the resource
// folder in place of the host's own (its chrome/ bundles, and cacerts.pem,
// the authorities trusted for HTTPS). --account before the command is
// handed to the command with its own options.
//
// Exits 0 on success, 1 after a line "ryxhost: <what failed>" (a profile
// that is no folder, a main or account file that cannot be opened, a
// failed command), 2
// for bad arguments, after the usage.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/account_commands.h"
#include "host/check_update_command.h"
#include "host/command_support.h"
#include "host/download_commands.h"
#include "host/exchange_commands.h"
#include "host/grid_commands.h"
#include "host/host_runtime.h"
#include "host/item_commands.h"
#include "host/upload_commands.h"
#include "platform/nsMemory.h"
#include "platform/nspr.h"
#include "store/database.h"
#include "store/db_creator.h"
#include "store/statements.h"
#include "store/store_file_name.h"

namespace {

// One line per family of commands: whether it takes a command, how it
// runs over the loaded application, and its part of the usage text.
struct CommandFamily {
  bool (*handles)(const std::string& command);
  int (*run)(WIRyxApplication* application, const std::string& command,
             const std::vector<std::string>& args);
  const char* usage;
};

template <typename Family>
int RunFamily(WIRyxApplication* application, const std::string& command,
              const std::vector<std::string>& args) {
  return Family(application, stdout).Run(command, args);
}

const CommandFamily kFamilies[] = {
    {AccountCommands::Handles, RunFamily<AccountCommands>,
     "signin LOGIN [--client EMAIL] | accounts [--tsv] | remove-account LOGIN_ID | "
     "forget-all [--yes]"},
    {ExchangeCommands::Handles, RunFamily<ExchangeCommands>,
     "export bulksheet|archive|sharing FILE [--campaign ID [--adgroup ID]] [--honor-prefs] | "
     "import FILE [--accept-other-account]"},
    {GridCommands::Handles, RunFamily<GridCommands>,
     "tree [--closed] | grid TAB [options] | duplicates [--scope S] [--word-order] "
     "[--match-type] [--negatives-apart]"},
    {DownloadCommands::Handles, RunFamily<DownloadCommands>,
     "download [--refresh] [--login LOGIN [--client EMAIL]] [--dlthreads N] [--dladgroups N] | "
     "history | stats YYYYMMDD-YYYYMMDD [--tab TAB]"},
    {ItemCommands::Handles, RunFamily<ItemCommands>,
     "new KIND [--parent ID] F=V... | edit KIND ID F=V... | move KIND ID --to PARENT_ID | "
     "delete KIND ID | "
     "revert KIND ID [--creations-only] | reject KIND ID [--merge] | accept KIND ID | "
     "accept --all"},
    {UploadCommands::Handles, RunFamily<UploadCommands>,
     "validate [--tsv] | upload [--updatebatchsize N] [--tsv] | upload --finish | "
     "report [--validate] [--last] [--tsv]"},
};

const CommandFamily* FindFamily(const std::string& command) {
  for (const CommandFamily& family : kFamilies) {
    if (family.handles(command)) return &family;
  }
  return nullptr;
}

const char kCheckUpdate[] = "check-update";

int Usage(const std::string& message) {
  fprintf(stderr,
          "ryxhost: %s\nusage: ryxhost --profile DIR\n"
          "       ryxhost --profile DIR [--endpoint URL] [--resources DIR] [--noupdate] "
          "[--account ID|E-MAIL] COMMAND [ARGS]\ncommands:\n",
          message.c_str());
  for (const CommandFamily& family : kFamilies) fprintf(stderr, "  %s\n", family.usage);
  fprintf(stderr, "  %s [--url URL] [--internal] [--download]\n", kCheckUpdate);
  return 2;
}

// The update check, over the runtime's services but not the component: it
// needs the certificate authorities, the key file, the bundles and the
// proxy preferences, as the watcher would.
int RunUpdateCheck(const std::string& profile, const std::string& resources,
                   const std::vector<std::string>& args) {
  HostRuntime runtime;
  std::string error;
  if (!runtime.InstallServices(profile, resources, &error)) {
    fprintf(stderr, "ryxhost: %s\n", error.c_str());
    return 1;
  }
  return RunCheckUpdate(args);
}

// The main file the component opens for |flags|' endpoint.
std::string MainFilePath(const std::string& profile, const std::vector<std::string>& flags) {
  std::string name = StoreFileName::kDefaultMain;
  for (size_t i = 0; i + 1 < flags.size(); ++i) {
    if (flags[i] == "-endpoint") name = StoreFileName::ForEndpoint(nsCString(flags[i + 1]));
  }
  return profile + (profile.back() == '/' ? "" : "/") + name;
}

// When this program started: a main file set aside since then was set
// aside by this run.
const time_t kStarted = time(nullptr);

// The failure of a store whose main file |path| cannot be opened.
int StoreNotOpened(const std::string& path) {
  // The store moves a damaged main file aside rather than read it as one
  // without accounts; the file is then missing.
  PRFileInfo64 info;
  const std::string kept = PR_GetFileInfo64(path.c_str(), &info) == PR_SUCCESS
                               ? std::string()
                               : StoreFileName::LatestSetAside(path, kStarted - 1);
  if (!kept.empty()) {
    fprintf(stderr,
            "ryxhost: the main file %s is damaged: it is not a readable database; its bytes "
            "were kept in %s; the next run starts an empty store\n",
            path.c_str(), kept.c_str());
    return 1;
  }
  fprintf(stderr, "ryxhost: cannot open the store %s: %s\n", path.c_str(),
          StoreFileName::WhyNotOpened(path).c_str());
  return 1;
}

// A store whose main file cannot be opened must not read as an empty one:
// 0 when the component's store lists its accounts, else 1 after the line.
int CheckStoreOpened(WIRyxApplication* application, const std::string& main_file) {
  uint32_t count = 0;
  WIRyxAccountInfo** accounts = nullptr;
  if (application->GetAccounts(&count, &accounts) != NS_ERROR_NOT_AVAILABLE) {
    for (uint32_t i = 0; i < count; ++i) accounts[i]->Release();
    nsMemory::Free(accounts);
    return 0;
  }
  return StoreNotOpened(main_file);
}

// A command of one of the families, over the loaded component.
int RunCommand(const std::string& profile, const std::string& resources,
               const std::vector<std::string>& flags, const CommandFamily& family,
               const std::string& command, const std::vector<std::string>& args) {
  HostRuntime runtime;
  std::string error;
  if (!runtime.InstallServices(profile, resources, &error) ||
      !runtime.StartComponent(RYX_COMPONENT_LIBRARY, flags, &error)) {
    fprintf(stderr, "ryxhost: %s\n", error.c_str());
    return 1;
  }
  const std::string main_file = MainFilePath(profile, flags);
  if (CheckStoreOpened(runtime.application(), main_file) != 0) return 1;
  SetStoreMainFile(main_file);
  BindCrashPoint();
  return family.run(runtime.application(), command, args);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && strcmp(argv[1], "--profile") == 0) {
    // The host never runs the update watcher; check-update is its way to
    // reach the update server.
    std::vector<std::string> flags{"-noupdate"};
    // --account may stand before the command too; the command's own
    // options take it.
    std::vector<std::string> account;
    std::string resources = RYX_HOST_RESOURCES;
    int i = 3;
    for (; i < argc && argv[i][0] == '-'; ++i) {
      if (strcmp(argv[i], "--endpoint") == 0 && i + 1 < argc) {
        flags.push_back("-endpoint");
        flags.push_back(argv[++i]);
      } else if (strcmp(argv[i], "--resources") == 0 && i + 1 < argc) {
        resources = argv[++i];
      } else if (strcmp(argv[i], "--account") == 0 && i + 1 < argc && account.empty()) {
        account = {"--account", argv[++i]};
      } else if (strcmp(argv[i], "--noupdate") == 0) {
        continue;  // always given
      } else {
        return Usage(std::string("unknown option ") + argv[i]);
      }
    }
    if (i == argc) return Usage("no command given");
    if (strcmp(argv[i], kCheckUpdate) == 0) {
      return RunUpdateCheck(argv[2], resources, std::vector<std::string>(argv + i + 1, argv + argc));
    }
    const CommandFamily* family = FindFamily(argv[i]);
    if (!family) return Usage(std::string("unknown command ") + argv[i]);
    std::vector<std::string> args;
    for (int j = i + 1; j < argc; ++j) {
      // The component reads these from its own command line.
      if ((DownloadCommands::IsComponentFlag(argv[j]) || UploadCommands::IsComponentFlag(argv[j])) &&
          j + 1 < argc) {
        flags.push_back(std::string(argv[j]).substr(1));
        flags.push_back(argv[++j]);
        continue;
      }
      args.push_back(argv[j]);
    }
    args.insert(args.end(), account.begin(), account.end());
    return RunCommand(argv[2], resources, flags, *family, argv[i], args);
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
  path += StoreFileName::kDefaultMain;

  Database db(path.c_str());
  if (!db.main_db()) return StoreNotOpened(path);
  printf("store: %s\n", path.c_str());
  printf("schema version: %d\n", DbCreator::GetVersion(db.main_db()));

  std::vector<int32_t> logins;
  db.statements()->BindZeroVectorHelper(Statements::kGetAccountLoginIds, &logins);
  printf("accounts: %zu\n", logins.size());
  for (int32_t login : logins) printf("account login %d\n", login);
  return 0;
}
