// The application-startup service: ends the application. Its calls run on
// the user-interface thread; other threads reach it through a synchronous
// proxy (NS_GetProxyForObject).
#ifndef PLATFORM_NSIAPPSTARTUP_H_
#define PLATFORM_NSIAPPSTARTUP_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_APPSTARTUP_CONTRACTID "@platform/toolkit/app-startup;1"

#define NS_IAPPSTARTUP_IID                                                         \
  {                                                                                \
    0xaa5eabc6, 0x8ad2, 0x4240, { 0x94, 0xdb, 0x09, 0x7a, 0x28, 0x22, 0xdf, 0x05 } \
  }

class nsIAppStartup : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IAPPSTARTUP_IID)

  static constexpr uint32_t eConsiderQuit = 0x01;
  static constexpr uint32_t eAttemptQuit = 0x02;
  // Quit without asking windows whether they may close.
  static constexpr uint32_t eForceQuit = 0x03;

  // Asks the application to end in |mode|. NS_ERROR_INVALID_ARG for an
  // unknown mode.
  NS_IMETHOD Quit(uint32_t mode) = 0;
};

#endif  // PLATFORM_NSIAPPSTARTUP_H_
