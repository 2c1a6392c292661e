#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/exchange_progress.h"
#include "exchange/import_summary.h"
#include "exchange/proposal_counts.h"
#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/tests/import_fixture.h"
#include "exchange/xml_data.h"
#include "platform/nsIPropertyBag2.h"
#include "store/test_support/raw_connections.h"

namespace {

using export_test::ReadFile;
using export_test::RunShell;

constexpr nsresult k500 = 0x810D01F4u, k501 = 0x810D01F5u, k503 = 0x810D01F7u, k504 = 0x810D01F8u;

// Answers "account_conflict" with |answer| and keeps what it was shown.
class ConflictObserver : public nsIObserver {
  NS_DECL_ISUPPORTS
 public:
  explicit ConflictObserver(nsresult answer) : answer_(answer) {}
  NS_IMETHOD Observe(nsISupports* subject, const char* topic, const PRUnichar*) override {
    topic_ = topic;
    nsCOMPtr<nsIPropertyBag2> bag = do_QueryInterface<nsIPropertyBag2>(subject);
    if (bag) {
      bag->GetPropertyAsInt32(nsString(u"format"), &format_);
      bag->GetPropertyAsInt64(nsString(u"snapshot_customer_id"), &snapshot_id_);
      bag->GetPropertyAsInt64(nsString(u"current_customer_id"), &current_id_);
      nsString login;
      bag->GetPropertyAsAString(nsString(u"snapshot_login"), login);
      snapshot_login_ = NS_ConvertUTF16toUTF8(login);
    }
    return answer_;
  }
  std::string topic_, snapshot_login_;
  int32_t format_ = 0;
  int64_t snapshot_id_ = 0, current_id_ = 0;

 private:
  ~ConflictObserver() override = default;
  nsresult answer_;
};
NS_IMPL_QUERY_INTERFACE(ConflictObserver, nsIObserver)

class ArchiveImportTest : public export_test::ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    shoes_ = AddCampaign("Shoes", 5000000);
    boots_ = AddAdGroup(shoes_, "boots", 1000000);
    red_ = AddKeyword(shoes_, boots_, "red boots", 1, false, 2000000);
    AddKeyword(shoes_, boots_, "blue boots", 1, false, 2000000);
    AddKeyword(shoes_, -1, "cheap", 2, true, 0);
    AddCreative(boots_, "Boots on sale");
    Commit();
  }

  // "twice.xml": an archive that names one campaign twice, so that its
  // import fails on the second.
  void WriteCampaignTwice() {
    const std::string campaign =
        "<campaign id=\"100\" targeting=\"keywords\"><campaign-data>"
        "<name>Changed</name></campaign-data></campaign>";
    std::ofstream(dir_ + "/twice.xml")
        << "<?xml version=\"1.0\"?><xv-data type=\"data\" version=\"1.3\" xmlns=\""
        << XMLData::kRYXNamespace << "\"><accounts><account customerid=\"5150\" "
        << "name=\"me@example.com\" lastupdate=\"2024-06-15T12:00:00Z\"><campaigns>" << campaign
        << campaign << "</campaigns></account></accounts></xv-data>";
  }

  nsresult ImportFile(const std::string& name, nsIObserver* observer = nullptr) {
    return RyxImport::Import(File(name), observer, db_);
  }

  int32_t shoes_ = -1, boots_ = -1, red_ = -1;
};

TEST_F(ArchiveImportTest, OwnArchiveProposesNothingAndKeepsEarlierProposals) {
  // A proposal waiting from an earlier import.
  Begin();
  AddKeyword(shoes_, boots_, "proposed earlier", 0, false, 0, PROPOSED_NEW);
  db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
  db_->statements()->UpdateAccount(db_->mutable_account());
  Commit();
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("own.zip"), db_, -1, -1, false));
  std::string before = Dump();
  EXPECT_EQ(ImportFile("own.zip"), NS_OK);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(db_->transaction_depth(), 0);
}

