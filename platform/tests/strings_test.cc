/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, and comparison and lowering of
 * case on UTF-16 text. Malformed input is never an error here: it turns into U+FFFD.
 */
#include <gtest/gtest.h>

#include "platform/nsString.h"

namespace {

TEST(StringsTest, Utf8RoundTripKeepsEveryPlane) {
  // Holds characters of one, two, three and four UTF-8 bytes; the last becomes a surrogate pair in
  // UTF-16.
  const std::string utf8 = "m\xC3\xBCnchen \xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x98\x80";
  NS_ConvertUTF8toUTF16 wide(utf8);
  EXPECT_EQ(wide, std::u16string(u"münchen 北京 \U0001F600"));
  EXPECT_EQ(NS_ConvertUTF16toUTF8(wide), utf8);
}

TEST(StringsTest, MalformedInputBecomesReplacementCharacter) {
  NS_ConvertUTF8toUTF16 wide(
      std::string("a\xFF"
                  "b"));
  EXPECT_EQ(wide, std::u16string(u"a\uFFFDb"));
  std::u16string lone(u"x");
  lone.push_back(char16_t(0xD800));
  EXPECT_EQ(NS_ConvertUTF16toUTF8(lone), "x\xEF\xBF\xBD");
}

TEST(StringsTest, NativePathsPassThroughAsUtf8) {
  nsCString native("/home/\xC3\xA9t\xC3\xA9/ryx.db");
  nsString unicode;
  ASSERT_EQ(NS_CopyNativeToUnicode(native, unicode), NS_OK);
  nsCString back;
  AppendUTF16toUTF8(unicode, back);
  EXPECT_EQ(back, native);
}

TEST(StringsTest, CaseInsensitiveComparatorLowersEachUnit) {
  nsCaseInsensitiveStringComparator cmp;
  // Units are lowered one at a time and not expanded: after "stra", U+00DF meets "s" (U+0073) and
  // is greater, so it does not count as "ss". Likewise U+017F is already lower case and stays
  // different from "s", while U+1E9E lowers to U+00DF and is equal.
  EXPECT_GT(cmp(u"Stra\u00DFe", u"STRASSE"), 0);
  EXPECT_GT(cmp(u"\u017F", u"s"), 0);
  EXPECT_EQ(cmp(u"\u1E9E", u"\u00DF"), 0);
  EXPECT_EQ(cmp(u"\u00C9T\u00C9", u"\u00E9t\u00E9"), 0);
  EXPECT_LT(cmp(u"ab", u"ABC"), 0);
  EXPECT_LT(cmp(u"apple", u"Banana"), 0);
  EXPECT_GT(cmp(u"b", u"A"), 0);
}

TEST(StringsTest, LowerCasing) {
  nsString text(u"Red SHOES \u00C4");
  ToLowerCase(text);
  EXPECT_EQ(text, std::u16string(u"red shoes \u00E4"));
}

}  // namespace
