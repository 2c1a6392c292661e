// The seam to the desktop's application menu: find an item by its standard
// command ID and set its text. This platform has no such menu, so the
// built-in hook finds nothing; a test installs a menu of its own.
//
// User-interface thread only.
#ifndef PLATFORM_MENU_HOOK_H_
#define PLATFORM_MENU_HOOK_H_

#include <cstdint>

#include "platform/nsString.h"

class MenuHook {
 public:
  // An opaque menu handle; null is no menu.
  typedef void* MenuRef;

  // Packs a four-character command code, first character in the high byte.
  static constexpr uint32_t CommandId(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
  }

  class Menus {
   public:
    virtual ~Menus() = default;
    // The menu and 1-based index of the first item anywhere in the menu
    // bar with |command_id|; false when there is none.
    virtual bool FindItemWithCommand(uint32_t command_id, MenuRef* menu, uint16_t* index) = 0;
    // Sets the text of item |index| of |menu|; false when there is no such
    // item.
    virtual bool SetItemText(MenuRef menu, uint16_t index, const nsAString& text) = 0;
  };

  // The menus in use: the installed ones, else the built-in empty menu bar.
  static Menus& Current();
  // Installs |menus| (not owned; null restores the built-in menu bar).
  static void SetForTesting(Menus* menus);
};

#endif  // PLATFORM_MENU_HOOK_H_
