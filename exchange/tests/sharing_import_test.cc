#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "exchange/exchange_progress.h"
#include "exchange/import_summary.h"
#include "exchange/proposal_counts.h"
#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/tests/import_fixture.h"
#include "exchange/xml_data.h"
#include "store/test_support/raw_connections.h"

namespace {

using export_test::ReadFile;
using export_test::RunShell;

constexpr nsresult k503 = 0x810D01F7u, k505 = 0x810D01F9u, k506 = 0x810D01FAu, k507 = 0x810D01FBu;

// Each parent's change counter against a recount of the rows below it in
// the changed states 3-9: rows where the two differ.
const char kChangeCountsOff[] =
    "select count(*) from (select a.changeCount as stored, (select count(*) from keywords where "
    "localadgroupid = a.localid and localcampaignid = -1 and state between 3 and 9) + (select "
    "count(*) from websites where localadgroupid = a.localid and localcampaignid = -1 and state "
    "between 3 and 9) + (select count(*) from creatives where localadgroupid = a.localid and "
    "state between 3 and 9) as counted from adgroups a union all select c.changeCount, (select "
    "count(*) from adgroups where localcampaignid = c.localid and state between 3 and 9) + "
    "(select count(*) from keywords k join adgroups a on a.localid = k.localadgroupid where "
    "a.localcampaignid = c.localid and k.localcampaignid = -1 and k.state between 3 and 9) + "
    "(select count(*) from websites w join adgroups a on a.localid = w.localadgroupid where "
    "a.localcampaignid = c.localid and w.localcampaignid = -1 and w.state between 3 and 9) + "
    "(select count(*) from creatives r join adgroups a on a.localid = r.localadgroupid where "
    "a.localcampaignid = c.localid and r.state between 3 and 9) + (select count(*) from "
    "keywords where localcampaignid = c.localid and state between 3 and 9) + (select count(*) "
    "from websites where localcampaignid = c.localid and state between 3 and 9) from campaigns "
    "c) where stored != counted;";

// Two copies of one account: the sender's (the fixture's store) makes the
// changes and exports them; the receiver's, copied from it before, imports.
class SharingImportTest : public export_test::ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    shoes_ = AddCampaign("Shoes", 5000000);
    sandals_ = AddCampaign("Sandals", 5000000);
    boots_ = AddAdGroup(shoes_, "boots", 1000000);
    flats_ = AddAdGroup(sandals_, "flats", 1000000);
    red_ = AddKeyword(shoes_, boots_, "red boots", 1, false, 2000000);
    AddKeyword(shoes_, boots_, "blue boots", 1, false, 2000000);
    cheap_ = AddKeyword(shoes_, -1, "cheap", 2, true, 0);
    AddKeyword(sandals_, flats_, "flat shoes", 0, false, 0);
    Commit();
    CopyToReceiver();
  }

  // Every row |sql| gives on |db|'s account file, one line each.
  static std::string Rows(Database* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string rows;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(RawConnections::Account(*db), sql.c_str(), -1, &stmt, nullptr))
        << sql;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        rows += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows += "\n";
    }
    sqlite3_finalize(stmt);
    return rows;
  }

  // Sender and receiver hold the same rows of every kind, states included.
  void ExpectSameRows() {
    for (const char* sql :
         {"select localId, campaignId, name, status, state from Campaigns order by localId",
          "select localId, adGroupId, localCampaignId, name, status, state from AdGroups "
          "order by localId",
          "select localId, creativeId, localAdGroupId, headline, deleted, state from Creatives "
          "order by localId",
          "select localId, keywordId, text, state from Keywords order by localId"}) {
      EXPECT_EQ(Rows(receiver_.get(), sql), Rows(db_, sql)) << sql;
    }
  }

  int32_t shoes_ = -1, sandals_ = -1, boots_ = -1, flats_ = -1, red_ = -1, cheap_ = -1;
};

