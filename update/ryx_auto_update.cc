/*
 * Connects the update watcher to the application. LaunchUpdateWatcher gathers bundle entries,
 * preferences, the application version and the system name into a check address, a period and a
 * proxy text, and hands them to NsprBasedAutoUpdate with this object as the callback. The
 * watcher's question about a new update and its error reports come back through ShowDialog, which
 * takes its texts from the locale bundle and asks through prompt_. That proxy is made in the
 * constructor, before a watcher can be started, and outlives the Stop call in the destructor.
 * Incomplete settings end the launch before a watcher exists, while a missing proxy only turns the
 * dialogs' answers into no.
 */
#include "update/ryx_auto_update.h"

#include <cstdio>

#include "platform/nsIEventQueueService.h"
#include "platform/nsIPrefService.h"
#include "platform/nsIXULAppInfo.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/system_name.h"
#include "platform/ui_thread_proxy.h"
#include "service/certificates.h"
#include "update/light_auto_update.h"
#include "update/string_utils.h"

const PRUnichar RyxAutoUpdate::kPingUrlKey[] = u"check_url";
const PRUnichar RyxAutoUpdate::kPingInternalUrlKey[] = u"check_url_internal";
const PRUnichar RyxAutoUpdate::kPingPerKey[] = u"check_per";

namespace {

// The trailing dot belongs to the branch name: "useProxy" read on this branch is the preference
// "application.settings.useProxy".
const char kSettingsBranch[] = "application.settings.";
const char kGlobalBundle[] = "chrome://ryx/content/global.properties";
const char kLocaleBundle[] = "chrome://ryx/locale/ryx.properties";
// Stands in the address where the locale would be, so an internal check does not depend on the
// locale preference.
const char kInternalLocalePart[] = "vosk";
// Buttons 0 and 1 each labelled by a given text, no third button.
constexpr uint32_t kYesNoButtons =
    nsIPromptService::BUTTON_TITLE_IS_STRING * nsIPromptService::BUTTON_POS_0 +
    nsIPromptService::BUTTON_TITLE_IS_STRING * nsIPromptService::BUTTON_POS_1;

// The text of |key| in |bundle|; false when it cannot be read.
bool ReadString(nsIStringBundle* bundle, const PRUnichar* key, nsString* text) {
  // Cleared first, so a failed read leaves an empty text and not the caller's former one;
  // ShowDialog ignores the result and relies on this.
  text->clear();
  if (!bundle) return false;
  PRUnichar* value = nullptr;
  // A success code with a null string counts as unreadable too, which keeps null away from assign
  // below.
  if (NS_FAILED(bundle->GetStringFromName(key, &value)) || !value) return false;
  text->assign(value);
  // The string was allocated for the caller, so it is released with the matching allocator once
  // |text| holds its copy.
  nsMemory::Free(value);
  return true;
}

// Shared by the static BuildCheckSettings and by GetBundle. |*bundle| is null whenever the service
// is missing, so callers can test the pointer as well as the result.
nsresult CreateBundle(const char* url, nsIStringBundle** bundle) {
  if (!bundle) return NS_ERROR_NULL_POINTER;
  *bundle = nullptr;
  nsCOMPtr<nsIStringBundleService> bundles =
      do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
  if (!bundles) return NS_ERROR_NOT_AVAILABLE;
  return bundles->CreateBundle(url, bundle);
}

}  // namespace

RyxAutoUpdate::RyxAutoUpdate() {
  nsCOMPtr<nsIPromptService> service = do_GetService<nsIPromptService>(NS_PROMPTSERVICE_CONTRACTID);
  nsCOMPtr<nsIEventQueueService> queues =
      do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID);
  nsCOMPtr<nsIEventQueue> ui_queue;
  // The conditions run in order and stop at the first failure, so the proxy is requested only with
  // both services and the queue at hand. PROXY_SYNC makes the calling thread wait until the dialog
  // is answered; PROXY_ALWAYS asks for a proxy even when the caller is already on the queue's
  // thread.
  if (!service || !queues ||
      NS_FAILED(queues->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                             getter_AddRefs(ui_queue))) ||
      NS_FAILED(NS_GetProxyForObject(ui_queue.get(), NS_GET_IID(nsIPromptService), service.get(),
                                     PROXY_SYNC | PROXY_ALWAYS,
                                     reinterpret_cast<void**>(getter_AddRefs(prompt_))))) {
    // ShowDialog takes a null prompt_ as the sign that nobody can be asked, so no half-made value
    // may stay here.
    prompt_ = nullptr;
    fprintf(stderr, "Could not initialize proxy to prompt service.\n");
  }
}

