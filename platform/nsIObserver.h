// The runtime's observer interface: a component told about a named event.
#ifndef PLATFORM_NSIOBSERVER_H_
#define PLATFORM_NSIOBSERVER_H_

#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_IOBSERVER_IID                                                           \
  {                                                                                \
    0xdb242e01, 0xe4d9, 0x11d2, { 0x9d, 0xde, 0x00, 0x00, 0x64, 0x65, 0x73, 0x74 } \
  }

class nsIObserver : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IOBSERVER_IID)

  // |topic| names the event; |subject| and |data| may be null.
  NS_IMETHOD Observe(nsISupports* subject, const char* topic, const PRUnichar* data) = 0;
};

#endif  // PLATFORM_NSIOBSERVER_H_
