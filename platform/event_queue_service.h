// The event-queue service of our runtime stand-in. The host creates it on the
// thread that runs its user interface; that thread's queue is then the
// user-interface queue, which is how the core tells the user-interface
// thread from its worker threads.
#ifndef PLATFORM_EVENT_QUEUE_SERVICE_H_
#define PLATFORM_EVENT_QUEUE_SERVICE_H_

#include <thread>

#include "platform/nsCOMPtr.h"
#include "platform/nsIEventQueueService.h"

class EventQueueService : public nsIEventQueueService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers a new service under NS_EVENTQUEUESERVICE_CONTRACTID whose
  // user-interface queue belongs to the calling thread, replacing any service
  // registered before. Call it on the user-interface thread before any
  // worker thread starts. Returns the registration's result.
  static nsresult InstallForCurrentThread();

  // Removes the registered service. Returns the unregistration's result.
  static nsresult Uninstall();

  // Only UI_THREAD_EVENT_QUEUE is available; any other value gives
  // NS_ERROR_NOT_AVAILABLE. Any thread may call it.
  NS_IMETHOD GetSpecialEventQueue(int32_t which, nsIEventQueue** result) override;

 private:
  explicit EventQueueService(std::thread::id ui_thread);
  ~EventQueueService() override = default;

  nsCOMPtr<nsIEventQueue> ui_queue_;
};

#endif  // PLATFORM_EVENT_QUEUE_SERVICE_H_
