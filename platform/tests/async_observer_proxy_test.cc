// The asynchronous observer proxy on the user-interface queue: calls from
// any thread return at once and run, in order, when that thread pumps; the
// target is held by the proxy and its queued calls and released only on
// the user-interface thread.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_queue_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIObserver.h"
#include "platform/nsIPromptService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/ui_thread_proxy.h"
#include "platform/ui_thread_queue.h"
#include "testing/wait_until.h"

namespace {

// Counts its references without atomics, as user-interface objects do, and
// records where it was called and where it went.
class ThreadBoundObserver : public nsIObserver {
  NS_DECL_ISUPPORTS

 public:
  ThreadBoundObserver(std::vector<std::string>* topics, std::thread::id* gone_on, bool* gone)
      : topics_(topics), gone_on_(gone_on), gone_(gone) {}

  NS_IMETHOD Observe(nsISupports*, const char* topic, const PRUnichar* data) override {
    std::string seen = topic ? topic : "(null)";
    if (data) seen += "+data";
    if (std::this_thread::get_id() != owner_) seen += " off-thread";
    topics_->push_back(seen);
    return NS_OK;
  }

 private:
  ~ThreadBoundObserver() override {
    *gone_on_ = std::this_thread::get_id();
    *gone_ = true;
  }

  const std::thread::id owner_ = std::this_thread::get_id();
  std::vector<std::string>* topics_;
  std::thread::id* gone_on_;
  bool* gone_;
};

NS_IMPL_QUERY_INTERFACE(ThreadBoundObserver, nsIObserver)

class AsyncObserverProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiThreadQueue::Restart();
    ASSERT_EQ(EventQueueService::InstallForCurrentThread(), NS_OK);
    nsCOMPtr<nsIEventQueueService> queues =
        do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID);
    ASSERT_TRUE(queues);
    ASSERT_EQ(queues->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                           queue_.StartAssignment()),
              NS_OK);
  }
  void TearDown() override {
    UiThreadQueue::Pump(0);
    UiThreadQueue::Restart();
    queue_ = nullptr;
    EventQueueService::Uninstall();
  }

  // A proxy of a new target; the target's only reference is the proxy's.
  nsCOMPtr<nsIObserver> MakeProxy() {
    nsCOMPtr<nsIObserver> target = new ThreadBoundObserver(&topics_, &gone_on_, &gone_);
    nsCOMPtr<nsIObserver> proxy;
    EXPECT_EQ(NS_GetProxyForObject(queue_.get(), NS_GET_IID(nsIObserver), target.get(),
                                   PROXY_ASYNC | PROXY_ALWAYS,
                                   reinterpret_cast<void**>(proxy.StartAssignment())),
              NS_OK);
    return proxy;
  }

  nsCOMPtr<nsIEventQueue> queue_;
  std::vector<std::string> topics_;
  std::thread::id gone_on_;
  bool gone_ = false;
};

TEST_F(AsyncObserverProxyTest, CallsFromAWorkerRunInOrderOnlyWhenTheQueueIsPumped) {
  nsCOMPtr<nsIObserver> proxy = MakeProxy();
  ASSERT_TRUE(proxy);
  nsresult first = NS_ERROR_FAILURE;
  nsresult second = NS_ERROR_FAILURE;
  std::thread worker([&] {
    first = proxy->Observe(nullptr, "progress", nullptr);
    second = proxy->Observe(nullptr, "status", u"x");
  });
  worker.join();
  EXPECT_EQ(first, NS_OK);
  EXPECT_EQ(second, NS_OK);
  EXPECT_TRUE(topics_.empty());
  EXPECT_EQ(UiThreadQueue::Pump(0), 2);
  EXPECT_EQ(topics_, (std::vector<std::string>{"progress", "status+data"}));
}