TEST_F(ArchiveImportTest, ChangedCopyGetsEditsDeletionsAndNewItemsProposed) {
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false));
  // The store moves on after the archive was made: a budget changed on the
  // service, a keyword added there, a keyword gone from it.
  Exec("update Campaigns set dailyBudget = 7000000 where localId = " + std::to_string(shoes_));
  Begin();
  int32_t added = AddKeyword(shoes_, boots_, "green boots", 0, false, 0);
  Commit();
  Exec("delete from Keywords where localId = " + std::to_string(red_));

  ASSERT_EQ(ImportFile("archive.zip"), NS_OK);
  // The archive's budget is proposed as an edit linked to its base.
  EXPECT_EQ(Int("select dailyBudget from Campaigns where state = 13"), 5000000);
  EXPECT_EQ(Int("select count(*) from CampaignDeltas where baseId = " + std::to_string(shoes_) +
                " and advisoryId = (select localId from Campaigns where state = 13)"),
            1);
  // The keyword the archive lacks is proposed deleted, linked.
  EXPECT_EQ(Int("select count(*) from Keywords where state = 14 and text = 'green boots'"), 1);
  EXPECT_EQ(Int("select count(*) from KeywordDeltas where baseId = " + std::to_string(added)), 1);
  // The keyword the store lost comes back as a new proposal, without a
  // service id or a Deltas row.
  EXPECT_EQ(Int("select keywordId from Keywords where state = 15 and text = 'red boots'"), -1);
  EXPECT_EQ(Int("select count(*) from KeywordDeltas where advisoryId = (select localId from "
                "Keywords where state = 15)"),
            0);
  EXPECT_EQ(db_->account().has_updates(), UPDATES_PROPOSALS);
  EXPECT_GT(Int("select containsUpdate from AdGroups where localId = " + std::to_string(boots_)),
            0);
  EXPECT_EQ(db_->transaction_depth(), 0);
  // What the summary shows: one proposal in each of the three states.
  int32_t counts[ProposalCounts::kStateCount];
  ASSERT_TRUE(ProposalCounts::Count(db_, counts));
  EXPECT_EQ(std::vector<int32_t>(counts, counts + ProposalCounts::kStateCount),
            (std::vector<int32_t>{1, 1, 1, 0, 0}));
}

TEST_F(ArchiveImportTest, ProgressCountsEachItemPerKindBothWays) {
  const std::vector<int32_t> kWholeAccount = {1, 1, 1, 2, 1, 0, 0};
  auto values = [](const ExchangeProgress& progress) {
    std::vector<int32_t> out;
    for (int i = 0; i < ExchangeProgress::kKindCount; ++i) {
      out.push_back(progress.Get(static_cast<ExchangeProgress::Kind>(i)));
    }
    return out;
  };
  ExchangeProgress progress;
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false, &progress));
  EXPECT_EQ(values(progress), kWholeAccount);
  // Each run starts from 0; the reader counts what it delivered.
  EXPECT_EQ(RyxImport::Import(File("archive.zip"), nullptr, db_, &progress), NS_OK);
  EXPECT_EQ(values(progress), kWholeAccount);
  ASSERT_EQ(NS_OK, RyxExport::Export(1, File("sheet.txt"), db_, shoes_, boots_, false, &progress));
  EXPECT_EQ(values(progress), (std::vector<int32_t>{1, 1, 1, 2, 0, 0, 0}));
  // A refused export counts nothing.
  EXPECT_EQ(RyxExport::Export(4, File("none"), db_, -1, -1, false, &progress),
            NS_ERROR_INVALID_ARG);
  EXPECT_EQ(values(progress), std::vector<int32_t>(ExchangeProgress::kKindCount, 0));
  // Nothing is proposed, so nothing is waiting.
  int32_t counts[ProposalCounts::kStateCount];
  ASSERT_TRUE(ProposalCounts::Count(db_, counts));
  EXPECT_EQ(std::vector<int32_t>(counts, counts + ProposalCounts::kStateCount),
            std::vector<int32_t>(ProposalCounts::kStateCount, 0));
}

