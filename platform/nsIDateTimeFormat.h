// Formats calendar dates and times in a locale's conventions.
#ifndef PLATFORM_NSIDATETIMEFORMAT_H_
#define PLATFORM_NSIDATETIMEFORMAT_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsString.h"

#define NS_IDATETIMEFORMAT_IID                                                     \
  {                                                                                \
    0x06688911, 0x7aa1, 0x474e, { 0x8d, 0x09, 0xd8, 0x96, 0x68, 0x32, 0x8a, 0x2e } \
  }

// The class id under which the formatter service is found.
#define NS_DATETIMEFORMAT_CID                                                      \
  {                                                                                \
    0x2503c5c9, 0x686c, 0x4ce8, { 0x92, 0xa7, 0x3d, 0x99, 0xa6, 0xbb, 0x02, 0x08 } \
  }

// Date and time format selectors.
enum nsDateFormatSelector : int32_t {
  kDateFormatNone = 0,
  kDateFormatLong = 1,
  kDateFormatShort = 2,
};
enum nsTimeFormatSelector : int32_t {
  kTimeFormatNone = 0,
  kTimeFormatSeconds = 1,
  kTimeFormatNoSeconds = 2,
};

class nsIDateTimeFormat : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IDATETIMEFORMAT_IID)

  // Writes |year|-|month|-|day| (month 1 to 12), at local midnight, in the
  // default locale's form that the selectors pick. NS_ERROR_INVALID_ARG for
  // a month or day out of range or both selectors none; NS_ERROR_FAILURE
  // when the formatter cannot be made. Any thread.
  NS_IMETHOD FormatDate(int32_t date_format, int32_t time_format, int32_t year, int32_t month,
                        int32_t day, nsAString& result) = 0;
};

#endif  // PLATFORM_NSIDATETIMEFORMAT_H_
