/*
 * Checks SQL functions registered on a SQLite connection by evaluating one-line select expressions
 * and comparing the resulting text or error message. The fixture opens a database file in a new
 * temporary directory, creates bare tables and prepares the statements that look up an item's
 * codes, then registers the functions with the addresses of its own statement members and cached
 * day. The status statement is prepared after registration because its text calls one of the
 * registered functions. A test can then insert rows, set the day or replace a statement, and the
 * next call sees the change through those addresses.
 */
#include "store/sql/sql_functions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// What one SQL expression gave: its text (or "NULL"), or the error message.
struct Outcome {
  // True when the statement delivered a row, so a SQL NULL still counts as ok. When it is false,
  // value holds the message from preparing or stepping.
  bool ok;
  std::string value;
};

// Both fields take part, so an error never equals a value that happens to have the same text, and
// error messages are compared word for word.
bool operator==(const Outcome& a, const Outcome& b) { return a.ok == b.ok && a.value == b.value; }

// GoogleTest finds this operator by argument-dependent lookup, so a failed EXPECT_EQ prints "value
// 3" or "error ..." for the two sides.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << (o.ok ? "value " : "error ") << o.value;
}

Outcome Value(const std::string& v) { return {true, v}; }
Outcome Error(const std::string& message) { return {false, message}; }

