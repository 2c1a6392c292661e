// Synchronous proxies: an object whose calls, made on any thread, run on
// the user-interface thread while the caller waits (UiThreadQueue). Made
// for the interfaces the core calls from worker threads: nsIPromptService
// and nsIAppStartup.
#ifndef PLATFORM_UI_THREAD_PROXY_H_
#define PLATFORM_UI_THREAD_PROXY_H_

#include <cstdint>

#include "platform/nsID.h"
#include "platform/nsIEventQueueService.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

// Proxy types: the caller waits for the call; a call on the queue's own
// thread is made directly either way.
constexpr int32_t PROXY_SYNC = 0x0001;
constexpr int32_t PROXY_ASYNC = 0x0002;
constexpr int32_t PROXY_ALWAYS = 0x0004;

// Gives in |*result| (AddRef'ed) a proxy of |object| as |iid| whose calls
// run on the thread of |queue|. A proxy call that cannot run returns
// NS_ERROR_ABORT. NS_ERROR_NULL_POINTER for a null argument;
// NS_ERROR_INVALID_ARG unless |type| asks for synchronous calls;
// NS_ERROR_NO_INTERFACE when |object| lacks |iid| or no proxy is made for
// |iid|. Any thread.
nsresult NS_GetProxyForObject(nsIEventQueue* queue, const nsIID& iid, nsISupports* object,
                              int32_t type, void** result);

#endif  // PLATFORM_UI_THREAD_PROXY_H_
