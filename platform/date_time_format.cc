/*
 * Formats a calendar date as text through ICU. FormatDate maps its two selectors to ICU styles,
 * turns the year, month and day into a moment at midnight in the default time zone, and prints
 * that moment. Install registers one shared instance by class ID.
 */
#include "platform/date_time_format.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include "platform/nsServiceByCID.h"

NS_IMPL_QUERY_INTERFACE(DateTimeFormat, nsIDateTimeFormat)

namespace {

const nsCID kDateTimeFormatCid = NS_DATETIMEFORMAT_CID;

UDateFormatStyle DateStyle(int32_t selector) {
  switch (selector) {
    case kDateFormatLong: return UDAT_LONG;
    case kDateFormatShort: return UDAT_SHORT;
    // An unknown selector leaves this part out; FormatDate refuses only when both parts are left
    // out.
    default: return UDAT_NONE;
  }
}

UDateFormatStyle TimeStyle(int32_t selector) {
  switch (selector) {
    case kTimeFormatSeconds: return UDAT_MEDIUM;
    case kTimeFormatNoSeconds: return UDAT_SHORT;
    default: return UDAT_NONE;
  }
}

}  // namespace

nsresult DateTimeFormat::Install() {
  nsCOMPtr<nsIDateTimeFormat> service = new DateTimeFormat();
  return RegisterServiceByCID(kDateTimeFormatCid, service);
}

nsresult DateTimeFormat::Uninstall() { return UnregisterServiceByCID(kDateTimeFormatCid); }

NS_IMETHODIMP DateTimeFormat::FormatDate(int32_t date_format, int32_t time_format, int32_t year,
                                         int32_t month, int32_t day, nsAString& result) {
  UDateFormatStyle date_style = DateStyle(date_format);
  UDateFormatStyle time_style = TimeStyle(time_format);
  if (month < 1 || month > 12 || day < 1 || day > 31 ||
      (date_style == UDAT_NONE && time_style == UDAT_NONE)) {
    return NS_ERROR_INVALID_ARG;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar = ucal_open(nullptr, -1, nullptr, UCAL_GREGORIAN, &status);
  if (U_FAILURE(status)) return NS_ERROR_FAILURE;
  // ICU counts months from 0, so March, 3 here, is passed as 2.
  ucal_setDateTime(calendar, year, month - 1, day, 0, 0, 0, &status);
  UDate when = ucal_getMillis(calendar, &status);
  ucal_close(calendar);
  // ICU calls do nothing once |status| holds a failure, so one test covers both calls above.
  if (U_FAILURE(status)) return NS_ERROR_FAILURE;

  // The time style comes before the date style. The null time zone is the default one, as for the
  // calendar, so the day does not shift.
  UDateFormat* format =
      udat_open(time_style, date_style, nullptr, nullptr, -1, nullptr, 0, &status);
  if (U_FAILURE(status)) return NS_ERROR_FAILURE;
  UChar buffer[128];
  int32_t length = udat_format(format, when, buffer, 128, nullptr, &status);
  // |length| is then the full length needed: a text of 200 units fails first, then exactly fills a
  // string of 200. That leaves no room for a terminator, hence the warning let through below.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    std::u16string longer(length, u'\0');
    status = U_ZERO_ERROR;
    udat_format(format, when, longer.data(), length, nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return NS_ERROR_FAILURE;
    result.assign(longer);
    return NS_OK;
  }
  udat_close(format);
  if (U_FAILURE(status)) return NS_ERROR_FAILURE;
  result.assign(buffer, length);
  return NS_OK;
}
