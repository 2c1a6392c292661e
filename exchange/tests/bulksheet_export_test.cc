/*
 * Fills a store with campaigns, ad groups and their criteria, exports it as a tab-separated UTF-16
 * sheet and compares the text line by line. Store tests follow one path: add rows through the
 * fixture, commit, export to a file in the fixture's folder, then read the file back through
 * SheetLines. The failure tests instead look at the returned code and at the files left in that
 * folder, since an export that fails must leave no new file and no changed one. Two tests work
 * without stored rows: one checks money formatting, the other drives CSVFormatter straight into
 * in-memory or refusing streams.
 */
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/csv_formatter.h"
#include "exchange/ryx_export.h"
#include "exchange/tests/export_test_support.h"
#include "platform/converter_output_stream.h"
#include "platform/memory_output_stream.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "store/test_support/raw_connections.h"

namespace {

using export_test::ReadFile;
using export_test::RunShell;

// The low 16 bits carry the number that the comments below use: 0x0190 is 400, and 0x012E in the
// SQL error test is 302.
constexpr nsresult kExportFailed = 0x810D0190u;

// The sheet's lines as UTF-8, after checking the encoding: one BOM FF FE,
// little-endian units, LF only.
std::vector<std::string> SheetLines(const std::string& bytes) {
  // These checks are EXPECT, not ASSERT, because ASSERT needs a function that returns void. The
  // code after them therefore has to bear short input: an empty string gives an empty substr and
  // the loop does not run.
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::u16string units;
  // Starts after the two BOM bytes. Testing i + 1 keeps the second read inside the string when the
  // length is odd, and avoids the unsigned wrap that size() - 1 would give on empty input.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The casts stop a signed char from extending its sign into the high byte. Bytes E9 00 must
    // give 0x00E9, but a negative char would turn them into 0xFFE9.
    units.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                          static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  // The leading BOM was skipped, so a U+FEFF found here would mean that a second one was written
  // further on.
  EXPECT_EQ(units.find(u'\xFEFF'), std::u16string::npos);
  std::string text = NS_ConvertUTF16toUTF8(units);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  size_t start = 0;
  // Quoted fields may hold line feeds: a line ends at an LF outside quotes.
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A doubled quote inside a field flips the flag twice and leaves it as it was, so "Boots
    // ""on"", sale" needs no special case.
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '\n' && !quoted) {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // start only moves past an LF outside quotes. It falls short of the end if the last line break
  // is missing or if a quote is left open, so this check catches both.
  EXPECT_EQ(start, text.size()) << "the last line ends with LF";
  return lines;
}

class BulksheetExportTest : public export_test::StoreFixture {
 protected:
  // -1 stands for no restriction, so the defaults export the whole account. Each call writes the
  // same sheet.txt, and a later call replaces what an earlier one left there.
  std::vector<std::string> ExportLines(int32_t campaign = -1, int32_t ad_group = -1,
                                       bool honor = false) {
    EXPECT_EQ(NS_OK, RyxExport::Export(RyxExport::FORMAT_BULKSHEET, File("sheet.txt"), db_,
                                       campaign, ad_group, honor));
    return SheetLines(ReadFile(dir_ + "/sheet.txt"));
  }
};

// The expected order ignores both insertion and letter case: "aardvark sites" is added after
// "Shoes" yet comes first, and "boots" precedes "Sandals". Under a campaign come its own
// negatives, then each ad group followed by its creatives, keywords and websites.
TEST_F(BulksheetExportTest, WholeAccountInTreeOrderWithHeaderMoneyAndChanges) {
  int32_t shoes = AddCampaign("Shoes", 5000000);
  int32_t boots = AddAdGroup(shoes, "boots", 0);
  int32_t sandals = AddAdGroup(shoes, "Sandals", -1230000);
  // Ad group -1 puts the criterion on the campaign itself, which the sheet shows as "Campaign
  // Negative Phrase". The same negative flag inside an ad group gives plain "Negative Exact" for
  // "free" below.
  AddKeyword(shoes, -1, "cheap", 2, true, 0);
  AddKeyword(shoes, boots, "red boots", 1, false, INT64_MAX);
  AddKeyword(shoes, boots, "free", 1, true, 0);
  AddCreative(boots, "Boots \"on\", sale");
  // A moved keyword: gone from boots, added to Sandals.
  AddKeyword(shoes, boots, "moved", 0, false, 9999, MOVED_FROM);
  AddKeyword(shoes, sandals, "moved", 0, false, 9999, MOVED_TO);
  // An edit: the server's values (EDITED) stay out, the user's are written.
  AddKeyword(shoes, sandals, "old text", 0, false, 0, EDITED);
  AddKeyword(shoes, sandals, "new text", 0, false, 0, IS_EDIT);
  // This row has no line in the expected sheet: a mere proposal is not exported.
  AddKeyword(shoes, sandals, "proposal", 0, false, 0, PROPOSED_NEW);
  int32_t sites = AddCampaign("aardvark sites", 1230000, 3, NORMAL, 1);
  int32_t placements = AddAdGroup(sites, "placements", 0, 0, NORMAL, 2000000);
  AddWebsite(sites, placements, "news.example", 1500000);
  AddWebsite(sites, -1, "bad.example", 0);
  AddKeyword(sites, -1, "free sites", 0, true, 0);
  AddKeyword(sites, placements, "placement keyword", 0, false, 800000);
  AddWebsite(shoes, boots, "boots.example", 1100000);
  // No "scratch" line is expected either; status 50 keeps the campaign out.
  AddCampaign("scratch", 0, 50);
  // The item is loaded from its row before the comment is set and stored. The line feed in the
  // comment forces the field into quotes and also exercises the quote tracking in SheetLines.
  RyxCampaignItem commented;
  commented.set_local_id(AddCampaign("Zebra", 0, 0, NEW));
  ASSERT_TRUE(commented.FillFromLocalId(db_->statements()));
  commented.set_comment("two\nlines");
  commented.UpdateComment(db_->statements());
  Commit();

  std::vector<std::string> lines = ExportLines();
  // A row stops at its last filled column, without trailing tabs, so the "cheap" line ends at
  // Keyword Type. Zero is treated by kind: a keyword or website bid of 0 is left blank, while the
  // 0 bid of "boots" and the 0 budget of "Zebra" are written as 0.00.
  std::vector<std::string> expected = {
      "Campaign\tCampaign Daily Budget\tAd Group\tMax CPC\tMax Content CPC\tMax CPM\tKeyword\t"
      "Website\tKeyword Type\tMin CPC\tHeadline\tDescription Line 1\tDescription Line 2\t"
      "Display URL\tDestination URL\tCampaign Status\tAdGroup Status\tCreative Status\t"
      "Keyword Status\tWebsite Status\tSuggested Changes\tComment",
      // Site-targeted: the ad group's CPM, not its CPC; every criterion the
      // store holds, keywords too.
      "aardvark sites\t1.23\t\t\t\t\t\t\t\t\t\t\t\t\t\tPaused",
      "aardvark sites\t\t\t\t\t\tfree sites\t\tCampaign Negative Broad",
      "aardvark sites\t\t\t\t\t\t\tbad.example\tCampaign Negative",
      "aardvark sites\t\tplacements\t\t\t2.00\t\t\t\t\t\t\t\t\t\t\tActive",
      "aardvark sites\t\tplacements\t0.80\t\t\tplacement keyword\t\tBroad\t\t\t\t\t\t\t\t\t\t"
      "Active",
      "aardvark sites\t\tplacements\t\t\t1.50\t\tnews.example\t\t\t\t\t\t\t\t\t\t\t\tActive",
      "Shoes\t5.00\t\t\t\t\t\t\t\t\t\t\t\t\t\tActive",
      "Shoes\t\t\t\t\t\tcheap\t\tCampaign Negative Phrase",
      "Shoes\t\tboots\t0.00\t\t\t\t\t\t\t\t\t\t\t\t\tActive",
      "Shoes\t\tboots\t\t\t\t\t\t\t\t\"Boots \"\"on\"\", sale\"\tLine one\tLine two\t"
      "shop.example\thttps://shop.example/\t\t\tActive",
      "Shoes\t\tboots\t\t\t\tfree\t\tNegative Exact",
      // 9,999 micros is not zero: written, as 0.00.
      "Shoes\t\tboots\t0.00\t\t\tmoved\t\tBroad\t\t\t\t\t\t\t\t\t\tActive\t\tdelete",
      "Shoes\t\tboots\t9223372036854.77\t\t\tred boots\t\tExact\t\t\t\t\t\t\t\t\t\tActive",
      // Keyword-targeted: its websites as well.
      "Shoes\t\tboots\t\t\t1.10\t\tboots.example\t\t\t\t\t\t\t\t\t\t\t\tActive",
      "Shoes\t\tSandals\t-1.23\t\t\t\t\t\t\t\t\t\t\t\t\tActive",
      "Shoes\t\tSandals\t0.00\t\t\tmoved\t\tBroad\t\t\t\t\t\t\t\t\t\tActive\t\tadd",
      "Shoes\t\tSandals\t\t\t\tnew text\t\tBroad\t\t\t\t\t\t\t\t\t\tActive\t\tedit",
      "Zebra\t0.00\t\t\t\t\t\t\t\t\t\t\t\t\t\tActive\t\t\t\t\tadd\t\"two\nlines\"",
  };
  EXPECT_EQ(lines, expected);

  // Third-party decoding agrees, and encoding back gives the same bytes.
  std::string sheet = dir_ + "/sheet.txt";
  // Decoding as UTF-16 consumes the BOM and encoding as UTF-16LE adds none, so printf supplies FF
  // FE in octal before the comparison. The pipe binds tighter than &&, which makes the result that
  // of cmp, or a failure if the first iconv fails.
  EXPECT_EQ(0, RunShell("iconv -f UTF-16 -t UTF-8 '" + sheet + "' > '" + sheet +
                        ".utf8' && "
                        "{ printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE '" +
                        sheet +
                        ".utf8'; } | "
                        "cmp -s - '" +
                        sheet + "'"));
}

// Amounts are cut toward zero to whole cents, not rounded: 1234567 micros are 123 cents, so 1.23.
// The sign depends on the cut value, so -9999 gives 0.00 without a minus. INT64_MIN is listed
// because its magnitude does not fit in int64_t, so simply negating it would overflow.
TEST_F(BulksheetExportTest, MoneyIsSixtyFourBitWithOneSign) {
  struct Case {
    int64_t micros;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {9999, "0.00"},
      {50000, "0.05"},
      {1234567, "1.23"},
      {-1230000, "-1.23"},
      {-9999, "0.00"},
      {-50000, "-0.05"},
      {3000000000000, "3000000.00"},
      {INT64_MAX, "9223372036854.77"},
      {INT64_MIN, "-9223372036854.77"},
  };
  for (const Case& c : cases) EXPECT_EQ(CSVFormatter::FormatMoney(c.micros), c.text) << c.micros;
}

TEST_F(BulksheetExportTest, ContextsWriteOneCampaignOrOneAdGroup) {
  int32_t first = AddCampaign("First", 1000000);
  int32_t group_a = AddAdGroup(first, "A", 1000000);
  int32_t group_b = AddAdGroup(first, "B", 1000000);
  AddKeyword(first, -1, "campaign negative", 0, true, 0);
  AddKeyword(first, group_a, "in a", 0, false, 0);
  AddKeyword(first, group_b, "in b", 0, false, 0);
  int32_t second = AddCampaign("Second", 1000000);
  AddAdGroup(second, "C", 1000000);
  Commit();

  std::vector<std::string> campaign = ExportLines(first, -1);
  // Header, campaign, campaign negative, and two ad groups with one keyword each: 1 + 1 + 1 + 4 =
  // 7.
  ASSERT_EQ(campaign.size(), 7u);
  EXPECT_EQ(campaign[1].substr(0, 6), "First\t");
  for (const std::string& line : campaign) EXPECT_EQ(line.find("Second"), std::string::npos);

  std::vector<std::string> ad_group = ExportLines(first, group_b);
  // Narrowing to one ad group keeps the campaign's own line but drops its negative keyword as well
  // as ad group "A".
  ASSERT_EQ(ad_group.size(), 4u) << "header, campaign, ad group, keyword";
  // The tabs on both sides make "B" match as a whole field, not as a letter inside another word.
  EXPECT_NE(ad_group[2].find("\tB\t"), std::string::npos);
  EXPECT_NE(ad_group[3].find("in b"), std::string::npos);
}

// Refused requests make no file at all, and never leave a half-written one.
TEST_F(BulksheetExportTest, RefusedRequestsWriteNothing) {
  int32_t first = AddCampaign("First", 1000000);
  int32_t second = AddCampaign("Second", 1000000);
  int32_t group = AddAdGroup(second, "G", 0);
  Commit();
  // The formats are the values just outside the accepted range at either end. The last two cases
  // use an ad group that exists, so what is refused is its pairing with the campaign, not an
  // unknown id.
  struct Case {
    int16_t format;
    int32_t campaign, ad_group;
    nsresult expected;
    const char* why;
  } cases[] = {
      {0, -1, -1, NS_ERROR_INVALID_ARG, "format 0"},
      {4, -1, -1, NS_ERROR_INVALID_ARG, "format 4"},
      {1, -1, group, NS_ERROR_INVALID_ARG, "an ad group without its campaign"},
      {1, first, group, NS_ERROR_INVALID_ARG, "an ad group of another campaign"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RyxExport::Export(c.format, File("out"), db_, c.campaign, c.ad_group, false),
              c.expected)
        << c.why;
    EXPECT_EQ(OtherFiles(), "") << c.why;
  }
  EXPECT_EQ(RyxExport::Export(1, nullptr, db_, -1, -1, false), NS_ERROR_INVALID_ARG);

  nsCOMPtr<nsIFile> missing;
  NS_NewNativeLocalFile(nsCString(dir_ + "/no/such/folder/sheet.txt"), getter_AddRefs(missing));
  // The arguments are valid here and only the target cannot be created, so the code is the export
  // failure and not NS_ERROR_INVALID_ARG.
  EXPECT_EQ(RyxExport::Export(1, missing, db_, -1, -1, false), kExportFailed);
  // Root may write into a folder whatever its mode, so under root the export would succeed and the
  // check would mean nothing.
  if (geteuid() != 0) {
    ASSERT_EQ(0, RunShell("mkdir '" + dir_ + "/locked' && chmod 500 '" + dir_ + "/locked'"));
    nsCOMPtr<nsIFile> locked;
    NS_NewNativeLocalFile(nsCString(dir_ + "/locked/sheet.txt"), getter_AddRefs(locked));
    EXPECT_EQ(RyxExport::Export(1, locked, db_, -1, -1, false), kExportFailed);
    RunShell("chmod 700 '" + dir_ + "/locked'");
  }
}

// Whatever stands at the target and is not a regular file (a FIFO, a
// symbolic link, a folder) is never renamed over: the export fails with
// 400 and leaves it, and a link's file, as they were.
TEST_F(BulksheetExportTest, OnlyARegularFileIsReplaced) {
  AddCampaign("Shop", 1000000);
  Commit();
  { std::ofstream(dir_ + "/named.txt", std::ios::binary) << "the link's file\n"; }
  ASSERT_EQ(0, mkfifo((dir_ + "/fifo").c_str(), 0600));
  ASSERT_EQ(0, symlink((dir_ + "/named.txt").c_str(), (dir_ + "/link").c_str()));
  ASSERT_EQ(0, mkdir((dir_ + "/folder").c_str(), 0700));
  for (const char* name : {"fifo", "link", "folder"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    struct stat before, after;
    // lstat describes the link itself, where stat would follow it to named.txt and miss a link
    // that had been replaced.
    ASSERT_EQ(0, lstat(path.c_str(), &before));
    EXPECT_EQ(RyxExport::Export(1, File(name), db_, -1, -1, false), kExportFailed);
    ASSERT_EQ(0, lstat(path.c_str(), &after));
    // Renaming another file over the name would bring in that file's inode, so an equal inode and
    // type show that the entry was not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(OtherFiles().find(".part"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(dir_ + "/named.txt"), "the link's file\n");
  // A regular file there is replaced.
  EXPECT_EQ(RyxExport::Export(1, File("named.txt"), db_, -1, -1, false), NS_OK);
  EXPECT_NE(ReadFile(dir_ + "/named.txt"), "the link's file\n");
  unlink((dir_ + "/fifo").c_str());
  unlink((dir_ + "/link").c_str());
  rmdir((dir_ + "/folder").c_str());
}

// A query the store cannot run stops the export with 302 and no file.
TEST_F(BulksheetExportTest, StoreErrorsAreReportedAsSqlErrors) {
  AddCampaign("Shop", 1000000);
  Commit();
  // With the table renamed, the query on Websites fails with SQLite's generic error 1, which is
  // the number expected in the message below.
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(RawConnections::Account(*db_), "alter table Websites rename to Gone",
                         nullptr, nullptr, nullptr));
  testing::internal::CaptureStderr();
  EXPECT_EQ(RyxExport::Export(1, File("sheet.txt"), db_, -1, -1, false), 0x810D012Eu);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("SQLite3 error (1) in query (select localId from Websites t where"),
            std::string::npos)
      << errors;
  EXPECT_EQ(OtherFiles(), "");
}

// A write that fails part-way (the file size limit of a full disk) leaves
// the user's previous file byte for byte, and no partial file beside it.
TEST_F(BulksheetExportTest, WriteFailureKeepsTheOldFile) {
  int32_t campaign = AddCampaign("Big", 1000000);
  int32_t group = AddAdGroup(campaign, "G", 0);
  // The keyword texts alone pass the child's limit: at least 9 characters of 2 bytes, 2000 times,
  // is 36000 bytes against 16384. The failure therefore comes while rows are being written.
  for (int i = 0; i < 2000; ++i)
    AddKeyword(campaign, group, "keyword " + std::to_string(i), 0, false, 0);
  Commit();
  std::string old_contents = "the user's previous export\n";
  { std::ofstream(dir_ + "/sheet.txt", std::ios::binary) << old_contents; }

  // The file size limit holds for a whole process, and a lowered hard limit cannot be raised again
  // without privilege. Setting it in a child leaves the test process free to export without a
  // limit afterwards.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fresh connection of the child's own.
    signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error that the export can report;
    // by default the signal would kill the child.
    struct rlimit limit = {16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    // An SQLite connection must not be carried across fork, so db_ is not used in the child. The
    // new connection sees the rows because they were committed before the fork.
    Database db((dir_ + "/ryx.db").c_str());
    db.SetCurrentAccount(login_id_);
    nsCOMPtr<nsIFile> file;
    NS_NewNativeLocalFile(nsCString(dir_ + "/sheet.txt"), getter_AddRefs(file));
    nsresult rv = RyxExport::Export(1, file, &db, -1, -1, false);
    // _exit ends the child without running the exit handlers or the rest of the test. A failed
    // EXPECT here would not reach the parent, so the outcome travels as the exit status.
    _exit(rv == kExportFailed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the export reports 400";
  EXPECT_EQ(ReadFile(dir_ + "/sheet.txt"), old_contents);
  // The whole listing is compared, so any leftover partial file would show, whatever its name.
  EXPECT_EQ(OtherFiles(), "sheet.txt\n");

  // Without the limit the same export replaces it.
  std::vector<std::string> lines = ExportLines();
  // Header, campaign, ad group and 2000 keywords.
  EXPECT_EQ(lines.size(), 2003u);
  EXPECT_EQ(OtherFiles(), "sheet.txt\n");
}

TEST_F(BulksheetExportTest, HidingPreferencesLeaveOutUnchangedDeletedRows) {
  ASSERT_EQ(NS_OK, PreferencesService::Install());
  int32_t campaign = AddCampaign("Shop", 1000000);
  AddAdGroup(campaign, "deleted unchanged", 0, 2);
  // Differs from the ad group above only by the changeCount that the update below sets to 1. That
  // is what keeps it in the sheet once hiding is on.
  int32_t changed = AddAdGroup(campaign, "deleted with a change", 0, 2);
  AddAdGroup(campaign, "live", 0, 0);
  AddCampaign("ended", 1000000, 4);
  Commit();
  sqlite3_exec(
      RawConnections::Account(*db_),
      ("update AdGroups set changeCount = 1 where localId = " + std::to_string(changed)).c_str(),
      nullptr, nullptr, nullptr);

  // Absent preferences hide nothing, even when asked to honour them.
  EXPECT_EQ(ExportLines(-1, -1, true).size(), 6u);

  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  nsCOMPtr<nsIPrefBranch> branch;
  ASSERT_EQ(NS_OK, prefs->GetBranch("application.settings.", getter_AddRefs(branch)));
  branch->SetBoolPref("hideDeletedAdGroups", true);
  branch->SetBoolPref("hideDeletedCampaigns", true);
  std::vector<std::string> lines = ExportLines(-1, -1, true);
  // Of the six lines, "deleted unchanged" and the campaign "ended" drop out. The header, "Shop",
  // the changed ad group and "live" stay.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[2].find("deleted with a change"), std::string::npos);
  EXPECT_NE(lines[3].find("live"), std::string::npos);
  // The preferences are still set here, so this shows that they count only when the caller asks
  // for them to be honoured.
  EXPECT_EQ(ExportLines(-1, -1, false).size(), 6u);
  PreferencesService::Uninstall();
}

// A stream that succeeds but takes nothing: the line fails and no line
// break follows.
class RefusingStream : public nsIUnicharOutputStream {
  NS_DECL_ISUPPORTS
 public:
  // Success is reported in two places, the return code and *ok. This stream splits them, so a
  // caller that looks only at the return code would take the text as written.
  NS_IMETHOD Write(uint32_t, const PRUnichar*, bool* ok) override {
    *ok = false;
    ++calls;
    return NS_OK;
  }
  NS_IMETHOD WriteString(const nsAString&, bool* ok) override {
    *ok = false;
    ++calls;
    return NS_OK;
  }
  NS_IMETHOD Flush() override { return NS_OK; }
  NS_IMETHOD Close() override { return NS_OK; }
  // Counts both write methods together, so the check holds whichever one the formatter uses.
  int calls = 0;
};
NS_IMPL_QUERY_INTERFACE(RefusingStream, nsIUnicharOutputStream)

TEST(CSVFormatterTest, FlagsChooseColumnsAndRefusedTextFails) {
  nsCOMPtr<MemoryOutputStream> bytes = new MemoryOutputStream(false);
  nsCOMPtr<nsConverterOutputStream> converter = new nsConverterOutputStream();
  ASSERT_EQ(NS_OK, converter->Init(bytes, "UTF-8", 0, 0));
  CSVFormatter formatter;
  // The refused Init leaves the formatter usable: the same object is initialised again on the next
  // line. The two values differ only in bit 0x4, which brings in the keyword columns.
  EXPECT_EQ(formatter.Init(converter, 0x10000), NS_ERROR_INVALID_ARG);
  ASSERT_EQ(NS_OK, formatter.Init(converter, 0x10004));
  RyxKeywordItem keyword;
  keyword.set_text("k");
  keyword.set_max_cpc(2500000);
  keyword.set_local_campaign_id(-1);
  // The full field mask does not widen the sheet: the columns stay those chosen by the flags at
  // Init.
  EXPECT_EQ(NS_OK, formatter.WriteKeyword(&keyword, nullptr, kAllFieldsMask));
  RyxCampaignItem campaign;
  // Rows of a kind the flags did not select are skipped and still return NS_OK, so the data below
  // holds no campaign line.
  EXPECT_EQ(NS_OK, formatter.WriteCampaign(&campaign, nullptr, kAllFieldsMask));
  EXPECT_EQ(NS_OK, formatter.Close());
  // A second Close must succeed and add nothing to the output.
  EXPECT_EQ(NS_OK, formatter.Close());
  // Max CPC follows Keyword Type here, unlike in the bulk sheet, so column positions cannot be
  // shared between the two. The 2500000 micros appear as 2.50, and the blank Min CPC and
  // Destination URL are cut from the end of the line.
  EXPECT_EQ(bytes->data(),
            "Campaign\tAd Group\tKeyword\tKeyword Type\tMax CPC\tMin CPC\tDestination URL\n"
            "\t\tk\tBroad\t2.50\n");

  EXPECT_EQ(RyxFormatter::CreateFormatter(0), nullptr);
  EXPECT_EQ(RyxFormatter::CreateFormatter(4), nullptr);
  nsCOMPtr<RefusingStream> refusing = new RefusingStream();
  CSVFormatter failing;
  testing::internal::CaptureStderr();
  // Init writes the header line itself, so a refusing stream fails at once. 80004005 in the
  // message is NS_ERROR_FAILURE, which the formatter reports although the stream returned NS_OK.
  EXPECT_EQ(failing.Init(refusing, 0xF007F), NS_ERROR_FAILURE);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "RyxFormatter: Error 80004005 writing to stream\n");
  EXPECT_EQ(refusing->calls, 1) << "no line break after refused text";
}

}  // namespace