// Stop runs in the destructor's body, while prompt_ and this class's overrides still exist; a
// callback under way on the watcher thread still finds a complete object.
RyxAutoUpdate::~RyxAutoUpdate() { NsprBasedAutoUpdate::Stop(this); }

bool RyxAutoUpdate::LaunchUpdateWatcher(bool internal, const nsAString& url_override) {
  std::string check_url;
  int period = 0;
  if (!BuildCheckSettings(internal, url_override, &check_url, &period)) return false;
  return NsprBasedAutoUpdate::LaunchUpdateWatcher(check_url, period, GetCacerts(), GetProxyString(),
                                                  this);
}

bool RyxAutoUpdate::BuildCheckSettings(bool internal, const nsAString& url_override,
                                       std::string* check_url_out, int* period_out) {
  nsCOMPtr<nsIStringBundle> settings;
  // Needed even with an override, because the check period is read from this bundle as well.
  if (NS_FAILED(CreateBundle(kGlobalBundle, getter_AddRefs(settings))) || !settings) {
    fprintf(stderr, "Error getting ryx properties bundle.\n");
    return false;
  }

  std::string check_url;
  // An override is taken as the complete address: no version, platform or locale is added and the
  // system is not looked at. It still has to pass CheckAddress below.
  if (!url_override.IsEmpty()) {
    check_url = NS_LossyConvertUTF16toASCII(url_override);
  } else {
    nsString base;
    if (!ReadString(settings.get(), internal ? kPingInternalUrlKey : kPingUrlKey, &base) ||
        base.IsEmpty()) {
      fprintf(stderr, "No ping url specified in properties.\n");
      return false;
    }
    check_url = NS_LossyConvertUTF16toASCII(base);
    if (!StringUtils::EndsWith(check_url, "/")) check_url += '/';

    nsCOMPtr<nsIXULAppInfo> app_info = do_GetService<nsIXULAppInfo>(XULAPPINFO_SERVICE_CONTRACTID);
    nsCString version;
    // An empty version is refused too, as it would leave an empty segment in the path.
    if (!app_info || NS_FAILED(app_info->GetVersion(version)) || version.IsEmpty()) return false;
    check_url += version;
    check_url += '/';

    const std::string system = SystemName::Get();
    // Any system name other than these two, "Linux" for example, gives null and ends the launch.
    const char* platform = system == "Darwin" ? "mac" : system == "Windows_NT" ? "win32" : nullptr;
    if (!platform) {
      fprintf(stderr, "Warning! Not launching autoupdater! Ignore me at your extreme peril!!!\n");
      return false;
    }
    check_url += platform;
    check_url += '/';

    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    if (!prefs) return false;
    if (internal) {
      check_url += kInternalLocalePart;
    } else {
      nsCOMPtr<nsIPrefBranch> defaults;
      nsCString locale;
      // The default branch holds the preference's default value, so a locale set by the user does
      // not change the address.
      if (NS_FAILED(prefs->GetDefaultBranch("general.useragent.", getter_AddRefs(defaults))) ||
          !defaults || NS_FAILED(defaults->GetCharPref("locale", locale))) {
        return false;
      }
      check_url += locale;
    }
    check_url += "/update.txt";
  }
  // The reply names the package to run: never fetched where anyone on the
  // path could answer.
  if (!LightAutoUpdate::CheckAddress(check_url, "update check address")) return false;

  int period = kDefaultPeriodSeconds;
  nsString period_text;
  if (!ReadString(settings.get(), kPingPerKey, &period_text)) {
    fprintf(stderr, "No update check period.  Using default.\n");
  } else if (!StringUtils::ToInt(NS_LossyConvertUTF16toASCII(period_text), &period)) {
    fprintf(stderr, "Invalid update check period.  Using default.\n");
    // ToInt sets its output to 0 when it fails, so the default has to be put back here; after a
    // failed ReadString above, |period| still holds it.
    period = kDefaultPeriodSeconds;
  }
  *check_url_out = check_url;
  *period_out = period;
  return true;
}

