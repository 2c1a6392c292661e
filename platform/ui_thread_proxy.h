// Proxies: an object whose calls, made on any thread, run on the
// user-interface thread (UiThreadQueue). Synchronous ones, where the caller
// waits, are made for nsIPromptService and nsIAppStartup; asynchronous ones,
// where the call is queued and the caller goes on, for nsIObserver.
#ifndef PLATFORM_UI_THREAD_PROXY_H_
#define PLATFORM_UI_THREAD_PROXY_H_

#include <cstdint>

#include "platform/nsID.h"
#include "platform/nsIEventQueueService.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

// Proxy types. PROXY_SYNC: the caller waits for the call; a call on the
// queue's own thread is made directly. PROXY_ASYNC: the call is queued and
// returns NS_OK at once, also on the queue's own thread (so PROXY_ALWAYS is
// implied); it runs at the queue's next pump. An asynchronous proxy holds
// its target, and so does every call it queued until that call has run;
// the target is released on the queue's thread.
constexpr int32_t PROXY_SYNC = 0x0001;
constexpr int32_t PROXY_ASYNC = 0x0002;
constexpr int32_t PROXY_ALWAYS = 0x0004;

// Gives in |*result| (AddRef'ed) a proxy of |object| as |iid| whose calls
// run on the thread of |queue|. A proxy call that cannot run returns
// NS_ERROR_ABORT (an asynchronous call: when the queue was shut down).
// NS_ERROR_NULL_POINTER for a null argument; NS_ERROR_INVALID_ARG unless
// |type| asks for synchronous or asynchronous calls; NS_ERROR_NO_INTERFACE
// when |object| lacks |iid| or no proxy of that kind is made for |iid|.
// Any thread; an asynchronous proxy's target must be released on the
// queue's thread, so make that one there.
nsresult NS_GetProxyForObject(nsIEventQueue* queue, const nsIID& iid, nsISupports* object,
                              int32_t type, void** result);

#endif  // PLATFORM_UI_THREAD_PROXY_H_
