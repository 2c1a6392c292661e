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
// --help alone prints the usage of the program, COMMAND --help (with or
// without the options before it) that of the command, on standard output.
// --endpoint takes an http:// or https:// URL, or a host name that the
// component puts "http://" before; anything else is refused before the
// component sees it. --dlthreads, --dladgroups and --updatebatchsize take
// whole numbers (below 1: the defaults), --dlthreads at most
// kMaxDownloadThreads. --resources must name a folder.
//
// Exits 0 on success and after --help, 1 after a line "ryxhost: <what
// failed>" (a profile that is no folder, a main or account file that cannot
// be opened, a failed command), 2 for bad arguments, after the usage.
#include <algorithm>
#include <cctype>
#include <climits>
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
#include "host/output_text.h"
#include "host/standard_output.h"
#include "host/upload_commands.h"
#include "platform/nsIErrorService.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/nspr.h"
#include "service/error_codes.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/items/statements.h"
#include "store/schema/store_file_name.h"

namespace {

// One line per family of commands: whether it takes a command and how it
// runs over the loaded application.
struct CommandFamily {
  bool (*handles)(const std::string& command);
  int (*run)(WIRyxApplication* application, const std::string& command,
             const std::vector<std::string>& args);
};

template <typename Family>
int RunFamily(WIRyxApplication* application, const std::string& command,
              const std::vector<std::string>& args) {
  return Family(application, StandardOutput::Stream()).Run(command, args);
}

const CommandFamily kFamilies[] = {
    {AccountCommands::Handles, RunFamily<AccountCommands>},
    {ExchangeCommands::Handles, RunFamily<ExchangeCommands>},
    {GridCommands::Handles, RunFamily<GridCommands>},
    {DownloadCommands::Handles, RunFamily<DownloadCommands>},
    {ItemCommands::Handles, RunFamily<ItemCommands>},
    {UploadCommands::Handles, RunFamily<UploadCommands>},
};

const CommandFamily* FindFamily(const std::string& command) {
  for (const CommandFamily& family : kFamilies) {
    if (family.handles(command)) return &family;
  }
  return nullptr;
}

// The most ad-group threads a download may run; fewer than 1 means the
// download's own default.
constexpr int64_t kMaxDownloadThreads = 32;

// What --help prints for one command: its form and what it does.
struct CommandHelp {
  const char* name;
  const char* usage;
  const char* what;
};

const CommandHelp kCommandHelp[] = {
    {"signin", "signin LOGIN [--client EMAIL]",
     "signs in (the password from RYX_PASSWORD, else asked on the terminal); a manager's "
     "client account with --client"},
    {"accounts", "accounts [--tsv]", "lists the stored accounts"},
    {"remove-account", "remove-account ID|E-MAIL [--yes]",
     "forgets one stored account and its files, unposted changes included: asks on the "
     "terminal unless --yes is given"},
    {"forget-all", "forget-all [--yes]",
     "forgets every stored account and its files: asks on the terminal unless --yes is given"},
    {"download",
     "download [--refresh | --discard-changes] [--login LOGIN [--client EMAIL]] [--dlthreads N] "
     "[--dladgroups N]",
     "downloads (or with --refresh refreshes) the account, with a progress line; --dlthreads "
     "is the number of ad-group threads (at most 32) and --dladgroups the ad groups asked for "
     "in one request; a value below 1 means the defaults, 5 threads and 20 ad groups; a full "
     "download over unposted changes or waiting proposals asks first, and --discard-changes "
     "takes their loss"},
    {"history", "history",
     "fetches and merges what changed on the service since the last download"},
    {"stats", "stats YYYYMMDD-YYYYMMDD [--tab TAB] [--tsv]",
     "fetches and shows statistics of an interval with the grid's id column, with a progress "
     "line; Ctrl-C stops, keeping what was written"},
    {"tree", "tree [--closed] [--tsv]", "shows the account tree"},
    {"grid", nullptr,
     "shows one grid with its filters; with --errors each item's validation codes with their "
     "texts"},
    {"duplicates", nullptr, "searches duplicate keywords and shows them"},
    {"new", "new KIND [--parent ID] FIELD=VALUE...",
     "makes an item (KIND: campaign adgroup keyword website textad negative negative-website)"},
    {"edit", "edit KIND ID FIELD=VALUE...", "changes an item"},
    {"move", "move KIND ID --to PARENT_ID", "moves an item to another ad group or campaign"},
    {"delete", "delete KIND ID", "deletes an item"},
    {"revert", "revert KIND ID [--creations-only]", "reverts an item's local changes"},
    {"accept", "accept KIND ID | accept --all",
     "accepts a proposal, or every proposal with a progress line (Ctrl-C accepts none)"},
    {"reject", "reject KIND ID [--merge]", "rejects a proposal"},
    {"validate", "validate [--tsv]",
     "checks the local changes against the service, with a progress line; a change that fails "
     "the local checks counts as failed and is told (grid --errors lists it)"},
    {"upload", "upload [--updatebatchsize N] [--tsv] | upload --finish",
     "uploads the local changes, with a progress line; --updatebatchsize is the most edits "
     "made in place that one update call carries (adds, deletes, moves and edits that replace "
     "an item are not counted in it); a value below 1 (0) means the default, 2500; exits 1 "
     "when changes "
     "that fail the local "
     "checks stayed unsent"},
    {"report", "report [--validate] [--last] [--tsv]",
     "what an upload (or with --validate a validation) would send (will be sent, cannot be "
     "sent), or with --last the last run, completed or paused"},
    {"export",
     "export bulksheet|archive|sharing FILE [--campaign ID [--adgroup ID]] [--honor-prefs]",
     "exports the account, a campaign or an ad group"},
    {"import", "import FILE [--accept-other-account]",
     "imports an archive or sharing file as proposals"},
    {"check-update", "check-update [--url URL] [--internal] [--download]",
     "asks the update server, and downloads and checks the package with --download"},
};

const CommandHelp* FindHelp(const std::string& command) {
  for (const CommandHelp& help : kCommandHelp) {
    if (command == help.name) return &help;
  }
  return nullptr;
}

std::string UsageOf(const CommandHelp& help) {
  return help.usage ? help.usage : GridCommands::UsageOf(help.name);
}

const char kProgramUsage[] =
    "usage: ryxhost --profile DIR\n"
    "       ryxhost --profile DIR [--endpoint URL] [--resources DIR] [--noupdate] "
    "[--account ID|E-MAIL] COMMAND [ARGS]\n"
    "       ryxhost [COMMAND] --help\n";

// The program's usage: its forms, then every command's.
void PrintUsage(FILE* out) {
  fputs(kProgramUsage, out);
  fputs("commands (each takes --help; those over an account take --account ID|E-MAIL):\n", out);
  for (const CommandHelp& help : kCommandHelp) fprintf(out, "  %s\n", UsageOf(help).c_str());
}

// --help of |command|, on standard output. Returns 0.
int PrintCommandHelp(const CommandHelp& help) {
  printf(
      "usage: ryxhost --profile DIR [--endpoint URL] [--resources DIR] [--account ID|E-MAIL] "
      "%s\n%s\n",
      UsageOf(help).c_str(), help.what);
  return 0;
}

const char kCheckUpdate[] = "check-update";

int Usage(const std::string& message) {
  fprintf(stderr, "ryxhost: %s\n", message.c_str());
  PrintUsage(stderr);
  return 2;
}

// Whether |url| is an http:// or https:// URL with a host (a name, an IPv4
// address or a bracketed IPv6 one), an optional port 1-65535 and nothing
// but a path, query or fragment after them.
bool IsHttpUrl(const std::string& url) {
  size_t begin = 0;
  for (const char* scheme : {"http://", "https://"}) {
    if (url.compare(0, strlen(scheme), scheme) == 0) begin = strlen(scheme);
  }
  if (begin == 0) return false;
  const size_t end = std::min(url.find_first_of("/?#", begin), url.size());
  std::string host = url.substr(begin, end - begin);
  std::string port;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos || close == 1) return false;
    for (size_t i = 1; i < close; ++i) {
      if (!isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' && host[i] != '.') {
        return false;
      }
    }
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      port = host.substr(close + 2);
      if (port.empty()) return false;
    }
  } else {
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
      port = host.substr(colon + 1);
      host.resize(colon);
      if (port.empty()) return false;
    }
    if (host.empty() || host[0] == '.' || host[0] == '-') return false;
    for (char c : host) {
      if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
        return false;
      }
    }
  }
  int64_t number = 0;
  return port.empty() || ParseInteger(port, 1, 65535, &number);
}