// The item tables and the code and status statements as the catalogue
// spells them, on a real file, with the functions registered over slots the
// fixture owns.
class SqlFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer; afterwards
    // pattern holds the real directory name.
    std::string pattern = ::testing::TempDir() + "sqlfuncXXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/account.db";
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
    // The tables have to exist before the Prepare calls below, because SQLite resolves table and
    // column names when it prepares a statement.
    Exec(
        "create table CampaignErrWarn (localCampaignId integer, code integer);"
        "create table AdGroupErrWarn (localAdGroupId integer, code integer);"
        "create table KeywordErrWarn (localKeywordId integer, code integer);"
        "create table WebsiteErrWarn (localWebsiteId integer, code integer);"
        "create table CreativeErrWarn (localCreativeId integer, code integer);"
        "create table campaigns (localid integer primary key, status integer,"
        " startDate integer, endDate integer);"
        "create table adgroups (localid integer primary key, localcampaignid integer,"
        " status integer);");
    Prepare(&overall_campaign_,
            "select distinct code from CampaignErrWarn where localCampaignId = ?");
    Prepare(&overall_ad_group_,
            "select distinct code from AdGroupErrWarn where localAdGroupId = ?");
    // Unlike the overall statement, this one keeps only codes from 1000 to 1999. A campaign
    // carrying 1017 and 2009 gives just 1017 here and both codes there.
    Prepare(&campaign_,
            "select distinct code from CampaignErrWarn where localCampaignId = ? and code "
            "between 1000 and 1999");
    Prepare(&ad_group_,
            "select distinct code from AdGroupErrWarn where localAdGroupId = ? and code "
            "between 2000 and 2999");
    Prepare(&keyword_, "select distinct code from KeywordErrWarn where localKeywordId = ?");
    Prepare(&website_, "select distinct code from WebsiteErrWarn where localWebsiteId = ?");
    Prepare(&creative_, "select distinct code from CreativeErrWarn where localCreativeId = ?");
  }

  // Statements that call the functions prepare after registration.
  void RegisterAndPrepareStatus() {
    // The slots receive the addresses of the members, not the handles in them. That is why
    // mixed_status_ may still be null at this point, and why a test can replace a statement later
    // without registering again.
    SqlFunctions::Slots slots;
    slots.overall_codes_campaign = &overall_campaign_;
    slots.overall_codes_ad_group = &overall_ad_group_;
    slots.validation_codes_campaign = &campaign_;
    slots.validation_codes_ad_group = &ad_group_;
    slots.validation_codes_keyword = &keyword_;
    slots.validation_codes_website = &website_;
    slots.validation_codes_creative = &creative_;
    slots.mixed_status_ad_group = &mixed_status_;
    slots.today = &today_;
    ASSERT_EQ(SqlFunctions::Register(db_, slots), SQLITE_OK);
    // An ad group with status 0 gives its campaign's computed status plus 100, for example 1 + 100
    // = 101 when the campaign has not started. Any other ad group status is returned as it is.
    Prepare(&mixed_status_,
            "select case when ag.status = 0 then (select CampaignStatus(c.status, c.startDate, "
            "c.endDate)  from campaigns as c where c.localid = localcampaignid)  + 100 else "
            "ag.status end from adgroups as ag where ag.localid = ?;");
  }

  void TearDown() override {
    // sqlite3_close refuses with SQLITE_BUSY while statements remain, so they go first. Finalizing
    // a null pointer does nothing, so members that a test cleared or never prepared need no check.
    for (sqlite3_stmt** slot : {&overall_campaign_, &overall_ad_group_, &campaign_, &ad_group_,
                                &keyword_, &website_, &creative_, &mixed_status_}) {
      sqlite3_finalize(*slot);
    }
    sqlite3_close(db_);
    unlink(path_.c_str());
    // rmdir removes only an empty directory, so the database file has to be gone by now.
    rmdir(dir_.c_str());
  }

  // sqlite3_exec runs the statements of the text one after another and stops at the first error,
  // so a single call can create or fill several tables.
  void Exec(const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
  }

  // ASSERT_EQ can be used only in a function returning void, so the handle is delivered through
  // slot. SQLite sets it to null when the text does not compile.
  void Prepare(sqlite3_stmt** slot, const char* sql) {
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql, -1, slot, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }

  // Evaluates one expression as a select of its own and reads the first column as text, so the
  // integer 3 compares as "3". A failure to compile carries the prefix "prepare: ", which keeps a
  // misspelt name or a wrong argument count apart from an error that a function raises while
  // running.
  Outcome Eval(const std::string& expression) {
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "select " + expression + ";";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      return Error(std::string("prepare: ") + sqlite3_errmsg(db_));
    }
    Outcome result;
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      // A null pointer here means SQL NULL. The text belongs to the statement, so Value copies it
      // into a string before the finalize below releases it.
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      result = Value(text ? reinterpret_cast<const char*>(text) : "NULL");
    } else {
      result = Error(sqlite3_errmsg(db_));
    }
    sqlite3_finalize(stmt);
    return result;
  }

  std::string dir_;
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* overall_campaign_ = nullptr;
  sqlite3_stmt* overall_ad_group_ = nullptr;
  sqlite3_stmt* campaign_ = nullptr;
  sqlite3_stmt* ad_group_ = nullptr;
  sqlite3_stmt* keyword_ = nullptr;
  sqlite3_stmt* website_ = nullptr;
  sqlite3_stmt* creative_ = nullptr;
  sqlite3_stmt* mixed_status_ = nullptr;
  // The day as a yyyymmdd integer, shared with the functions through slots.today. Zero marks an
  // empty cache.
  int32_t today_ = 0;
};