TEST_F(ArchiveImportTest, FileOfAnotherAccountNeedsTheUsersConsent) {
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false));
  Exec("update Campaigns set name = 'Renamed' where localId = " + std::to_string(shoes_));
  std::string other = dir_ + "/other.xml";
  ASSERT_EQ(0, RunShell("unzip -p '" + dir_ +
                        "/archive.zip' data.xml | sed "
                        "'s/customerid=\"5150\"/customerid=\"777\"/' > '" +
                        other + "'"));
  std::string before = Dump();
  EXPECT_EQ(ImportFile("other.xml"), k504) << "no one to ask";
  EXPECT_EQ(Dump(), before);

  nsCOMPtr<ConflictObserver> refusing = new ConflictObserver(NS_ERROR_ABORT);
  EXPECT_EQ(ImportFile("other.xml", refusing), k504);
  EXPECT_EQ(refusing->topic_, "account_conflict");
  EXPECT_EQ(refusing->format_, 2);
  EXPECT_EQ(refusing->snapshot_id_, 777);
  EXPECT_EQ(refusing->current_id_, kCustomerId);
  EXPECT_EQ(refusing->snapshot_login_, "me@example.com");
  EXPECT_EQ(Dump(), before);

  nsCOMPtr<ConflictObserver> accepting = new ConflictObserver(NS_OK);
  EXPECT_EQ(ImportFile("other.xml", accepting), NS_OK);
  EXPECT_EQ(Int("select count(*) from Campaigns where state = 13 and name = 'Shoes'"), 1);
}

// An import that proposes nothing, or is refused, leaves the proposals of an
// earlier import (or the marks of a refresh) visible: the account's updates
// mark in the main file and in memory is what it was before.
TEST_F(ArchiveImportTest, RefusedOrEmptyImportKeepsTheUpdatesMark) {
  Begin();
  int32_t earlier = AddKeyword(shoes_, boots_, "proposed earlier", 0, false, 0, PROPOSED_NEW);
  Commit();
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("own.zip"), db_, -1, -1, false));
  WriteCampaignTwice();
  struct Case {
    int16_t mark;
    const char* file;
    nsresult result;
  } cases[] = {
      {UPDATES_PROPOSALS, "own.zip", NS_OK},
      {UPDATES_PROPOSALS, "twice.xml", k503},
      {UPDATES_RECENT, "own.zip", NS_OK},
      {UPDATES_RECENT, "twice.xml", k503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " with mark " + std::to_string(c.mark));
    db_->mutable_account()->set_has_updates(c.mark);
    db_->statements()->UpdateAccount(db_->mutable_account());
    std::string before = Dump();
    EXPECT_EQ(ImportFile(c.file), c.result);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(db_->account().has_updates(), c.mark);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(RawConnections::Main(*db_),
                                            "select hasUpdates from Accounts where localId = ?", -1,
                                            &stmt, nullptr));
    sqlite3_bind_int(stmt, 1, db_->account().local_id());
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), c.mark);
    sqlite3_finalize(stmt);
  }
  // The earlier proposal still counts as waiting: accepting them all makes
  // it a new keyword.
  db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
  db_->statements()->UpdateAccount(db_->mutable_account());
  EXPECT_EQ(ImportFile("twice.xml"), k503);
  db_->AcceptProposals();
  EXPECT_EQ(Int("select state from Keywords where localId = " + std::to_string(earlier)), NEW);
}