// The endpoint the component will use for |value|: a value that names no
// scheme is taken as a host for http://, as the component takes it.
std::string EndpointUrl(const std::string& value) {
  if (value.compare(0, 7, "http://") == 0 || value.compare(0, 8, "https://") == 0) return value;
  return "http://" + value;
}

// Checks the value of a tuning flag (--dlthreads, --dladgroups,
// --updatebatchsize): a whole number, below 1 for the default; at most
// kMaxDownloadThreads threads. Empty when it is good,
// else the reason.
std::string CheckTuning(const std::string& flag, const std::string& value) {
  int64_t number = 0;
  if (!ParseInteger(value, INT32_MIN, INT32_MAX, &number)) {
    return flag + " takes a whole number, not " + value;
  }
  if (flag == "--dlthreads" && number > kMaxDownloadThreads) {
    return "--dlthreads takes at most " + std::to_string(kMaxDownloadThreads) + " threads, not " +
           value;
  }
  return std::string();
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

// A store whose main file cannot be opened, or whose accounts cannot be
// read, must not read as an empty one: 0 when the component's store lists
// its accounts, else 1 after the line.
int CheckStoreOpened(WIRyxApplication* application, const std::string& main_file) {
  uint32_t count = 0;
  WIRyxAccountInfo** accounts = nullptr;
  const nsresult rv = application->GetAccounts(&count, &accounts);
  if (NS_IS_RYX_ERROR(rv)) {
    // Opened, but its accounts could not be read: the store's cause.
    fprintf(stderr, "ryxhost: cannot read the accounts of the store %s: %s\n", main_file.c_str(),
            HostRuntime::DescribeFailure(rv).c_str());
    return 1;
  }
  if (rv != NS_ERROR_NOT_AVAILABLE) {
    for (uint32_t i = 0; i < count; ++i) accounts[i]->Release();
    nsMemory::Free(accounts);
    return 0;
  }
  return StoreNotOpened(main_file);
}

// A command of one of the families, over the loaded component.
int RunOverComponent(const std::string& profile, const std::string& resources,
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

bool FileExists(const std::string& path) {
  PRFileInfo64 info;
  return PR_GetFileInfo64(path.c_str(), &info) == PR_SUCCESS;
}

// The store's words for its code |code| (210-214), from the error bundle
// the component registers for its codes, in a runtime of their own: the
// callers run where no component is loaded.
std::string StoreCause(const std::string& profile, int code) {
  HostRuntime runtime;
  std::string error;
  if (runtime.InstallServices(profile, RYX_HOST_RESOURCES, &error)) {
    nsCOMPtr<nsIErrorService> errors = do_GetService<nsIErrorService>(NS_ERRORSERVICE_CONTRACTID);
    if (errors) {
      errors->RegisterErrorStringBundle(NS_ERROR_MODULE_RYX,
                                        "chrome://ryx/locale/errormessages.properties");
    }
  }
  return StoreWords(NS_ERROR_GENERATE_RYX(code));
}

// Whether main file |path| of |profile| stores no account. A list the store failed to
// read is no empty one: the file stays, and the line says why.
bool StoresNoAccount(const std::string& profile, const std::string& path) {
  Database db(path.c_str());
  if (!db.main_file_open()) return false;
  std::vector<int32_t> logins;
  const int listed = db.statements()->GetAccountLoginIds(&logins);
  if (listed != 0) {
    fprintf(stderr, "ryxhost: the store %s stays: its accounts could not be read: %s\n",
            path.c_str(), StoreCause(profile, StoreErrorCode(listed)).c_str());
    return false;
  }
  return logins.empty();
}

// A command of one of the families. A main file that the component made for
// a new endpoint is removed again when the first sign-in there fails, so
// that a mistyped endpoint leaves no store behind.
int RunCommand(const std::string& profile, const std::string& resources,
               const std::vector<std::string>& flags, const CommandFamily& family,
               const std::string& command, const std::vector<std::string>& args) {
  const std::string main_file = MainFilePath(profile, flags);
  const bool existed = FileExists(main_file);
  const bool signs_in =
      command == "signin" ||
      (command == "download" && std::find(args.begin(), args.end(), "--login") != args.end());
  const int status = RunOverComponent(profile, resources, flags, family, command, args);
  if (status != 0 && !existed && signs_in && FileExists(main_file) &&
      StoresNoAccount(profile, main_file)) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      PR_Delete((main_file + suffix).c_str());
    }
  }
  return status;
}