// Example: user "u", password "p", host "proxy" and port 3128 give "u:p@proxy:3128"; without a
// user the result is "proxy:3128".
std::string RyxAutoUpdate::GetProxyString() {
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  if (!prefs) return std::string();
  nsCOMPtr<nsIPrefBranch> branch;
  if (NS_FAILED(prefs->GetBranch(kSettingsBranch, getter_AddRefs(branch))) || !branch) {
    return std::string();
  }
  bool use_proxy = false;
  // A preference that cannot be read counts as switched off.
  if (NS_FAILED(branch->GetBoolPref("useProxy", &use_proxy)) || !use_proxy) return std::string();

  nsCString user, password, host;
  int32_t port = 0;
  branch->GetCharPref("proxyUsername", user);
  branch->GetCharPref("proxyPassword", password);
  branch->GetCharPref("proxyHost", host);
  branch->GetIntPref("proxyPort", &port);

  std::string result;
  // The password is used only together with a user, and the colon follows the user even without
  // one: "u:@proxy:3128".
  if (!user.IsEmpty()) {
    result += user;
    result += ':';
    if (!password.IsEmpty()) result += password;
  }
  if (!result.empty()) result += '@';
  // Without a host there is no proxy, so credentials collected so far are dropped.
  if (host.IsEmpty()) return std::string();
  result += host;
  result += ':';
  // Port 0 stands for no port and leaves the text ending in the colon.
  if (port != 0) result += std::to_string(port);
  return result;
}

nsresult RyxAutoUpdate::GetBundle(const char* url, nsIStringBundle** bundle) {
  return CreateBundle(url, bundle);
}

bool RyxAutoUpdate::ShowDialog(const PRUnichar* title_key, const PRUnichar* text_key) {
  if (!prompt_) return false;
  nsCOMPtr<nsIStringBundle> texts;
  // The result is not checked: with a null bundle ReadString yields empty texts, and the dialog is
  // still asked for.
  GetBundle(kLocaleBundle, getter_AddRefs(texts));
  nsString title, text, yes, no;
  ReadString(texts.get(), title_key, &title);
  ReadString(texts.get(), text_key, &text);
  ReadString(texts.get(), u"autoupdate_yes", &yes);
  ReadString(texts.get(), u"autoupdate_no", &no);
  // Starts as the second button, so a call that fails without writing an answer counts as no.
  int32_t pressed = 1;
  prompt_->ConfirmEx(nullptr, title.c_str(), text.c_str(), kYesNoButtons, yes.c_str(), no.c_str(),
                     nullptr, nullptr, nullptr, &pressed);
  return pressed == 0;
}

bool RyxAutoUpdate::OnUpdateAvailable() {
  return ShowDialog(u"autoupdate_available_title", u"autoupdate_available_text");
}

// Asks nothing and agrees at once, so no dialog appears between the download and the steps after
// it.
bool RyxAutoUpdate::OnDownloadComplete() { return true; }

// As in the other error callbacks, the line goes to standard error before the dialog, so a trace
// remains even when no dialog can be shown.
bool RyxAutoUpdate::OnErrorDuringCheck() {
  fprintf(stderr, "Error occurred while checking for updates.\n");
  return ShowDialog(u"autoupdate_checking_error_title", u"autoupdate_checking_error_text");
}

bool RyxAutoUpdate::OnErrorDuringDownload() {
  fprintf(stderr, "Error occurred while downloading updates.\n");
  return ShowDialog(u"autoupdate_download_error_title", u"autoupdate_download_error_text");
}

bool RyxAutoUpdate::OnErrorDuringVerify() {
  fprintf(stderr, "RSA signature error.\n");
  return ShowDialog(u"autoupdate_verification_error_title", u"autoupdate_verification_error_text");
}

bool RyxAutoUpdate::OnErrorDuringExecute() {
  fprintf(stderr, "Error occurred while installing updates.\n");
  return ShowDialog(u"autoupdate_install_error_title", u"autoupdate_install_error_text");
}
