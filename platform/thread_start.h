// The one way the library starts NSPR threads (download and statistics
// workers, upload passes), so that tests can make a start fail and check
// that the caller cleans up after a thread that never ran.
#ifndef PLATFORM_THREAD_START_H_
#define PLATFORM_THREAD_START_H_

#include "platform/nspr.h"

class ThreadStart {
 public:
  // PR_CreateThread with the same arguments. Returns the new thread, or null
  // when NSPR could not start it or a test made this start fail (then
  // |start| never runs). Any thread.
  static PRThread* Create(PRThreadType type, void (*start)(void*), void* arg,
                          PRThreadPriority priority, PRThreadScope scope, PRThreadState state,
                          PRUint32 stack_size);

  // From now on, after |successful_starts| more starts every start fails,
  // until ResetForTesting. Any thread.
  static void FailAfterForTesting(int successful_starts);
  // Every start goes to NSPR again. Any thread.
  static void ResetForTesting();
  // Starts refused since the last ResetForTesting. Any thread.
  static int refused_for_testing();
};

#endif  // PLATFORM_THREAD_START_H_