// Whether a word from |from| on is --help.
bool AsksHelp(int argc, char** argv, int from) {
  for (int j = from; j < argc; ++j) {
    if (strcmp(argv[j], "--help") == 0) return true;
  }
  return false;
}

// --help of |command|; a command the host does not know is a bad argument.
int CommandHelpOrUsage(const std::string& command) {
  const CommandHelp* help = FindHelp(command);
  return help ? PrintCommandHelp(*help) : Usage("unknown command " + command);
}

// What the options between the profile and the command give: the
// component's command line, an --account that the command takes, the
// resource folder.
struct HostOptions {
  // The host never runs the update watcher; check-update is its way to
  // reach the update server.
  std::vector<std::string> flags{"-noupdate"};
  std::vector<std::string> account;
  std::string resources = RYX_HOST_RESOURCES;
};

// Reads the options from |*i| on up to the command, leaving |*i| at it.
// False when the run ends here, with its exit status in |status|.
bool ReadHostOptions(int argc, char** argv, int* i, HostOptions* options, int* status) {
  for (; *i < argc && argv[*i][0] == '-'; ++*i) {
    const char* option = argv[*i];
    if (strcmp(option, "--endpoint") == 0 && *i + 1 < argc) {
      // Refused here, before the component makes a store for it.
      const std::string endpoint = argv[++*i];
      if (!endpoint.empty() && !IsHttpUrl(EndpointUrl(endpoint))) {
        *status = Usage("the endpoint " + endpoint + " is not an http:// or https:// URL");
        return false;
      }
      options->flags.push_back("-endpoint");
      options->flags.push_back(endpoint);
    } else if (strcmp(option, "--resources") == 0 && *i + 1 < argc) {
      // A folder that is not there would leave every text untranslated.
      options->resources = argv[++*i];
      PRFileInfo64 info;
      if (PR_GetFileInfo64(options->resources.c_str(), &info) != PR_SUCCESS ||
          info.type != PR_FILE_DIRECTORY) {
        *status = Usage("the resource folder " + options->resources + " is not a folder");
        return false;
      }
    } else if (strcmp(option, "--account") == 0 && *i + 1 < argc && options->account.empty()) {
      // --account may stand before the command too; the command's own
      // options take it.
      options->account = {"--account", argv[++*i]};
    } else if (strcmp(option, "--noupdate") == 0) {
      continue;  // always given
    } else if (strcmp(option, "--help") == 0) {
      PrintUsage(stdout);
      *status = 0;
      return false;
    } else {
      *status = Usage(std::string("unknown option ") + option);
      return false;
    }
  }
  return true;
}