// The rows the preferences hide are left out of an archive made with them,
// not reported gone: the store's own archive proposes nothing, not even for
// the campaigns that ended (by their status or by their end date).
TEST_F(ArchiveImportTest, RowsHiddenByThePreferencesAreNotProposedGone) {
  export_test::HidingPreferences hiding;
  Begin();
  int32_t ended = AddCampaign("Ended", 1000000, 2);
  int32_t past = AddCampaign("Active past its end", 1000000, 0);
  AddAdGroup(shoes_, "gone group", 0, 2);
  AddCreative(boots_, "Disabled ad", 1);
  Commit();
  Exec("update Campaigns set startDate = 20200101, endDate = 20200131 where localId in (" +
       std::to_string(ended) + ", " + std::to_string(past) + ")");

  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("hidden.zip"), db_, -1, -1, true));
  std::string xml = dir_ + "/hidden.xml";
  ASSERT_EQ(0, RunShell("unzip -p '" + dir_ + "/hidden.zip' data.xml > '" + xml + "'"));
  std::string document = ReadFile(xml);
  for (const char* hidden : {">Ended<", ">Active past its end<", ">gone group<", ">Disabled ad<"}) {
    EXPECT_EQ(document.find(hidden), std::string::npos) << hidden << document;
  }
  EXPECT_NE(document.find("<campaigns incomplete=\"true\">"), std::string::npos) << document;
  EXPECT_NE(document.find("<adgroups incomplete=\"true\">"), std::string::npos) << document;
  std::string before = Dump();
  EXPECT_EQ(ImportFile("hidden.zip"), NS_OK);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(db_->account().has_updates(), 0);
}

// The keywords of an ad group are compared with rows read for the whole
// container at once; what the import finds must stay what the look-up by
// service ids finds, item by item: a keyword twice in one container, and a
// lower row elsewhere with the same service ids, which the look-up prefers.
TEST_F(ArchiveImportTest, KeywordsFindTheRowsTheLookUpByServiceIdsFinds) {
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("own.zip"), db_, -1, -1, false));
  ASSERT_EQ(0, RunShell("unzip -p '" + dir_ + "/own.zip' data.xml > '" + dir_ + "/own.xml'"));
  const std::string document = ReadFile(dir_ + "/own.xml");
  const std::string red_id =
      std::to_string(Int("select keywordId from Keywords where localId = " + std::to_string(red_)));
  const size_t start = document.find("<keyword id=\"" + red_id + "\"");
  ASSERT_NE(start, std::string::npos) << document;
  const size_t end = document.find("</keyword>", start) + std::strlen("</keyword>");
  const std::string red = document.substr(start, end - start);
  std::string renamed = red;
  renamed.replace(renamed.find(">red boots<"), std::strlen(">red boots<"), ">red shoes<");
  struct Case {
    const char* name;
    std::string keywords;  // what stands in the file for the red keyword
    nsresult result;
    int64_t edits;
  } cases[] = {
      {"twice, unchanged", red + red, NS_OK, 0},
      {"twice, changed", renamed + renamed, k503, 0},
      {"once, changed", renamed, NS_OK, 1},  // last: its proposal stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir_ + "/case.xml")
        << document.substr(0, start) << c.keywords << document.substr(end);
    std::string before = Dump();
    EXPECT_EQ(ImportFile("case.xml"), c.result);
    EXPECT_EQ(Int("select count(*) from Keywords where state = 13 and text = 'red shoes'"),
              c.edits);
    EXPECT_EQ(Int("select count(*) from KeywordDeltas where baseId = " + std::to_string(red_)),
              c.edits);
    if (c.edits == 0) {
      EXPECT_EQ(Dump(), before);
    }
  }

  // A lower row of another ad group with the red keyword's service ids: the
  // look-up takes it, and the archive's bid is proposed against it.
  Begin();
  db_->ClearAdvisories();
  int32_t heels = AddAdGroup(shoes_, "heels", 1000000);
  Commit();
  Exec(
      "insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, localCampaignId, "
      "campaignId, maxCpc, matchType, negative, paused, status, text, state) select 0, "
      "keywordId, " +
      std::to_string(heels) +
      ", adGroupId, -1, -1, 3000000, matchType, 0, 0, "
      "status, text, 1 from Keywords where localId = " +
      std::to_string(red_));
  ASSERT_EQ(ImportFile("own.zip"), NS_OK);
  EXPECT_EQ(Int("select maxCpc from Keywords where localId = (select advisoryId from "
                "KeywordDeltas where baseId = 0)"),
            2000000);
  EXPECT_EQ(Int("select state from Keywords where localId = (select advisoryId from "
                "KeywordDeltas where baseId = 0)"),
            PROPOSED_IS_EDIT);
}

