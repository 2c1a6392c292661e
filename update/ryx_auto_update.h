// The application's side of the update watcher: builds the check address
// and settings from the application's bundles and preferences and starts
// the watcher once per process.
//
// Made and destroyed by the application object on the user-interface
// thread.
#ifndef UPDATE_RYX_AUTO_UPDATE_H_
#define UPDATE_RYX_AUTO_UPDATE_H_

#include <string>

#include "platform/nsString.h"

class RyxAutoUpdate {
 public:
  RyxAutoUpdate();
  virtual ~RyxAutoUpdate();
  RyxAutoUpdate(const RyxAutoUpdate&) = delete;
  RyxAutoUpdate& operator=(const RyxAutoUpdate&) = delete;

  // Starts the update watcher for the check address built from the
  // bundles (|internal| picks the internal address and path), or for
  // |url_override| when it is not empty. Returns whether a watcher was
  // started; false when one already runs or the settings are incomplete
  // (with a line on standard error). User-interface thread.
  bool LaunchUpdateWatcher(bool internal, const nsAString& url_override);

  // The HTTP proxy for the update's requests from the preferences under
  // "application.settings.": "" when none is to be used, else
  // "[user:[password]@]host:[port]". Any thread.
  static std::string GetProxyString();
};

#endif  // UPDATE_RYX_AUTO_UPDATE_H_
