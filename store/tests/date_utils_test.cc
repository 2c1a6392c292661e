#include "store/base/date_utils.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/nspr.h"

namespace {

PRTime g_fake_now = 0;
PRTime FakeNow() { return g_fake_now; }

// Local noon of the given day, so that a daylight-saving shift cannot move
// the instant to another day.
PRTime LocalNoon(int year, int month, int day) {
  PRExplodedTime t = {};
  t.tm_year = static_cast<PRInt16>(year);
  t.tm_month = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  // The local parameters need the weekday of the GMT reading.
  PR_NormalizeTime(&t, PR_GMTParameters);
  t.tm_params = PR_LocalTimeParameters(&t);
  return PR_ImplodeTime(&t);
}

class DateUtilsClockTest : public testing::Test {
 protected:
  void SetUp() override { DateUtils::SetClockForTesting(&FakeNow); }
  void TearDown() override { DateUtils::SetClockForTesting(nullptr); }
};

TEST(DateUtilsTest, NormalizeRollsPositionsIntoRange) {
  struct Case {
    int32_t in;
    int32_t out;
  } cases[] = {
      {20070302, 20070302}, {20070230, 20070302},  // day 30 of February of a common year
      {20080230, 20080301},                        // and of a leap year
      {20071301, 20080101},                        // month 13
      {20070300, 20070228},                        // day 0
      {20070100, 20061231}, {20070001, 20061201},  // month 0
      {20071231, 20071231}, {20070132, 20070201},
  };
  for (const Case& c : cases) EXPECT_EQ(DateUtils::Normalize(c.in), c.out) << c.in;
}

TEST(DateUtilsTest, ToSoapDateWritesOnlyNormalDates) {
  struct Case {
    int32_t in;
    const char* out;
  } cases[] = {
      {20070302, "2007-03-02"},
      {20071231, "2007-12-31"},
      {99991231, "9999-12-31"},
      {10000101, "1000-01-01"},
      {0, ""},
      {20070230, ""},
      {100000101, ""},
      {20071301, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DateUtils::ToSoapDate(c.in), c.out) << c.in;
}

TEST(DateUtilsTest, FromSoapDateReadsDatesAndRefusesTheRest) {
  struct Case {
    const char* in;
    int32_t out;
  } cases[] = {
      {"2007-03-02", 20070302},
      {"2007-3-2", 20070302},
      {"2007-03-02T00:00:00", 20070302},
      {"2008-02-29", 20080229},
      {"2007-02-30", 0},
      {"2007-02", 0},
      {"", 0},
      {"date", 0},
      {"2007/03/02", 0},
      {"2007-13-01", 0},
      {"2007-00-10", 0},
      {"2007-01-00", 0},
      {"-2007-01-01", 0},
      // Huge parts must not overflow into a valid-looking date.
      {"99999999999-01-01", 0},
      {"2007-99999999999-01", 0},
      {"2007-01-4294967297", 0},
      {"214748-36-47", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DateUtils::FromSoapDate(c.in), c.out) << c.in;
}

TEST_F(DateUtilsClockTest, XDaysAgoCountsBackFromTheClock) {
  g_fake_now = LocalNoon(2007, 3, 15);
  EXPECT_EQ(DateUtils::XDaysAgoAsInt(0), 20070315);
  EXPECT_EQ(DateUtils::XDaysAgoAsInt(1), 20070314);
  EXPECT_EQ(DateUtils::XDaysAgoAsInt(15), 20070228);
  EXPECT_EQ(DateUtils::XDaysAgoAsInt(-17), 20070401);

  g_fake_now = LocalNoon(2007, 5, 1);
  EXPECT_EQ(DateUtils::XDaysAgoAsInt(1), 20070430);
  g_fake_now = LocalNoon(2008, 3, 1);
  EXPECT_EQ(DateUtils::XDaysAgoAsInt(1), 20080229);
  g_fake_now = LocalNoon(2007, 1, 1);
  EXPECT_EQ(DateUtils::XDaysAgoAsInt(1), 20061231);
  EXPECT_EQ(DateUtils::XDaysAgoAsInt(365), 20060101);
}

// Runs the clock tests in a zone with daylight saving time, putting the
// process's zone back afterwards.
class DateUtilsDaylightSavingTest : public DateUtilsClockTest {
 protected:
  void SetUp() override {
    DateUtilsClockTest::SetUp();
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) old_tz_ = tz;
    setenv("TZ", "America/New_York", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", old_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    DateUtilsClockTest::TearDown();
  }

  // The instant of the given local wall-clock time.
  static PRTime LocalTime(int year, int month, int day, int hour, int minute) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<PRTime>(mktime(&t)) * PR_USEC_PER_SEC;
  }

  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_F(DateUtilsDaylightSavingTest, DaysBackAcrossAClockChangeKeepTheCalendarDate) {
  // Daylight saving time began on 11 March 2007 and ended on 4 November.
  // Just after midnight and just before it, counting back over the change
  // must not move the date by the hour the clock jumped.
  struct Case {
    int month, day, hour, minute, days_ago;
    int32_t expected;
  } cases[] = {
      {3, 12, 0, 30, 2, 20070310},  {3, 12, 23, 30, 2, 20070310}, {11, 5, 0, 30, 2, 20071103},
      {11, 5, 23, 30, 2, 20071103}, {3, 10, 0, 30, -2, 20070312}, {11, 3, 23, 30, -2, 20071105},
  };
  for (const Case& c : cases) {
    g_fake_now = LocalTime(2007, c.month, c.day, c.hour, c.minute);
    EXPECT_EQ(DateUtils::XDaysAgoAsInt(c.days_ago), c.expected)
        << c.month << "/" << c.day << " " << c.hour << ":" << c.minute << " minus " << c.days_ago;
    EXPECT_EQ(DateUtils::XDaysAgoAsInt(0), 20070000 + c.month * 100 + c.day);
  }
}

}  // namespace
