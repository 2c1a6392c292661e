#include "platform/event_queue_service.h"

#include "platform/nsServiceManagerUtils.h"

namespace {

// A queue bound to the thread that owns it.
class ThreadEventQueue : public nsIEventQueue {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  explicit ThreadEventQueue(std::thread::id owner) : owner_(owner) {}

  NS_IMETHOD IsOnCurrentThread(bool* result) override {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = std::this_thread::get_id() == owner_;
    return NS_OK;
  }

 private:
  ~ThreadEventQueue() override = default;

  const std::thread::id owner_;
};

NS_IMPL_QUERY_INTERFACE(ThreadEventQueue, nsIEventQueue)

}  // namespace

NS_IMPL_QUERY_INTERFACE(EventQueueService, nsIEventQueueService)

EventQueueService::EventQueueService(std::thread::id ui_thread)
    : ui_queue_(new ThreadEventQueue(ui_thread)) {}

nsresult EventQueueService::InstallForCurrentThread() {
  nsCOMPtr<nsIEventQueueService> service = new EventQueueService(std::this_thread::get_id());
  return ServiceManager::RegisterInstance(NS_EVENTQUEUESERVICE_CONTRACTID, service.get());
}

nsresult EventQueueService::Uninstall() {
  return ServiceManager::UnregisterService(NS_EVENTQUEUESERVICE_CONTRACTID);
}

NS_IMETHODIMP EventQueueService::GetSpecialEventQueue(int32_t which, nsIEventQueue** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (which != UI_THREAD_EVENT_QUEUE) return NS_ERROR_NOT_AVAILABLE;
  *result = ui_queue_.get();
  (*result)->AddRef();
  return NS_OK;
}
