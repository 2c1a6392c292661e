// The host's dialogs on a terminal, fed from a pipe, and its quit request,
// reached from a worker thread through the synchronous proxy.
#include "host/terminal_prompt_service.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>

#include "host/host_app_startup.h"
#include "platform/event_queue_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/ui_thread_proxy.h"
#include "platform/ui_thread_queue.h"
#include "testing/wait_until.h"

namespace {

// With these flags the dialog offers two buttons under the caller's own labels, numbered 0 and 1.
constexpr uint32_t kYesNo = 0x7F7F;

// The button pressed for |input| and what the dialog printed.
int32_t Answer(const std::string& input, bool interactive, std::string* printed) {
  // The stream reads straight from the string's memory, so |input| must outlive it. Mode "r" never
  // writes there, which makes the const_cast harmless.
  FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  nsCOMPtr<nsIPromptService> prompt = new TerminalPromptService(in, out, interactive);
  // No button has this number, so a dialog that sets nothing is noticed.
  int32_t pressed = -1;
  EXPECT_EQ(prompt->ConfirmEx(nullptr, u"Update", u"Install it?", kYesNo, u"Yes", u"No", nullptr,
                              nullptr, nullptr, &pressed),
            NS_OK);
  // Closing the memory stream brings |buffer| and |size| up to date, so it has to come before the
  // copy.
  fclose(out);
  fclose(in);
  *printed = std::string(buffer, size);
  // open_memstream leaves the buffer to the caller to free.
  free(buffer);
  return pressed;
}

TEST(TerminalPromptServiceTest, ReadsTheNumberOfAnOfferedButton) {
  struct Case {
    std::string input;
    bool interactive;
    int32_t pressed;
    int prompts;
  };
  // In the third case 2 is not offered and "yes" is no number, so the buttons are shown three
  // times before 0 counts. An input that ends, or a dialog that is not interactive, gives button
  // 1.
  const Case cases[] = {
      {"0\n", true, 0, 1}, {"1\n", true, 1, 1},  {"2\nyes\n0\n", true, 0, 3},
      {"", true, 1, 1},    {"0\n", false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string printed;
    EXPECT_EQ(Answer(c.input, c.interactive, &printed), c.pressed);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(printed.rfind("Update\nInstall it?\n[0] Yes  [1] No\n", 0), 0u) << printed;
    size_t prompts = 0;
    for (size_t at = printed.find("[0] Yes"); at != std::string::npos;
         at = printed.find("[0] Yes", at + 1)) {
      ++prompts;
    }
    EXPECT_EQ(prompts, static_cast<size_t>(c.prompts)) << printed;
  }
}

TEST(HostAppStartupTest, AQuitFromAWorkerIsSeenByTheLoop) {
  ASSERT_EQ(EventQueueService::InstallForCurrentThread(), NS_OK);
  UiThreadQueue::Restart();
  HostAppStartup* startup = nullptr;
  ASSERT_EQ(HostAppStartup::Install(&startup), NS_OK);
  nsCOMPtr<nsIAppStartup> service = do_GetService<nsIAppStartup>(NS_APPSTARTUP_CONTRACTID);
  nsCOMPtr<nsIEventQueueService> queues =
      do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID);
  nsCOMPtr<nsIEventQueue> ui_queue;
  ASSERT_EQ(queues->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                         getter_AddRefs(ui_queue)),
            NS_OK);
  nsCOMPtr<nsIAppStartup> proxy;
  ASSERT_EQ(NS_GetProxyForObject(ui_queue.get(), NS_GET_IID(nsIAppStartup), service.get(),
                                 PROXY_SYNC, reinterpret_cast<void**>(getter_AddRefs(proxy))),
            NS_OK);
  // The synchronous call blocks its thread until this one pumps the queue, so it needs a thread of
  // its own; a deferred launch would never become ready in the loop below.
  auto quit =
      std::async(std::launch::async, [&] { return proxy->Quit(nsIAppStartup::eForceQuit); });
  const testing::AssertionResult ran = WaitUntil(
      [&] {
        UiThreadQueue::Pump(20);
        // A zero wait only polls; blocking here would stop the pumping the worker waits for.
        return quit.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
      },
      "the proxied call");
  // A call that never ran still returns, refused, before the test ends.
  if (!ran) UiThreadQueue::Shutdown();
  // A failure returns from the test, and the future's destructor then waits for the worker. That
  // is why the queue is shut down first.
  ASSERT_TRUE(ran);
  EXPECT_EQ(quit.get(), NS_OK);
  EXPECT_EQ(startup->quit_mode(), nsIAppStartup::eForceQuit);
  // On the user-interface thread itself the proxy calls straight through.
  EXPECT_EQ(proxy->Quit(7), NS_ERROR_INVALID_ARG);
  // After shutdown a worker's call no longer waits for a loop that is gone.
  UiThreadQueue::Shutdown();
  // Again from a worker, since on this thread the proxy would not go through the queue at all.
  EXPECT_EQ(
      std::async(std::launch::async, [&] { return proxy->Quit(nsIAppStartup::eForceQuit); }).get(),
      NS_ERROR_ABORT);
  // Undoes the shutdown, which would otherwise outlast this test in the same process.
  UiThreadQueue::Restart();
  ServiceManager::UnregisterService(NS_APPSTARTUP_CONTRACTID);
  EventQueueService::Uninstall();
}

}  // namespace
