#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/tests/export_test_support.h"
#include "exchange/xml_data.h"

namespace {

using export_test::ReadFile;
using export_test::RunShell;

constexpr nsresult k503 = 0x810D01F7u, k505 = 0x810D01F9u, k506 = 0x810D01FAu;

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
class SharingImportTest : public export_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    shoes_ = AddCampaign("Shoes", 5000000);
    sandals_ = AddCampaign("Sandals", 5000000);
    boots_ = AddAdGroup(shoes_, "boots", 1000000);
    flats_ = AddAdGroup(sandals_, "flats", 1000000);
    red_ = AddKeyword(shoes_, boots_, "red boots", 1, false, 2000000);
    AddKeyword(shoes_, boots_, "blue boots", 1, false, 2000000);
    cheap_ = AddKeyword(shoes_, -1, "cheap", 2, true, 0);
    AddKeyword(sandals_, flats_, "flat shoes", 0, false, 0);
    Commit();
    ASSERT_EQ(0, RunShell("mkdir '" + dir_ + "/copy' && cp '" + dir_ + "/ryx.db' '" + dir_ +
                          "/ryx_5150.db' '" + dir_ + "/copy/'"));
    receiver_.reset(new Database((dir_ + "/copy/ryx.db").c_str()));
    receiver_->SetCurrentAccount(login_id_);
    ASSERT_NE(receiver_->account_db(), nullptr);
  }

  void TearDown() override {
    receiver_.reset();
    StoreFixture::TearDown();
  }

  nsresult ShareAndImport() {
    EXPECT_EQ(NS_OK, RyxExport::Export(3, File("changes.zip"), db_, -1, -1, false));
    return RyxImport::Import(File("changes.zip"), nullptr, receiver_.get());
  }

  int64_t Int(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -999;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(receiver_->account_db(), sql.c_str(), -1, &stmt, nullptr))
        << sql;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
  }

  void ReceiverExec(const std::string& sql) {
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(receiver_->account_db(), sql.c_str(), nullptr, nullptr, nullptr));
  }

  std::string ReceiverDump() {
    std::string out = dir_ + "/dump.sql";
    EXPECT_EQ(0, RunShell("sqlite3 '" + dir_ + "/copy/ryx_5150.db' .dump > '" + out + "'"));
    return ReadFile(out);
  }

  template <class Item>
  std::unique_ptr<Item> Stored(int32_t id) {
    std::unique_ptr<Item> item(new Item());
    item->set_local_id(id);
    EXPECT_TRUE(item->FillFromLocalId(db_->statements()));
    return item;
  }

  std::unique_ptr<Database> receiver_;
  int32_t shoes_ = -1, sandals_ = -1, boots_ = -1, flats_ = -1, red_ = -1, cheap_ = -1;
};

TEST_F(SharingImportTest, EditAddAndDeleteBecomeProposals) {
  auto keyword = Stored<RyxKeywordItem>(red_);
  keyword->set_text("crimson boots");
  ASSERT_GT(db_->ScheduleEdit(keyword.get()), 0);
  RyxKeywordItem added;
  added.set_local_ad_group_id(boots_);
  added.set_local_campaign_id(-1);
  added.set_text("brown boots");
  ASSERT_GT(db_->ScheduleNew(&added), 0);
  ASSERT_EQ(cheap_, db_->ScheduleDelete(Stored<RyxKeywordItem>(cheap_).get()));

  ASSERT_EQ(ShareAndImport(), NS_OK);
  EXPECT_EQ(Int("select count(*) from Keywords where state = 13 and text = 'crimson boots'"), 1);
  EXPECT_EQ(Int("select count(*) from KeywordDeltas where baseId = " + std::to_string(red_) +
                " and advisoryId = (select localId from Keywords where state = 13)"),
            1);
  EXPECT_EQ(Int("select count(*) from Keywords where state = 15 and text = 'brown boots'"), 1);
  EXPECT_EQ(Int("select count(*) from KeywordDeltas where advisoryId = (select localId from "
                "Keywords where state = 15)"),
            0);
  // The campaign negative has no service id: matched by its content.
  EXPECT_EQ(Int("select count(*) from Keywords where state = 14 and text = 'cheap'"), 1);
  EXPECT_EQ(receiver_->account().has_updates(), UPDATES_PROPOSALS);
  EXPECT_GT(Int("select containsUpdate from AdGroups where localId = " + std::to_string(boots_)),
            0);
}

