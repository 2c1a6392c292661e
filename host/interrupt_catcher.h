// While one lives, Ctrl-C only raises a flag that the host's long-running
// commands poll (to stop a download, pause an upload) instead of ending the
// process; the old handling comes back when it goes.
//
// Threads: made and polled on the host's main thread; one at a time.
#ifndef HOST_INTERRUPT_CATCHER_H_
#define HOST_INTERRUPT_CATCHER_H_

#include <signal.h>

class InterruptCatcher {
 public:
  // Clears the flag and installs the handler.
  InterruptCatcher();
  // For a step that blocks and cannot be stopped midway (a sign-in): Ctrl-C
  // ends the process at once, with the line "ryxhost: |line|" on standard
  // error and the status of a program Ctrl-C ends (130). |line| must
  // outlive the catcher.
  explicit InterruptCatcher(const char* line);
  ~InterruptCatcher();

  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // Whether Ctrl-C came since this catcher was made.
  bool interrupted() const;

 private:
  struct sigaction saved_;
};

#endif  // HOST_INTERRUPT_CATCHER_H_
