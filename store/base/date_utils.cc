#include "store/base/date_utils.h"

#include <cctype>
#include <cstring>

#include "store/base/string_printf.h"

namespace {

constexpr int32_t kMaxSoapYear = 9999;
// The exploded time's year is 16 bits wide.
constexpr int64_t kMaxExplodedYear = 32767;

DateUtils::NowFunction g_now = nullptr;

int32_t FromExploded(const PRExplodedTime& t) {
  return static_cast<int32_t>(t.tm_year) * 10000 + (t.tm_month + 1) * 100 + t.tm_mday;
}

// Reads an integer as "%d" does (leading white space, an optional sign,
// digits), saturating far beyond any valid date part instead of overflowing.
bool ReadInt(const char** cursor, int64_t* out) {
  const char* p = *cursor;
  while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t value = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    if (value < 1000000000) value = value * 10 + (*p - '0');
    ++p;
  }
  *out = negative ? -value : value;
  *cursor = p;
  return true;
}

}  // namespace

int32_t DateUtils::Normalize(int32_t date) {
  PRExplodedTime t;
  memset(&t, 0, sizeof(t));
  t.tm_mday = date % 100;
  t.tm_month = (date / 100) % 100 - 1;
  t.tm_year = static_cast<PRInt16>(date / 10000);
  PR_NormalizeTime(&t, PR_GMTParameters);
  return FromExploded(t);
}

int32_t DateUtils::XDaysAgoAsInt(int32_t days) {
  PRTime now = g_now ? g_now() : PR_Now();
  PRExplodedTime t;
  PR_ExplodeTime(now, PR_LocalTimeParameters, &t);
  if (days != 0) {
    // Calendar arithmetic on the date alone: normalising the local time
    // would move the wall clock by the hour of a daylight-saving change in
    // between, and near midnight that is another day.
    PRExplodedTime date;
    memset(&date, 0, sizeof(date));
    date.tm_year = t.tm_year;
    date.tm_month = t.tm_month;
    date.tm_mday = t.tm_mday - days;
    PR_NormalizeTime(&date, PR_GMTParameters);
    return FromExploded(date);
  }
  return FromExploded(t);
}

std::string DateUtils::ToSoapDate(int32_t date) {
  if (Normalize(date) != date) return std::string();
  int32_t year = date / 10000;
  if (year > kMaxSoapYear) return std::string();
  return StringPrintf("%04d-%02d-%02d", year, (date / 100) % 100, date % 100);
}

int32_t DateUtils::FromSoapDate(const std::string& text) {
  const char* p = text.c_str();
  int64_t year, month, day;
  if (!ReadInt(&p, &year) || *p++ != '-' || !ReadInt(&p, &month) || *p++ != '-' ||
      !ReadInt(&p, &day)) {
    return 0;
  }
  // Checked before combining, so no part can overflow into another.
  if (year < 0 || year > kMaxExplodedYear || month < 1 || month > 12 || day < 1 || day > 31) {
    return 0;
  }
  int32_t date = static_cast<int32_t>(year * 10000 + month * 100 + day);
  return Normalize(date) == date ? date : 0;
}

void DateUtils::SetClockForTesting(NowFunction now) { g_now = now; }