TEST_F(SharingImportTest, EditAddAndDeleteBecomeProposals) {
  auto keyword = Stored<RyxKeywordItem>(red_);
  keyword->set_text("crimson boots");
  ASSERT_GT(db_->ScheduleEdit(keyword.get()).made_id, 0);
  RyxKeywordItem added;
  added.set_local_ad_group_id(boots_);
  added.set_local_campaign_id(-1);
  added.set_text("brown boots");
  ASSERT_GT(db_->ScheduleNew(&added), 0);
  ASSERT_EQ(cheap_, db_->ScheduleDelete(Stored<RyxKeywordItem>(cheap_).get()));

  ASSERT_EQ(Share(), NS_OK);
  EXPECT_EQ(
      ReceiverInt("select count(*) from Keywords where state = 13 and text = 'crimson boots'"), 1);
  EXPECT_EQ(
      ReceiverInt("select count(*) from KeywordDeltas where baseId = " + std::to_string(red_) +
                  " and advisoryId = (select localId from Keywords where state = 13)"),
      1);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state = 15 and text = 'brown boots'"),
            1);
  EXPECT_EQ(
      ReceiverInt("select count(*) from KeywordDeltas where advisoryId = (select localId from "
                  "Keywords where state = 15)"),
      0);
  // The campaign negative has no service id: matched by its content.
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state = 14 and text = 'cheap'"), 1);
  EXPECT_EQ(receiver_->account().has_updates(), UPDATES_PROPOSALS);
  EXPECT_GT(
      ReceiverInt("select containsUpdate from AdGroups where localId = " + std::to_string(boots_)),
      0);
}

// A deleted campaign, ad group or text ad reaches the other copy as a
// proposed delete (with its comment), beside the file's other changes, and
// accepting it leaves both copies alike.
TEST_F(SharingImportTest, DeletedCampaignsAdGroupsAndTextAdsArriveAsDeletes) {
  Begin();
  int32_t heels = AddAdGroup(shoes_, "heels", 1000000);
  int32_t ad = AddCreative(heels, "High heels");
  int32_t disabled_ad = AddCreative(heels, "Old heels", 1);
  AddCreative(heels, "Low heels");
  Commit();
  CopyToReceiver();

  auto campaign = Stored<RyxCampaignItem>(sandals_);
  campaign->set_comment("not this season");
  campaign->UpdateComment(db_->statements());
  ASSERT_EQ(sandals_, db_->ScheduleDelete(campaign.get()));
  ASSERT_EQ(boots_, db_->ScheduleDelete(Stored<RyxAdGroupItem>(boots_).get()));
  ASSERT_EQ(ad, db_->ScheduleDelete(Stored<RyxCreativeItem>(ad).get()));
  ASSERT_EQ(disabled_ad, db_->ScheduleDelete(Stored<RyxCreativeItem>(disabled_ad).get()));
  auto keyword = Stored<RyxKeywordItem>(cheap_);
  keyword->set_text("cheapest");
  ASSERT_GT(db_->ScheduleEdit(keyword.get()).made_id, 0);

  ExchangeProgress written;
  ASSERT_EQ(NS_OK, RyxExport::Export(3, File("changes.zip"), db_, -1, -1, false, &written));
  // What the summary counts is what the file holds.
  EXPECT_EQ(written.Get(ExchangeProgress::kTextAds), 2);
  EXPECT_EQ(written.Get(ExchangeProgress::kAdGroups), 2);
  ASSERT_EQ(RyxImport::Import(File("changes.zip"), nullptr, receiver_.get()), NS_OK);
  for (auto [table, id] :
       {std::make_pair("Campaign", sandals_), std::make_pair("AdGroup", boots_),
        std::make_pair("Creative", ad), std::make_pair("Creative", disabled_ad)}) {
    std::string proposal = "(select advisoryId from " + std::string(table) +
                           "Deltas where baseId = " + std::to_string(id) + ")";
    EXPECT_EQ(
        ReceiverInt("select state from " + std::string(table) + "s where localId = " + proposal),
        PROPOSED_DELETED)
        << table;
  }
  EXPECT_EQ(ReceiverInt(
                "select count(*) from Campaigns where state = 14 and comment = 'not this season'"),
            1);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state = 13 and text = 'cheapest'"), 1);
  EXPECT_EQ(receiver_->account().has_updates(), UPDATES_PROPOSALS);

  receiver_->AcceptProposals();
  EXPECT_EQ(ReceiverInt("select count(*) from Campaigns where state = 4"), 1);
  ExpectSameRows();
}

