#include "platform/ui_thread_proxy.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsIAppStartup.h"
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
                       const PRUnichar* button2, const PRUnichar* check_message,
                       bool* check_state, int32_t* pressed) override {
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
