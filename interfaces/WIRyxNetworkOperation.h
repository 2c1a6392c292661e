// A long operation over the network as the user interface sees it: its
// kind, status and error, its account, observers told "status" and
// "progress", and Start, Pause and Finish.
#ifndef INTERFACES_WIRYXNETWORKOPERATION_H_
#define INTERFACES_WIRYXNETWORKOPERATION_H_

#include <cstdint>

#include "interfaces/WIRyxAccountInfo.h"
#include "interfaces/ryx_iids.h"
#include "platform/nsIObserver.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

class WIRyxNetworkOperation : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXNETWORKOPERATION_IID)

  // Kinds (GetType).
  static constexpr int16_t TYPE_UPLOAD = 1;
  static constexpr int16_t TYPE_VALIDATE = 2;

  // Getters return NS_ERROR_NULL_POINTER for a null out pointer, else
  // NS_OK. User-interface thread only.
  NS_IMETHOD GetType(int16_t* type) = 0;
  // 0 none, 1 running, 2 paused (or stopped by an error), 3 completed,
  // 4 finished.
  NS_IMETHOD GetStatus(int16_t* status) = 0;
  // 0 for no error; otherwise 0x810D0000 OR the program's code.
  NS_IMETHOD GetError(uint32_t* error) = 0;
  NS_IMETHOD GetAccount(WIRyxAccountInfo** account) = 0;
  // NS_ERROR_NULL_POINTER for a null observer.
  NS_IMETHOD AddObserver(nsIObserver* observer) = 0;
  NS_IMETHOD RemoveObserver(nsIObserver* observer) = 0;
  NS_IMETHOD Start() = 0;
  NS_IMETHOD Pause() = 0;
  NS_IMETHOD Finish() = 0;
};

#endif  // INTERFACES_WIRYXNETWORKOPERATION_H_