// An ad group the file names twice: the second copy's keywords meet what
// the first copy proposed for them (an edit, a deletion) as the look-ups in
// the store see it, so a keyword proposed once is refused the second time.
TEST_F(ArchiveImportTest, AnAdGroupTwiceMeetsWhatItsFirstCopyProposed) {
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("own.zip"), db_, -1, -1, false));
  ASSERT_EQ(0, RunShell("unzip -p '" + dir_ + "/own.zip' data.xml > '" + dir_ + "/own.xml'"));
  const std::string document = ReadFile(dir_ + "/own.xml");
  const size_t start = document.find("<adgroup ");
  ASSERT_NE(start, std::string::npos) << document;
  const size_t end = document.find("</adgroup>", start) + std::strlen("</adgroup>");
  const std::string ad_group = document.substr(start, end - start);
  const std::string red_id =
      std::to_string(Int("select keywordId from Keywords where localId = " + std::to_string(red_)));
  const size_t red_start = ad_group.find("<keyword id=\"" + red_id + "\"");
  ASSERT_NE(red_start, std::string::npos) << ad_group;
  const size_t red_end = ad_group.find("</keyword>", red_start) + std::strlen("</keyword>");
  std::string renamed = ad_group;
  renamed.replace(renamed.find(">red boots<"), std::strlen(">red boots<"), ">red shoes<");
  std::string without_red = ad_group;
  without_red.erase(red_start, red_end - red_start);
  struct Case {
    const char* name;
    std::string first;  // the first copy; the second is the stored ad group's own
    nsresult result;
  } cases[] = {
      {"the same twice", ad_group, NS_OK},
      {"a keyword edited first", renamed, k503},
      {"a keyword missing first", without_red, k503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir_ + "/case.xml")
        << document.substr(0, start) << c.first << ad_group << document.substr(end);
    std::string before = Dump();
    EXPECT_EQ(ImportFile("case.xml"), c.result);
    EXPECT_EQ(Dump(), before);
  }
}

// A failure part-way, or an import inside an open transaction, leaves every
// table as it was.
TEST_F(ArchiveImportTest, FailuresLeaveTheStoreAsBefore) {
  WriteCampaignTwice();
  std::string before = Dump();
  EXPECT_EQ(ImportFile("twice.xml"), k503);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(db_->transaction_depth(), 0);

  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false));
  Exec("update Campaigns set name = 'Renamed' where localId = " + std::to_string(shoes_));
  before = Dump();
  db_->Begin();
  EXPECT_EQ(ImportFile("archive.zip"), k500);
  EXPECT_EQ(db_->transaction_depth(), 1);
  ASSERT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(Dump(), before);

  // Not a document at all.
  std::ofstream(dir_ + "/junk.bin") << "\x01\x02 not a document";
  EXPECT_EQ(ImportFile("junk.bin"), 0x810D01F5u);
  EXPECT_EQ(Dump(), before);
}