TEST_F(AsyncObserverProxyTest, ACallOnTheQueuesOwnThreadIsQueuedToo) {
  nsCOMPtr<nsIObserver> proxy = MakeProxy();
  EXPECT_EQ(proxy->Observe(nullptr, "status", nullptr), NS_OK);
  EXPECT_TRUE(topics_.empty());
  UiThreadQueue::Pump(0);
  EXPECT_EQ(topics_, std::vector<std::string>{"status"});
}

TEST_F(AsyncObserverProxyTest, TheTargetOutlivesItsQueuedCallsAndGoesOnTheQueuesThread) {
  nsCOMPtr<nsIObserver> proxy = MakeProxy();
  std::thread worker([&, held = proxy.forget()] {
    held->Observe(nullptr, "status", nullptr);
    // The worker lets go of the last reference it was given.
    held->Release();
  });
  worker.join();
  EXPECT_FALSE(gone_);
  UiThreadQueue::Pump(0);
  EXPECT_EQ(topics_, std::vector<std::string>{"status"});
  EXPECT_TRUE(gone_);
  EXPECT_EQ(gone_on_, std::this_thread::get_id());
}

TEST_F(AsyncObserverProxyTest, AfterShutdownACallIsRefusedAndNothingRuns) {
  nsCOMPtr<nsIObserver> proxy = MakeProxy();
  EXPECT_EQ(proxy->Observe(nullptr, "queued", nullptr), NS_OK);
  UiThreadQueue::Shutdown();
  EXPECT_EQ(proxy->Observe(nullptr, "late", nullptr), NS_ERROR_ABORT);
  UiThreadQueue::Restart();
  UiThreadQueue::Pump(0);
  EXPECT_TRUE(topics_.empty());
  // Released here, on the queue's thread.
  proxy = nullptr;
  EXPECT_TRUE(gone_);
}

TEST_F(AsyncObserverProxyTest, OnlyObserversGetAnAsynchronousProxy) {
  nsCOMPtr<nsIObserver> target = new ThreadBoundObserver(&topics_, &gone_on_, &gone_);
  void* result = reinterpret_cast<void*>(1);
  EXPECT_EQ(NS_GetProxyForObject(queue_.get(), NS_GET_IID(nsIPromptService), target.get(),
                                 PROXY_ASYNC, &result),
            NS_ERROR_NO_INTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(NS_GetProxyForObject(queue_.get(), NS_GET_IID(nsIObserver), target.get(), 0, &result),
            NS_ERROR_INVALID_ARG);
}

// Tests act once a worker waits for the user-interface thread: only the
// calls that a worker waits for count, and only until they ran or were
// aborted.
TEST_F(AsyncObserverProxyTest, OnlyCallsAWorkerWaitsForCountAsWaiting) {
  nsCOMPtr<nsIEventQueue> queue = queue_;
  EXPECT_EQ(UiThreadQueue::WaitingCalls(), 0);
  std::thread poster([queue] { UiThreadQueue::Post(queue.get(), [] {}); });
  poster.join();
  auto first = std::async(std::launch::async, [queue] {
    return UiThreadQueue::PostAndWait(queue.get(), [] { return NS_ERROR_FAILURE; });
  });
  EXPECT_TRUE(WaitUntil([] { return UiThreadQueue::WaitingCalls() == 1; }, "the first worker"));
  EXPECT_EQ(UiThreadQueue::Pump(0), 2);
  EXPECT_EQ(first.get(), NS_ERROR_FAILURE);
  EXPECT_EQ(UiThreadQueue::WaitingCalls(), 0);

  std::thread::id worker;
  auto second = std::async(std::launch::async, [queue, &worker] {
    worker = std::this_thread::get_id();
    return UiThreadQueue::PostAndWait(queue.get(), [] { return NS_OK; });
  });
  EXPECT_TRUE(WaitUntil([] { return UiThreadQueue::WaitingCalls() == 1; }, "the second worker"));
  UiThreadQueue::AbortCallsFrom(worker);
  EXPECT_EQ(second.get(), NS_ERROR_ABORT);
  EXPECT_EQ(UiThreadQueue::WaitingCalls(), 0);
  UiThreadQueue::Forget(worker);
}

}  // namespace