TEST_F(SharingImportTest, CopiesOutOfStepAreRefusedAndLeftAlone) {
  auto keyword = Stored<RyxKeywordItem>(red_);
  keyword->set_text("crimson boots");
  ASSERT_GT(db_->ScheduleEdit(keyword.get()), 0);

  // The receiver's server text is not the sender's original.
  ReceiverExec("update Keywords set text = 'scarlet boots' where localId = " +
               std::to_string(red_));
  std::string before = ReceiverDump();
  EXPECT_EQ(ShareAndImport(), k505);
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
  EXPECT_EQ(ShareAndImport(), k506);
  EXPECT_EQ(ReceiverDump(), before);
}

TEST_F(SharingImportTest, MovesInEitherOrderArePairedByTheirId) {
  // Sandals' ad group to Shoes: the "moveto" half comes first in the file;
  // Shoes' ad group to Sandals: the "movefrom" half does.
  for (auto [group, target] : {std::make_pair(flats_, shoes_), std::make_pair(boots_, sandals_)}) {
    auto ad_group = Stored<RyxAdGroupItem>(group);
    ad_group->set_local_campaign_id(target);
    ASSERT_GT(db_->ScheduleEdit(ad_group.get()), 0);
  }
  ASSERT_EQ(ShareAndImport(), NS_OK);
  EXPECT_EQ(Int("select count(*) from AdGroups where state in (16, 17)"), 2);
  EXPECT_EQ(Int("select count(*) from AdGroupDeltas where advisoryId in (select localId from "
                "AdGroups where state in (16, 17))"),
            2);
  EXPECT_EQ(Int("select localCampaignId from AdGroups where state in (16, 17) and name = 'flats'"),
            shoes_);
  EXPECT_EQ(Int("select localCampaignId from AdGroups where state in (16, 17) and name = 'boots'"),
            sandals_);
  EXPECT_EQ(Int(kChangeCountsOff), 0);
  EXPECT_GT(Int("select sum(containsUpdate) from Campaigns"), 0);

  // Once every proposal is accepted, the moves are the receiver's own and
  // nothing waits: counters follow the rows, no update is left marked.
  receiver_->AcceptProposals();
  EXPECT_EQ(Int("select count(*) from AdGroups where state >= 10"), 0);
  EXPECT_EQ(Int("select count(*) from AdGroups where state in (6, 7, 8, 9)"), 4);
  EXPECT_EQ(Int(kChangeCountsOff), 0);
  EXPECT_EQ(Int("select sum(containsUpdate) from Campaigns"), 0);
  EXPECT_EQ(Int("select sum(containsUpdate) from AdGroups"), 0);
}

TEST_F(SharingImportTest, UnpairedMovesAndRepeatedItemsAreRefused) {
  const std::string head = "<?xml version=\"1.0\"?><xv-data type=\"changes\" version=\"1.3\" "
                           "xmlns=\"" + std::string(XMLData::kRYXNamespace) + "\"><accounts>"
                           "<account customerid=\"5150\" name=\"me@example.com\" "
                           "lastupdate=\"1970-01-01T00:00:00Z\"><campaigns incomplete=\"true\">";
  const std::string tail = "</campaigns></account></accounts></xv-data>";
  const std::string shoes = "<campaign id=\"100\" targeting=\"keywords\"><adgroups "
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

}  // namespace