// The result is the highest class among an item's codes: 3015 gives 1, 3009 gives 2, 3005 gives 3
// and 3001 gives 4, with 0 for no codes. An exemption text removes 3005 from the reckoning, so
// keyword 2, with 3005 and 3009, falls from 3 to 2.
TEST_F(SqlFunctionsTest, ValidityIsTheWorstClassWithExemptionsForgiven) {
  RegisterAndPrepareStatus();
  // 4294970301 is 2^32 + 3005. Cut to 32 bits it would read as the exemptable 3005, and keyword 5
  // would give 0 instead of the expected 4.
  Exec(
      "insert into KeywordErrWarn values (1, 3005), (2, 3005), (2, 3009), (3, 3015),"
      " (4, 3005), (4, 3001), (5, 4294970301);"
      "insert into CampaignErrWarn values (10, 1017), (11, 1017), (11, 2009), (12, 1002);"
      "insert into CreativeErrWarn values (20, 4031), (20, 4029);"
      "insert into WebsiteErrWarn values (30, 5010);");
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"IsValidKeyword(1, 'please')", "0"},  // the only code is exempted
      {"IsValidKeyword(1, '')", "3"},
      {"IsValidKeyword(1, NULL)", "3"},
      {"IsValidKeyword(1, 7)", "3"},         // a number is no exemption text
      {"IsValidKeyword(2, 'please')", "2"},  // 3009 stays a warning
      {"IsValidKeyword(3, NULL)", "1"},
      {"IsValidKeyword(4, 'please')", "4"},  // exemption never forgives a RED
      {"IsValidKeyword(99, NULL)", "0"},
      {"IsValidKeyword(5, 'please')", "4"},  // beyond 32 bits: no exemptable code
      {"IsValidCampaign(10)", "2"},
      {"IsValidCampaign(11)", "2"},       // 2009 lies outside the campaign range
      {"OverallValidCampaign(11)", "4"},  // ... but counts overall
      {"IsValidCampaign(12)", "4"},
      {"IsValidCampaign(13)", "0"},
      {"OverallValidAdGroup(13)", "0"},
      {"IsValidCreative(20, 'x')", "1"},
      {"IsValidCreative(20, NULL)", "3"},
      {"IsValidWebsite(30, 'x')", "0"},
      {"IsValidAdGroup(5)", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression), Value(c.value)) << c.expression;
  }

  // The functions serve a grid-like query row by row.
  sqlite3_stmt* stmt = nullptr;
  // All four calls go through the one keyword statement within a single query, so each call has to
  // leave it ready for the next. A binding kept from the first keyword would repeat its 3, where
  // keywords 3 and 4 must give 1 and 4.
  ASSERT_EQ(sqlite3_prepare_v2(db_,
                               "select group_concat(v) from (select IsValidKeyword(id, NULL) as v"
                               " from (select 1 as id union all select 2 union all select 3"
                               " union all select 4) order by id);",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "3,3,1,4");
  sqlite3_finalize(stmt);
}

TEST_F(SqlFunctionsTest, ValidityStopsAtRedAndReportsFailures) {
  RegisterAndPrepareStatus();
  // A RED first row ends the scan before the failing second row runs.
  sqlite3_finalize(keyword_);
  // The parameter chooses the path. With 1 the scan meets 3001 first and stops at class 4; with 2
  // it meets 3009, which is only class 2, so it goes on to the last branch, where the text
  // argument makes CampaignStatus raise an error.
  Prepare(&keyword_,
          "select 3001 where ?1 = 1 union all select 3009 where ?1 = 2 "
          "union all select CampaignStatus('x', 0, 0)");
  EXPECT_EQ(Eval("IsValidKeyword(1, NULL)"), Value("4"));
  EXPECT_EQ(Eval("IsValidKeyword(2, NULL)"), Error("IsValid's subquery failed"));
  // The statement was reset after the failure and serves the next call.
  EXPECT_EQ(Eval("IsValidKeyword(1, NULL)"), Value("4"));

  // The storage type decides, not whether the value could be converted: the text '12' and the real
  // 1.0 are both refused, and so is NULL.
  EXPECT_EQ(Eval("IsValidCampaign('12')"),
            Error("IsValid called with a non-integral first argument"));
  EXPECT_EQ(Eval("IsValidCampaign(1.0)"),
            Error("IsValid called with a non-integral first argument"));
  EXPECT_EQ(Eval("IsValidKeyword(NULL, 'x')"),
            Error("IsValid called with a non-integral first argument"));

  // A slot whose statement failed to prepare fails the call, not the process.
  sqlite3_finalize(website_);
  // Besides standing for the failed prepare, the null keeps TearDown from finalizing the old
  // handle a second time.
  website_ = nullptr;
  EXPECT_EQ(Eval("IsValidWebsite(1, NULL)"), Error("IsValid's subquery failed"));
}

