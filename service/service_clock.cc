/*
 * Gives the retry loop its time and its sleeps: g_clock holds a replacement clock or null for the
 * system one, and a sleep with a header goes through WaitForCancel, so Cancel ends it early.
 */
#include "service/service_clock.h"

#include <atomic>

#include "service/ryx_soap_header.h"

namespace {

class SystemClock : public ServiceClock {
 public:
  PRIntervalTime Now() override { return PR_IntervalNow(); }
  void SleepMs(int32_t ms, RyxSoapHeader* header) override {
    if (ms <= 0) return;
    if (header) {
      header->WaitForCancel(ms);
    } else {
      PR_Sleep(PR_MillisecondsToInterval(static_cast<PRUint32>(ms)));
    }
  }
};

SystemClock& TheSystemClock() {
  // Never deleted, so a thread still running at process exit can use it.
  static SystemClock* clock = new SystemClock();
  return *clock;
}

std::atomic<ServiceClock*> g_clock{nullptr};

}  // namespace

ServiceClock* ServiceClock::Get() {
  ServiceClock* clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock : &TheSystemClock();
}

ServiceClock* ServiceClock::SetForTesting(ServiceClock* clock) {
  ServiceClock* old = g_clock.exchange(clock, std::memory_order_acq_rel);
  return old ? old : &TheSystemClock();
}
