// The event-queue interfaces of the component runtime, as far as the core
// uses them: which thread a queue belongs to, and the user-interface
// thread's queue.
#ifndef PLATFORM_NSIEVENTQUEUESERVICE_H_
#define PLATFORM_NSIEVENTQUEUESERVICE_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_EVENTQUEUESERVICE_CONTRACTID "@platform/event-queue-service;1"

#define NS_IEVENTQUEUE_IID                                                         \
  {                                                                                \
    0xf2f1c78e, 0xc180, 0x44f5, { 0x9a, 0x7b, 0xd0, 0xba, 0xe1, 0xaf, 0x01, 0x42 } \
  }

#define NS_IEVENTQUEUESERVICE_IID                                                  \
  {                                                                                \
    0xdb9d5024, 0x4449, 0x4ece, { 0xb0, 0x78, 0x13, 0xc7, 0x57, 0x97, 0xec, 0xe7 } \
  }

class nsIEventQueue : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IEVENTQUEUE_IID)

  // Sets |*result| to whether the calling thread is the queue's thread.
  // NS_ERROR_NULL_POINTER for a null |result|.
  NS_IMETHOD IsOnCurrentThread(bool* result) = 0;
};

class nsIEventQueueService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IEVENTQUEUESERVICE_IID)

  static constexpr int32_t CURRENT_THREAD_EVENT_QUEUE = 0;
  static constexpr int32_t UI_THREAD_EVENT_QUEUE = 1;

  // Gives the queue |which| in |*result|, AddRef'ed. NS_ERROR_NULL_POINTER
  // for a null |result|; NS_ERROR_NOT_AVAILABLE when there is no such queue.
  NS_IMETHOD GetSpecialEventQueue(int32_t which, nsIEventQueue** result) = 0;
};

#endif  // PLATFORM_NSIEVENTQUEUESERVICE_H_
