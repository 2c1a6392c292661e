/*
 * Passes points to one atomic handler, loaded once so that removing it cannot null the call.
 */
#include "platform/crash_point.h"

#include <atomic>

namespace {

std::atomic<CrashPoint::Handler> g_handler{nullptr};

}  // namespace

void CrashPoint::Reach(const char* point) {
  Handler handler = g_handler.load();
  if (handler) handler(point);
}

void CrashPoint::SetHandler(Handler handler) { g_handler.store(handler); }
