/*
 * Replaces the labels of the Mac application menu's standard items with texts from the locale
 * bundle. A fixed table pairs command ids with text keys; the row without an id borrows the menu
 * found through the earlier rows.
 */
#include "app/wryx_mac_menu_corrector.h"

#include "platform/menu_hook.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIStringBundle.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

struct MenuRow {
  uint32_t command_id;  // 0: the Services item, found beside the others
  const char16_t* key;
};

// The Services row stays last, since it needs the menu an earlier row found.
const MenuRow kRows[] = {
    {MenuHook::CommandId("pref"), u"macpreferenceslabel"},
    {MenuHook::CommandId("hide"), u"machidelabel"},
    {MenuHook::CommandId("hido"), u"machideotherslabel"},
    {MenuHook::CommandId("shal"), u"macshowalllabel"},
    {MenuHook::CommandId("quit"), u"macquitlabel"},
    {0, u"macserviceslabel"},
};

// The Services item's place in the application menu.
constexpr uint16_t kServicesIndex = 3;

}  // namespace

NS_IMPL_QUERY_INTERFACE(WRyxMacMenuCorrector, WIRyxMacMenuCorrector)

NS_IMETHODIMP WRyxMacMenuCorrector::CorrectMenuItems() {
  nsCOMPtr<nsIStringBundleService> bundles =
      do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
  // Without the service or the bundle the labels stay as they are, and the call still succeeds.
  if (!bundles) return NS_OK;
  nsCOMPtr<nsIStringBundle> bundle;
  if (NS_FAILED(
          bundles->CreateBundle("chrome://ryx/locale/ryx.properties", getter_AddRefs(bundle))))
    return NS_OK;

  MenuHook::Menus& menus = MenuHook::Current();
  MenuHook::MenuRef last_menu = nullptr;
  bool found_any = false;
  for (const MenuRow& row : kRows) {
    PRUnichar* text = nullptr;
    // A bundle may answer without a text: that row is skipped as well.
    if (NS_FAILED(bundle->GetStringFromName(row.key, &text)) || !text) continue;
    nsString label(text);
    // The label holds its own copy, so the block is freed before any later skip could leak it.
    nsMemory::Free(text);

    MenuHook::MenuRef menu = nullptr;
    uint16_t index = 0;
    if (row.command_id != 0) {
      if (!menus.FindItemWithCommand(row.command_id, &menu, &index)) continue;
      last_menu = menu;
      found_any = true;
    } else {
      // When no command was found there is no menu to index, so Services is left alone.
      if (!found_any) continue;
      menu = last_menu;
      index = kServicesIndex;
    }
    menus.SetItemText(menu, index, label);
  }
  return NS_OK;
}
