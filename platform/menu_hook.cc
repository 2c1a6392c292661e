/*
 * Hands out the installed menus or, when there are none, a stateless built-in object whose calls
 * return false, so Current has an object to refer to either way.
 */
#include "platform/menu_hook.h"

namespace {

class NoMenus : public MenuHook::Menus {
 public:
  bool FindItemWithCommand(uint32_t, MenuHook::MenuRef*, uint16_t*) override { return false; }
  bool SetItemText(MenuHook::MenuRef, uint16_t, const nsAString&) override { return false; }
};

NoMenus g_no_menus;
MenuHook::Menus* g_installed = nullptr;

}  // namespace

MenuHook::Menus& MenuHook::Current() { return g_installed ? *g_installed : g_no_menus; }

void MenuHook::SetForTesting(Menus* menus) { g_installed = menus; }
