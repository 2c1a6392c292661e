// The prompt service: modal dialogs of the user interface. Its calls run on
// the user-interface thread; other threads reach it through a synchronous
// proxy (NS_GetProxyForObject).
#ifndef PLATFORM_NSIPROMPTSERVICE_H_
#define PLATFORM_NSIPROMPTSERVICE_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_PROMPTSERVICE_CONTRACTID "@platform/embedcomp/prompt-service;1"

#define NS_IPROMPTSERVICE_IID                                                      \
  {                                                                                \
    0x362fe054, 0x33c7, 0x419a, { 0xbf, 0xcd, 0xbe, 0xa2, 0x9e, 0x9b, 0xb0, 0xf3 } \
  }

class nsIPromptService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IPROMPTSERVICE_IID)

  // A button's flags are multiplied by its position factor.
  static constexpr uint32_t BUTTON_POS_0 = 1;
  static constexpr uint32_t BUTTON_POS_1 = 1 << 8;
  static constexpr uint32_t BUTTON_POS_2 = 1 << 16;
  // The button is labelled by the text given for it.
  static constexpr uint32_t BUTTON_TITLE_IS_STRING = 127;

  // Shows |text| under |title| with up to three buttons described by
  // |flags| and an optional check box (|check_message| null for none), and
  // sets |*pressed| to the position of the button pressed. |parent| may be
  // null. NS_ERROR_NULL_POINTER for a null |pressed|; on any failure
  // |*pressed| is left as it was.
  NS_IMETHOD ConfirmEx(nsISupports* parent, const PRUnichar* title, const PRUnichar* text,
                       uint32_t flags, const PRUnichar* button0, const PRUnichar* button1,
                       const PRUnichar* button2, const PRUnichar* check_message, bool* check_state,
                       int32_t* pressed) = 0;
};

#endif  // PLATFORM_NSIPROMPTSERVICE_H_
