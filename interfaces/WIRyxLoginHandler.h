// The login-handler component, implemented outside the core. When it is
// present the core runs in internal mode: requests authenticate with a login
// ticket that this component issues instead of with an e-mail and password.
// It is found by its class ID (platform/nsServiceByCID.h); nothing registers
// it by default, so internal mode is off unless a host installs one.
#ifndef INTERFACES_WIRYXLOGINHANDLER_H_
#define INTERFACES_WIRYXLOGINHANDLER_H_

#include "interfaces/ryx_iids.h"
#include "platform/nsID.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

// Class ID of the login-handler component.
constexpr nsCID kVoskLoginCid = {
    0xd41f6b27, 0x0c85, 0x4e3a, {0x9f, 0x16, 0x2a, 0x8b, 0x47, 0xe0, 0x5d, 0x93}};

class WIRyxLoginHandler : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXLOGINHANDLER_IID)

  // Logs |user| in with |password|. On success |ticket| holds a usable login
  // ticket; |message| is text for the user interface either way. The caller
  // may be any thread.
  NS_IMETHOD Login(const nsAString& user, const nsAString& password, nsAString& message,
                   nsACString& ticket) = 0;
};

#endif  // INTERFACES_WIRYXLOGINHANDLER_H_
