/*
 * Feeds documents to the XML reader and checks what it hands to a RecordingImport, which notes the
 * calls it gets as lines of text. Small string builders wrap a test's fragment in account,
 * campaign and ad group tags, and ParseText runs the result through a parser over a memory stream.
 * The file tests go through ParseFile instead, with containers made by the exporter and by a
 * separate script. The last recorded line carries the final result, so a test can see both the
 * verdict and that nothing was delivered after it.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/ryx_export.h"
#include "exchange/tests/export_test_support.h"
#include "exchange/tests/recording_import.h"
#include "exchange/xml_data.h"
#include "exchange/xml_parser.h"
#include "platform/local_file.h"
#include "platform/memory_input_stream.h"

namespace {

using export_test::ReadFile;
using export_test::RunShell;

// The low 16 bits hold the number in the name: 0x01F4 is 500 and 0x01F7 is 503. In the tables
// below 500 is a refused zip container, 501 is text that ends early or is not well formed, 502 is
// a newer major version, and 503 is content the reader does not accept.
constexpr nsresult k500 = 0x810D01F4u, k501 = 0x810D01F5u, k502 = 0x810D01F6u, k503 = 0x810D01F7u;

// The lastupdate time reaches the importer as seconds since 1970: noon on 2024-06-15 is
// 1718452800.
std::string Account(const std::string& body) {
  return "<accounts><account customerid=\"5150\" name=\"me@example.com\" "
         "lastupdate=\"2024-06-15T12:00:00Z\">" +
         body + "</account></accounts>";
}

std::string Doc(const std::string& type, const std::string& body,
                const std::string& version = "1.3") {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<xv-data type=\"" + type + "\" version=\"" +
         version + "\" xmlns=\"" + XMLData::kRYXNamespace + "\">" + Account(body) + "</xv-data>";
}

std::string Campaigns(const std::string& body) { return "<campaigns>" + body + "</campaigns>"; }

// One keyword-targeted campaign holding |body|.
std::string InCampaign(const std::string& attributes, const std::string& body) {
  // |attributes| follows the id directly, so it must begin with a space unless it is empty. The id
  // 100 is fixed; cases that need a campaign without one build the tag themselves.
  return Campaigns("<campaign id=\"100\"" + attributes + " targeting=\"keywords\">" + body +
                   "</campaign>");
}

// One ad group of one campaign holding |body| in its positive criteria.
std::string InAdGroup(const std::string& campaign, const std::string& keyword) {
  // The campaign has no targeting unless |campaign| gives one. |keyword| is pasted in as it is,
  // which lets a case close the keywords container, add a websites container and open keywords
  // again.
  return Campaigns("<campaign id=\"100\"" + campaign +
                   "><adgroups><adgroup id=\"200\">"
                   "<criteria negative=\"false\"><keywords>" +
                   keyword + "</keywords></criteria></adgroup></adgroups></campaign>");
}

// Keeps the importer beside the result, so the recorded lines outlive the parser.
struct Parsed {
  nsresult result;
  RecordingImport import;
};

// A max_text or depth of 0 leaves the parser's own limit in place.
void ParseText(const std::string& text, Parsed* parsed, size_t max_text = 0, size_t depth = 0) {
  nsCOMPtr<nsIInputStream> stream = new MemoryInputStream(text);
  XMLParser parser(&parsed->import);
  // Limits have to be set before ParseStream, which reads the whole document in one call.
  if (max_text) parser.SetMaxTextForTesting(max_text);
  if (depth) parser.SetMaxDepthForTesting(depth);
  parsed->result = parser.ParseStream(stream);
}

// The reader's verdict on small documents: the result, the same result
// handed to OnComplete once, and nothing delivered after a refusal.
TEST(XmlParserTest, DocumentsAcceptedAndRefused) {
  // InCampaign writes an id itself. That is why an add built with it is refused in a sharing file,
  // where a new item has no service id yet, while a delete built with it is accepted.
  struct Case {
    const char* why;
    // Versions 1.0 and 1.7 are both read; 2.0 is refused as 502, while 0.9 and malformed forms
    // such as 1 and 1.3a give 503. On numbers, 2147483648 is one more than a signed 32-bit value
    // holds and is refused as a campaign id or moveid, whereas a keyword id of 1099511627776, 2 to
    // the power 40, is taken. A bid of 9223372036854775808 is one past signed 64 bits and is
    // refused.
    std::string text;
    // A document type declaration gives 503 whether it defines an entity or points to an outside
    // file, even though the XML is well formed. An empty document gives 501, like one that is cut
    // short.
    nsresult expected;
  } cases[] = {
      {"archive", Doc("data", Campaigns("")), NS_OK},
      {"version 1.0", Doc("data", "", "1.0"), NS_OK},
      {"version 1.7", Doc("data", "", "1.7"), NS_OK},
      {"version 2.0", Doc("data", "", "2.0"), k502},
      {"version 0.9", Doc("data", "", "0.9"), k503},
      {"no minor version", Doc("data", "", "1"), k503},
      {"trailing letters", Doc("data", "", "1.3a"), k503},
      {"other type", Doc("snapshot", ""), k503},
      {"no namespace", "<xv-data type=\"data\" version=\"1.3\"/>", k503},
      {"other namespace",
       "<xv-data type=\"data\" version=\"1.3\" xmlns=\"https://other.example/\"/>", k503},
      {"no version",
       "<xv-data type=\"data\" xmlns=\"" + std::string(XMLData::kRYXNamespace) + "\"/>", k503},
      {"unknown element skipped with its text",
       Doc("data", "<extra><name>x</name>text</extra>" + Campaigns("")), NS_OK},
      {"account without name",
       "<xv-data type=\"data\" version=\"1.3\" xmlns=\"" + std::string(XMLData::kRYXNamespace) +
           "\"><accounts><account lastupdate=\"2024-06-15T12:00:00Z\"/></accounts></xv-data>",
       k503},
      {"archive with an operation", Doc("data", InCampaign(" operation=\"edit\"", "")), k503},
      {"archive with a moveid", Doc("data", InCampaign(" moveid=\"4\"", "")), k503},
      {"sharing add with an id", Doc("changes", InCampaign(" operation=\"add\"", "")), k503},
      // A deleted campaign, ad group or text ad travels in a sharing file as
      // its id alone; an archive holds no operations.
      {"sharing campaign delete", Doc("changes", InCampaign(" operation=\"delete\"", "")), NS_OK},
      {"archive campaign delete", Doc("data", InCampaign(" operation=\"delete\"", "")), k503},
      {"sharing campaign delete without id",
       Doc("changes", Campaigns("<campaign operation=\"delete\" targeting=\"keywords\"/>")), k503},
      {"sharing ad group delete",
       Doc("changes", InCampaign("",
                                 "<adgroups><adgroup id=\"200\" operation=\"delete\"/>"
                                 "</adgroups>")),
       NS_OK},
      {"sharing ad group delete with its comment",
       Doc("changes", InCampaign("",
                                 "<adgroups><adgroup id=\"200\" operation=\"delete\">"
                                 "<adgroup-data><comment>c</comment></adgroup-data>"
                                 "</adgroup></adgroups>")),
       NS_OK},
      {"sharing text ad delete",
       Doc("changes", InCampaign("",
                                 "<adgroups><adgroup id=\"200\"><creatives><textads>"
                                 "<textad id=\"7\" operation=\"delete\"/></textads>"
                                 "</creatives></adgroup></adgroups>")),
       NS_OK},
      {"archive text ad delete",
       Doc("data", InCampaign("",
                              "<adgroups><adgroup id=\"200\"><creatives><textads>"
                              "<textad id=\"7\" operation=\"delete\"/></textads>"
                              "</creatives></adgroup></adgroups>")),
       k503},
      {"campaign negative delete without id",
       Doc("changes", Campaigns("<campaign id=\"100\" targeting=\"keywords\"><criteria><keywords>"
                                "<keyword operation=\"delete\"/></keywords></criteria>"
                                "</campaign>")),
       NS_OK},
      {"campaign id past 32 bits",
       Doc("data", Campaigns("<campaign id=\"2147483648\" "
                             "targeting=\"keywords\"/>")),
       k503},
      {"moveto with an id (dropped)",
       Doc("changes", InAdGroup("", "<keyword id=\"9\" moveid=\"3\" operation=\"moveto\"/>")),
       NS_OK},
      {"keyword id past 32 bits", Doc("data", InAdGroup("", "<keyword id=\"1099511627776\"/>")),
       NS_OK},
      {"moveid past 32 bits",
       Doc("changes", InAdGroup("", "<keyword moveid=\"2147483648\" operation=\"moveto\"/>")),
       k503},
      {"cpc with a trailing space",
       Doc("data", InAdGroup("",
                             "<keyword id=\"9\"><keyword-data><maxCpc>5 </maxCpc>"
                             "</keyword-data></keyword>")),
       k503},
      {"cpc with an exponent",
       Doc("data", InAdGroup("",
                             "<keyword id=\"9\"><keyword-data><maxCpc>1e6</maxCpc>"
                             "</keyword-data></keyword>")),
       k503},
      {"cpc past 64 bits",
       Doc("data", InAdGroup("",
                             "<keyword id=\"9\"><keyword-data><maxCpc>9223372036854775808"
                             "</maxCpc></keyword-data></keyword>")),
       k503},
      {"two names",
       Doc("data", InCampaign("",
                              "<campaign-data><name>a</name><name>b</name>"
                              "</campaign-data>")),
       k503},
      {"a repeated language",
       Doc("data", InCampaign("",
                              "<campaign-data><languageTargeting><language>fr</language>"
                              "<language>fr</language></languageTargeting></campaign-data>")),
       k503},
      // Criteria that their campaign's targeting does not list are read: the
      // service keeps them and the exporters write them.
      {"website in a keyword campaign",
       Doc("data", InAdGroup("", "</keywords><websites><website id=\"3\"/></websites><keywords>")),
       NS_OK},
      {"keyword in a site campaign",
       Doc("data", InAdGroup(" targeting=\"websites\"", "<keyword id=\"9\"/>")), NS_OK},
      {"campaign negative keyword in a site campaign",
       Doc("data", Campaigns("<campaign id=\"100\" targeting=\"websites\"><criteria><keywords>"
                             "<keyword/></keywords></criteria></campaign>")),
       NS_OK},
      {"negative website of an ad group",
       Doc("data", Campaigns("<campaign id=\"100\" targeting=\"websites\"><adgroups><adgroup "
                             "id=\"200\"><criteria negative=\"true\"><websites><website "
                             "id=\"3\"/></websites></criteria></adgroup></adgroups></campaign>")),
       k503},
      {"campaign website without targeting",
       Doc("data", Campaigns("<campaign id=\"100\"><criteria><websites><website id=\"3\"/>"
                             "</websites></criteria></campaign>")),
       k503},
      {"text ad status and deleted disagree",
       Doc("data", Campaigns("<campaign id=\"100\" targeting=\"keywords\"><adgroups><adgroup "
                             "id=\"200\"><creatives><textads><textad id=\"7\"><textad-data>"
                             "<status>Enabled</status><deleted>true</deleted></textad-data>"
                             "</textad></textads></creatives></adgroup></adgroups></campaign>")),
       k503},
      {"cut after the campaigns",
       "<?xml version=\"1.0\"?><xv-data type=\"data\" version=\"1.3\" xmlns=\"" +
           std::string(XMLData::kRYXNamespace) + "\">" +
           "<accounts><account customerid=\"1\" "
           "name=\"a\" lastupdate=\"2024-06-15T12:00:00Z\"><campaigns></campaigns>",
       k501},
      {"syntax error", Doc("data", "<campaigns></campaign>"), k501},
      {"a document type declaration",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><xv-data/>", k503},
      {"an external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"file:///etc/passwd\"><xv-data/>", k503},
      {"empty", "", k501},
  };
  for (const Case& c : cases) {
    // Made anew for each case, or completions would add up across the table.
    Parsed parsed;
    ParseText(c.text, &parsed);
    EXPECT_EQ(parsed.result, c.expected) << c.why;
    // OnComplete comes once on refusal just as on success. Stopping here also protects the next
    // check, since back() needs at least one line.
    ASSERT_EQ(parsed.import.completions, 1) << c.why;
    char completion[32];
    // Eight hex digits, so NS_OK reads complete 00000000. That is 17 characters and the ending
    // zero, within the 32 of the buffer.
    std::snprintf(completion, sizeof(completion), "complete %08x", c.expected);
    EXPECT_EQ(parsed.import.lines.back(), completion) << c.why;
  }
}

// A refusal inside an item names it, as the file gives it, so that the
// file's sender can mend that one; the file's values come bounded, never cut
// inside a character.
TEST(XmlParserTest, ARefusalNamesTheItemItStoppedIn) {
  // A quoted value is limited to 40 bytes, so of these 60 the message keeps 40 and adds three
  // dots.
  const std::string long_id(60, '7');
  // With a two-byte character after them, these 39 letters fill bytes 1 to 41, and a cut at 40
  // would split that character. The value is cut after 39 bytes instead.
  const std::string letters(39, 'a');
  struct Case {
    const char* why;
    std::string text;
    std::string named;  // empty: the refusal names no item
  } cases[] = {
      {"an add with an id", Doc("changes", InAdGroup("", "<keyword id=\"9\" operation=\"add\"/>")),
       "the keyword at line 2 (id 9, operation add)"},
      {"a bad value in the item's fields",
       Doc("data", InAdGroup("",
                             "<keyword id=\"9\"><keyword-data><maxCpc>1e6</maxCpc>"
                             "</keyword-data></keyword>")),
       "the keyword at line 2 (id 9)"},
      {"an ad group's delete without id",
       Doc("changes", InCampaign("", "\n<adgroups><adgroup operation=\"delete\"/></adgroups>")),
       "the ad group at line 3 (operation delete)"},
      {"a long id", Doc("data", Campaigns("<campaign id=\"" + long_id + "\"/>")),
       "the campaign at line 2 (id " + long_id.substr(0, 40) + "...)"},
      {"a long value cut before a whole character",
       Doc("changes", InAdGroup("", "<keyword operation=\"" + letters + "\xC3\xA9\xC3\xA9\"/>")),
       "the keyword at line 2 (operation " + letters + "...)"},
      {"outside every item", Doc("data", "<campaigns></campaign>"), ""},
  };
  for (const Case& c : cases) {
    RecordingImport import;
    // Built here and not through ParseText, because the parser is asked for refused_item after the
    // parse.
    XMLParser parser(&import);
    nsCOMPtr<nsIInputStream> stream = new MemoryInputStream(c.text);
    EXPECT_TRUE(NS_FAILED(parser.ParseStream(stream))) << c.why;
    EXPECT_EQ(parser.refused_item(), c.named) << c.why;
  }
  // A file read whole names nothing.
  RecordingImport import;
  XMLParser parser(&import);
  nsCOMPtr<nsIInputStream> stream =
      new MemoryInputStream(Doc("data", InAdGroup("", "<keyword id=\"9\"/>")));
  EXPECT_EQ(parser.ParseStream(stream), NS_OK);
  // The keyword was read to its end, so it must not linger as the item where reading stopped.
  EXPECT_EQ(parser.refused_item(), "");
}

TEST(XmlParserTest, ValuesAndInferredTargetingAsDelivered) {
  Parsed parsed;
  // One edited campaign exercises several rules: it has no targeting attribute, it comes with an
  // edited and an original version, and its language xx-YY is not delivered. The unknown element
  // after the campaigns is passed over.
  ParseText(Doc("changes",
                Campaigns("<campaign id=\"100\" operation=\"edit\"><campaign-data type=\"edited\">"
                          "<name>new</name><languageTargeting><language>fr</language><language>"
                          "de</language><language>xx-YY</language></languageTargeting>"
                          "</campaign-data><campaign-data type=\"original\"><name>old</name>"
                          "</campaign-data><adgroups incomplete=\"true\"><adgroup id=\"200\">"
                          "<adgroup-data><maxCpm>-5</maxCpm></adgroup-data><creatives><textads>"
                          "<textad id=\"7\"><textad-data><deleted>true</deleted></textad-data>"
                          "</textad></textads></creatives></adgroup></adgroups></campaign>") +
                    "<unknown/>"),
            &parsed);
  ASSERT_EQ(parsed.result, NS_OK);
  // Masks are in hex, with a bit for each field the file gave. The campaign's 81 is 0x01 for the
  // name and 0x80 for the languages, and the original's 1 is the name alone. The languages arrive
  // as de,fr although the file has fr first. The ad that is marked deleted arrives with status 1.
  std::vector<std::string> expected = {
      "account 1 5150 me@example.com 1718452800",
      "start 0",
      // Site-targeted, as the first ad group's CPM says; delivered only
      // then, with the ad groups container after it.
      "campaign st3 id100 local-1 m81 orig st2 m1 new t1 s0 b0 lde,fr c",
      "start 1 incomplete",
      // Ad groups and text ads carry no name or headline here.
      "adgroup st1 id200 local-1 m4  cpc0 cpm-5 s0",
      "start 2",
      "textad st1 id7 local-1 m20  s1",
      "end 2",
      "end 1",
      "end 0",
      "complete 00000000",
  };
  // Comparing the whole list checks the order as well, so a container opened before its campaign
  // was delivered would fail.
  EXPECT_EQ(parsed.import.lines, expected);
}

TEST(XmlParserTest, CapsOnTextAndNestingRefuseTheDocument) {
  // 40 elements inside xv-data, accounts and account reach a depth of 43, past the cap of 32 set
  // below. The tags are balanced, so depth is the sole reason to refuse.
  std::string nested;
  for (int i = 0; i < 40; ++i) nested += "<u>";
  for (int i = 0; i < 40; ++i) nested += "</u>";
  Parsed deep_parse;
  ParseText(Doc("data", nested + Campaigns("")), &deep_parse, 0, 32);
  EXPECT_EQ(deep_parse.result, k503) << "unknown elements count toward the depth";

  // 5000 characters exceed the cap of 4096, while the 4000 in the last case fit under the same
  // cap.
  Parsed long_text;
  ParseText(Doc("data", InCampaign("", "<campaign-data><name>" + std::string(5000, 'n') +
                                           "</name></campaign-data>")),
            &long_text, 4096);
  EXPECT_EQ(long_text.result, k503);
  // The campaign had not been delivered when its name was refused, so the importer saw no item.
  EXPECT_EQ(long_text.import.ItemCount(), 0u);

  Parsed fits;
  ParseText(Doc("data", InCampaign("", "<campaign-data><name>" + std::string(4000, 'n') +
                                           "</name></campaign-data>")),
            &fits, 4096);
  EXPECT_EQ(fits.result, NS_OK);
}

class XmlParserFileTest : public export_test::StoreFixture {
 protected:
  nsresult ParsePath(const std::string& path, RecordingImport* import, uint64_t max_inflated = 0) {
    nsCOMPtr<nsIFile> file;
    // Has to succeed even for a path without a file, so that the error for a missing one comes
    // from ParseFile.
    EXPECT_EQ(NS_OK, NS_NewNativeLocalFile(nsCString(path), getter_AddRefs(file)));
    XMLParser parser(import);
    // 0 leaves the parser's own zip limits in force.
    if (max_inflated) parser.SetZipLimitsForTesting(1000, max_inflated);
    return parser.ParseFile(file);
  }
};

// What the writer writes, the reader reads back: the same items, fields and
// containers.
TEST_F(XmlParserFileTest, ExportedArchiveAndSharingFileReadBack) {
  // The order of the Add calls fixes the ids expected below, as one counter runs across the kinds
  // on top of a base for each kind. Sites is the seventh row, number 6 from zero, and gets 106;
  // its ad group then gets 207 and its website 408.
  int32_t shoes = AddCampaign("Shoes", 5000000);
  int32_t boots = AddAdGroup(shoes, "boots", 1000000);
  int32_t red = AddKeyword(shoes, boots, "red boots", 1, false, 2000000);
  AddKeyword(shoes, boots, "free", 0, true, 0);
  AddKeyword(shoes, -1, "cheap", 2, true, 0);
  AddCreative(boots, "Boots on sale");
  int32_t sites = AddCampaign("Sites", 1000000, 0, NORMAL, 1);
  int32_t placements = AddAdGroup(sites, "placements", 0, 0, NORMAL, 2000000);
  AddWebsite(sites, placements, "news.example", 1500000);
  Commit();

  // The format is given by its number: 2 makes the archive, and 3 further down makes the sharing
  // file.
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false));
  RecordingImport archive;
  ASSERT_EQ(ParsePath(dir_ + "/archive.zip", &archive), NS_OK);
  // Every field the writer wrote comes back in the masks: no start date
  // for a campaign without one, only the bids of the campaign's targeting.
  std::vector<std::string> expected = {
      "account 0 5150 me@example.com 0",
      "start 0",
      "campaign st1 id100 local-1 m3fb Shoes t0 s0 b5000000 l c",
      "start 3",
      "keyword st1 id304 local-1 m30 cheap negative campaign cpc0",
      "end 3",
      "start 4",
      "end 4",
      "start 1",
      "adgroup st1 id201 local-1 m1b boots cpc1000000 cpm0 s0",
      "start 2",
      "textad st1 id505 local-1 m7f Boots on sale s0",
      "end 2",
      "start 6",
      "keyword st1 id303 local-1 m34 free negative cpc0",
      "end 6",
      "start 5",
      "keyword st1 id302 local-1 m77 red boots cpc2000000",
      "end 5",
      // Every container of criteria, whatever the campaign's targeting.
      "start 7",
      "end 7",
      "end 1",
      "campaign st1 id106 local-1 m3fb Sites t1 s0 b1000000 l c",
      "start 3",
      "end 3",
      "start 4",
      "end 4",
      "start 1",
      "adgroup st1 id207 local-1 md placements cpc0 cpm2000000 s0",
      "start 2",
      "end 2",
      "start 6",
      "end 6",
      "start 5",
      "end 5",
      "start 7",
      "website st1 id408 local-1 m37 news.example",
      "end 7",
      "end 1",
      "end 0",
      "complete 00000000",
  };
  // The masks show the bids split by targeting: boots has 1b, with 0x02 for CPC and without 0x04,
  // while placements has d, with 0x04 for CPM and without 0x02. Order counts too: campaign
  // criteria come before the ad groups, and within an ad group the negative keywords come before
  // the positive ones.
  EXPECT_EQ(archive.lines, expected);

  // Edited after the archive was written, so that the archive above holds the first text and the
  // sharing file has a change to carry.
  RyxKeywordItem keyword;
  keyword.set_local_id(red);
  ASSERT_TRUE(keyword.FillFromLocalId(db_->statements()));
  keyword.set_text("crimson boots");
  ASSERT_GT(db_->ScheduleEdit(&keyword).made_id, 0);
  ASSERT_EQ(NS_OK, RyxExport::Export(3, File("sharing.zip"), db_, -1, -1, false));
  RecordingImport sharing;
  ASSERT_EQ(ParsePath(dir_ + "/sharing.zip", &sharing), NS_OK);
  // Looks for one line instead of comparing the list, so the containers around the change do not
  // matter here.
  bool found = false;
  // In the expected line, m10 is the text bit alone, in both versions. The stored bid of 2000000
  // did not change and so did not travel, which leaves cpc0.
  for (const std::string& line : sharing.lines) {
    // Only the edited field travels, with the original's value.
    found = found || line ==
                         "keyword st3 id302 local-1 m10 orig st2 m10 crimson boots cpc0 "
                         "was red boots";
  }
  EXPECT_TRUE(found) << ::testing::PrintToString(sharing.lines);
}

// Containers from another zip writer, and ones that must be refused before
// anything reaches the importer.
TEST_F(XmlParserFileTest, ZipContainersOfAnotherWriter) {
  std::string payload = dir_ + "/payload.xml";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(payload) << Doc("data", InCampaign("",
                                                   "<campaign-data><name>zipped</name>"
                                                   "</campaign-data>"));
  // The kind is both the script's argument and the name of its zip. The first four kinds must
  // deliver the payload's campaign, and the others must deliver no item.
  struct Case {
    const char* kind;
    nsresult expected;
  } cases[] = {
      {"stored", NS_OK},
      {"deflated", NS_OK},
      {"descriptor", NS_OK},
      {"renamed", NS_OK},
      {"encrypted", k500},
      {"bzip2", k500},
      {"badcrc", k500},
      {"bomb", k500},
      {"understated", k500},
      {"many", k500},
      // Without its central directory the file is no zip: read as XML.
      {"cut", k501},
  };
  for (const Case& c : cases) {
    std::string zip = dir_ + "/" + c.kind + ".zip";
    // The script has to succeed for the refused kinds as well. A failure here means that the zip
    // was not made, not that the reader turned it down.
    ASSERT_EQ(0, RunShell(std::string(RYX_PYTHON) + " '" RYX_ZIP_MAKER "' " + c.kind + " '" + zip +
                          "' '" + payload + "'"));
    RecordingImport import;
    // 1 << 20 caps the unpacked size at 1048576 bytes, far above what the payload needs.
    EXPECT_EQ(ParsePath(zip, &import, 1 << 20), c.expected) << c.kind;
    // At most one and not exactly one, since a container can be refused before there is a document
    // to complete.
    EXPECT_LE(import.completions, 1) << c.kind;
    if (c.expected == NS_OK) {
      EXPECT_EQ(import.ItemCount(), 1u) << c.kind;
    } else {
      EXPECT_EQ(import.ItemCount(), 0u) << c.kind << " delivered nothing";
    }
  }

  // A plain XML file is read as it is.
  RecordingImport flat;
  // The same call takes zipped and plain files: the content decides whether anything is unpacked,
  // not the caller.
  EXPECT_EQ(ParsePath(payload, &flat), NS_OK);
  EXPECT_EQ(flat.ItemCount(), 1u);
  EXPECT_EQ(flat.completions, 1);
  RecordingImport missing;
  // No file was made under this name, so the call has to return an error and not an empty result.
  EXPECT_TRUE(NS_FAILED(ParsePath(dir_ + "/none.zip", &missing)));
}

}  // namespace
