/*
 * Checks the printf-style string helpers against texts built with plain std::string operations, so
 * the expected value does not come from the code under test. The cases cover appending, returning
 * a new string, overwriting a destination and filling a format from a vector. For failures, both
 * the resulting string and the exact message on stderr are compared.
 */
#include "store/base/string_printf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringPrintfTest, AppendsTextsAroundTheStackBufferSize) {
  // 1,023 bytes fit the stack buffer with its terminator; 1,024 and more take
  // the heap path. Each is appended whole after what the string held.
  for (size_t length : {size_t{0}, size_t{1}, size_t{1023}, size_t{1024}, size_t{1025},
                        size_t{5000}, size_t{100000}}) {
    // Lengths up to 4 leave the body empty; without the check the unsigned subtraction would wrap
    // around. For 1024 the body has 1020 characters and "1234" brings the text to 1024.
    std::string body(length > 4 ? length - 4 : 0, 'x');
    std::string expected = "pre:";
    std::string text = "pre:";
    if (length >= 4) {
      StringAppendF(&text, "%s%d", body.c_str(), 1234);
      expected += body + "1234";
    } else {
      // The precision cuts "abc" to the wanted length: 0 writes nothing, 1 writes "a". It must be
      // passed as an int, hence the cast.
      StringAppendF(&text, "%.*s", static_cast<int>(length), "abc");
      expected += std::string("abc").substr(0, length);
    }
    EXPECT_EQ(text, expected) << "length " << length;
  }
}

TEST(StringPrintfTest, LongTextsKeepEveryArgument) {
  // The heap retry formats the arguments a second time.
  std::string a(3000, 'a');
  std::string b(3000, 'b');
  // -9000000000 does not fit 32 bits, so an argument read at the wrong width or position would
  // show.
  EXPECT_EQ(StringPrintf("%s|%lld|%s|%u|%.2f", a.c_str(), -9000000000LL, b.c_str(), 7u, 2.5),
            a + "|-9000000000|" + b + "|7|2.50");
}

TEST(StringPrintfTest, FormatterThatKeepsFailingAppendsNothing) {
  // A wide character the C locale cannot write fails every attempt.
  std::string text = "kept";
  testing::internal::CaptureStderr();
  StringAppendF(&text, "%ls", L"\u00e9");
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(errors, "StringAppendV: the text needs more than 64 MiB; nothing appended\n");
}

TEST(StringPrintfTest, SStringPrintfReplacesTheDestination) {
  std::string dst = "old contents";
  const std::string& result = SStringPrintf(&dst, "%05d", 42);
  EXPECT_EQ(&result, &dst);
  EXPECT_EQ(dst, "00042");
  std::string long_text(2000, 'z');
  SStringPrintf(&dst, "%s", long_text.c_str());
  EXPECT_EQ(dst, long_text);
}

TEST(StringPrintfTest, VectorFormatsItsStringsInOrder) {
  EXPECT_EQ(StringPrintfVector("no arguments", {}), "no arguments");
  EXPECT_EQ(StringPrintfVector("%s-%s-%s", {"a", "b", "c"}), "a-b-c");

  std::vector<std::string> all;
  std::string format;
  std::string expected;
  for (int i = 0; i < kStringPrintfVectorMaxArgs; ++i) {
    all.push_back(std::to_string(i));
    format += "%s,";
    expected += std::to_string(i) + ",";
  }
  EXPECT_EQ(StringPrintfVector(format.c_str(), all), expected);

  // The format keeps its 32 conversions, so it is the size of the vector that gets the call
  // refused, with an empty result instead of a shortened one.
  all.push_back("one too many");
  testing::internal::CaptureStderr();
  EXPECT_EQ(StringPrintfVector(format.c_str(), all), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "StringPrintfVector currently only supports up to 32 arguments. Feel free to add "
            "support for more if you need it.\n");
}

}  // namespace
