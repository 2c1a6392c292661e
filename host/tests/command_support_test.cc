/*
 * Checks how the host's commands turn text into values and values back into text: money, dates,
 * whole numbers, options, escaped cells and tables. Most tests walk a table of cases and name the
 * failing input in the message. The table tests print into a temporary file and compare its bytes.
 * Printed reads a finished table back from the start, while WrittenSoFar looks at the file between
 * two rows, so that a test can tell when a row went out as well as what it holds.
 */
#include "host/command_support.h"
#include "host/output_text.h"
#include "host/table_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// An amount is held in millionths, so "12.34" is 12340000 and "0.000001" is 1. A seventh decimal
// is refused instead of rounded, and a point needs digits on both sides.
TEST(CommandSupportTest, MoneyIsReadExactly) {
  const struct {
    const char* text;
    bool ok;
    int64_t micros;
  } kCases[] = {
      {"12.34", true, 12340000},
      {"0.05", true, 50000},
      {"7", true, 7000000},
      {"0.000001", true, 1},
      {"1.", false, 0},
      {".5", false, 0},
      {"", false, 0},
      {"-1.00", false, 0},
      {"+1", false, 0},
      {"1.2.3", false, 0},
      {"1.0000001", false, 0},
      {"1,50", false, 0},
      {" 1", false, 0},
      {"9223372036854.775807", true, INT64_MAX},
      {"9223372036854.775808", false, 0},
      {"99999999999999999999", false, 0},
      // 0.1 + 0.2 style sums are where floating point goes wrong.
      {"0.29", true, 290000},
      {"1.13", true, 1130000},
  };
  for (const auto& c : kCases) {
    // A start value that no case expects shows that a refused text leaves the output untouched;
    // starting from 0 would hide a stray write of 0.
    int64_t micros = -42;
    EXPECT_EQ(ParseMoney(c.text, &micros), c.ok) << c.text;
    EXPECT_EQ(micros, c.ok ? c.micros : -42) << c.text;
  }
}

// At least two decimals are printed and further ones only as far as they are needed: -1500000
// gives "-1.50", 3141593 gives "3.141593". INT64_MIN is among the cases because its magnitude does
// not fit an int64_t, so simply negating it would overflow.
TEST(CommandSupportTest, MoneyIsPrintedAsTyped) {
  const struct {
    int64_t micros;
    const char* text;
  } kCases[] = {{12340000, "12.34"},
                {50000, "0.05"},
                {1, "0.000001"},
                {-1500000, "-1.50"},
                {3141593, "3.141593"},
                {0, "0.00"},
                {INT64_MIN, "-9223372036854.775808"}};
  for (const auto& c : kCases) EXPECT_EQ(FormatMoney(c.micros), c.text);
}

TEST(CommandSupportTest, DatesAreCalendarDays) {
  const struct {
    const char* text;
    // The day as year * 10000 + month * 100 + day, so 2024-02-29 is 20240229. 1900 has no 29
    // February, being divisible by 100 but not by 400; 2000 has one.
    int32_t date;  // -1: refused
  } kCases[] = {{"2024-02-29", 20240229}, {"2023-12-31", 20231231}, {"2000-02-29", 20000229},
                {"2023-02-29", -1},       {"1900-02-29", -1},       {"2024-13-01", -1},
                {"2024-00-10", -1},       {"2024-04-31", -1},       {"2024-4-01", -1},
                {"20240401", -1},         {"2024-04-01x", -1},      {"0000-01-01", -1}};
  for (const auto& c : kCases) {
    int32_t date = -1;
    EXPECT_EQ(ParseDate(c.text, &date), c.date >= 0) << c.text;
    EXPECT_EQ(date, c.date) << c.text;
    if (c.date >= 0) {
      EXPECT_EQ(FormatDate(c.date), c.text);
    }
  }
  // A number that names no calendar day prints as an empty text, be it the refusal value or 29
  // February of a common year.
  EXPECT_EQ(FormatDate(-1), "");
  EXPECT_EQ(FormatDate(20230229), "");
}

TEST(CommandSupportTest, IntegersStayInTheirRange) {
  int64_t value = 0;
  EXPECT_TRUE(ParseInteger("-9223372036854775808", INT64_MIN, INT64_MAX, &value));
  EXPECT_EQ(value, INT64_MIN);
  EXPECT_TRUE(ParseInteger("9223372036854775807", INT64_MIN, INT64_MAX, &value));
  EXPECT_EQ(value, INT64_MAX);
  // "5" and "-1" are well formed and fail only because of the range 0 to 4; the first text is one
  // more than INT64_MAX.
  for (const char* bad : {"9223372036854775808", "", "-", "1x", "5", "-1"}) {
    EXPECT_FALSE(ParseInteger(bad, 0, 4, &value)) << bad;
  }
}