// A wrong argument type gives NULL here, where the validity and priority functions raise an error.
// Text, NULL, a blob and a real number are tried.
TEST_F(SqlFunctionsTest, CodePredicatesGiveNullForNonIntegers) {
  RegisterAndPrepareStatus();
  // The large arguments are 2^32 plus a small number. For example 4294967301 is 2^32 + 5, and
  // wrapping would turn the expected 0 into 100, the priority of state 5; 4294969305 is 2^32 +
  // 2009, and wrapping would turn the expected 1 into 0.
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"IsAnnexOnlyError(2009)", "0"},
      {"IsAnnexOnlyError(2012)", "0"},
      {"IsAnnexOnlyError(3005)", "1"},
      {"IsAnnexOnlyError('2009')", "NULL"},
      {"IsAnnexOnlyError(NULL)", "NULL"},
      {"IsPcfCode(5010)", "1"},
      {"IsPcfCode(4031)", "1"},
      {"IsPcfCode(3015)", "0"},
      {"IsPcfCode(x'01')", "NULL"},
      {"IsPcfCode(3005.0)", "NULL"},
      // Beyond 32 bits a value is no code of any list, not a wrapped one.
      {"IsPcfCode(4294970301)", "0"},
      {"IsAnnexOnlyError(4294969305)", "1"},
      {"StatePriority(4294967301)", "0"},
      {"ValidationPriority(4294967299)", "0"},
      {"MixedStatusPriority(4294967446)", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression), Value(c.value)) << c.expression;
  }
}

// Dates are yyyymmdd integers, so comparing them as numbers orders them. For a status of 0, 1 or 2
// the answer comes from the dates: 1 if the start lies after today, otherwise 2 if the end lies
// before today, otherwise 0. Both end days count as running. The statuses 3, 50 and -1 pass
// through whatever the dates are.
TEST_F(SqlFunctionsTest, CampaignStatusFollowsTheCachedToday) {
  RegisterAndPrepareStatus();
  // A non-zero day is used as it stands, so the expected results do not depend on when the test
  // runs.
  today_ = 20240615;
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"CampaignStatus(3, 20990101, 20990102)", "3"},
      {"CampaignStatus(50, 0, 0)", "50"},
      {"CampaignStatus(-1, 0, 0)", "-1"},
      {"CampaignStatus(2, 20240101, 20241231)", "0"},
      {"CampaignStatus(0, 20240615, 20240615)", "0"},
      {"CampaignStatus(0, 20240616, 20241231)", "1"},  // starts tomorrow
      {"CampaignStatus(1, 20240101, 20240614)", "2"},  // ended yesterday
      {"CampaignStatus(2, 20240616, 20240101)", "1"},  // pending wins
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression), Value(c.value)) << c.expression;
  }
  const char* message = "CampaignStatus called with non-integral argument";
  EXPECT_EQ(Eval("CampaignStatus('0', 1, 2)"), Error(message));
  EXPECT_EQ(Eval("CampaignStatus(0, NULL, 2)"), Error(message));
  // The types of all three arguments are checked first, even though status 3 would make the dates
  // irrelevant.
  EXPECT_EQ(Eval("CampaignStatus(3, 1, 2.5)"), Error(message));
  EXPECT_EQ(today_, 20240615);

  // An empty cache is filled with a real date the first time it is needed.
  today_ = 0;
  // Status 3 is answered without the dates, so the cache stays empty; the call with status 0 below
  // is the one that needs the day and fills it.
  EXPECT_EQ(Eval("CampaignStatus(3, 0, 0)"), Value("3"));
  EXPECT_EQ(today_, 0);
  EXPECT_EQ(Eval("CampaignStatus(0, 0, 99991231)"), Value("0"));
  // The value is now the real current day, so only a wide range can be checked.
  EXPECT_GT(today_, 20000101);
  EXPECT_LT(today_, 99991231);
}

