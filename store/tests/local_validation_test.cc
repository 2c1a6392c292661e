/*
 * Checks local validation in three layers: plain functions that sort codes and measure text, the
 * thread test that decides whether validation runs, and URL checks that depend on a regexp from
 * the application service. Most tests walk a table of inputs and expected results. The event-queue
 * service and the registered application outlive a single test unless removed, so the tests that
 * install them also take them away. FakeApplication stands in for the application and can be given
 * no regexp, which exercises the failure path.
 */
#include "store/base/local_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "interfaces/WIRyxRegExpHolder.h"
#include "interfaces/default_regexp.h"
#include "interfaces/ryx_iids.h"
#include "platform/event_queue_service.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

TEST(LocalValidationTest, ClassifiesCodes) {
  struct Case {
    int code;
    int validation_class;
  } cases[] = {
      {0, 0},    {3015, 1}, {4029, 1}, {5000, 1}, {1008, 2}, {1017, 2}, {2012, 2}, {3009, 2},
      {3052, 2}, {3056, 2}, {3063, 2}, {4011, 2}, {5002, 2}, {3005, 3}, {4002, 3}, {4031, 3},
      {5006, 3}, {5010, 3}, {5001, 4}, {3055, 4}, {3064, 4}, {2009, 4}, {-1, 4},   {9999, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyValidationCode(c.code), c.validation_class) << c.code;
  }
  // The three policy-check predicates cover exactly the class-3 codes.
  for (int code = -10; code < 6000; ++code) {
    // Fails in both directions: when a class-3 code is claimed by no predicate, and when a
    // predicate claims a code of another class.
    bool pcf = IsKeywordPcfValidationCode(code) || IsWebsitePcfValidationCode(code) ||
               IsCreativePcfValidationCode(code);
    EXPECT_EQ(pcf, ClassifyValidationCode(code) == 3) << code;
  }
  EXPECT_FALSE(IsAnnexOnlyValidationCode(2009));
  EXPECT_FALSE(IsAnnexOnlyValidationCode(2012));
  EXPECT_TRUE(IsAnnexOnlyValidationCode(2008));
  // Probes the edges of the code ranges. For example, 1006 and 1009 are false while their
  // neighbours 1005 and 1010 in the next loop are true; 2012 is false although 2010 and 2011 are
  // true.
  for (int code : {1006, 1009, 2005, 2009, 2012, 3050, 3063, 5050, 5053}) {
    EXPECT_FALSE(IsSingleItemValidationCode(code)) << code;
  }
  for (int code : {0, 1005, 1010, 2004, 2010, 2011, 3049, 3064, 5049, 5054}) {
    EXPECT_TRUE(IsSingleItemValidationCode(code)) << code;
  }
}

