/*
 * Checks the service registry and the event queue service through the same look-up helper that
 * callers use. The first test has eight threads ask for one contract at the same moment and
 * compares counts of objects built and destroyed to prove that a single one stays alive. The
 * second feeds bad arguments and a failing constructor to the registry. The third installs the
 * event queue service on the test's own thread and asks its queue from two threads which of them
 * it belongs to. Registrations outlive a test body, so tests that register something also remove
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/event_queue_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

#define TEST_SERVICE_IID                                                           \
  {                                                                                \
    0x3c0f5a10, 0x7d2e, 0x4b51, { 0x9a, 0x11, 0x52, 0x6e, 0x0b, 0x7c, 0x21, 0x05 } \
  }

class ITestService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(TEST_SERVICE_IID)
  NS_IMETHOD_(int) Serial() = 0;
};

std::atomic<int> g_created{0};
std::atomic<int> g_destroyed{0};

class TestService : public ITestService {
  NS_DECL_THREADSAFE_ISUPPORTS
 public:
  // Serials start at 1 after the counters are set to 0, so two different objects made in one test
  // can't share a serial.
  TestService() : serial_(++g_created) {}
  NS_IMETHOD_(int) Serial() override { return serial_; }

 private:
  // Private, so that an object can go only through Release; the count then shows when the last
  // reference was dropped.
  ~TestService() override { ++g_destroyed; }
  int serial_;
};

NS_IMPL_QUERY_INTERFACE(TestService, ITestService)

nsresult CreateTestService(nsISupports** result) {
  *result = static_cast<ITestService*>(new TestService());
  (*result)->AddRef();
  // The reference added above passes to the caller through |result|.
  return NS_OK;
}

// Leaves |result| untouched, so a caller has only the return code to go by.
nsresult FailingConstructor(nsISupports** /*result*/) { return NS_ERROR_OUT_OF_MEMORY; }

const char kContract[] = "@test.example/service-test;1";

TEST(ServiceManagerTest, CreatesOnceAndSharesTheInstanceAcrossThreads) {
  g_created = 0;
  g_destroyed = 0;
  ASSERT_EQ(ServiceManager::RegisterConstructor(kContract, &CreateTestService), NS_OK);

  std::vector<int> serials(8, 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < serials.size(); ++i) {
    threads.emplace_back([&serials, i] {
      nsCOMPtr<ITestService> service = do_GetService<ITestService>(kContract);
      // Each thread writes only its own slot and the vector is not resized, so no lock is needed.
      // -1 can't be a real serial.
      serials[i] = service ? service->Serial() : -1;
    });
  }
  for (std::thread& t : threads) t.join();
  // Racing first look-ups may build more than one object, but all callers
  // get the one that was cached, and the others are gone.
  for (int serial : serials) EXPECT_EQ(serial, serials[0]);
  // All threads have joined, so only the manager's reference is left: if three objects were built,
  // two must be gone. This also fails when every look-up gave -1, which the loop above would let
  // pass.
  EXPECT_EQ(g_destroyed.load(), g_created.load() - 1);

  nsresult rv = NS_OK;
  // The contract is known but its object lacks this interface, which must give a different error
  // from an unknown contract.
  nsCOMPtr<nsIEventQueue> wrong = do_GetService<nsIEventQueue>(kContract, &rv);
  EXPECT_FALSE(wrong);
  EXPECT_EQ(rv, NS_ERROR_NO_INTERFACE);

  EXPECT_EQ(ServiceManager::UnregisterService(kContract), NS_OK);
  // Unregistering dropped the last reference, so the shared object is destroyed at once.
  EXPECT_EQ(g_destroyed.load(), g_created.load());
  do_GetService<ITestService>(kContract, &rv);
  EXPECT_EQ(rv, NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(ServiceManager::UnregisterService(kContract), NS_ERROR_FACTORY_NOT_REGISTERED);
}

TEST(ServiceManagerTest, RejectsBadArgumentsAndPassesConstructorFailures) {
  EXPECT_EQ(ServiceManager::RegisterConstructor(nullptr, &CreateTestService), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(ServiceManager::RegisterConstructor("", &CreateTestService), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(ServiceManager::RegisterConstructor(kContract, nullptr), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(ServiceManager::RegisterInstance(kContract, nullptr), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(ServiceManager::GetService(kContract, NS_GET_IID(ITestService), nullptr),
            NS_ERROR_NULL_POINTER);

  ASSERT_EQ(ServiceManager::RegisterConstructor(kContract, &FailingConstructor), NS_OK);
  // Starts as success, so the error checked below must have come from the constructor by way of
  // the look-up.
  nsresult rv = NS_OK;
  EXPECT_FALSE(do_GetService<ITestService>(kContract, &rv));
  EXPECT_EQ(rv, NS_ERROR_OUT_OF_MEMORY);
  // Takes the failing constructor out again, so that it is not found under kContract by a later
  // test.
  ServiceManager::UnregisterService(kContract);
}

TEST(EventQueueServiceTest, TellsTheUserInterfaceThreadFromOthers) {
  nsresult rv = NS_OK;
  // Nothing is installed yet, so the contract must be unknown; this also shows that no earlier
  // test left the service behind.
  do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID, &rv);
  EXPECT_EQ(rv, NS_ERROR_FACTORY_NOT_REGISTERED);

  ASSERT_EQ(EventQueueService::InstallForCurrentThread(), NS_OK);
  nsCOMPtr<nsIEventQueueService> service =
      do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID);
  ASSERT_TRUE(service);
  nsCOMPtr<nsIEventQueue> queue;
  ASSERT_EQ(service->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                          getter_AddRefs(queue)),
            NS_OK);
  ASSERT_TRUE(queue);
  // |queue| still holds the interface queue here, so the null check below proves that a failed
  // call leaves no old pointer in it.
  EXPECT_EQ(service->GetSpecialEventQueue(nsIEventQueueService::CURRENT_THREAD_EVENT_QUEUE,
                                          getter_AddRefs(queue)),
            NS_ERROR_NOT_AVAILABLE);
  EXPECT_FALSE(queue);
  // Fetched again because the failed call emptied |queue|, which the checks below use.
  ASSERT_EQ(service->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                          getter_AddRefs(queue)),
            NS_OK);

  bool here = false;
  EXPECT_EQ(queue->IsOnCurrentThread(&here), NS_OK);
  EXPECT_TRUE(here);
  // Starts as the opposite of the expected answer, so a call that stored nothing would be noticed.
  bool there = true;
  std::thread worker([&] { queue->IsOnCurrentThread(&there); });
  // The join comes before |there| is read; the worker writes it without a lock.
  worker.join();
  EXPECT_FALSE(there);
  EXPECT_EQ(queue->IsOnCurrentThread(nullptr), NS_ERROR_NULL_POINTER);

  EXPECT_EQ(EventQueueService::Uninstall(), NS_OK);
}

}  // namespace
