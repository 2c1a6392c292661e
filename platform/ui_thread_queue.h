// Calls handed to the user-interface thread, either waited for (what a
// synchronous proxy does) or queued and left (an asynchronous proxy). The
// user-interface thread runs them in the order they were posted when it
// pumps (the host's loop, or a test).
//
// Any thread may post; only the user-interface thread may pump.
#ifndef PLATFORM_UI_THREAD_QUEUE_H_
#define PLATFORM_UI_THREAD_QUEUE_H_

#include <functional>
#include <thread>

#include "platform/nsIEventQueueService.h"
#include "platform/nscore.h"

class UiThreadQueue {
 public:
  // Runs |call| on the thread of |queue| and returns its result. On that
  // thread it is called at once. Otherwise the caller blocks until the
  // thread has pumped and run it. NS_ERROR_NULL_POINTER for a null queue;
  // NS_ERROR_ABORT, without running it, after Shutdown or once the calling
  // thread's calls were aborted (AbortCallsFrom) while it still waited.
  static nsresult PostAndWait(nsIEventQueue* queue, std::function<nsresult()> call);

  // Queues |call| to run on the thread of |queue| at its next pump, also
  // when posted from that thread, and returns at once. NS_ERROR_NULL_POINTER
  // for a null queue or call; NS_ERROR_ABORT after Shutdown, when |call| is
  // destroyed without running. A queued call that Shutdown drops is
  // destroyed without running, outside the queue's lock.
  static nsresult Post(nsIEventQueue* queue, std::function<void()> call);

  // Runs the calls posted so far, waiting up to |wait_ms| for a first one.
  // Returns how many ran. User-interface thread only.
  static int Pump(int wait_ms);

  // Makes the calls of |thread| that wait, and those it posts later, fail
  // with NS_ERROR_ABORT: for a worker being stopped while it waits for the
  // thread that stops it.
  static void AbortCallsFrom(std::thread::id thread);

  // Forgets an aborted |thread| once it has ended (its id may be reused).
  static void Forget(std::thread::id thread);

  // How many calls of other threads wait in PostAndWait for a pump (tests:
  // to act once a worker waits for the user-interface thread).
  static int WaitingCalls();

  // Every waiting and later call fails with NS_ERROR_ABORT (the
  // application is ending).
  static void Shutdown();
  // Takes calls again and forgets the aborted threads (tests; a host's
  // start).
  static void Restart();
};

#endif  // PLATFORM_UI_THREAD_QUEUE_H_