// An archive damaged late in its entry is read in one pass, so the import
// has taken items (and written their proposals) before the fault shows:
// whatever the fault, the store is left as it was, earlier proposals too.
TEST_F(ArchiveImportTest, AFaultLateInTheEntryStoresNothing) {
  Begin();
  int32_t laces = AddAdGroup(shoes_, "laces", 1000000);
  // Enough keywords that the entry is read in many chunks after the
  // campaign, whose edit is the first proposal.
  for (int i = 0; i < 3000; ++i)
    AddKeyword(shoes_, laces, "lace " + std::to_string(i), 0, false, 0);
  AddKeyword(shoes_, boots_, "proposed earlier", 0, false, 0, PROPOSED_NEW);
  db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
  db_->statements()->UpdateAccount(db_->mutable_account());
  Commit();
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false));
  Exec("update Campaigns set dailyBudget = 7000000 where localId = " + std::to_string(shoes_));
  const std::string xml = dir_ + "/data.xml";
  ASSERT_EQ(0, RunShell("unzip -p '" + dir_ + "/archive.zip' data.xml > '" + xml + "'"));
  const std::string whole = ReadFile(xml);
  ASSERT_GT(whole.size(), 4u * 64 * 1024);
  // The document cut before its last closing tags, and one with an element
  // out of place in its last ad group's keywords.
  std::ofstream(dir_ + "/cut.xml") << whole.substr(0, whole.size() - 60);
  std::string misplaced = whole;
  misplaced.insert(misplaced.rfind("</keywords>"), "<account/>");
  std::ofstream(dir_ + "/misplaced.xml") << misplaced;

  struct Case {
    const char* kind;
    const char* payload;
    nsresult expected;
  } cases[] = {
      {"badcrc", "data.xml", k500},
      {"understated", "data.xml", k500},
      {"deflated", "cut.xml", k501},
      {"deflated", "misplaced.xml", k503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " of " + c.payload);
    const std::string zip = dir_ + "/damaged.zip";
    ASSERT_EQ(0, RunShell(std::string(RYX_PYTHON) + " '" RYX_ZIP_MAKER "' " + c.kind + " '" + zip +
                          "' '" + dir_ + "/" + c.payload + "'"));
    const std::string before = Dump();
    ExchangeProgress progress;
    EXPECT_EQ(RyxImport::Import(File("damaged.zip"), nullptr, db_, &progress), c.expected);
    EXPECT_GT(progress.Get(ExchangeProgress::kKeywords), 0) << "the fault was met late";
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(db_->account().has_updates(), UPDATES_PROPOSALS);
    EXPECT_EQ(db_->transaction_depth(), 0);
  }
  // Sound, the same entry proposes the budget it holds (once the earlier
  // proposal, which it does not carry, is gone).
  Exec("delete from Keywords where state = 15");
  db_->mutable_account()->set_has_updates(UPDATES_NONE);
  db_->statements()->UpdateAccount(db_->mutable_account());
  EXPECT_EQ(ImportFile("archive.zip"), NS_OK);
  EXPECT_EQ(Int("select dailyBudget from Campaigns where state = 13"), 5000000);
}

