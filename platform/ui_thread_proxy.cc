#include "platform/ui_thread_proxy.h"

#include <string>

#include "platform/nsCOMPtr.h"
#include "platform/nsIAppStartup.h"
#include "platform/nsIObserver.h"
#include "platform/nsIPromptService.h"
#include "platform/ui_thread_queue.h"

namespace {

class PromptServiceProxy : public nsIPromptService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  PromptServiceProxy(nsIEventQueue* queue, nsIPromptService* target)
      : queue_(queue), target_(target) {}

  NS_IMETHOD ConfirmEx(nsISupports* parent, const PRUnichar* title, const PRUnichar* text,
                       uint32_t flags, const PRUnichar* button0, const PRUnichar* button1,
                       const PRUnichar* button2, const PRUnichar* check_message, bool* check_state,
                       int32_t* pressed) override {
    return UiThreadQueue::PostAndWait(queue_.get(), [&] {
      return target_->ConfirmEx(parent, title, text, flags, button0, button1, button2,
                                check_message, check_state, pressed);
    });
  }

 private:
  ~PromptServiceProxy() override = default;
  nsCOMPtr<nsIEventQueue> queue_;
  nsCOMPtr<nsIPromptService> target_;
};

NS_IMPL_QUERY_INTERFACE(PromptServiceProxy, nsIPromptService)

class AppStartupProxy : public nsIAppStartup {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  AppStartupProxy(nsIEventQueue* queue, nsIAppStartup* target) : queue_(queue), target_(target) {}

  NS_IMETHOD Quit(uint32_t mode) override {
    return UiThreadQueue::PostAndWait(queue_.get(), [&] { return target_->Quit(mode); });
  }

 private:
  ~AppStartupProxy() override = default;
  nsCOMPtr<nsIEventQueue> queue_;
  nsCOMPtr<nsIAppStartup> target_;
};

NS_IMPL_QUERY_INTERFACE(AppStartupProxy, nsIAppStartup)

// Queues every Observe on the target's thread. The target may count its
// references on that thread only, so the proxy takes its reference there
// (at creation) and gives it back there: directly when the last reference
// to the proxy goes on that thread, else through the queue. Each queued
// call holds the proxy, and so the target, until it has run.
class AsyncObserverProxy : public nsIObserver {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // |target| is AddRef'ed by the caller for the proxy.
  AsyncObserverProxy(nsIEventQueue* queue, nsIObserver* target) : queue_(queue), target_(target) {}

  NS_IMETHOD Observe(nsISupports* subject, const char* topic, const PRUnichar* data) override {
    nsCOMPtr<AsyncObserverProxy> self(this);
    nsCOMPtr<nsISupports> held_subject(subject);
    std::string held_topic = topic ? topic : "";
    const bool has_topic = topic != nullptr;
    const bool has_data = data != nullptr;
    std::u16string held_data = data ? std::u16string(data) : std::u16string();
    return UiThreadQueue::Post(
        queue_.get(), [self, held_subject, held_topic, has_topic, has_data, held_data] {
          self->target_->Observe(held_subject.get(), has_topic ? held_topic.c_str() : nullptr,
                                 has_data ? held_data.c_str() : nullptr);
        });
  }

 private:
  ~AsyncObserverProxy() override {
    nsIObserver* target = target_;
    bool on_thread = false;
    if (NS_SUCCEEDED(queue_->IsOnCurrentThread(&on_thread)) && on_thread) {
      target->Release();
      return;
    }
    // When the queue no longer runs calls the reference is left: releasing
    // it here could race the target's own thread.
    UiThreadQueue::Post(queue_.get(), [target] { target->Release(); });
  }

  nsCOMPtr<nsIEventQueue> queue_;
  nsIObserver* const target_;
};

NS_IMPL_QUERY_INTERFACE(AsyncObserverProxy, nsIObserver)

// |object| as T, AddRef'ed, or null.
template <class T>
nsCOMPtr<T> As(nsISupports* object) {
  nsCOMPtr<T> typed;
  object->QueryInterface(NS_GET_IID(T), reinterpret_cast<void**>(typed.StartAssignment()));
  return typed;
}

}  // namespace

nsresult NS_GetProxyForObject(nsIEventQueue* queue, const nsIID& iid, nsISupports* object,
                              int32_t type, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (!queue || !object) return NS_ERROR_NULL_POINTER;
  if (type & PROXY_ASYNC) {
    if (!iid.Equals(NS_GET_IID(nsIObserver))) return NS_ERROR_NO_INTERFACE;
    nsCOMPtr<nsIObserver> target = As<nsIObserver>(object);
    if (!target) return NS_ERROR_NO_INTERFACE;
    nsIObserver* made = new AsyncObserverProxy(queue, target.forget());
    made->AddRef();
    *result = made;
    return NS_OK;
  }
  if (!(type & PROXY_SYNC)) return NS_ERROR_INVALID_ARG;
  if (iid.Equals(NS_GET_IID(nsIPromptService))) {
    nsCOMPtr<nsIPromptService> target = As<nsIPromptService>(object);
    if (!target) return NS_ERROR_NO_INTERFACE;
    nsIPromptService* made = new PromptServiceProxy(queue, target.get());
    made->AddRef();
    *result = made;
  } else if (iid.Equals(NS_GET_IID(nsIAppStartup))) {
    nsCOMPtr<nsIAppStartup> target = As<nsIAppStartup>(object);
    if (!target) return NS_ERROR_NO_INTERFACE;
    nsIAppStartup* made = new AppStartupProxy(queue, target.get());
    made->AddRef();
    *result = made;
  } else {
    return NS_ERROR_NO_INTERFACE;
  }
  return NS_OK;
}
