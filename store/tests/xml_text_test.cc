// Which texts the service's XML can carry, in UTF-8 and UTF-16.
#include "store/base/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlTextTest, FindsTheFirstCharacterXmlCannotCarry) {
  // What is reported depends on the fault. Well-formed but forbidden characters give their code
  // point, so EF BF BE gives 0xFFFE; malformed sequences give their first byte, so "cut \xE2\x82"
  // gives 0xE2. The explicit length 8 keeps the text behind the embedded NUL.
  struct Case {
    std::string utf8;
    bool found;
    uint32_t code_point;
  } cases[] = {
      {"running shoes", false, 0},
      {"", false, 0},
      {"tab\there, line\nfeed, return\r", false, 0},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x91\x9F", false, 0},  // é, €, a shoe emoji
      {"\xEF\xBF\xBD replacement", false, 0},
      {"bell\x07", true, 0x07},
      {std::string("nul\0here", 8), true, 0x00},
      {"\x01start", true, 0x01},
      {"esc\x1b[0m", true, 0x1B},
      {"delete\x7f is fine", false, 0},
      {"\xEF\xBF\xBE not a character", true, 0xFFFE},
      {"\xEF\xBF\xBF", true, 0xFFFF},
      {"latin1 caf\xE9", true, 0xE9},  // a byte that begins no character
      {"overlong \xC0\xAF", true, 0xC0},
      {"surrogate \xED\xA0\x80", true, 0xED},
      {"cut \xE2\x82", true, 0xE2},
      {"beyond \xF4\x90\x80\x80", true, 0xF4},
  };
  for (const Case& c : cases) {
    // Matches no expected value, so a hit that leaves the output unwritten fails.
    uint32_t code_point = 12345;
    EXPECT_EQ(FindNonXmlChar(c.utf8, &code_point), c.found) << c.utf8;
    if (c.found) {
      EXPECT_EQ(code_point, c.code_point) << c.utf8;
    }
  }
}

// Checks the encoding alone, so a bell passes. The offset is where the bad sequence begins: 3 for
// "ok " and a cut four-byte character, not the end of the text.
TEST(XmlTextTest, Utf8WellFormedness) {
  struct Case {
    std::string bytes;
    bool good;
    size_t offset;
  } cases[] = {
      {"plain", true, 0},
      {"caf\xC3\xA9", true, 0},
      {"bell\x07", true, 0},  // UTF-8, if not sendable
      {"caf\xE9!", false, 3},
      {"\x80", false, 0},
      {"ok \xF0\x9F\x91", false, 3},
      {"\xC1\xBF", false, 0},
  };
  for (const Case& c : cases) {
    size_t offset = 999;
    EXPECT_EQ(IsUtf8(c.bytes, &offset), c.good) << c.bytes;
    if (!c.good) {
      EXPECT_EQ(offset, c.offset) << c.bytes;
    }
  }
}

TEST(XmlTextTest, Utf16TextsAndNames) {
  uint32_t c = 0;
  EXPECT_FALSE(FindNonXmlChar(nsString(u"caf\u00e9 \U0001F45F"), &c));
  EXPECT_TRUE(FindNonXmlChar(nsString(u"a\u0007b"), &c));
  EXPECT_EQ(c, 0x07u);
  EXPECT_TRUE(FindNonXmlChar(nsString(u"\uFFFF"), &c));
  EXPECT_EQ(c, 0xFFFFu);
  // A lone surrogate becomes U+FFFD on its way to UTF-8, which XML carries.
  nsString lone(u"x");
  lone.push_back(static_cast<char16_t>(0xD800));
  EXPECT_FALSE(FindNonXmlChar(lone, &c));
  // Names are padded to at least four hex digits and grow beyond that when needed.
  EXPECT_EQ(CharName(0x7), "U+0007");
  EXPECT_EQ(CharName(0x1F45F), "U+1F45F");
}

}  // namespace
