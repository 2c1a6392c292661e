// The clock of the service call retry loop: the NSPR interval clock and a
// sleep that the call's header can cut short, behind one seam so that tests
// can replace them and measure the loop's sleeps without waiting.
#ifndef SERVICE_SERVICE_CLOCK_H_
#define SERVICE_SERVICE_CLOCK_H_

#include <cstdint>

#include "platform/nspr.h"

class RyxSoapHeader;

class ServiceClock {
 public:
  virtual ~ServiceClock() = default;

  // The current interval time (wraps; compare differences only).
  virtual PRIntervalTime Now() = 0;
  // Blocks the calling thread for |ms| milliseconds, or less when |header|
  // (may be null) is cancelled meanwhile: a cancel never waits out a
  // back-off.
  virtual void SleepMs(int32_t ms, RyxSoapHeader* header) = 0;

  // Milliseconds from |since| to now on this clock.
  uint32_t MillisecondsSince(PRIntervalTime since) {
    return PR_IntervalToMilliseconds(static_cast<PRIntervalTime>(Now() - since));
  }

  // The clock in use: the system's unless a test installed another. Any
  // thread may call it.
  static ServiceClock* Get();
  // Makes |clock| (not owned; null: the system's) the clock in use and
  // returns the one before. Only while no service call runs.
  static ServiceClock* SetForTesting(ServiceClock* clock);
};

#endif  // SERVICE_SERVICE_CLOCK_H_
