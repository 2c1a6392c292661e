// The host's stand-in for the application runtime: installs the services
// the component looks up (preferences read from the profile's prefs.txt,
// directories, string bundles, errors, application info, categories, atoms,
// the date formatter, components, a script runtime), loads and registers the component
// library, hands it the initial command line and the default regular
// expression, and gives the application service to the commands.
//
// One per process, on the main thread, which plays the user-interface
// thread.
#ifndef HOST_HOST_RUNTIME_H_
#define HOST_HOST_RUNTIME_H_

#include <string>
#include <vector>

#include "interfaces/WIRyxApplication.h"
#include "platform/nsCOMPtr.h"

class HostRuntime {
 public:
  HostRuntime() = default;
  ~HostRuntime();
  HostRuntime(const HostRuntime&) = delete;
  HostRuntime& operator=(const HostRuntime&) = delete;

  // Installs the services for |profile| (an existing folder) with the
  // resources under |resources| ("chrome/" holds the bundles). Returns
  // false, with the reason in |*error|, when the profile is no folder (as
  // WhyNoProfileFolder tells it) or
  // prefs.txt holds a line that is not "name=value".
  bool InstallServices(const std::string& profile, const std::string& resources,
                       std::string* error);
  // Loads |library|, registers it and runs the command-line handlers over
  // |flags| (words such as "-endpoint", URL). Returns false with the reason
  // when the library cannot be loaded or registered, the application
  // service cannot be had, or its command-line handling fails.
  bool StartComponent(const std::string& library, const std::vector<std::string>& flags,
                      std::string* error);

  // The application service; null before StartComponent succeeded.
  WIRyxApplication* application() const { return application_; }

  // "<text of the code> (0x810D0009)" for a failure of the program's own
  // module, from the error-message bundle; the bare code otherwise. What
  // the service said with the failure follows ("; the service said: ...
  // (fault 9)"), or stands in place of a code without a text ("Simulated
  // policy problem. (fault 42, 0x810D002A)"); words that name the cause
  // (an unverified server certificate) stand in place of the code's text.
  static std::string DescribeFailure(nsresult rv);

  // Why |profile| is no profile folder: "the profile folder P is missing"
  // or "P is not a folder"; empty for a folder.
  static std::string WhyNoProfileFolder(const std::string& profile);

 private:
  bool ReadPreferences(const std::string& file, std::string* error);

  nsCOMPtr<WIRyxApplication> application_;
  bool installed_ = false;
};

#endif  // HOST_HOST_RUNTIME_H_