std::string Printed(const std::vector<std::vector<std::string>>& rows, bool tsv) {
  FILE* out = tmpfile();
  PrintTable(out, rows, tsv);
  rewind(out);
  std::string text;
  // The byte is kept in an int until the test against EOF; as a char, a 0xFF byte could pass for
  // the end.
  for (int c; (c = fgetc(out)) != EOF;) text += static_cast<char>(c);
  fclose(out);
  return text;
}

TEST(CommandSupportTest, TablesAlignForPeopleAndTabForScripts) {
  // The middle column is 7 wide, from the cell written as a\tb\nc. The accented name takes 5
  // columns, so it gets 2 spaces of padding and the 2 that part columns. The last column is not
  // padded.
  const std::vector<std::vector<std::string>> rows = {
      {"id", "name", "bid"}, {"12", "Caf\xC3\xA9s", "1.50"}, {"3", "a\tb\nc", "0.05"}};
  // The accented letter takes one column, not two bytes' worth; a tab or
  // line break in a cell is written out, and aligned as written.
  EXPECT_EQ(Printed(rows, false),
            "id  name     bid\n"
            "12  Caf\xC3\xA9s    1.50\n"
            "3   a\\tb\\nc  0.05\n");
  // Tabs inside cells are escaped, so each raw tab parts two cells and each line break ends a row.
  EXPECT_EQ(Printed(rows, true), "id\tname\tbid\n12\tCaf\xC3\xA9s\t1.50\n3\ta\\tb\\nc\t0.05\n");
}

TEST(CommandSupportTest, ControlCharactersAreWrittenVisibly) {
  const struct {
    const char* text;
    const char* terminal;
    const char* tsv;
  } kCases[] = {
      {"plain", "plain", "plain"},
      {"kw\x1B]0;owned\x07\x1B[2J", "kw\\x1B]0;owned\\x07\\x1B[2J", "kw\\x1B]0;owned\\x07\\x1B[2J"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd", "a\\tb\\nc\\rd"},
      // A backslash is doubled only where the text must read back.
      {"c:\\x", "c:\\x", "c:\\\\x"},
      {"del\x7F", "del\\x7F", "del\\x7F"},
      // U+009B (a C1 control, CSI) and U+00A0 (no control) in UTF-8.
      {"x\xC2\x9Bq\xC2\xA0", "x\\u009Bq\xC2\xA0", "x\\u009Bq\xC2\xA0"},
      {"Caf\xC3\xA9 \xD7\xA9", "Caf\xC3\xA9 \xD7\xA9", "Caf\xC3\xA9 \xD7\xA9"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TerminalText(c.text), c.terminal) << c.text;
    EXPECT_EQ(TsvCell(c.text), c.tsv) << c.text;
  }
  // A NUL inside the text is written out too.
  EXPECT_EQ(TsvCell(std::string("a\0b", 3)), "a\\x00b");
}

TEST(CommandSupportTest, DirectionMarksOfTheGridAreTakenOff) {
  // U+202B opens a right-to-left embedding and U+202C closes it. The pair comes off only when both
  // marks enclose right-to-left text, and just the outermost pair goes.
  const std::string rle = "\xE2\x80\xAB", pdf = "\xE2\x80\xAC";
  const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const struct {
    std::string shown;
    std::string stored;
  } kCases[] = {
      {rle + hebrew + pdf, hebrew},
      {hebrew, hebrew},
      {"shoes", "shoes"},
      // Marks the grid did not add (the text inside reads left to right),
      // or only one of them, are the stored text's own.
      {rle + "shoes" + pdf, rle + "shoes" + pdf},
      {rle + hebrew, rle + hebrew},
      {hebrew + pdf, hebrew + pdf},
      {rle + pdf, rle + pdf},
      // The grid wraps a stored text that holds marks of its own once more.
      {rle + rle + hebrew + pdf + pdf, rle + hebrew + pdf},
  };
  for (const auto& c : kCases) EXPECT_EQ(WithoutDirectionMarks(c.shown), c.stored) << c.shown;
}

TEST(CommandSupportTest, OptionsAreTakenByName) {
  CommandArgs args({"keywords", "--tsv", "--top", "10%", "clicks", "--filter", "clicks>=10",
                    "--filter", "cpc<2", "--columns", "a,b"});
  std::string columns;
  std::vector<std::string> top;
  EXPECT_TRUE(args.TakeFlag("--tsv"));
  // An absent flag is simply false and does not make Finish fail.
  EXPECT_FALSE(args.TakeFlag("--closed"));
  EXPECT_TRUE(args.TakeValue("--columns", &columns));
  EXPECT_TRUE(args.TakeValueList("--top", 2, &top));
  EXPECT_EQ(args.TakeValues("--filter"), (std::vector<std::string>{"clicks>=10", "cpc<2"}));
  std::vector<std::string> rest;
  std::string error;
  // Finish comes after the Take calls, because it hands back the words they left and refuses an
  // option nobody took.
  ASSERT_TRUE(args.Finish(&rest, &error)) << error;
  EXPECT_EQ(rest, std::vector<std::string>{"keywords"});
  EXPECT_EQ(columns, "a,b");
  EXPECT_EQ(top, (std::vector<std::string>{"10%", "clicks"}));
}

TEST(CommandSupportTest, OptionErrorsAreNamed) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } kCases[] = {
      {{"grid", "--columns"}, "--columns needs a value"},
      {{"grid", "--columns", "a", "--columns", "b"}, "--columns is given twice"},
      {{"grid", "--top", "5"}, "--top needs 2 values"},
      {{"grid", "--colour", "red"}, "unknown option --colour"},
  };
  for (const auto& c : kCases) {
    CommandArgs args(c.args);
    std::string value;
    std::vector<std::string> values, rest;
    // The results of the Take calls are ignored here on purpose: a missing or repeated value is
    // reported by Finish.
    args.TakeValue("--columns", &value);
    args.TakeValueList("--top", 2, &values);
    std::string error;
    EXPECT_FALSE(args.Finish(&rest, &error));
    EXPECT_EQ(error, c.error);
  }
}