// Sorts the words after the command from |from| on into the component's
// flags (appended to |flags|, a tuning value checked first) and the
// command's own |args|. False after the usage, with its status.
bool SplitCommandWords(int argc, char** argv, int from, std::vector<std::string>* flags,
                       std::vector<std::string>* args, int* status) {
  for (int j = from; j < argc; ++j) {
    // The component reads these from its own command line.
    if ((DownloadCommands::IsComponentFlag(argv[j]) || UploadCommands::IsComponentFlag(argv[j])) &&
        j + 1 < argc) {
      const std::string why = CheckTuning(argv[j], argv[j + 1]);
      if (!why.empty()) {
        *status = Usage(why);
        return false;
      }
      flags->push_back(std::string(argv[j]).substr(1));
      flags->push_back(argv[++j]);
      continue;
    }
    args->push_back(argv[j]);
  }
  return true;
}

// --profile FOLDER [options] COMMAND [words]: one command on the profile.
int RunProfileCommand(int argc, char** argv) {
  HostOptions options;
  int i = 3;
  int status = 0;
  if (!ReadHostOptions(argc, argv, &i, &options, &status)) return status;
  if (i == argc) return Usage("no command given");
  if (AsksHelp(argc, argv, i + 1)) return CommandHelpOrUsage(argv[i]);
  if (strcmp(argv[i], kCheckUpdate) == 0) {
    return RunUpdateCheck(argv[2], options.resources,
                          std::vector<std::string>(argv + i + 1, argv + argc));
  }
  const CommandFamily* family = FindFamily(argv[i]);
  if (!family) return Usage(std::string("unknown command ") + argv[i]);
  std::vector<std::string> args;
  if (!SplitCommandWords(argc, argv, i + 1, &options.flags, &args, &status)) return status;
  args.insert(args.end(), options.account.begin(), options.account.end());
  return RunCommand(argv[2], options.resources, options.flags, *family, argv[i], args);
}

