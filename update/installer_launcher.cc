/*
 * Hands an install script to ProcessReference, on "Darwin" only, through a launcher that tests can
 * replace.
 */
#include "update/installer_launcher.h"

#include "platform/system_name.h"
#include "update/process_reference.h"

namespace {

InstallerLauncher* g_override = nullptr;

}  // namespace

bool InstallerLauncher::Launch(const std::string& script_path, bool asynchronous) {
  if (SystemName::Get() != "Darwin") return false;
  ProcessReference script(script_path);
  return asynchronous ? script.AsyncExecute() : script.ReplaceExecute();
}

InstallerLauncher* InstallerLauncher::Get() {
  // Built on first use, which C++ makes safe between threads, and used again once the override is
  // null.
  static InstallerLauncher system_launcher;
  return g_override ? g_override : &system_launcher;
}

void InstallerLauncher::SetForTesting(InstallerLauncher* launcher) { g_override = launcher; }
