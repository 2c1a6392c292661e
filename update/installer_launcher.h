// Starts the install script of a downloaded update. The install script
// drives the system's disk-image and installer tools, which only a
// "Darwin" system has: elsewhere the launch is refused. Tests put a
// recording launcher in its place.
#ifndef UPDATE_INSTALLER_LAUNCHER_H_
#define UPDATE_INSTALLER_LAUNCHER_H_

#include <string>

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;

  // Starts the script at |script_path|. Asynchronous: as a child on its own
  // waiting thread, true when it was started. Otherwise the process is
  // replaced and the call does not return unless the start failed (false).
  // Any thread.
  virtual bool Launch(const std::string& script_path, bool asynchronous);

  // The launcher in use: the one set by SetForTesting, else the system's.
  static InstallerLauncher* Get();
  // Puts |launcher| (not owned; null for the system's) in place. Tests
  // only, while no update runs.
  static void SetForTesting(InstallerLauncher* launcher);
};

#endif  // UPDATE_INSTALLER_LAUNCHER_H_