// On the fixed day campaign 1 is running (0) and campaign 2 has not started (1), while 3 and 4
// keep their stored 3 and 50. Ad groups 10 to 13 have status 0 and therefore give 100, 101, 103
// and 150; 14 and 15 show their own status 1 and 2 although campaign 1 is running.
TEST_F(SqlFunctionsTest, MixedStatusCombinesAdGroupAndCampaign) {
  RegisterAndPrepareStatus();
  today_ = 20240615;
  Exec(
      "insert into campaigns values (1, 0, 20240101, 20241231), (2, 0, 20250101, 20251231),"
      " (3, 3, 20240101, 20241231), (4, 50, 0, 0);"
      "insert into adgroups values (10, 1, 0), (11, 2, 0), (12, 3, 0), (13, 4, 0),"
      " (14, 1, 1), (15, 1, 2);");
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"MixedStatusAdGroup(10)", "100"},
      {"MixedStatusAdGroup(11)", "101"},
      {"MixedStatusAdGroup(12)", "103"},
      {"MixedStatusAdGroup(13)", "150"},
      {"MixedStatusAdGroup(14)", "1"},
      {"MixedStatusAdGroup(15)", "2"},
      {"MixedStatusPriority(MixedStatusAdGroup(13))", "70"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression), Value(c.value)) << c.expression;
  }
  // An unknown ad group makes the subquery return no row, which is reported as an error and not as
  // NULL. The call after it shows that the statement can still be used.
  EXPECT_EQ(Eval("MixedStatusAdGroup(99)"), Error("MixedStatus's subquery failed"));
  EXPECT_EQ(Eval("MixedStatusAdGroup(10)"), Value("100"));
  EXPECT_EQ(Eval("MixedStatusAdGroup('10')"),
            Error("MixedStatus called with non-integral argument"));
}

// Numbers without a priority of their own, such as state 18, class 5 or mixed status 3, give 0.
// Classes 3 and 4 share the priority 50. Mixed statuses from 100 up are campaign statuses plus
// 100, so 101, a campaign that has not started, ranks 30 and 150 ranks 70.
TEST_F(SqlFunctionsTest, PrioritiesMapStatesClassesAndStatuses) {
  RegisterAndPrepareStatus();
  struct Case {
    const char* function;
    int argument;
    int priority;
  } cases[] = {
      {"StatePriority", 1, 0},          {"StatePriority", 2, 0},
      {"StatePriority", 3, 85},         {"StatePriority", 4, 75},
      {"StatePriority", 5, 100},        {"StatePriority", 6, 60},
      {"StatePriority", 7, 80},         {"StatePriority", 8, 70},
      {"StatePriority", 9, 90},         {"StatePriority", 10, 0},
      {"StatePriority", 11, 0},         {"StatePriority", 12, 72},
      {"StatePriority", 13, 86},        {"StatePriority", 14, 76},
      {"StatePriority", 15, 101},       {"StatePriority", 16, 81},
      {"StatePriority", 17, 91},        {"StatePriority", 18, 0},
      {"StatePriority", 0, 0},          {"StatePriority", -3, 0},
      {"ValidationPriority", 0, 0},     {"ValidationPriority", 1, 30},
      {"ValidationPriority", 2, 40},    {"ValidationPriority", 3, 50},
      {"ValidationPriority", 4, 50},    {"ValidationPriority", 5, 0},
      {"MixedStatusPriority", 0, 0},    {"MixedStatusPriority", 100, 0},
      {"MixedStatusPriority", 1, 10},   {"MixedStatusPriority", 103, 20},
      {"MixedStatusPriority", 101, 30}, {"MixedStatusPriority", 105, 35},
      {"MixedStatusPriority", 2, 40},   {"MixedStatusPriority", 104, 50},
      {"MixedStatusPriority", 102, 60}, {"MixedStatusPriority", 150, 70},
      {"MixedStatusPriority", 3, 0},
  };
  for (const Case& c : cases) {
    std::string expression = std::string(c.function) + "(" + std::to_string(c.argument) + ")";
    EXPECT_EQ(Eval(expression), Value(std::to_string(c.priority))) << expression;
  }
  for (const char* bad :
       {"StatePriority('1')", "ValidationPriority(NULL)", "MixedStatusPriority(1.0)"}) {
    EXPECT_EQ(Eval(bad), Error("Priority called with non-integral argument")) << bad;
  }
}