// A sharing file made with the hiding preferences, while an edit makes its
// containers list every row, leaves the hidden rows out without reading as
// out of step with an identical copy.
TEST_F(SharingImportTest, RowsHiddenByThePreferencesAreNotOutOfStep) {
  Begin();
  AddCampaign("Ended", 1000000, 2);
  AddAdGroup(shoes_, "gone group", 0, 2);
  int32_t ad = AddCreative(boots_, "Boots on sale");
  AddCreative(boots_, "Disabled ad", 1);
  Commit();
  CopyToReceiver();
  export_test::HidingPreferences hiding;

  auto campaign = Stored<RyxCampaignItem>(shoes_);
  campaign->set_daily_budget(6000000);
  ASSERT_GT(db_->ScheduleEdit(campaign.get()).made_id, 0);
  auto ad_group = Stored<RyxAdGroupItem>(boots_);
  ad_group->set_max_cpc(1500000);
  ASSERT_GT(db_->ScheduleEdit(ad_group.get()).made_id, 0);
  auto creative = Stored<RyxCreativeItem>(ad);
  creative->set_headline("Boots for less");
  ASSERT_GT(db_->ScheduleEdit(creative.get()).made_id, 0);

  ASSERT_EQ(NS_OK, RyxExport::Export(3, File("changes.zip"), db_, -1, -1, true));
  ASSERT_EQ(RyxImport::Import(File("changes.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(ReceiverInt("select dailyBudget from Campaigns where state = 13"), 6000000);
  EXPECT_EQ(ReceiverInt("select maxCpc from AdGroups where state = 13"), 1500000);
  EXPECT_EQ(ReceiverInt(
                "select count(*) from Creatives where state = 13 and headline = 'Boots for less'"),
            1);
  EXPECT_EQ(ReceiverInt("select count(*) from Campaigns where state >= 10") +
                ReceiverInt("select count(*) from AdGroups where state >= 10") +
                ReceiverInt("select count(*) from Creatives where state >= 10"),
            3);
}

TEST_F(SharingImportTest, CopiesOutOfStepAreRefusedAndLeftAlone) {
  auto keyword = Stored<RyxKeywordItem>(red_);
  keyword->set_text("crimson boots");
  ASSERT_GT(db_->ScheduleEdit(keyword.get()).made_id, 0);

  // The receiver's server text is not the sender's original.
  ReceiverExec("update Keywords set text = 'scarlet boots' where localId = " +
               std::to_string(red_));
  std::string before = ReceiverDump();
  EXPECT_EQ(Share(), k505);
  EXPECT_EQ(ReceiverDump(), before);

  // A newer file says so.
  ReceiverExec("update Keywords set text = 'red boots' where localId = " + std::to_string(red_));
  db_->mutable_account()->set_last_download(2000000000);
  before = ReceiverDump();
  ReceiverExec("update Keywords set maxCpc = 1 where localId = " + std::to_string(red_));
  // (The bid is not in the file: only a complete container that leaves a
  // stored keyword unnamed is noticed.)
  RyxKeywordItem extra;
  extra.set_criterion_id(999);
  extra.set_local_ad_group_id(boots_);
  extra.set_local_campaign_id(-1);
  extra.set_ad_group_id(service_ids_[{1, boots_}]);
  extra.set_text("only here");
  receiver_->Begin();
  ASSERT_GT(extra.Insert(receiver_->statements()), 0);
  ASSERT_TRUE(receiver_->TryEnd(false));
  before = ReceiverDump();
  EXPECT_EQ(Share(), k506);
  EXPECT_EQ(ReceiverDump(), before);
}

TEST_F(SharingImportTest, MovesInEitherOrderArePairedByTheirId) {
  // Sandals' ad group to Shoes: the "moveto" half comes first in the file;
  // Shoes' ad group to Sandals: the "movefrom" half does.
  for (auto [group, target] : {std::make_pair(flats_, shoes_), std::make_pair(boots_, sandals_)}) {
    auto ad_group = Stored<RyxAdGroupItem>(group);
    ad_group->set_local_campaign_id(target);
    ASSERT_GT(db_->ScheduleEdit(ad_group.get()).made_id, 0);
  }
  ASSERT_EQ(Share(), NS_OK);
  EXPECT_EQ(ReceiverInt("select count(*) from AdGroups where state in (16, 17)"), 2);
  EXPECT_EQ(
      ReceiverInt("select count(*) from AdGroupDeltas where advisoryId in (select localId from "
                  "AdGroups where state in (16, 17))"),
      2);
  EXPECT_EQ(ReceiverInt(
                "select localCampaignId from AdGroups where state in (16, 17) and name = 'flats'"),
            shoes_);
  EXPECT_EQ(ReceiverInt(
                "select localCampaignId from AdGroups where state in (16, 17) and name = 'boots'"),
            sandals_);
  EXPECT_EQ(ReceiverInt(kChangeCountsOff), 0);
  EXPECT_GT(ReceiverInt("select sum(containsUpdate) from Campaigns"), 0);

  // Once every proposal is accepted, the moves are the receiver's own and
  // nothing waits: counters follow the rows, no update is left marked.
  receiver_->AcceptProposals();
  EXPECT_EQ(ReceiverInt("select count(*) from AdGroups where state >= 10"), 0);
  EXPECT_EQ(ReceiverInt("select count(*) from AdGroups where state in (6, 7, 8, 9)"), 4);
  EXPECT_EQ(ReceiverInt(kChangeCountsOff), 0);
  EXPECT_EQ(ReceiverInt("select sum(containsUpdate) from Campaigns"), 0);
  EXPECT_EQ(ReceiverInt("select sum(containsUpdate) from AdGroups"), 0);
}

TEST_F(SharingImportTest, UnpairedMovesAndRepeatedItemsAreRefused) {
  const std::string head =
      "<?xml version=\"1.0\"?><xv-data type=\"changes\" version=\"1.3\" "
      "xmlns=\"" +
      std::string(XMLData::kRYXNamespace) +
      "\"><accounts>"
      "<account customerid=\"5150\" name=\"me@example.com\" "
      "lastupdate=\"1970-01-01T00:00:00Z\"><campaigns incomplete=\"true\">";
  const std::string tail = "</campaigns></account></accounts></xv-data>";
  const std::string shoes =
      "<campaign id=\"100\" targeting=\"keywords\"><adgroups "
      "incomplete=\"true\">";
  std::ofstream(dir_ + "/unpaired.xml")
      << head << shoes << "<adgroup id=\"202\" moveid=\"3\" operation=\"movefrom\"/>"
      << "</adgroups></campaign>" << tail;
  std::ofstream(dir_ + "/twice.xml")
      << head << shoes << "<adgroup id=\"202\"><criteria negative=\"false\"><keywords "
      << "incomplete=\"true\"><keyword id=\"304\" operation=\"delete\"/><keyword id=\"304\" "
      << "operation=\"delete\"/></keywords></criteria></adgroup></adgroups></campaign>" << tail;
  std::string before = ReceiverDump();
  EXPECT_EQ(RyxImport::Import(File("unpaired.xml"), nullptr, receiver_.get()), k503);
  EXPECT_EQ(RyxImport::Import(File("twice.xml"), nullptr, receiver_.get()), k503);
  EXPECT_EQ(ReceiverDump(), before);
  EXPECT_EQ(receiver_->transaction_depth(), 0);
}

// An item both copies added, with equal identifying fields: the import takes
// it for the receiver's own new row and proposes nothing, and its summary
// names every other field whose values differ, beside the receiver's.
TEST_F(SharingImportTest, AnItemBothCopiesAddedIsMatchedAndItsOtherValuesTold) {
  struct Case {
    const char* name;
    int64_t sender_bid, receiver_bid;
    const char* sender_url;
    const char* sender_comment;
    std::vector<std::vector<std::string>> told;  // field, file's, receiver's
  };
  const Case cases[] = {
      {"equal", 1500000, 1500000, "", "", {}},
      {"another bid", 1500000, 1700000, "", "", {{"cpc", "1.50", "1.70"}}},
      {"another bid, url and comment",
       1250000,
       1700000,
       "http://a.example/",
       "from the sender",
       {{"cpc", "1.25", "1.70"},
        {"url", "http://a.example/", ""},
        {"comment", "from the sender", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {  // each case from the same two fresh copies
      TearDown();
      SetUp();
    }
    int32_t own = -1;  // the receiver's row
    for (Database* db : {db_, receiver_.get()}) {
      RyxKeywordItem added;
      added.set_local_ad_group_id(boots_);
      added.set_local_campaign_id(-1);
      added.set_text("kw same");
      const bool sender = db == db_;
      added.set_max_cpc(sender ? c.sender_bid : c.receiver_bid);
      if (sender) added.set_destination_url(c.sender_url);
      own = db->ScheduleNew(&added);
      ASSERT_GT(own, 0);
      if (sender) added.set_comment(c.sender_comment);
      if (sender) added.UpdateComment(db->statements());
    }
    // A change of its own beside it still becomes a proposal.
    auto keyword = Stored<RyxKeywordItem>(red_);
    keyword->set_max_cpc(2500000);
    ASSERT_GT(db_->ScheduleEdit(keyword.get()).made_id, 0);

    ASSERT_EQ(NS_OK, RyxExport::Export(3, File("changes.zip"), db_, -1, -1, false));
    ImportSummary summary;
    ASSERT_EQ(RyxImport::Import(File("changes.zip"), nullptr, receiver_.get(), nullptr, &summary),
              NS_OK);
    EXPECT_EQ(ReceiverInt("select count(*) from Keywords where text = 'kw same'"), 1);
    EXPECT_EQ(ReceiverInt("select maxCpc from Keywords where text = 'kw same'"), c.receiver_bid);
    EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state between 13 and 17"), 1);
    std::vector<std::vector<std::string>> told;
    for (const ImportSummary::Difference& d : summary.matched_additions) {
      EXPECT_EQ(d.kind, "keyword");
      EXPECT_EQ(d.own_id, own);
      EXPECT_EQ(d.text, "kw same");
      told.push_back({d.field, d.file_value, d.own_value});
    }
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(summary.passed_over, 0);
  }
}

// The sender added a keyword that the receiver holds from the service
// (another copy sent it): it is that keyword, whose other bid is proposed as
// its edit, never a second keyword; the same values propose nothing. Beside
// an edit in its ad group the container is whole, and the keyword counts as
// the receiver's row, not as a sign that the copies are out of step.
TEST_F(SharingImportTest, AnAddTheReceiverHoldsFromTheServiceIsProposedAsItsEdit) {
  const struct Case {
    const char* name;
    int64_t sender_bid;
    bool edit_beside;
    bool proposes;  // an edit of the keyword both hold
  } cases[] = {
      {"another bid", 1500000, false, true},
      {"another bid, beside an edit", 1500000, true, true},
      {"the same bid", 1700000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {  // each case from the same two fresh copies
      TearDown();
      SetUp();
    }
    Begin();
    const int32_t both = AddKeyword(shoes_, boots_, "same boots", 0, false, 1700000);
    Commit();
    CopyToReceiver();
    const std::string where = " from Keywords where text = 'same boots'";
    const int64_t service_id = ReceiverInt("select keywordId" + where);
    Exec("update Keywords set state = 5, keywordId = -1, maxCpc = " + std::to_string(c.sender_bid) +
         " where localId = " + std::to_string(both));
    if (c.edit_beside) {
      auto keyword = Stored<RyxKeywordItem>(red_);
      keyword->set_max_cpc(2500000);
      ASSERT_GT(db_->ScheduleEdit(keyword.get()).made_id, 0);
    }
    const std::string before = ReceiverDump();
    ASSERT_EQ(Share(), NS_OK);
    if (!c.proposes) {
      EXPECT_EQ(ReceiverDump(), before);
      continue;
    }
    EXPECT_EQ(ReceiverInt("select count(*)" + where), 2);
    EXPECT_EQ(ReceiverInt("select count(*)" + where + " and state = 15"), 0);
    EXPECT_EQ(ReceiverInt("select keywordId" + where + " and state = 13"), service_id);
    EXPECT_EQ(ReceiverInt("select maxCpc" + where + " and state = 13"), c.sender_bid);
    EXPECT_EQ(
        ReceiverInt("select count(*) from KeywordDeltas where baseId = " + std::to_string(both) +
                    " and advisoryId = (select localId" + where + " and state = 13)"),
        1);
    EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state between 13 and 17"),
              c.edit_beside ? 2 : 1);
  }
}

// While the proposals of one file wait, another file that would drop or
// change one of them is refused and the store stays as it was; the same
// file read again makes the same proposals once.
TEST_F(SharingImportTest, AFileThatWouldDropWaitingProposalsIsRefused) {
  // The second file changes one field of a keyword, the first the same
  // field otherwise and adds a keyword.
  auto keyword = Stored<RyxKeywordItem>(red_);
  keyword->set_max_cpc(3500000);
  const int32_t edit = db_->ScheduleEdit(keyword.get()).made_id;
  ASSERT_GT(edit, 0);
  ASSERT_EQ(NS_OK, RyxExport::Export(3, File("second.zip"), db_, -1, -1, false));
  ASSERT_GE(db_->Revert(Stored<RyxKeywordItem>(edit).get()), 0);
  keyword = Stored<RyxKeywordItem>(red_);
  keyword->set_max_cpc(2500000);
  ASSERT_GT(db_->ScheduleEdit(keyword.get()).made_id, 0);
  RyxKeywordItem added;
  added.set_local_ad_group_id(boots_);
  added.set_local_campaign_id(-1);
  added.set_text("brown boots");
  ASSERT_GT(db_->ScheduleNew(&added), 0);
  ASSERT_EQ(NS_OK, RyxExport::Export(3, File("first.zip"), db_, -1, -1, false));

  ASSERT_EQ(RyxImport::Import(File("first.zip"), nullptr, receiver_.get()), NS_OK);
  const std::string waiting = ReceiverDump();
  std::vector<std::string> keys;
  ASSERT_TRUE(ProposalCounts::Keys(receiver_.get(), &keys));
  EXPECT_EQ(keys.size(), 2u);
  ImportSummary summary;
  summary.passed_over = 7;
  EXPECT_EQ(RyxImport::Import(File("second.zip"), nullptr, receiver_.get(), nullptr, &summary),
            k507);
  EXPECT_EQ(ReceiverDump(), waiting);
  EXPECT_EQ(receiver_->account().has_updates(), UPDATES_PROPOSALS);
  EXPECT_EQ(summary.passed_over, 0);
  EXPECT_EQ(receiver_->transaction_depth(), 0);

  ASSERT_EQ(RyxImport::Import(File("first.zip"), nullptr, receiver_.get()), NS_OK);
  std::vector<std::string> again;
  ASSERT_TRUE(ProposalCounts::Keys(receiver_.get(), &again));
  EXPECT_EQ(again, keys);

  // Reviewed, the waiting proposals are the receiver's own changes: the
  // other file comes in over them.
  receiver_->AcceptProposals();
  ASSERT_EQ(RyxImport::Import(File("second.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(ReceiverInt("select maxCpc from Keywords where state = 13"), 3500000);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where text = 'brown boots'"), 1);
}

// A proposal row no grid lists (its link names a row no longer there)
// waits for no review: it is no waiting proposal a file would drop, so a
// file that keeps every listed one comes in, and the row goes with the
// earlier proposals.
TEST_F(SharingImportTest, AProposalRowNoGridListsRefusesNoFile) {
  auto keyword = Stored<RyxKeywordItem>(red_);
  keyword->set_max_cpc(2500000);
  ASSERT_GT(db_->ScheduleEdit(keyword.get()).made_id, 0);
  auto other = Stored<RyxKeywordItem>(
      static_cast<int32_t>(Int("select localId from Keywords where text = 'blue boots'")));
  other->set_max_cpc(3500000);
  ASSERT_GT(db_->ScheduleEdit(other.get()).made_id, 0);
  ASSERT_EQ(NS_OK, RyxExport::Export(3, File("both.zip"), db_, -1, -1, false));
  ASSERT_EQ(RyxImport::Import(File("both.zip"), nullptr, receiver_.get()), NS_OK);
  const std::string lost =
      "(select localId from Keywords where state = 13 and text = 'blue boots')";
  ReceiverExec("update KeywordDeltas set baseId = 9999 where advisoryId = " + lost);
  ReceiverExec("update Keywords set keywordId = 999999 where localId = " + lost);
  int32_t counts[ProposalCounts::kStateCount];
  ASSERT_TRUE(ProposalCounts::Count(receiver_.get(), counts));
  EXPECT_EQ(counts[0], 1);
  std::vector<std::string> keys;
  ASSERT_TRUE(ProposalCounts::Keys(receiver_.get(), &keys));
  EXPECT_EQ(keys.size(), 1u);

  ASSERT_EQ(RyxImport::Import(File("both.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state = 13"), 2);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where keywordId = 999999"), 0);
  ASSERT_TRUE(ProposalCounts::Count(receiver_.get(), counts));
  EXPECT_EQ(counts[0], 2);
}

}  // namespace
