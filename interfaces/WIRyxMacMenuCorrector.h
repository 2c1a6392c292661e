// Relabels the application menu's standard items with the program's own
// localized texts.
#ifndef INTERFACES_WIRYXMACMENUCORRECTOR_H_
#define INTERFACES_WIRYXMACMENUCORRECTOR_H_

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

class WIRyxMacMenuCorrector : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXMACMENUCORRECTOR_IID)

  // Slot 3. Always NS_OK: a missing text or menu item only skips that item.
  // User-interface thread only.
  NS_IMETHOD CorrectMenuItems() = 0;
};

#endif  // INTERFACES_WIRYXMACMENUCORRECTOR_H_
