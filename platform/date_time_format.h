// The date-time formatter of our runtime stand-in, over ICU's date
// formats in the default locale. Stateless: any thread may call it.
#ifndef PLATFORM_DATE_TIME_FORMAT_H_
#define PLATFORM_DATE_TIME_FORMAT_H_

#include "platform/nsIDateTimeFormat.h"

class DateTimeFormat : public nsIDateTimeFormat {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Registers the formatter under NS_DATETIMEFORMAT_CID, replacing any
  // registered before. Returns the registration's result.
  static nsresult Install();
  static nsresult Uninstall();

  NS_IMETHOD FormatDate(int32_t date_format, int32_t time_format, int32_t year, int32_t month,
                        int32_t day, nsAString& result) override;

 private:
  DateTimeFormat() = default;
  ~DateTimeFormat() override = default;
};

#endif  // PLATFORM_DATE_TIME_FORMAT_H_
