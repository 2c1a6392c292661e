/*
 * Checks what the archive and sharing exports write, by filling a store, exporting it and
 * searching the resulting data.xml for exact pieces of markup. ExportXml does the export and runs
 * the container and the document past outside tools before a test sees the text. Refused exports
 * call RyxExport::Export directly, and there the tests check the error and that no file appeared
 * or the old one stayed. Edits, deletes and moves are scheduled after Commit, since they are
 * differences from rows already stored. The last test locks the account file from a second
 * connection to see how exports and proposal counts report it.
 */
#include <sqlite3.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "exchange/exchange_progress.h"
#include "exchange/proposal_counts.h"
#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/tests/export_test_support.h"
#include "exchange/xml_data.h"
#include "exchange/xml_formatter.h"
#include "platform/converter_output_stream.h"
#include "platform/memory_output_stream.h"
#include "service/error_codes.h"
#include "store/test_support/raw_connections.h"

namespace {

using export_test::ReadFile;
using export_test::RunShell;

// Ends with a newline, the only one ExportXml accepts in the whole document.
const std::string kDeclaration = "<?xml version=\"1.0\" standalone=\"yes\"?>\n";

// Overlapping matches count too, because the search resumes one character after the last hit: "aa"
// in "aaa" is found at 0 and at 1, which gives 2.
size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

class XmlExportTest : public export_test::StoreFixture {
 protected:
  // Exports, checks the container and the document with other readers, and
  // returns data.xml.
  std::string ExportXml(int16_t format, int32_t campaign = -1, int32_t ad_group = -1) {
    // A fixed name, so a second call in the same test replaces the container of the first.
    std::string zip = dir_ + "/out.zip";
    // With both ids left at -1 the whole account is exported; a campaign id, with or without an ad
    // group id, narrows the export to that context.
    EXPECT_EQ(NS_OK, RyxExport::Export(format, File("out.zip"), db_, campaign, ad_group, false));
    EXPECT_EQ(0, RunShell("unzip -tq '" + zip + "' >/dev/null"));
    // testzip reads the entry and checks its CRC, giving None when it is intact. The name list
    // must hold data.xml and nothing else.
    EXPECT_EQ(0, RunShell(std::string(RYX_PYTHON) +
                          " -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "assert z.testzip() is None; assert z.namelist() == [\"data.xml\"]' '" +
                          zip + "'"));
    std::string xml = dir_ + "/data.xml";
    // The redirect overwrites the data.xml of an earlier call, so the checks below see this
    // export.
    EXPECT_EQ(0, RunShell("unzip -p '" + zip + "' data.xml > '" + xml + "'"));
    EXPECT_EQ(0, RunShell("xmllint --noout '" + xml + "'"));
    // The run above checks that the document is well formed, this one that it fits the schema. The
    // tool's error output is dropped, and the document itself is printed when validation fails.
    EXPECT_EQ(0, RunShell("xmllint --noout --relaxng '" RYX_EXCHANGE_TEST_DATA "/xv_data.rng' '" +
                          xml + "' 2>/dev/null"))
        << ReadFile(xml);
    std::string document = ReadFile(xml);
    EXPECT_EQ(document.compare(0, kDeclaration.size(), kDeclaration), 0);
    EXPECT_EQ(Count(document, "\n"), 1u) << "the document is one line after the declaration";
    return document;
  }

  // Gives the document up to the attributes of the account tag and leaves that tag open: the
  // caller adds a closing bracket and the content, or closes the tag at once for an account
  // without any. The 1970 date is what a last download time of 0 gives.
  std::string Root(const char* type) {
    return kDeclaration + "<xv-data type=\"" + type + "\" version=\"1.3\" xmlns=\"" +
           XMLData::kRYXNamespace + "\"><accounts><account customerid=\"5150\" " +
           "name=\"me@example.com\" lastupdate=\"1970-01-01T00:00:00Z\"";
  }

  // Returns the id from the scheduled edit; callers take a value above 0 as success.
  int32_t Edit(RyxDbItem* item) { return db_->ScheduleEdit(item).made_id; }
};

// Both documents are compared whole. The archive has an empty campaigns element, a statement that
// there are none, while the sharing file has no such element at all.
TEST_F(XmlExportTest, AccountWithoutCampaignsHasAnEmptyCompleteContainer) {
  Commit();
  EXPECT_EQ(ExportXml(RyxExport::FORMAT_ARCHIVE),
            Root("data") + "><campaigns/></account></accounts></xv-data>");
  // Nothing changed: the sharing file holds the account and no campaign.
  EXPECT_EQ(ExportXml(RyxExport::FORMAT_SHARING), Root("changes") + "/></accounts></xv-data>");
}

// The last download time is unsigned 32-bit: its largest value, in 2106,
// is written whole and read back as a date.
TEST_F(XmlExportTest, LatestDownloadTimeIsWrittenWhole) {
  // 4294967295 seconds after 1970 is 2106-02-07T06:28:15Z. Taken as a signed 32-bit number it
  // would be -1, a moment in 1969.
  db_->mutable_account()->set_last_download(UINT32_MAX);
  Commit();
  EXPECT_NE(ExportXml(RyxExport::FORMAT_ARCHIVE).find("lastupdate=\"2106-02-07T06:28:15Z\""),
            std::string::npos);
}

// Sets up a keyword-targeted and a site-targeted campaign, then schedules a delete and a move. The
// file must show the outcome of both without a sign that they are pending.
TEST_F(XmlExportTest, ArchivePresentsTheCurrentViewAsUnchanged) {
  // Mixes characters that XML text must escape with double quotes, which may stay as they are in
  // element text.
  int32_t shoes = AddCampaign("Shoes a<b&c \"q\"", 5000000);
  // A raw carriage return would be read back as a newline, so it has to come out as a character
  // reference.
  int32_t boots = AddAdGroup(shoes, "boots\rline", 1000000);
  AddKeyword(shoes, boots, "red boots", 1, false, 2000000);
  int32_t deleted_keyword = AddKeyword(shoes, boots, "gone keyword", 0, false, 0);
  AddKeyword(shoes, boots, "not this", 0, true, 0);
  AddKeyword(shoes, -1, "campaign negative", 2, true, 0);
  AddCreative(boots, "Live ad");
  AddCreative(boots, "Disabled ad", 1);
  // Status 2 comes out as Deleted and the ad group is still written, unlike the disabled text ad
  // above, which is left out.
  AddAdGroup(shoes, "deleted group", 0, 2);
  int32_t mover = AddAdGroup(shoes, "mover", 0);
  int32_t sites = AddCampaign("Sites", 1000000, 0, NORMAL, 1);
  // Both bids are stored, 500000 as CPC and 2000000 as CPM, so that the check below shows the
  // campaign's targeting choosing between them.
  int32_t placements = AddAdGroup(sites, "placements", 500000, 0, NORMAL, 2000000);
  AddWebsite(sites, placements, "news.example", 1500000);
  Commit();
  RyxKeywordItem keyword;
  keyword.set_local_id(deleted_keyword);
  ASSERT_TRUE(keyword.FillFromLocalId(db_->statements()));
  // Returns the id of the row it was given when the delete was scheduled.
  ASSERT_EQ(deleted_keyword, db_->ScheduleDelete(&keyword));
  RyxAdGroupItem moved;
  moved.set_local_id(mover);
  ASSERT_TRUE(moved.FillFromLocalId(db_->statements()));
  // Changing the parent campaign is what makes this edit a move.
  moved.set_local_campaign_id(sites);
  ASSERT_GT(Edit(&moved), 0);

  std::string xml = ExportXml(RyxExport::FORMAT_ARCHIVE);
  EXPECT_EQ(xml.find("operation"), std::string::npos);
  EXPECT_EQ(xml.find("moveid"), std::string::npos);
  EXPECT_EQ(xml.find("gone keyword"), std::string::npos);
  EXPECT_EQ(xml.find("Disabled ad"), std::string::npos);
  EXPECT_NE(xml.find("<name>Shoes a&lt;b&amp;c \"q\"</name>"), std::string::npos);
  EXPECT_NE(xml.find("<name>boots&#13;line</name>"), std::string::npos);
  EXPECT_NE(xml.find("<name>deleted group</name><maxCpc>0</maxCpc><maxContentCpc>0</maxContentCpc>"
                     "<status>Deleted</status>"),
            std::string::npos);
  // The moved ad group: deleted under its old campaign, without its service
  // id under the new one.
  EXPECT_EQ(Count(xml, "<name>mover</name>"), 2u);
  // The copy under Shoes comes first, because that campaign was added before Sites and is written
  // before it.
  size_t old_copy = xml.find("<name>mover</name>");
  const std::string deleted_status =
      "<maxCpc>0</maxCpc><maxContentCpc>0</maxContentCpc>"
      "<status>Deleted</status>";
  // 18 is the length of the name element just found: 6 for the opening tag, 5 for mover and 7 for
  // the closing tag. The comparison therefore starts right after it.
  EXPECT_EQ(xml.substr(old_copy + 18, deleted_status.size()), deleted_status);
  size_t new_copy = xml.find("<name>mover</name>", old_copy + 1);
  // The two opening tags have 9 and 14 characters, 23 together, so the nearest such pair must end
  // exactly where the name begins. An id attribute in the adgroup tag would keep the pair from
  // matching there.
  EXPECT_EQ(xml.rfind("<adgroup><adgroup-data>", new_copy), new_copy - 23);
  // Keyword-targeted: negative criteria, then the positive ones, no CPM;
  // site-targeted: no CPC.
  EXPECT_NE(xml.find("<criteria negative=\"true\"><keywords><keyword id=\""), std::string::npos);
  EXPECT_NE(xml.find("<criteria negative=\"false\"><keywords><keyword"), std::string::npos);
  // The CPM follows the name directly, which leaves no room for the stored CPC of 500000.
  EXPECT_NE(xml.find("<name>placements</name><maxCpm>2000000</maxCpm>"), std::string::npos);
  EXPECT_NE(xml.find("<name>boots&#13;line</name><maxCpc>1000000</maxCpc><maxContentCpc>"),
            std::string::npos);
}

// What this copy deleted and has not sent reads as deleted, with what lies
// under it; an edit of a keyword the service removed, kept as a new row with
// the removed keyword's service id, is a new item without an id in both
// files.
TEST_F(XmlExportTest, UnsentDeletesAndKeptEditsAreWrittenAsThisCopyHoldsThem) {
  // Three situations share this store: an ad group deleted with a keyword under it, a campaign
  // deleted with an ad group under it, and a new keyword that carries a service id.
  int32_t shoes = AddCampaign("Shoes", 5000000);
  int32_t boots = AddAdGroup(shoes, "boots", 1000000);
  AddKeyword(shoes, boots, "under boots", 0, false, 1000000);
  int32_t hats = AddCampaign("Hats", 5000000);
  AddAdGroup(hats, "caps", 1000000);
  // A new row with a service id (AddKeyword gives every row one).
  AddKeyword(shoes, boots, "kept keyword", 0, false, 4070000, NEW);
  Commit();
  RyxAdGroupItem group;
  group.set_local_id(boots);
  ASSERT_TRUE(group.FillFromLocalId(db_->statements()));
  ASSERT_EQ(boots, db_->ScheduleDelete(&group));
  RyxCampaignItem campaign;
  campaign.set_local_id(hats);
  ASSERT_TRUE(campaign.FillFromLocalId(db_->statements()));
  ASSERT_EQ(hats, db_->ScheduleDelete(&campaign));

  std::string archive = ExportXml(RyxExport::FORMAT_ARCHIVE);
  // The deleted ad group is written with its bid of 1000000 intact; the status alone tells of the
  // delete.
  EXPECT_NE(archive.find("<name>boots</name><maxCpc>1000000</maxCpc><maxContentCpc>0"
                         "</maxContentCpc><status>Deleted</status>"),
            std::string::npos)
      << archive;
  EXPECT_NE(archive.find("<text>under boots</text>"), std::string::npos);
  const size_t hats_at = archive.find("<name>Hats</name>");
  ASSERT_NE(hats_at, std::string::npos);
  // Cut from the campaign's name to the end of its own data, because the deleted ad group boots
  // already puts a Deleted status elsewhere in the document.
  const std::string hats_data =
      archive.substr(hats_at, archive.find("</campaign-data>", hats_at) - hats_at);
  EXPECT_NE(hats_data.find("<status>Deleted</status>"), std::string::npos) << hats_data;
  EXPECT_NE(archive.find("<name>caps</name>"), std::string::npos);
  // The bare keyword tag is the point of this search: an id would stand inside it.
  EXPECT_NE(archive.find("<keyword><keyword-data><text>kept keyword</text>"), std::string::npos);
  std::string sharing = ExportXml(RyxExport::FORMAT_SHARING);
  // Written as an add although its ad group is marked for deletion.
  EXPECT_NE(sharing.find("<keyword operation=\"add\"><keyword-data><text>kept keyword</text>"),
            std::string::npos)
      << sharing;
}

// The expected ids come from one counter over the Add calls plus a base for the kind: Shoes is row
// 0 and gets 100, boots is row 1 and gets 201, red boots is row 2 and gets 302, blue boots is row
// 3 and gets 303.
TEST_F(XmlExportTest, SharingCarriesOnlyChangesWithTheirPartners) {
  int32_t shoes = AddCampaign("Shoes", 5000000);
  int32_t boots = AddAdGroup(shoes, "boots", 1000000);
  int32_t red = AddKeyword(shoes, boots, "red boots", 1, false, 2000000);
  AddKeyword(shoes, boots, "blue boots", 1, false, 2000000);
  int32_t sandals = AddAdGroup(shoes, "sandals", 1000000);
  AddKeyword(shoes, sandals, "flip flops", 0, false, 0);
  AddCampaign("Untouched", 1000000);
  Commit();
  RyxKeywordItem keyword;
  keyword.set_local_id(red);
  ASSERT_TRUE(keyword.FillFromLocalId(db_->statements()));
  keyword.set_text("crimson boots");
  ASSERT_GT(Edit(&keyword), 0);

  std::string xml = ExportXml(RyxExport::FORMAT_SHARING);
  // The unchanged parents lead to the change in incomplete containers; the
  // edited container lists every keyword with the text bit.
  EXPECT_NE(xml.find("<campaigns incomplete=\"true\"><campaign id=\"100\" targeting=\"keywords\">"
                     "<adgroups incomplete=\"true\"><adgroup id=\"201\">"),
            std::string::npos)
      << xml;
  // Neither of these has a change in it or below it, so neither is needed as a path to one.
  EXPECT_EQ(xml.find("Untouched"), std::string::npos);
  EXPECT_EQ(xml.find("sandals"), std::string::npos);
  EXPECT_NE(xml.find("<keyword id=\"302\" operation=\"edit\"><keyword-data type=\"edited\">"
                     "<text>crimson boots</text></keyword-data><keyword-data type=\"original\">"
                     "<text>red boots</text></keyword-data></keyword>"),
            std::string::npos)
      << xml;
  // The unchanged neighbour has its text alone, without type, bid or operation.
  EXPECT_NE(xml.find("<keyword id=\"303\"><keyword-data><text>blue boots</text></keyword-data>"
                     "</keyword>"),
            std::string::npos);
  // The trailing space keeps the keywords and keyword-data tags out of the count, so the two hits
  // are 302 and 303.
  EXPECT_EQ(Count(xml, "<keyword "), 2u);

  // A new keyword alone: only it, with every field, in an incomplete
  // container.
  RyxKeywordItem added;
  // The ad group is the parent here, so the campaign id below is -1.
  added.set_local_ad_group_id(sandals);
  added.set_local_campaign_id(-1);
  added.set_text("sliders");
  added.set_max_cpc(1230000);
  ASSERT_GT(db_->ScheduleNew(&added), 0);
  // The edit of red boots is still pending and goes into this file too; the search is for the new
  // keyword's own container.
  xml = ExportXml(RyxExport::FORMAT_SHARING);
  EXPECT_NE(xml.find("<keywords incomplete=\"true\"><keyword operation=\"add\"><keyword-data>"
                     "<text>sliders</text><type>Broad</type><maxCpc>1230000</maxCpc>"),
            std::string::npos)
      << xml;
}

// A move is written in two halves, one under each campaign, tied together by a moveid equal to the
// ad group's local id. An export of the receiving campaign alone would hold one half without the
// other, so it is refused with 401.
TEST_F(XmlExportTest, SharingAMoveOutOfTheExportedCampaignStops) {
  int32_t first = AddCampaign("First", 1000000);
  int32_t second = AddCampaign("Second", 1000000);
  int32_t group = AddAdGroup(first, "traveller", 0);
  Commit();
  RyxAdGroupItem moved;
  moved.set_local_id(group);
  ASSERT_TRUE(moved.FillFromLocalId(db_->statements()));
  moved.set_local_campaign_id(second);
  ASSERT_GT(Edit(&moved), 0);

  std::string whole = ExportXml(RyxExport::FORMAT_SHARING);
  EXPECT_EQ(Count(whole, "moveid=\"" + std::to_string(group) + "\""), 2u) << whole;
  EXPECT_NE(whole.find("operation=\"movefrom\""), std::string::npos);
  // This half is an empty element, since the ad group changed its campaign and no field of its
  // own.
  EXPECT_NE(whole.find("<adgroup moveid=\"" + std::to_string(group) + "\" operation=\"moveto\"/>"),
            std::string::npos)
      << whole;
  EXPECT_EQ(RyxExport::Export(RyxExport::FORMAT_SHARING, File("one.zip"), db_, second, -1, false),
            NS_ERROR_GENERATE_RYX(401));
  EXPECT_FALSE(Exists("one.zip"));
}

// A control character would give a document no XML reader accepts: the
// export fails, saying which item, and leaves no file.
TEST_F(XmlExportTest, TextXmlCannotCarryFailsTheExport) {
  int32_t campaign = AddCampaign("Shoes", 1000000);
  int32_t group = AddAdGroup(campaign, "G", 0);
  int32_t bad = AddKeyword(campaign, group, std::string("bell\x07") + "word", 0, false, 0);
  Commit();
  // The export names the item on stderr, so that stream is captured around the call.
  testing::internal::CaptureStderr();
  EXPECT_EQ(RyxExport::Export(RyxExport::FORMAT_ARCHIVE, File("out.zip"), db_, -1, -1, false),
            NS_ERROR_GENERATE_RYX(400));
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("keyword " + std::to_string(bad)), std::string::npos) << errors;
  EXPECT_EQ(OtherFiles(), "");
}

// The reader takes at most XMLData::kMaxTextBytes of text in one element,
// counted in UTF-8 bytes: the writer writes that much and refuses more,
// naming the item and the field.
TEST_F(XmlExportTest, TextLongerThanTheReaderTakesFailsTheExport) {
  int32_t campaign = AddCampaign("Shoes", 1000000);
  int32_t group = AddAdGroup(campaign, "G", 0);
  int32_t keyword = AddKeyword(campaign, group, "boots", 0, false, 0);
  Commit();
  // Two-byte characters tell the two ways of counting apart: a limit counted in characters would
  // let twice as many bytes through.
  std::string longest;
  while (longest.size() < XMLData::kMaxTextBytes) longest += "\xC3\xA9";  // two bytes each
  // Holds for an even limit. With an odd one the loop would end one byte past it, and the steps
  // below would start from the wrong length.
  ASSERT_EQ(longest.size(), XMLData::kMaxTextBytes);
  // Writes the comment straight to the stored row without scheduling an edit, so by itself it puts
  // nothing into a sharing file.
  auto set_comment = [&](const std::string& comment) {
    auto item = Stored<RyxKeywordItem>(keyword);
    item->set_comment(comment);
    item->UpdateComment(db_->statements());
  };
  set_comment(longest);
  ASSERT_EQ(RyxExport::Export(RyxExport::FORMAT_ARCHIVE, File("out.zip"), db_, -1, -1, false),
            NS_OK);
  // Reading the file back shows that writer and reader agree on the limit itself.
  EXPECT_EQ(RyxImport::Import(File("out.zip"), nullptr, db_), NS_OK);
  // Removed so that OtherFiles can be empty after the failing exports below.
  ASSERT_EQ(0, RunShell("rm '" + dir_ + "/out.zip'"));

  // One ASCII byte more gives kMaxTextBytes + 1, the smallest length to be refused.
  set_comment(longest + "x");
  for (int16_t format : {RyxExport::FORMAT_ARCHIVE, RyxExport::FORMAT_SHARING}) {
    if (format == RyxExport::FORMAT_SHARING) {
      // A change, so that the keyword goes into the sharing file.
      auto item = Stored<RyxKeywordItem>(keyword);
      item->set_text("tall boots");
      ASSERT_GT(Edit(item.get()), 0);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(RyxExport::Export(format, File("out.zip"), db_, -1, -1, false),
              NS_ERROR_GENERATE_RYX(400));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("keyword " + std::to_string(keyword) + ": its comment is longer"),
              std::string::npos)
        << errors;
    EXPECT_EQ(OtherFiles(), "");
  }
}

// Only what the file holds is counted: a sharing file carries a deleted
// text ad as its id and a delete, and leaves out an edit that changed no
// field.
TEST_F(XmlExportTest, SharingCountsWhatItWrites) {
  // Leaves one real change, the deleted text ad, beside an edit whose row equals its server copy
  // again.
  int32_t shoes = AddCampaign("Shoes", 5000000);
  int32_t boots = AddAdGroup(shoes, "boots", 1000000);
  int32_t red = AddKeyword(shoes, boots, "red boots", 1, false, 2000000);
  int32_t ad = AddCreative(boots, "Boots on sale");
  Commit();
  // The edit has to be scheduled first, since that is what gives the row a server copy to be equal
  // to.
  auto keyword = Stored<RyxKeywordItem>(red);
  keyword->set_text("crimson boots");
  ASSERT_GT(Edit(keyword.get()), 0);
  // The edited row holds the server's text again: an edit of nothing.
  ASSERT_EQ(
      SQLITE_OK,
      sqlite3_exec(
          RawConnections::Account(*db_),
          ("update Keywords set text = 'red boots' where localId = " + std::to_string(red)).c_str(),
          nullptr, nullptr, nullptr));
  auto creative = Stored<RyxCreativeItem>(ad);
  ASSERT_EQ(ad, db_->ScheduleDelete(creative.get()));

  std::string xml = ExportXml(RyxExport::FORMAT_SHARING);
  EXPECT_NE(xml.find("<textads incomplete=\"true\"><textad id=\"" +
                     std::to_string(creative->creative_id()) + "\" operation=\"delete\"/>"),
            std::string::npos)
      << xml;
  // Searched without a space or bracket after the word, so the keywords container may not appear
  // either, not even empty.
  EXPECT_EQ(xml.find("<keyword"), std::string::npos) << xml;
  ExchangeProgress written;
  // Exported a second time because ExportXml passes no progress object.
  ASSERT_EQ(NS_OK, RyxExport::Export(RyxExport::FORMAT_SHARING, File("out.zip"), db_, -1, -1, false,
                                     &written));
  EXPECT_EQ(written.Get(ExchangeProgress::kTextAds), 1);
  // Counting the rows marked as edited, instead of those written, would give 1 here.
  EXPECT_EQ(written.Get(ExchangeProgress::kKeywords), 0);
}

// The context of an export must be a row the account shows: the hidden
// server copy behind an edit, or a proposal, would be written with
// containers that read as emptied.
TEST_F(XmlExportTest, ContextRowsOutsideTheAccountsViewAreRefused) {
  int32_t shoes = AddCampaign("Shoes", 5000000);
  int32_t boots = AddAdGroup(shoes, "boots", 1000000);
  AddKeyword(shoes, boots, "red boots", 1, false, 2000000);
  int32_t proposed = AddCampaign("Proposed", 1000000, 0, PROPOSED_NEW);
  int32_t proposed_group = AddAdGroup(shoes, "proposed group", 0, 0, PROPOSED_NEW);
  Commit();
  auto campaign = Stored<RyxCampaignItem>(shoes);
  campaign->set_daily_budget(6000000);
  ASSERT_GT(Edit(campaign.get()), 0);
  auto ad_group = Stored<RyxAdGroupItem>(boots);
  ad_group->set_name("tall boots");
  ASSERT_GT(Edit(ad_group.get()), 0);
  // GetBaseItem hands over the object it returns, and the unique_ptr frees it.
  std::unique_ptr<RyxDbItem> campaign_base(campaign->GetBaseItem(db_->statements()));
  std::unique_ptr<RyxDbItem> group_base(ad_group->GetBaseItem(db_->statements()));
  ASSERT_TRUE(campaign_base && group_base);
  // EDITED is the state of the hidden server copy, which has a local id of its own. The row the
  // account shows keeps the id it had before the edit.
  ASSERT_EQ(campaign_base->state(), EDITED);

  // The ad group cases pass shoes as their campaign, which is a valid context, so the refusal has
  // to come from the ad group.
  struct Case {
    const char* why;
    int32_t campaign, ad_group;
  } refused[] = {
      {"an edited campaign's server copy", campaign_base->local_id(), -1},
      {"an edited ad group's server copy", shoes, group_base->local_id()},
      {"a proposed campaign", proposed, -1},
      {"a proposed ad group", shoes, proposed_group},
      {"no row", 9999, -1},
  };
  for (const Case& c : refused) {
    for (int16_t format :
         {RyxExport::FORMAT_BULKSHEET, RyxExport::FORMAT_ARCHIVE, RyxExport::FORMAT_SHARING}) {
      EXPECT_EQ(RyxExport::Export(format, File("out.zip"), db_, c.campaign, c.ad_group, false),
                NS_ERROR_INVALID_ARG)
          << c.why << ", format " << format;
      EXPECT_EQ(OtherFiles(), "") << c.why;
    }
  }
  // The edited rows themselves are the ones shown.
  std::string xml = ExportXml(RyxExport::FORMAT_ARCHIVE, shoes, boots);
  // The ids from before the edits now lead to the edited name.
  EXPECT_NE(xml.find("<name>tall boots</name>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<keyword"), std::string::npos) << xml;
}

// Escaping depends on where the text stands. A double quote would end an attribute value, and an
// XML reader turns tabs and newlines in attributes into spaces, so these are escaped there and
// left alone in element text. A carriage return is escaped in both places, as a reader would turn
// it into a newline.
TEST(XmlFormatterTest, EscapingAndMisuse) {
  struct Case {
    const char* text;
    bool attribute;
    const char* escaped;
  } cases[] = {
      {"a<b&c>d", false, "a&lt;b&amp;c&gt;d"},
      {"say \"hi\"", false, "say \"hi\""},
      {"say \"hi\"", true, "say &quot;hi&quot;"},
      {"tab\tline\ncr\r", false, "tab\tline\ncr&#13;"},
      {"tab\tline\ncr\r", true, "tab&#9;line&#10;cr&#13;"},
      {"caf\xC3\xA9", false, "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(XMLFormatter::XMLSerializer::EscapeAndAppend(c.text, c.attribute, &out));
    EXPECT_EQ(out, c.escaped);
  }
  // A refusal must leave the output as it was, without even the letter that comes before the bad
  // character.
  std::string out = "kept";
  EXPECT_FALSE(XMLFormatter::XMLSerializer::EscapeAndAppend("a\x1F", false, &out));
  EXPECT_EQ(out, "kept");

  // No document has been started, so both calls below are refused.
  XMLFormatter formatter(XMLFormatter::kArchive);
  RyxKeywordItem keyword;
  EXPECT_EQ(formatter.WriteKeyword(&keyword, nullptr, kAllFieldsMask), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(formatter.StartContainer(RyxFormatter::FC_CAMPAIGNS, false), NS_ERROR_UNEXPECTED);
  // The date is one number: 20240615 splits into year 2024, month 06 and day 15, and the month
  // keeps its leading zero.
  EXPECT_EQ(XMLFormatter::FormatDate(20240615), "2024-06-15");
}

// Another process holds the account file's exclusive lock past the busy
// wait while the account is exported or its proposals counted: each read
// fails, the old file stays, and the cause is kept as the store's busy
// file, told by the store's own code rather than as a failed query.
TEST_F(XmlExportTest, AReadTheAccountFileRefusesIsTheStoresFailure) {
  int32_t shoes = AddCampaign("Shoes", 5000000);
  int32_t boots = AddAdGroup(shoes, "boots", 1000000);
  AddKeyword(shoes, boots, "red boots", 1, false, 2000000);
  Commit();
  auto campaign = Stored<RyxCampaignItem>(shoes);
  // Gives the sharing export a change to write.
  campaign->set_daily_budget(6000000);
  ASSERT_GT(Edit(campaign.get()), 0);
  // In milliseconds. A blocked read waits this long before it gives up, so a short wait keeps the
  // test quick.
  sqlite3_busy_timeout(RawConnections::Account(*db_), 50);

  sqlite3* other = nullptr;
  // A second connection holds locks of its own, so it blocks the store's connection as another
  // process would.
  ASSERT_EQ(SQLITE_OK, sqlite3_open(std::string(db_->MakeDbPath(kCustomerId)).c_str(), &other));
  // A failed ASSERT returns from the test at once; the destructor closes the connection on that
  // path too.
  struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close(db); }
  } closer{other};
  const std::string target = dir_ + "/old.zip";
  ASSERT_EQ(0, RunShell("printf 'kept' > '" + target + "'"));

  for (int16_t format :
       {RyxExport::FORMAT_BULKSHEET, RyxExport::FORMAT_ARCHIVE, RyxExport::FORMAT_SHARING}) {
    SCOPED_TRACE(format);
    // Clears what an earlier pass left behind, so that store_failure speaks of this pass.
    db_->ForgetRefusals();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr));
    testing::internal::CaptureStderr();
    const nsresult rv = RyxExport::Export(format, File("old.zip"), db_, -1, -1, false);
    const std::string said = testing::internal::GetCapturedStderr();
    // Read before the lock is released and before anything else uses the store, so that no later
    // read can change it.
    const int failure = db_->store_failure();
    sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
    EXPECT_EQ(NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreBusy), rv) << said;
    // The low byte is the primary SQLite code. An extended code such as 517 also passes, as 517 &
    // 255 is 5, which is SQLITE_BUSY.
    EXPECT_EQ(SQLITE_BUSY, failure & 0xff) << said;
    EXPECT_EQ("kept", ReadFile(target));

    // Once the lock is gone the same export goes through.
    db_->ForgetRefusals();
    EXPECT_EQ(NS_OK, RyxExport::Export(format, File("new.zip"), db_, -1, -1, false));
    // Zero means the retry met no refusal along the way, beyond returning NS_OK.
    EXPECT_EQ(0, db_->store_failure());
  }

  db_->ForgetRefusals();
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr));
  // The three calls run under one lock. Their results wait in locals, so the checks run after it
  // is released.
  int32_t counts[ProposalCounts::kStateCount];
  int32_t restoring[ProposalCounts::kKindCount];
  std::vector<std::string> keys;
  const bool counted = ProposalCounts::Count(db_, counts);
  const int count_failure = db_->store_failure();
  // Without this the code kept from the first call would also satisfy the check of the second.
  db_->ForgetRefusals();
  const bool counted_restoring = ProposalCounts::CountRestoring(db_, restoring);
  const int restoring_failure = db_->store_failure();
  db_->ForgetRefusals();
  const bool keyed = ProposalCounts::Keys(db_, &keys);
  const int keys_failure = db_->store_failure();
  sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
  EXPECT_FALSE(counted);
  EXPECT_FALSE(counted_restoring);
  EXPECT_FALSE(keyed);
  EXPECT_EQ(SQLITE_BUSY, count_failure & 0xff);
  EXPECT_EQ(SQLITE_BUSY, restoring_failure & 0xff);
  EXPECT_EQ(SQLITE_BUSY, keys_failure & 0xff);
}

}  // namespace
