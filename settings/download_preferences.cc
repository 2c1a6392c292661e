/*
 * Looks up one boolean under a preference branch, with a failure at any step giving false.
 */
#include "settings/download_preferences.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"

bool DownloadsKeepDeletedItems() {
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  if (!prefs) return false;
  nsCOMPtr<nsIPrefBranch> branch;
  if (NS_FAILED(prefs->GetBranch("application.settings.", getter_AddRefs(branch))) || !branch)
    return false;
  bool value = false;
  // The status is tested first, so whatever a failed read leaves in the value is ignored.
  return NS_SUCCEEDED(branch->GetBoolPref("downloadDeletedCampaigns", &value)) && value;
}
