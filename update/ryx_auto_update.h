// The application's side of the update watcher: builds the check address
// and settings from the application's bundles and preferences, starts the
// watcher once per process, and answers the watcher's questions with yes/no
// dialogs shown on the user-interface thread.
//
// Made and destroyed by the application object on the user-interface
// thread; the destructor stops the watcher and waits for it. The callbacks
// are called on the watcher thread.
#ifndef UPDATE_RYX_AUTO_UPDATE_H_
#define UPDATE_RYX_AUTO_UPDATE_H_

#include <string>

#include "platform/nsCOMPtr.h"
#include "platform/nsIPromptService.h"
#include "platform/nsIStringBundle.h"
#include "platform/nsString.h"
#include "update/nspr_based_auto_update.h"

class RyxAutoUpdate : public NsprBasedAutoUpdate::CallbackInterface {
 public:
  // Keys of "chrome://ryx/content/global.properties".
  static const PRUnichar kPingUrlKey[];
  static const PRUnichar kPingInternalUrlKey[];
  static const PRUnichar kPingPerKey[];
  static constexpr int kDefaultPeriodSeconds = 90000;

  // Makes the prompt proxy; without one ("Could not initialize proxy to
  // prompt service." on standard error) every dialog answers no.
  RyxAutoUpdate();
  ~RyxAutoUpdate() override;
  RyxAutoUpdate(const RyxAutoUpdate&) = delete;
  RyxAutoUpdate& operator=(const RyxAutoUpdate&) = delete;

  // Starts the update watcher for the check address built from the
  // bundles (|internal| picks the internal address and path), or for
  // |url_override| when it is not empty. Returns whether a watcher was
  // started; false when one was already started, when this system gets no
  // updates or the settings are incomplete (with a line on standard error
  // where the settings say why). User-interface thread.
  bool LaunchUpdateWatcher(bool internal, const nsAString& url_override);

  // The check address and period LaunchUpdateWatcher would use, as it
  // builds them: false (with the same lines) where it would fail before
  // starting a watcher. Any thread.
  static bool BuildCheckSettings(bool internal, const nsAString& url_override,
                                 std::string* check_url, int* period);

  // The HTTP proxy for the update's requests from the preferences under
  // "application.settings.": "" when none is to be used, else
  // "[user:[password]@]host:[port]". Any thread.
  static std::string GetProxyString();

  // The string bundle at |url|: the bundle service's result, and
  // NS_ERROR_NOT_AVAILABLE without the service. Any thread.
  nsresult GetBundle(const char* url, nsIStringBundle** bundle);
  // Shows the yes/no dialog of |title_key| and |text_key| (keys of
  // "chrome://ryx/locale/ryx.properties") on the user-interface thread and
  // waits for it; true when the first button was pressed. False without a
  // prompt proxy or when the dialog could not be shown. Watcher thread.
  bool ShowDialog(const PRUnichar* title_key, const PRUnichar* text_key);

  bool OnUpdateAvailable() override;
  bool OnDownloadComplete() override;
  bool OnErrorDuringCheck() override;
  bool OnErrorDuringDownload() override;
  bool OnErrorDuringVerify() override;
  bool OnErrorDuringExecute() override;

 private:
  nsCOMPtr<nsIPromptService> prompt_;
};

#endif  // UPDATE_RYX_AUTO_UPDATE_H_