// What |out| holds so far, its buffer flushed.
std::string WrittenSoFar(FILE* out) {
  // pread goes to the descriptor and sees nothing that still sits in the stream's buffer. It also
  // leaves the file position alone, so the table's next row still lands at the end.
  fflush(out);
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fileno(out), buffer, sizeof(buffer), at);
    // Zero is the end of the file and a negative result an error; both end the loop.
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  return text;
}

TEST(TableWriterTest, ColumnsComeFromTheSampleAndLaterRowsStream) {
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  // The 2 counts sample rows after the heading: the heading and the first row stay held, and the
  // second row releases all three.
  TableWriter table(out, false, 2);
  const std::string sample =
      "id  text  bid\n"
      "1   ab    1.00\n"
      "2   abc   2.00\n";
  EXPECT_TRUE(table.Add({"id", "text", "bid"}));
  EXPECT_TRUE(table.Add({"1", "ab", "1.00"}));
  // The sample is held back until it is complete, then printed at once.
  EXPECT_EQ(WrittenSoFar(out), "");
  EXPECT_TRUE(table.Add({"2", "abc", "2.00"}));
  EXPECT_EQ(WrittenSoFar(out), sample);
  // A wider cell is printed whole; the cells after it go back to their
  // columns as soon as they can.
  EXPECT_TRUE(table.Add({"3", "a\tbcdefg", "3.00"}));
  // The cell is 9 columns as written, in a column of 4, so it runs past where the bid would start
  // and only the two parting spaces follow it.
  EXPECT_EQ(WrittenSoFar(out), sample + "3   a\\tbcdefg  3.00\n");
  // Columns start at 0, 4 and 8. "12345" pushes x to 7, x then ends at 8, and y lands at 10
  // because starting at 8 would leave no gap. The next row fits and is aligned again.
  EXPECT_TRUE(table.Add({"12345", "x", "y"}));
  EXPECT_TRUE(table.Add({"4", "\xC3\xA9", "4.00"}));
  EXPECT_TRUE(table.Finish());
  EXPECT_EQ(WrittenSoFar(out), sample +
                                   "3   a\\tbcdefg  3.00\n"
                                   "12345  x  y\n"
                                   "4   \xC3\xA9     4.00\n");
  fclose(out);
}

// Tab-separated rows need no widths, so the heading is out after the first Add despite the sample
// size of 2.
TEST(TableWriterTest, ScriptRowsGoOutAsTheyAreAdded) {
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  TableWriter table(out, true, 2);
  EXPECT_TRUE(table.Add({"id", "text"}));
  EXPECT_EQ(WrittenSoFar(out), "id\ttext\n");
  EXPECT_TRUE(table.Add({"1", "a\\b"}));
  EXPECT_EQ(WrittenSoFar(out), "id\ttext\n1\ta\\\\b\n");
  EXPECT_TRUE(table.Finish());
  EXPECT_EQ(WrittenSoFar(out), "id\ttext\n1\ta\\\\b\n");
  fclose(out);
}

}  // namespace
