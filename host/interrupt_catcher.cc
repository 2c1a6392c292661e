/*
 * Replaces the process's SIGINT handling for a catcher's lifetime; the handlers share file-wide
 * atomics with it, as a signal passes them no object.
 */
#include "host/interrupt_catcher.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> g_interrupted{false};
// The line of an ending catcher; read by its handler alone.
std::atomic<const char*> g_ending{nullptr};

void OnInterrupt(int) { g_interrupted = true; }

// Only calls that are safe in a signal handler.
void EndOnInterrupt(int) {
  const char* line = g_ending.load();
  const char* parts[] = {"ryxhost: ", line ? line : "cancelled", "\n"};
  for (const char* part : parts) {
    if (write(STDERR_FILENO, part, strlen(part)) < 0) break;
  }
  // _exit runs no destructors or atexit handlers, which could deadlock inside a signal handler.
  _exit(128 + SIGINT);
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  // Cleared before the handler goes in, so a Ctrl-C right after installation is not wiped.
  g_interrupted = false;
  struct sigaction action = {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved_);
}

InterruptCatcher::InterruptCatcher(const char* line) {
  g_interrupted = false;
  // Set before sigaction, so the handler cannot run without its line.
  g_ending = line;
  struct sigaction action = {};
  action.sa_handler = &EndOnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved_);
}

InterruptCatcher::~InterruptCatcher() { sigaction(SIGINT, &saved_, nullptr); }

bool InterruptCatcher::interrupted() const { return g_interrupted; }