// A well-formed keyword construct counts as its default text alone: "Buy " is 4, "Red Shoes" 9 and
// " now" 4, which makes 17. The construct ends at the first closing brace, so {keyword:a{b}c}
// leaves "a{b" and "c}", 5 in all. A malformed one is counted as written, braces included.
TEST(LocalValidationTest, MeasuresAdvertisementText) {
  const std::u16string kAlef = u"\u05D0";
  const std::u16string kArabic = u"\u0628";
  struct Case {
    std::u16string text;
    int width;
    bool malformed;
  } cases[] = {
      {u"", 0, false},
      {u"Buy {KeyWord:Red Shoes} now", 17, false},
      {u"{kEYwORD:x}", 1, false},
      {u"{keyword:}", 10, true},
      {u"{keyword", 8, true},
      {u"{keyword:abc", 12, true},
      {u"{keywordx}", 10, true},
      {u"{key}", 5, false},
      {u"{", 1, false},
      {u"{{keyword:x}", 12, false},  // the second brace is not an opener
      {u"{keyword:a{b}c}", 5, false},
      {u"{keyword:a} {keyword:b}", 3, false},
      {u"\U0001F600", 2, false},  // a surrogate pair counts once, as 2
      {u"\xD800x", 3, false},     // an unpaired surrogate counts 2
      {kArabic, 2, false},
      {kAlef, 1, false},
      {u"\u4E2D\u6587", 4, false},
      {u"\u20AC\u2122\uFF61", 3, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the check passes only if DisplayWidth
    // writes the flag.
    bool malformed = !c.malformed;
    EXPECT_EQ(DisplayWidth(c.text, &malformed), c.width) << NS_ConvertUTF16toUTF8(c.text);
    EXPECT_EQ(malformed, c.malformed) << NS_ConvertUTF16toUTF8(c.text);
  }
  EXPECT_EQ(DisplayWidth(u"abc", nullptr), 3);
  ScanTextWithDKI(u"abc", nullptr, nullptr, nullptr);  // nothing asked, nothing done
}

// The first strong character decides, looking through a well-formed construct to its default text.
// Hebrew after "Shop " therefore reads left to right, but Hebrew after "123 " reads right to left.
TEST(LocalValidationTest, TellsTextDirection) {
  const std::u16string kHebrew = u"\u05E9\u05DC\u05D5\u05DD";
  const std::u16string kArabic = u"\u0645\u0631\u062D\u0628\u0627";
  struct Case {
    std::u16string text;
    bool rtl;
  } cases[] = {
      {u"", false},
      {kHebrew, true},
      {kArabic, true},
      {u"123 " + kHebrew, true},  // digits are not strong
      {u"Shop " + kHebrew, false},
      {u"{keyword:" + kHebrew + u"}", true},
      {u"{keyword:" + kHebrew, false},  // open construct shows as its opener
      {kHebrew + u" {keyword:x", true},
      {u"{key" + kHebrew, false},       // the partial word reads left to right
      {u"{keyword}" + kHebrew, false},  // malformed construct
      {u"123", false},
      {u"-1'234.56", false},             // an amount: ASCII alone
      {u"{KeyWord:12%} \u00E9", false},  // a letter past ASCII settles it
      {u"\U00010900", false},            // Phoenician lies outside the class table
      {u"\U00010800", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTextRtl(c.text), c.rtl) << NS_ConvertUTF16toUTF8(c.text);
    bool rtl = !c.rtl;
    bool malformed = false;
    int width = 0;
    // Asks for all three results at once; the direction must match IsTextRtl, which asks for
    // nothing else.
    ScanTextWithDKI(c.text, &malformed, &width, &rtl);
    EXPECT_EQ(rtl, c.rtl) << "full scan of " << NS_ConvertUTF16toUTF8(c.text);
  }
}

TEST(LocalValidationTest, RunsOnlyOnTheUserInterfaceThread) {
  EXPECT_FALSE(IsDoLocalValidation());  // no event-queue service
  ASSERT_EQ(EventQueueService::InstallForCurrentThread(), NS_OK);
  EXPECT_TRUE(IsDoLocalValidation());
  // Starts as true, so only the worker's own answer can make it false; join must come before the
  // read.
  bool on_worker = true;
  std::thread worker([&] { on_worker = IsDoLocalValidation(); });
  worker.join();
  EXPECT_FALSE(on_worker);
  EventQueueService::Uninstall();
  EXPECT_FALSE(IsDoLocalValidation());
}

// The application service as far as local validation sees it.
class FakeApplication : public WIRyxRegExpHolder {
  NS_DECL_ISUPPORTS
 public:
  explicit FakeApplication(WIRyxRegExp* regexp) : regexp_(regexp) {}
  // On success the caller receives its own reference and must release it. On either error *result
  // is left untouched.
  NS_IMETHOD GetRegExp(WIRyxRegExp** result) override {
    if (!result) return NS_ERROR_NULL_POINTER;
    if (!regexp_) return NS_ERROR_UNEXPECTED;
    *result = regexp_.get();
    (*result)->AddRef();
    return NS_OK;
  }

 private:
  ~FakeApplication() override = default;
  nsCOMPtr<WIRyxRegExp> regexp_;
};

NS_IMPL_QUERY_INTERFACE(FakeApplication, WIRyxRegExpHolder)

class UrlValidatorTest : public ::testing::Test {
 protected:
  void Install(WIRyxRegExp* regexp) {
    // Holds a reference while the fake is being registered and drops it on return. Both tests
    // install before they make a validator, so it does not matter here when the validator fetches
    // the regexp.
    nsCOMPtr<WIRyxRegExpHolder> application = new FakeApplication(regexp);
    ASSERT_EQ(ServiceManager::RegisterInstance(RYX_APPLICATION_CONTRACTID, application.get()),
              NS_OK);
  }
  // Without this, the next test would find the application still registered, and the first pass of
  // FailsEveryTestWithoutARegExp needs it absent.
  void TearDown() override { ServiceManager::UnregisterService(RYX_APPLICATION_CONTRACTID); }
};

TEST_F(UrlValidatorTest, ChecksUrlsWithTheApplicationsRegExp) {
  Install(new DefaultRegExp());
  UrlValidator validator;
  struct Case {
    const char* url;
    bool valid;        // IsValid without conditional sections
    bool conditional;  // IsValid with them
    bool display;      // IsValidDisplayUrl
  } cases[] = {
      {"http://a.b/c?d=e", true, true, true},
      {"HTTPS://Www.Example.COM:8080/x_y/{z}~[1]|`", true, true, false},  // no port
      {"a.b/c", false, false, true},
      {"http://a/c", false, false, false},
      {"http://a.b/c d", false, false, true},  // a space only passes the display pattern
      {"http://a.b/{ifsearch:s}", true, true, true},
      {"{ifsearch:http://a.b/s}{ifcontent:http://c.d/t}", false, true, false},
      {"{ifcontent:http://c.d/t}{ifsearch:http://a.b/s}", false, true, false},
      {"{ifsearch:http://a.b/s}", false, false, false},
      {"{ifsearch:http://a.b/s", false, false, false},
      {"{ifsearch:http://a.b/s}{ifcontent:not a url}", false, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validator.IsValid(c.url, false), c.valid) << c.url;
    EXPECT_EQ(validator.IsValid(c.url, true), c.conditional) << c.url;
    EXPECT_EQ(validator.IsValidDisplayUrl(c.url), c.display) << c.url;
    // With true as its second argument, TestIfUrl must agree with the display check.
    EXPECT_EQ(validator.TestIfUrl(c.url, true), c.display) << c.url;
  }
  EXPECT_TRUE(validator.UrlHasScheme("HtTpS://x"));
  EXPECT_TRUE(validator.UrlHasScheme("http://"));
  EXPECT_FALSE(validator.UrlHasScheme("www.x.com"));
  EXPECT_FALSE(validator.UrlHasScheme(" http://x"));
}

TEST_F(UrlValidatorTest, FailsEveryTestWithoutARegExp) {
  // The first pass has no application registered at all; in the second it is there, but GetRegExp
  // returns NS_ERROR_UNEXPECTED. The validator is made anew in each pass, so nothing carries over.
  // Even UrlHasScheme needs the regexp.
  for (bool with_application : {false, true}) {
    if (with_application) Install(nullptr);  // the user interface handed none in
    UrlValidator validator;
    EXPECT_FALSE(validator.IsValid("http://a.b/c", false));
    EXPECT_FALSE(validator.IsValid("http://a.b/c", true));
    EXPECT_FALSE(validator.IsValidDisplayUrl("a.b"));
    EXPECT_FALSE(validator.TestIfUrl("http://a.b/c", false));
    EXPECT_FALSE(validator.UrlHasScheme("http://a.b/c"));
  }
}

// Text outside the sections is kept, and every section of either kind is handled: with ifsearch
// kept, x, a, y, z and c remain and b goes. The result is empty unless both kinds occur and each
// has its own closing brace; in "{ifsearch:a{ifcontent:b}" the kept section takes the only one.
TEST(UnbracketTest, OpensKeptSectionsAndDropsTheOthers) {
  struct Case {
    const char* url;
    const char* keep;
    const char* drop;
    const char* result;
  } cases[] = {
      {"{ifsearch:a}{ifcontent:b}", "{ifsearch:", "{ifcontent:", "a"},
      {"{ifsearch:a}{ifcontent:b}", "{ifcontent:", "{ifsearch:", "b"},
      {"x{ifsearch:a}y{ifcontent:b}z{ifsearch:c}", "{ifsearch:", "{ifcontent:", "xayzc"},
      {"{ifsearch:a}", "{ifsearch:", "{ifcontent:", ""},              // nothing to drop
      {"{ifcontent:b}", "{ifsearch:", "{ifcontent:", ""},             // nothing to keep
      {"{ifsearch:a{ifcontent:b}", "{ifsearch:", "{ifcontent:", ""},  // close used up
      {"{ifsearch:a}{ifcontent:b", "{ifsearch:", "{ifcontent:", ""},
      {"", "{ifsearch:", "{ifcontent:", ""},
      {"{ifsearch:a}{ifcontent:b}", "", "{ifcontent:", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlValidator::Unbracket(c.url, c.keep, c.drop, "}"), c.result) << c.url;
  }
}

}  // namespace