// An archive made after deletes were uploaded still carries the deleted
// campaign or ad group with its children, which a fresh copy does not
// hold: nothing the file or the copy holds as deleted, nor anything under
// it, comes back as a new proposal, and the summary counts what was passed
// over. Beside it, a new item under a live ad group is still proposed.
TEST_F(ArchiveImportTest, NothingDeletedOrUnderADeletedParentIsProposedAsNew) {
  Begin();
  int32_t old_campaign = AddCampaign("Old", 1000000, 4);
  int32_t old_group = AddAdGroup(old_campaign, "old group", 1000000);
  int32_t gone_group = AddAdGroup(shoes_, "gone group", 1000000, 2);
  int32_t heels = AddAdGroup(shoes_, "heels", 1000000);
  Commit();
  CopyToReceiver();
  // Only the sender holds these: children of the deleted campaign's ad
  // group and of the deleted ad group, a deleted campaign with its
  // contents, a keyword under the ad group the receiver deleted, and one
  // under a live ad group.
  Begin();
  AddKeyword(old_campaign, old_group, "old one", 0, false, 1000000);
  AddKeyword(old_campaign, old_group, "old two", 0, false, 1000000);
  AddCreative(old_group, "Old ad");
  AddKeyword(shoes_, gone_group, "gone one", 0, false, 1000000);
  int32_t lost_campaign = AddCampaign("Lost", 1000000, 4);
  int32_t lost_group = AddAdGroup(lost_campaign, "lost group", 1000000);
  AddKeyword(lost_campaign, lost_group, "lost one", 0, false, 1000000);
  int32_t dropped_group = AddAdGroup(shoes_, "dropped group", 1000000, 2);
  AddKeyword(shoes_, dropped_group, "dropped one", 0, true, 0);
  AddKeyword(shoes_, boots_, "fresh boots", 0, false, 1000000);
  AddKeyword(shoes_, heels, "heel pads", 0, false, 1000000);
  Commit();
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false));
  RyxAdGroupItem deleted;
  deleted.set_local_id(boots_);
  ASSERT_TRUE(deleted.FillFromLocalId(receiver_->statements()));
  ASSERT_EQ(boots_, receiver_->ScheduleDelete(&deleted));

  ImportSummary summary;
  ASSERT_EQ(RyxImport::Import(File("archive.zip"), nullptr, receiver_.get(), nullptr, &summary),
            NS_OK);
  EXPECT_EQ(summary.passed_over, 10);
  const char* const tables[] = {"Campaigns", "AdGroups", "Keywords", "Creatives"};
  int64_t proposed_new = 0;
  for (const char* table : tables) {
    proposed_new += ReceiverInt(std::string("select count(*) from ") + table + " where state = 15");
  }
  EXPECT_EQ(proposed_new, 1);
  // What the receiver holds is not taken for missing from what was passed
  // over (the campaign negative beside the ad groups passed over).
  for (const char* table : tables) {
    EXPECT_EQ(ReceiverInt(std::string("select count(*) from ") + table +
                          " where state between 13 and 17 and state != 15"),
              0)
        << table;
  }
  EXPECT_EQ(ReceiverInt("select localAdGroupId from Keywords where state = 15 and text = "
                        "'heel pads'"),
            heels);
}

// The sender added a keyword that the receiver holds from the service
// (another copy sent it): it is that keyword, whose other bid is proposed
// as its edit, never a delete and a new keyword.
TEST_F(ArchiveImportTest, AnAdditionTheReceiverHoldsFromTheServiceIsProposedAsItsEdit) {
  Begin();
  int32_t both = AddKeyword(shoes_, boots_, "same boots", 0, false, 1700000);
  Commit();
  CopyToReceiver();
  const int64_t service_id =
      ReceiverInt("select keywordId from Keywords where localId = " + std::to_string(both));
  Exec("update Keywords set state = 5, keywordId = -1, maxCpc = 1500000 where localId = " +
       std::to_string(both));
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false));
  ASSERT_EQ(RyxImport::Import(File("archive.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state between 13 and 17"), 1);
  EXPECT_EQ(ReceiverInt("select keywordId from Keywords where state = 13"), service_id);
  EXPECT_EQ(ReceiverInt("select maxCpc from Keywords where state = 13"), 1500000);
  EXPECT_EQ(
      ReceiverInt("select count(*) from KeywordDeltas where baseId = " + std::to_string(both) +
                  " and advisoryId = (select localId from Keywords where state = 13)"),
      1);
}

// What the receiver holds deleted, on the service or by its own unsent
// delete, an archive of before the delete brings nothing of back.
TEST_F(ArchiveImportTest, AnArchiveThatHoldsLiveWhatTheReceiverDeletedProposesNothing) {
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("archive.zip"), db_, -1, -1, false));
  CopyToReceiver();
  // Deleted on the service since: the ad group and, disabled, the text ad.
  ReceiverExec("update AdGroups set status = 2 where localId = " + std::to_string(boots_));
  ReceiverExec("update Creatives set deleted = 1");
  // Deleted here and not sent: the campaign.
  RyxCampaignItem campaign;
  campaign.set_local_id(shoes_);
  ASSERT_TRUE(campaign.FillFromLocalId(receiver_->statements()));
  ASSERT_EQ(shoes_, receiver_->ScheduleDelete(&campaign));
  const std::string before = ReceiverDump();
  ASSERT_EQ(RyxImport::Import(File("archive.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(ReceiverDump(), before);
}

}  // namespace