// --profile FOLDER alone: the store's schema version and accounts.
int ShowStore(const std::string& profile) {
  if (profile.empty()) return Usage("the profile folder is empty");
  const std::string no_folder = HostRuntime::WhyNoProfileFolder(profile);
  if (!no_folder.empty()) return CommandFailed(no_folder);

  const char separator = PR_GetDirectorySeparator();
  std::string path = profile;
  if (path.back() != separator) path += separator;
  path += StoreFileName::kDefaultMain;

  Database db(path.c_str());
  if (!db.main_file_open()) return StoreNotOpened(path);
  // A list the store failed to read is told by the store's cause, never
  // shown as a store without accounts.
  std::vector<int32_t> logins;
  const int listed = db.statements()->GetAccountLoginIds(&logins);
  if (listed != 0) {
    fprintf(stderr, "ryxhost: cannot read the accounts of the store %s: %s\n", path.c_str(),
            StoreCause(profile, StoreErrorCode(listed)).c_str());
    return 1;
  }
  const int version = db.MainSchemaVersion();
  if (version < 0) {
    fprintf(stderr, "ryxhost: cannot read the schema version of the store %s: %s\n", path.c_str(),
            StoreCause(profile, ErrorCodes::kStoreFailure).c_str());
    return 1;
  }
  printf("store: %s\n", path.c_str());
  printf("schema version: %d\n", version);
  printf("accounts: %zu\n", logins.size());
  for (int32_t login : logins) printf("account login %d\n", login);
  if (logins.empty()) {
    // As accounts tells it: the accounts are there, under other endpoints.
    SetStoreMainFile(path);
    const std::string elsewhere = OtherEndpointsWithAccounts();
    if (!elsewhere.empty()) {
      printf("the profile holds accounts for %s: give --endpoint\n",
             TerminalText(elsewhere).c_str());
    }
  }
  return 0;
}

// The program, but for the check of its output.
int Main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc >= 3 && argv[1][0] != '-' && AsksHelp(argc, argv, 2)) return CommandHelpOrUsage(argv[1]);
  if (argc > 3 && strcmp(argv[1], "--profile") == 0) return RunProfileCommand(argc, argv);
  if (argc != 3 || strcmp(argv[1], "--profile") != 0) return Usage("bad arguments");
  return ShowStore(argv[2]);
}
}  // namespace

int main(int argc, char** argv) {
  // Whatever the command, its output that could not be written fails it.
  return StandardOutput::Finish(Main(argc, argv));
}
