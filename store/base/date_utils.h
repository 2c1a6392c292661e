// Dates held as YYYYMMDD integers: year * 10000 + month * 100 + day, with 0
// for an unset date.
//
// A date is normal when Normalize returns it unchanged; only normal dates are
// written to the service. The year passes through NSPR's 16-bit exploded
// year, so only years up to 32767 survive normalisation. All operations are
// reentrant and may be called from any thread, except SetClockForTesting.
#ifndef STORE_DATE_UTILS_H_
#define STORE_DATE_UTILS_H_

#include <cstdint>
#include <string>

#include "platform/nspr.h"

class DateUtils {
 public:
  // The clock XDaysAgoAsInt reads: microseconds since 1970 GMT, as PR_Now.
  typedef PRTime (*NowFunction)();

  // The same calendar position brought into range: day 30 of February of a
  // common year is 2 March, month 13 is January of the next year, day 0 the
  // last day of the month before.
  static int32_t Normalize(int32_t date);

  // Today's local date minus |days| days, normalised. 0 gives today.
  static int32_t XDaysAgoAsInt(int32_t days);

  // The service's "%04d-%02d-%02d" text of |date|; empty when the date is not
  // normal or its year is above 9999.
  static std::string ToSoapDate(int32_t date);

  // The date that |text| names ("2007-03-02"; anything after the day, such as
  // a time, is ignored); 0 when it is unreadable, out of range or not a
  // normal date.
  static int32_t FromSoapDate(const std::string& text);

  // Makes XDaysAgoAsInt read |now| instead of PR_Now; nullptr restores
  // PR_Now. For tests; call it only while no other thread reads dates.
  static void SetClockForTesting(NowFunction now);
};

#endif  // STORE_DATE_UTILS_H_
