/*
 * Checks DefaultRegExp through its interface: first a table of patterns that compile, then the
 * inputs it must refuse. One object serves the whole test.
 */
#include "interfaces/default_regexp.h"

#include <gtest/gtest.h>

#include "interfaces/WIRyxRegExp.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsString.h"

namespace {

TEST(DefaultRegExpTest, MatchesWithIcuSemantics) {
  // The destructor is private, so the object is held by reference count.
  nsCOMPtr<WIRyxRegExp> regexp = new DefaultRegExp();
  // In "a:8x" the group takes ":8", which leaves the x before the $, so nothing matches. With m,
  // ^x$ matches the second of three lines.
  struct Case {
    const char16_t* pattern;
    const char16_t* flags;
    const char16_t* text;
    bool matched;
  } cases[] = {
      {u"^https?://", u"i", u"HTTP://x", true},
      {u"^https?://", u"", u"HTTP://x", false},
      {u"^https?://", u"i", u"ftp://x", false},
      {u"b+", u"", u"abbbc", true},  // found anywhere unless anchored
      {u"^b+$", u"", u"abbbc", false},
      {u"^a(:\\d+)?$", u"", u"a:80", true},
      {u"^a(:\\d+)?$", u"", u"a:8x", false},
      {u"^[a-z\\-\\[\\]]+$", u"i", u"A-[B]", true},
      {u"^x$", u"m", u"a\nx\nb", true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a call that returns NS_OK without writing
    // it fails.
    bool matched = !c.matched;
    EXPECT_EQ(regexp->Test(nsString(c.pattern), nsString(c.flags), nsString(c.text), &matched),
              NS_OK);
    EXPECT_EQ(matched, c.matched) << NS_ConvertUTF16toUTF8(c.pattern) << " on "
                                  << NS_ConvertUTF16toUTF8(c.text);
  }

  bool matched = true;
  EXPECT_EQ(regexp->Test(nsString(u"(unclosed"), nsString(u"i"), nsString(u"x"), &matched),
            NS_ERROR_INVALID_ARG);
  EXPECT_EQ(regexp->Test(nsString(u"x"), nsString(u"q"), nsString(u"x"), &matched),
            NS_ERROR_INVALID_ARG);
  EXPECT_TRUE(matched);  // failures leave the answer alone
  EXPECT_EQ(regexp->Test(nsString(u"x"), nsString(u""), nsString(u"x"), nullptr),
            NS_ERROR_NULL_POINTER);
}

}  // namespace