// The argument counts millionths. -5 is the delicate case: its whole part is -5 / 1000000 = 0,
// which has no sign, so the minus has to be written separately to get -0.000005.
TEST_F(SqlFunctionsTest, CurrencyPatternWritesMicrosWithSixDecimals) {
  RegisterAndPrepareStatus();
  // The smallest 64-bit integer has no positive counterpart, so it cannot simply be negated before
  // its digits are written. Its text ends in 808, where the largest integer ends in 807.
  struct Case {
    const char* argument;
    const char* value;
  } cases[] = {
      {"1500000", "1.500000"},
      {"5", "0.000005"},
      {"0", "0.000000"},
      {"1", "0.000001"},
      {"1000000", "1.000000"},
      {"123456789", "123.456789"},
      {"-5", "-0.000005"},
      {"-1500000", "-1.500000"},
      {"-123456789", "-123.456789"},
      {"9223372036854775807", "9223372036854.775807"},
      {"-9223372036854775807 - 1", "-9223372036854.775808"},
      {"1.5", "NULL"},
      {"'1500000'", "NULL"},
      {"NULL", "NULL"},
  };
  for (const Case& c : cases) {
    std::string expression = std::string("CurrencyPattern(") + c.argument + ")";
    EXPECT_EQ(Eval(expression), Value(c.value)) << expression;
  }
  // The fixed text form lets like find 1.5 in 1.500000; the raw number 1500000 holds no such text.
  EXPECT_EQ(Eval("CurrencyPattern(1500000) like '%1.5%'"), Value("1"));
}

// Contains accepts a match anywhere. ContainsWord refuses one that touches an ASCII letter or
// digit, as in 'shoe9', while a hyphen, a full stop and even the letter U+0416 count as word
// edges. It must search on after a refused match, or 'shoeshoe shoe' would give 0. An empty or
// NULL search text matches, even in a NULL text.
TEST_F(SqlFunctionsTest, ContainsMatchesCaseInsensitivelyAndByWholeWords) {
  RegisterAndPrepareStatus();
  // char(n) builds the letters outside ASCII from their code points. 201 and 233 are the capital
  // and small e with acute accent, which match because the lower case of 201 is 233.
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Contains('Red Shoes', 'SHO')", "1"},
      {"ContainsWord('Red Shoes', 'SHO')", "0"},
      {"ContainsWord('Red Shoes', 'shoes')", "1"},
      {"ContainsWord('Red Shoes', 'red')", "1"},
      {"ContainsWord('shoeshoe shoe', 'shoe')", "1"},  // only the third counts
      {"ContainsWord('shoeshoe', 'shoe')", "0"},
      {"ContainsWord('a-shoe.', 'shoe')", "1"},
      {"ContainsWord('shoe' || char(1046), 'shoe')", "1"},  // U+0416 is a boundary
      {"ContainsWord(char(1046) || 'shoe', 'SHOE')", "1"},
      {"ContainsWord('shoe9', 'shoe')", "0"},
      {"Contains('', '')", "1"},
      {"Contains(NULL, '')", "1"},
      {"ContainsWord('anything', NULL)", "1"},
      {"Contains(NULL, 'a')", "0"},
      {"Contains('abc', 'abcd')", "0"},
      {"Contains('Stra' || char(223) || 'e', char(7838))", "1"},  // ß against ẞ
      {"ContainsWord('caf' || char(201), 'CAF' || char(233))", "1"},
      // Each unit in its simple lower case: no expansion, no folding.
      {"Contains('Stra' || char(223) || 'e', 'STRASSE')", "0"},
      {"Contains('bu' || char(383), 'BUS')", "0"},               // long s
      {"Contains('o' || char(64256) || 'ice', 'office')", "0"},  // ff ligature
      {"Contains(12345, 34)", "1"},                              // numbers read as text
      {"Contains(x'', 'a')", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression), Value(c.value)) << c.expression;
  }
}

// The first call lacks a connection; the second has an open one but slots that were never filled
// in. Each shortcoming alone has to be enough for a refusal.
TEST(SqlFunctionsRegisterTest, RefusesMissingConnectionOrSlots) {
  SqlFunctions::Slots slots;
  EXPECT_EQ(SqlFunctions::Register(nullptr, slots), SQLITE_MISUSE);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_EQ(SqlFunctions::Register(db, slots), SQLITE_MISUSE);
  sqlite3_close(db);
}

}  // namespace
