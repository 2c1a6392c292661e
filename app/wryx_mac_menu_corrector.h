// The application menu's Preferences, Hide, Hide Others, Show All, Quit and
// Services items take their texts from the program's string bundle
// "chrome://ryx/locale/ryx.properties". User-interface thread only.
#ifndef APP_WRYX_MAC_MENU_CORRECTOR_H_
#define APP_WRYX_MAC_MENU_CORRECTOR_H_

#include "interfaces/WIRyxMacMenuCorrector.h"

class WRyxMacMenuCorrector : public WIRyxMacMenuCorrector {
  NS_DECL_ISUPPORTS

 public:
  WRyxMacMenuCorrector() = default;

  NS_IMETHOD CorrectMenuItems() override;

 private:
  ~WRyxMacMenuCorrector() override = default;
};

#endif  // APP_WRYX_MAC_MENU_CORRECTOR_H_
