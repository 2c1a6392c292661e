/*
 * Brings up the platform services a component needs, loads the component and takes the services
 * down again. InstallServices comes first: it checks the profile folder, registers the services,
 * sets the folder paths and reads the preferences. StartComponent then relies on those services to
 * load the library, obtain the application object and run the command line through it. Failures
 * come back as false with a sentence in |*error|, and the destructor undoes the installation even
 * when a later step failed.
 */
#include "host/host_runtime.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "host/host_app_startup.h"
#include "host/terminal_prompt_service.h"
#include "interfaces/WIRyxRegExp.h"
#include "interfaces/default_regexp.h"
#include "platform/app_info.h"
#include "platform/atom_service.h"
#include "platform/category_manager.h"
#include "platform/command_line.h"
#include "platform/component_manager.h"
#include "platform/date_time_format.h"
#include "platform/directory_service.h"
#include "platform/error_service.h"
#include "platform/event_queue_service.h"
#include "platform/nsIPrefBranch.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "platform/script_runtime_service.h"
#include "platform/string_bundle_service.h"

namespace {

const char kAppName[] = "RYX";
const char kAppVersion[] = "1.0.0";

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Carriage returns count as blanks, so a file with CRLF line ends reads the same as one with plain
// line ends.
std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

// A whole decimal number that fits 32 bits.
bool ParseInt(const std::string& text, int32_t* value) {
  // Without this check strtol would stop at once on the terminator and empty text would pass as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = std::strtol(text.c_str(), &end, 10);
  // Text left after the digits, as in "12x", is refused, and the bounds matter where long is wider
  // than 32 bits.
  if (*end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

}  // namespace

// The application pointer is cleared while the services still stand. The uninstalls then run in
// the reverse of the order in InstallServices, and are skipped when the profile folder was
// refused, since nothing was installed then.
HostRuntime::~HostRuntime() {
  application_ = nullptr;
  if (!installed_) return;
  ComponentManager::Uninstall();
  ServiceManager::UnregisterService(NS_APPSTARTUP_CONTRACTID);
  ServiceManager::UnregisterService(NS_PROMPTSERVICE_CONTRACTID);
  EventQueueService::Uninstall();
  CategoryManager::Uninstall();
  ScriptRuntimeService::Uninstall();
  AppInfo::Uninstall();
  ErrorService::Uninstall();
  StringBundleService::Uninstall();
  DirectoryService::Uninstall();
  PreferencesService::Uninstall();
}

bool HostRuntime::ReadPreferences(const std::string& file, std::string* error) {
  std::ifstream in(file);
  if (!in) return true;  // no preferences: every default applies
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  nsCOMPtr<nsIPrefBranch> branch;
  prefs->GetBranch("", getter_AddRefs(branch));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    // The first equals sign splits the line, so "a = b=c" gives the name "a" and the value "b=c".
    size_t equals = text.find('=');
    std::string name = equals == std::string::npos ? "" : Trim(text.substr(0, equals));
    // This catches both a line without an equals sign and one such as "=5". Preferences from
    // earlier lines stay set.
    if (name.empty()) {
      *error = file + " line " + std::to_string(number) + " is not name=value";
      return false;
    }
    std::string value = Trim(text.substr(equals + 1));
    int32_t number_value = 0;
    // The text of the value picks the preference type: "true" is stored as a boolean, "12" as an
    // integer, and "3000000000", too large for 32 bits, as a string.
    if (value == "true" || value == "false") {
      branch->SetBoolPref(name.c_str(), value == "true");
    } else if (ParseInt(value, &number_value)) {
      branch->SetIntPref(name.c_str(), number_value);
    } else {
      branch->SetCharPref(name.c_str(), nsCString(value));
    }
  }
  return true;
}

bool HostRuntime::InstallServices(const std::string& profile, const std::string& resources,
                                  std::string* error) {
  *error = WhyNoProfileFolder(profile);
  if (!error->empty()) return false;
  // Set before the first install, so the destructor cleans up even if reading the preferences
  // fails below.
  installed_ = true;
  PreferencesService::Install();
  DirectoryService::Install();
  StringBundleService::Install(resources + "/chrome");
  ErrorService::Install();
  AppInfo::Install(kAppName, kAppVersion);
  // The host runs no scripts but keeps their number format, so the numeric
  // locale is aligned as it would be under the user interface.
  ScriptRuntimeService::Install(true);
  CategoryManager::Install();
  // The main thread plays the user-interface thread: dialogs and the quit
  // request proxied from a worker are answered on it.
  EventQueueService::InstallForCurrentThread();
  TerminalPromptService::Install();
  HostAppStartup::Install(nullptr);
  ComponentManager::Install();
  // The tree and grid views name their cell properties by atoms and show
  // dates through the platform's formatter.
  AtomService::Install();
  DateTimeFormat::Install();

  nsCOMPtr<nsIDirectoryService> dirs =
      do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
  dirs->SetPath(NS_APP_USER_PROFILES_LOCAL_ROOT_DIR, nsCString(profile));
  dirs->SetPath(NS_APP_RESOURCE_DIR, nsCString(resources));
  // Must follow PreferencesService::Install, because the values are written through that service.
  return ReadPreferences(profile + "/prefs.txt", error);
}

bool HostRuntime::StartComponent(const std::string& library, const std::vector<std::string>& flags,
                                 std::string* error) {
  nsCOMPtr<ComponentManager> manager = ComponentManager::Get();
  if (!manager || NS_FAILED(manager->LoadComponentLibrary(library.c_str()))) {
    *error = "cannot load the component library " + library;
    return false;
  }
  std::vector<nsString> words;
  for (const std::string& flag : flags) words.push_back(NS_ConvertUTF8toUTF16(flag));
  nsCOMPtr<CommandLine> line = new CommandLine(words, nsICommandLine::STATE_INITIAL_LAUNCH);
  // The application service is made first, as the user interface would,
  // then handed the command line by the runtime.
  application_ = do_GetService<WIRyxApplication>(RYX_APPLICATION_CONTRACTID);
  if (!application_) {
    *error = "the component offers no application service";
    return false;
  }
  nsresult rv = line->Run();
  if (NS_FAILED(rv)) {
    *error = "the command line was refused (" + DescribeFailure(rv) + ")";
    return false;
  }
  // Set only after the command line has been accepted; a refusal returns earlier with application_
  // still set.
  nsCOMPtr<WIRyxRegExp> regexp = new DefaultRegExp();
  application_->SetRegExp(regexp);
  return true;
}

std::string HostRuntime::WhyNoProfileFolder(const std::string& profile) {
  if (IsFolder(profile)) return "";
  struct stat info;
  // lstat looks at a link itself, so a link whose target is gone is reported as not a folder
  // instead of missing.
  if (lstat(profile.c_str(), &info) != 0 && errno == ENOENT)
    return "the profile folder " + profile + " is missing";
  return profile + " is not a folder";
}

std::string HostRuntime::DescribeFailure(nsresult rv) {
  char code[16];
  snprintf(code, sizeof(code), "0x%08X", rv);
  nsCString text;
  const bool has_text = NS_IS_RYX_ERROR(rv) && ErrorService::MessageFor(rv, &text) && !text.empty();
  ErrorService::Detail said;
  // Without a recorded detail the result is the message and code, or the bare code when there is
  // no message either.
  if (!NS_IS_RYX_ERROR(rv) || !ErrorService::DetailFor(rv, &said)) {
    return has_text ? text + " (" + code + ")" : std::string(code);
  }
  if (said.names_cause) return said.text + " (" + code + ")";
  // A negative remote code means there is no fault number to show; 0 is still printed as "fault
  // 0".
  const std::string fault =
      said.remote_code >= 0 ? "fault " + std::to_string(said.remote_code) : std::string();
  if (has_text) {
    // With message M, detail D and remote code 7 this gives "M (code); the service said: D (fault
    // 7)"; without a message the line below gives "D (fault 7, code)".
    return text + " (" + code + "); the service said: " + said.text +
           (fault.empty() ? "" : " (" + fault + ")");
  }
  return said.text + " (" + (fault.empty() ? "" : fault + ", ") + code + ")";
}
