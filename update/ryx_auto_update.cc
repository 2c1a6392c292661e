#include "update/ryx_auto_update.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

const char kSettingsBranch[] = "application.settings.";

}  // namespace

RyxAutoUpdate::RyxAutoUpdate() = default;

RyxAutoUpdate::~RyxAutoUpdate() = default;

bool RyxAutoUpdate::LaunchUpdateWatcher(bool /*internal*/, const nsAString& /*url_override*/) {
  // No watcher yet: the application carries on without one.
  return false;
}

std::string RyxAutoUpdate::GetProxyString() {
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  if (!prefs) return std::string();
  nsCOMPtr<nsIPrefBranch> branch;
  if (NS_FAILED(prefs->GetBranch(kSettingsBranch, getter_AddRefs(branch))) || !branch) {
    return std::string();
  }
  bool use_proxy = false;
  if (NS_FAILED(branch->GetBoolPref("useProxy", &use_proxy)) || !use_proxy) return std::string();

  nsCString user, password, host;
  int32_t port = 0;
  branch->GetCharPref("proxyUsername", user);
  branch->GetCharPref("proxyPassword", password);
  branch->GetCharPref("proxyHost", host);
  branch->GetIntPref("proxyPort", &port);

  std::string result;
  if (!user.IsEmpty()) {
    result += user;
    result += ':';
    if (!password.IsEmpty()) result += password;
  }
  if (!result.empty()) result += '@';
  if (host.IsEmpty()) return std::string();
  result += host;
  result += ':';
  if (port != 0) result += std::to_string(port);
  return result;
}
