// The host's application-startup service: a quit request is remembered
// for the host's loop, which ends the program once it sees it.
#ifndef HOST_HOST_APP_STARTUP_H_
#define HOST_HOST_APP_STARTUP_H_

#include <atomic>

#include "platform/nsIAppStartup.h"

class HostAppStartup : public nsIAppStartup {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  HostAppStartup() = default;

  // Registers one under NS_APPSTARTUP_CONTRACTID and gives it (not
  // AddRef'ed; the service manager keeps it) in |*installed| when given.
  // Returns the registration's result.
  static nsresult Install(HostAppStartup** installed);

  // Remembers the request; NS_ERROR_INVALID_ARG for a mode other than
  // eConsiderQuit, eAttemptQuit and eForceQuit. Any thread.
  NS_IMETHOD Quit(uint32_t mode) override;

  // The mode of the first quit request, 0 while there was none. Any thread.
  uint32_t quit_mode() const { return quit_mode_.load(); }

 private:
  ~HostAppStartup() override = default;
  std::atomic<uint32_t> quit_mode_{0};
};

#endif  // HOST_HOST_APP_STARTUP_H_
