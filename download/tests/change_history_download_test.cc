// The change-history download against the loopback test service, on real
// main and account files: what changed since the last download by the
// server's clock is merged, the account row moves on only with a committed
// run, and stops and failures leave the files as they were.
#include "download/change_history_download.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "download/download_work.h"
#include "platform/thread_start.h"
#include "service/error_codes.h"
#include "service/tests/service_test_support.h"
#include "store/database.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/schema/db_creator.h"
#include "store/test_support/raw_connections.h"
#include "store/tests/item_test_support.h"
#include "store/update_progress.h"
#include "testing/wait_until.h"

namespace {

using service_test::kCustomerId;
using service_test::kLogin;
using service_test::kPassword;

// The runs ask for changes since one minute before this, 22:12:20Z, which is the text the tests
// expect in the requests.
constexpr uint32_t kLastDownload = 1700000000;  // 2023-11-14T22:13:20Z
constexpr int kCampaign = 7;
constexpr int kAdGroup = 70;
// Criterion ids are 64-bit on the wire.
constexpr int64_t kRed = 5000000001LL;
constexpr int64_t kBlue = 5000000002LL;
// Neither the seed nor the account file has this one; a test adds it on the service to see a new
// keyword arrive.
constexpr int64_t kGreen = 5000000003LL;

// One shape for the seed, the seeded reports and the added items, so a keyword has the same fields
// whichever way it reaches the service.
nlohmann::json WireKeyword(int64_t id, const std::string& text, int64_t max_cpc,
                           bool negative = false) {
  return {{"xsi:type", "Keyword"},
          {"adGroupId", kAdGroup},
          {"criterionType", "Keyword"},
          {"id", id},
          {"text", text},
          {"type", "Broad"},
          {"maxCpc", max_cpc},
          {"negative", negative},
          {"destinationUrl", "http://a.example/"}};
}

// Each test begins with the service and the account file holding the same campaign, ad group and
// two keywords. A test then changes the service's side with Mutate or a new seed, runs the
// download through |ui_| and reads the files. The service's clock matters in both steps: it dates
// the changes and becomes the account's new last download time.
class ChangeHistoryTest : public service_test::LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    std::string pattern = testing::TempDir() + "history_XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own buffer and
    // |pattern| holds the real name afterwards.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern + "/";
    ASSERT_TRUE(service_.Seed(ServiceSeed()));
    // A time other than the stored one, so that a run that moved the account row on can be told
    // from one that left it.
    ASSERT_TRUE(service_.SetClock(kLastDownload + 100, 0));
    DownloadWork::InstallHooks();

    ui_ = new Database((dir_ + "main.db").c_str());
    AccountItem account;
    account.Init(kLogin);
    account.set_customer_id(kCustomerId);
    account.set_last_download(kLastDownload);
    ASSERT_GE(ui_->statements()->InsertAccount(&account), 0);
    ui_->SetCurrentAccount(account.login_id());
    ui_->AddPassword(kLogin, "", kPassword);
    StoreAsDownloaded();
  }

  void TearDown() override {
    // The database goes before its hooks and its folder. It is still null if SetUp stopped at a
    // failed assertion, which delete accepts.
    delete ui_;
    DownloadWork::RemoveHooks();
    // Undoes a forced thread failure even when the test that set it ended early.
    ThreadStart::ResetForTesting();
    std::filesystem::remove_all(dir_);
    LiveServiceTest::TearDown();
  }

  static nlohmann::json ServiceSeed() {
    nlohmann::json seed = Seed();
    nlohmann::json& account = seed["accounts"][0];
    account["campaigns"] = {
        {{"id", kCampaign}, {"name", "Shoes"}, {"status", "Active"}, {"dailyBudget", 5000000}}};
    account["ad_groups"] = {{{"id", kAdGroup},
                             {"campaignId", kCampaign},
                             {"name", "Red"},
                             {"maxCpc", 100000},
                             {"status", "Enabled"}}};
    account["criteria"] = {WireKeyword(kRed, "red shoes", 100000),
                           WireKeyword(kBlue, "blue shoes", 100000)};
    // The account file has no row for this negative, so finding it there later proves that a run
    // fetched the campaign's negatives.
    account["campaign_negatives"] = {{{"campaignId", kCampaign},
                                      {"criteria",
                                       {{{"xsi:type", "Keyword"},
                                         {"adGroupId", 0},
                                         {"criterionType", "Keyword"},
                                         {"id", 9000000001LL},
                                         {"text", "cheap"},
                                         {"type", "Broad"},
                                         {"negative", true}}}}}};
    return seed;
  }

  // The account file as the last download left it: the seed's rows.
  void StoreAsDownloaded() {
    Database writer((dir_ + "main.db").c_str());
    ASSERT_TRUE(writer.Attach(kCustomerId));
    Statements* statements = writer.statements();
    RyxCampaignItem campaign;
    campaign.set_campaign_id(kCampaign);
    campaign.set_name("Shoes");
    campaign.set_daily_budget(5000000);
    campaign.set_state(NORMAL);
    campaign.Insert(statements);
    // The local id is read after the insert and goes into the rows below it, so the order has to
    // be campaign, ad group, keywords.
    campaign_local_ = campaign.local_id();
    RyxAdGroupItem ad_group;
    ad_group.set_ad_group_id(kAdGroup);
    ad_group.set_campaign_id(kCampaign);
    ad_group.set_local_campaign_id(campaign_local_);
    ad_group.set_name("Red");
    ad_group.set_max_cpc(100000);
    ad_group.set_state(NORMAL);
    ad_group.Insert(statements);
    ad_group_local_ = ad_group.local_id();
    // Texts, bids and addresses equal those of the seed, so a difference found after a run comes
    // from a change made by the test.
    for (int64_t id : {kRed, kBlue}) {
      RyxKeywordItem keyword;
      keyword.set_criterion_id(id);
      keyword.set_ad_group_id(kAdGroup);
      keyword.set_local_ad_group_id(ad_group_local_);
      keyword.set_campaign_id(kCampaign);
      keyword.set_local_campaign_id(campaign_local_);
      keyword.set_text(id == kRed ? "red shoes" : "blue shoes");
      keyword.set_match_type(RyxKeywordItem::MATCH_BROAD);
      keyword.set_max_cpc(100000);
      keyword.set_destination_url("http://a.example/");
      keyword.set_state(NORMAL);
      keyword.Insert(statements);
    }
  }

  // Runs a change download as the user interface does and returns its
  // result; |found| receives the updates-found flag.
  int32_t RunHistory(bool* found = nullptr) {
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand in
    // a function that returns one. The result is -1 for success, otherwise the code of the
    // failure.
    EXPECT_TRUE(ui_->GetUpdates());
    WaitForEnd();
    bool updates = false;
    int32_t result = ui_->CompleteDownload(true, &updates);
    if (found) *found = updates;
    return result;
  }

  // Two waits, since the status can say done while the run's threads are still finishing; the
  // result is collected only after both.
  void WaitForEnd() {
    ASSERT_TRUE(WaitUntil([&] { return ui_->CheckGetUpdatesProgress() == UPDATE_CHECK_DONE; },
                          "the change download's end"));
    ASSERT_TRUE(WaitUntil([&] { return !ui_->DownloadRunning(true); }, "its threads' end"));
  }

  // The account row as the main file holds it now.
  AccountItem StoredAccount() {
    // A fresh Database reads the row from the file, so the check does not rest on the account
    // record that |ui_| keeps in memory.
    Database reader((dir_ + "main.db").c_str());
    reader.SetCurrentAccount(ui_->account().login_id());
    return reader.account();
  }

  sqlite3* AccountFile() { return RawConnections::Account(*ui_); }
  int64_t Count(const std::string& sql) { return item_test::QueryInt(AccountFile(), sql); }
  std::string Text(const std::string& sql) { return item_test::QueryText(AccountFile(), sql); }
  // Every row of a table as one text, to see that nothing changed.
  std::string Dump(const std::string& table) {
    // Two rows with local ids 1 and 2, both in state 1, give "1,1|2,1". Rows added, removed or
    // moved to another state therefore show up, while a value such as a name or a bid has to be
    // queried by itself. The inner order keeps the text the same from one call to the next.
    return Text(
        "select group_concat(r, '|') from (select quote(localId) || ',' || "
        "quote(state) as r from " +
        table + " order by localId)");
  }
  std::string Snapshot() {
    return Dump("campaigns") + "/" + Dump("adgroups") + "/" + Dump("keywords");
  }

  // The "since" of the recorded getAllChangedBrovantCampaigns requests.
  std::vector<std::string> Sinces() {
    // The recorded requests add up over the runs of a test, so after two runs there are two
    // entries, oldest first.
    std::vector<std::string> out;
    for (const auto& request : Requests()) {
      if (request["operation"] == "getAllChangedBrovantCampaigns")
        out.push_back(request["params"]["since"].get<std::string>());
    }
    return out;
  }
  std::vector<std::string> Operations() {
    std::vector<std::string> out;
    for (const auto& request : Requests()) out.push_back(request["operation"]);
    return out;
  }

  // The service dates the changes by its clock at this moment. Set the clock before calling this
  // to place them before or after the time a run asks from.
  bool Mutate(const nlohmann::json& changes) {
    return service_.Mutate({{"customer_id", kCustomerId}, {"changes", changes}});
  }

  // The service renames the campaign "Boots" and its ad group "Crimson".
  bool RenameCampaignAndAdGroup() {
    // Changing both levels makes one run go through the campaign, negatives and ad group calls, so
    // the stop and failure tests can interrupt it at any of them.
    return Mutate(
        {{{"kind", "campaign"}, {"op", "update"}, {"id", kCampaign}, {"set", {{"name", "Boots"}}}},
         {{"kind", "ad_group"},
          {"op", "update"},
          {"id", kAdGroup},
          {"set", {{"name", "Crimson"}}}}});
  }

  // Ends in a slash; file names are appended to it directly.
  std::string dir_;
  Database* ui_ = nullptr;
  // Both local ids are filled in by StoreAsDownloaded and stay -1 until then.
  int32_t campaign_local_ = -1;
  int32_t ad_group_local_ = -1;
};

TEST_F(ChangeHistoryTest, NoChangesMovesOnlyTheLastDownloadTime) {
  const std::string before = Snapshot();
  // Starts as true so that the check below proves the run cleared it.
  bool found = true;
  EXPECT_EQ(RunHistory(&found), -1);
  EXPECT_FALSE(found);
  // 22:13:20 less one minute. The overlap means that changes made shortly before the last download
  // are asked for again.
  EXPECT_EQ(Sinces(), std::vector<std::string>{"2023-11-14T22:12:20Z"});
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"getAccountInfo", "getAllChangedBrovantCampaigns"}));
  EXPECT_EQ(StoredAccount().last_download(), kLastDownload + 100) << "the server's clock";
  EXPECT_EQ(ui_->account().has_updates(), UPDATES_NONE);
  EXPECT_EQ(Snapshot(), before);

  // The store's record follows the row, so the next run asks since then.
  EXPECT_EQ(ui_->account().last_download(), kLastDownload + 100);
  EXPECT_EQ(RunHistory(), -1);
  // The first run stored 1700000100, which is 22:15:00, so the second asks from one minute
  // earlier, 22:14:00. Had |ui_| kept its old record, the first time would appear twice.
  EXPECT_EQ(Sinces(), (std::vector<std::string>{"2023-11-14T22:12:20Z", "2023-11-14T22:14:00Z"}));
}

// Another user's changes after "since" come down and are merged as a
// refresh merges them; a change before "since" is not asked for.
TEST_F(ChangeHistoryTest, AnotherUsersChangesSinceTheLastDownloadAreMerged) {
  // 22:12:19, one second before the time the run asks from. The bid of 999 therefore stays on the
  // service and the stored 100000 is still there at the end.
  ASSERT_TRUE(service_.SetClock(kLastDownload - 61, 0));
  ASSERT_TRUE(Mutate({{{"kind", "criterion"},
                       {"op", "update"},
                       {"adGroupId", kAdGroup},
                       {"id", kBlue},
                       {"set", {{"maxCpc", 999}}}}}));
  // Ten seconds after the last download, so these three changes are within what the run asks for.
  ASSERT_TRUE(service_.SetClock(kLastDownload + 10, 0));
  ASSERT_TRUE(Mutate(
      {{{"kind", "criterion"},
        {"op", "update"},
        {"adGroupId", kAdGroup},
        {"id", kRed},
        {"set", {{"maxCpc", 250000}}}},
       {{"kind", "ad_group"}, {"op", "update"}, {"id", kAdGroup}, {"set", {{"name", "Crimson"}}}},
       {{"kind", "criterion"},
        {"op", "add"},
        {"item", WireKeyword(kGreen, "green shoes", 70000)}}}));
  // The run happens later than the changes, and it is this time, not that of the newest change,
  // that the account row gets.
  ASSERT_TRUE(service_.SetClock(kLastDownload + 500, 0));
  bool found = false;
  EXPECT_EQ(RunHistory(&found), -1);
  EXPECT_TRUE(found);

  // State 1 is NORMAL, the current version of an item. Most queries name it because a merged
  // change leaves further rows with the same service id.
  EXPECT_EQ(Text("select name from adgroups where adgroupid = 70 and state = 1"), "Crimson");
  EXPECT_EQ(Count("select maxCpc from keywords where keywordid = 5000000001 and state = 1"),
            250000);
  EXPECT_EQ(Count("select maxCpc from keywords where keywordid = 5000000001 and state = " +
                  std::to_string(OLD)),
            100000)
      << "the previous service version is kept as history";
  EXPECT_EQ(Count("select maxCpc from keywords where keywordid = 5000000002 and state = 1"), 100000)
      << "a change before the last download less a minute is not asked for";
  EXPECT_EQ(Count("select count(*) from keywords where keywordid = 5000000003 and state = 1 "
                  "and localAdGroupId = " +
                  std::to_string(ad_group_local_)),
            1);
  // A keyword new to the store gets two rows: the current one, and one that records there was
  // nothing before it. A changed keyword has its OLD row in that place.
  EXPECT_EQ(Count("select count(*) from keywords where keywordid = 5000000003 and state = " +
                  std::to_string(NO_FORMER_EXISTENCE)),
            1);
  EXPECT_GT(Count("select containsUpdate from adgroups where adgroupid = 70 and state = 1"), 0);

  AccountItem stored = StoredAccount();
  EXPECT_EQ(stored.last_download(), kLastDownload + 500);
  EXPECT_EQ(stored.has_updates(), UPDATES_RECENT);
}

TEST_F(ChangeHistoryTest, RemovedCriteriaAreMarkedGone) {
  ASSERT_TRUE(
      Mutate({{{"kind", "criterion"}, {"op", "remove"}, {"adGroupId", kAdGroup}, {"id", kBlue}}}));
  EXPECT_EQ(RunHistory(), -1);
  // A removed criterion keeps its row and only its state tells that it is gone.
  EXPECT_EQ(Count("select state from keywords where keywordid = 5000000002"), NO_LONGER_ON_SERVER);
  EXPECT_EQ(Count("select state from keywords where keywordid = 5000000001"), NORMAL);
}

// Seeded reports: a criterion listed as changed and as deleted is merged
// as changed, except a keyword whose negative flag flipped under the same
// id: the stored one is gone and the new one stored anew.
TEST_F(ChangeHistoryTest, ChangedAndDeletedCriteria) {
  // This report is handed out as it stands, without any Mutate. The campaign and the ad group are
  // marked unchanged, so the criteria alone are merged, and both of them are in the changed and in
  // the deleted list.
  nlohmann::json report = {
      {"campaignId", kCampaign},
      {"campaignChanged", false},
      {"changedAdGroups",
       {{{"adGroupId", kAdGroup},
         {"adGroupChanged", false},
         {"changedCriteria",
          {WireKeyword(kRed, "red shoes", 300000), WireKeyword(kBlue, "blue shoes", 100000, true)}},
         {"deletedCriteria", {kRed, kBlue}}}}}};
  nlohmann::json seed = ServiceSeed();
  seed["accounts"][0]["campaign_changes"] = {report};
  ASSERT_TRUE(service_.Seed(seed));
  ASSERT_TRUE(service_.SetClock(kLastDownload + 100, 0));
  EXPECT_EQ(RunHistory(), -1);
  EXPECT_EQ(Count("select maxCpc from keywords where keywordid = 5000000001 and state = 1"),
            300000);
  // Red kept its negative flag, so being listed as changed outweighs being listed as deleted.
  EXPECT_EQ(Count("select count(*) from keywords where keywordid = 5000000001 and state = " +
                  std::to_string(NO_LONGER_ON_SERVER)),
            0);
  // Blue was stored as a positive keyword and comes back as a negative one, so the old row is
  // marked gone and a separate current row holds the negative.
  EXPECT_EQ(Count("select count(*) from keywords where keywordid = 5000000002 and state = " +
                  std::to_string(NO_LONGER_ON_SERVER) + " and negative = 0"),
            1);
  EXPECT_EQ(Count("select count(*) from keywords where keywordid = 5000000002 and state = 1 "
                  "and negative = 1"),
            1);
}

TEST_F(ChangeHistoryTest, UnknownCampaignIsSkippedWithItsMessage) {
  nlohmann::json seed = ServiceSeed();
  // Campaign 8 is in neither the account file nor the seed. Its ad group is marked changed, which
  // would call for getAdGroupList if the campaign were not skipped; the loop at the end checks
  // that this call was never made.
  seed["accounts"][0]["campaign_changes"] = {
      {{"campaignId", 8},
       {"campaignChanged", false},
       {"changedAdGroups", {{{"adGroupId", 80}, {"adGroupChanged", true}}}}}};
  ASSERT_TRUE(service_.Seed(seed));
  ASSERT_TRUE(service_.SetClock(kLastDownload + 100, 0));
  const std::string before = Snapshot();
  testing::internal::CaptureStderr();
  // An unknown campaign does not fail the run; the message on stderr is the sign of it.
  EXPECT_EQ(RunHistory(), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("The change-history download code has encountered a campaign (with id 8) "
                     "that the server claims to already exist,  but we don't know about it.  "
                     "Skipping.\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(Snapshot(), before);
  for (const std::string& operation : Operations()) EXPECT_NE(operation, "getAdGroupList");
}

TEST_F(ChangeHistoryTest, UpdatesReplacePendingProposalsInTheMark) {
  AccountItem account = ui_->account();
  account.set_has_updates(UPDATES_PROPOSALS);
  ASSERT_EQ(ui_->statements()->UpdateAccount(&account), 0);
  // Chosen again so that |ui_| takes up the row just updated; otherwise the run would start from
  // the earlier mark.
  ui_->SetCurrentAccount(account.login_id());
  ASSERT_TRUE(Mutate({{{"kind", "criterion"},
                       {"op", "update"},
                       {"adGroupId", kAdGroup},
                       {"id", kRed},
                       {"set", {{"maxCpc", 250000}}}}}));
  bool found = false;
  EXPECT_EQ(RunHistory(&found), -1);
  EXPECT_TRUE(found);
  EXPECT_EQ(StoredAccount().has_updates(), UPDATES_RECENT);
}

// Only the first of a campaign's ad groups on the service decides its
// targeting, as in every download: a changed later one with a CPM bid
// leaves a keyword campaign as it is, and a changed first one sets it
// either way.
TEST_F(ChangeHistoryTest, TheFirstAdGroupDecidesTheCampaignsTargeting) {
  // An ad group with a higher id than the seeded one, and so not the campaign's first.
  const nlohmann::json later = {{"id", kAdGroup + 1},
                                {"campaignId", kCampaign},
                                {"name", "Display"},
                                {"maxCpm", 2000000},
                                {"status", "Enabled"}};
  // The cases build on each other, since the service keeps each change. The ad group added in the
  // first one still has its CPM bid in the third, where the targeting nevertheless goes back to 0
  // with the first ad group's bid.
  const struct {
    const char* why;
    int stored;  // the campaign's targeting before the run
    nlohmann::json change;
    int expected;
  } cases[] = {
      {"a later ad group with a CPM bid",
       0,
       {{"kind", "ad_group"}, {"op", "add"}, {"item", later}},
       0},
      {"the first ad group given a CPM bid",
       0,
       {{"kind", "ad_group"}, {"op", "update"}, {"id", kAdGroup}, {"set", {{"maxCpm", 900000}}}},
       1},
      {"the first ad group's CPM bid taken off",
       1,
       {{"kind", "ad_group"}, {"op", "update"}, {"id", kAdGroup}, {"set", {{"maxCpm", 0}}}},
       0},
  };
  uint32_t clock = kLastDownload + 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    RyxCampaignItem campaign;
    campaign.set_local_id(campaign_local_);
    ASSERT_TRUE(campaign.FillFromLocalId(ui_->statements()));
    // Written before each run, so the starting value does not depend on what the previous case
    // left behind.
    campaign.set_targeting(c.stored);
    ASSERT_EQ(ui_->statements()->UpdateCampaignTargeting(&campaign), 0);
    ASSERT_TRUE(Mutate(nlohmann::json::array({c.change})));
    EXPECT_EQ(RunHistory(), -1);
    EXPECT_EQ(Count("select targeting from campaigns where campaignid = 7 and state = 1"),
              c.expected);
    // Each change gets a later time than the run before it. The second one, for example, is made
    // at +200, while its run asks from +40, the first run's +100 less a minute.
    ASSERT_TRUE(service_.SetClock(clock += 100, 0));
  }
}

// A campaign change brings the campaign and its negatives again; a
// negative the service no longer lists is gone.
TEST_F(ChangeHistoryTest, ChangedCampaignBringsItsNegatives) {
  ASSERT_TRUE(Mutate(
      {{{"kind", "campaign"}, {"op", "update"}, {"id", kCampaign}, {"set", {{"name", "Boots"}}}}}));
  EXPECT_EQ(RunHistory(), -1);
  EXPECT_EQ(Text("select name from campaigns where campaignid = 7 and state = 1"), "Boots");
  // The negative was in the seed from the start and missing in the account file, so it was the
  // changed campaign that brought it.
  EXPECT_EQ(Count("select count(*) from keywords where text = 'cheap' and state = 1"), 1);

  ASSERT_TRUE(service_.SetClock(kLastDownload + 200, 0));
  // The operation replaces the whole list, so an empty array leaves the campaign without
  // negatives.
  ASSERT_TRUE(Mutate({{{"kind", "negatives"},
                       {"op", "set"},
                       {"campaignId", kCampaign},
                       {"criteria", nlohmann::json::array()}}}));
  ASSERT_TRUE(service_.SetClock(kLastDownload + 300, 0));
  EXPECT_EQ(RunHistory(), -1);
  // More than one row can have this text, so the newest is the one asked about.
  EXPECT_EQ(Count("select state from keywords where text = 'cheap' order by localId desc limit 1"),
            NO_LONGER_ON_SERVER);
}

// A stop while a call is held: the run ends with success and nothing of
// it is written, whichever step it stopped in; the status shows the step.
TEST_F(ChangeHistoryTest, StopWhileACallIsHeldWritesNothing) {
  // The status belongs to the step and not to the single call: both ad group calls show the ad
  // groups step, and the negatives count as part of the campaigns step.
  const struct {
    const char* operation;
    int32_t status;
  } cases[] = {{"getAllChangedBrovantCampaigns", UPDATE_CHECK_STARTED},
               {"getCampaignList", UPDATE_CHECK_CAMPAIGNS},
               {"getAdGroupList", UPDATE_CHECK_AD_GROUPS},
               {"getAllAdGroups", UPDATE_CHECK_AD_GROUPS},
               {"getCampaignNegativeCriteria", UPDATE_CHECK_CAMPAIGNS}};
  for (const auto& c : cases) {
    const char* operation = c.operation;
    SCOPED_TRACE(operation);
    // Needed in every round although the names stay the same. Stopped runs never move the last
    // download time, so all rounds ask from the same moment.
    ASSERT_TRUE(RenameCampaignAndAdGroup());
    ASSERT_TRUE(service_.Script(
        {{"service", "*"}, {"operation", operation}, {"times", 1}, {"action", "hold"}}));
    const std::string before = Snapshot();
    ASSERT_TRUE(ui_->GetUpdates());
    // From here the run is known to be inside the chosen call, which makes the status below
    // certain and places the stop in the middle of that step.
    ASSERT_TRUE(service_.WaitHeld(1));
    EXPECT_EQ(ui_->CheckGetUpdatesProgress(), c.status);
    ui_->StopDownload(true);
    // The end is awaited while the service still holds the call, so it is the stop that ends the
    // run and not an answer. Releasing first would let the call complete and the test would prove
    // less.
    WaitForEnd();
    service_.Release();
    bool found = true;
    EXPECT_EQ(ui_->CompleteDownload(true, &found), -1);
    EXPECT_EQ(Snapshot(), before);
    // The snapshot compares local ids and states only, so the name is checked by itself.
    EXPECT_EQ(Text("select name from campaigns where campaignid = 7"), "Shoes");
    EXPECT_EQ(StoredAccount().last_download(), kLastDownload);
  }
}

// The first failing call ends the run with its code, rolled back.
TEST_F(ChangeHistoryTest, FailingCallKeepsItsCodeAndRollsBack) {
  // Every call that a run with these two changes makes, so a failure is tried at each step, from
  // before anything is merged to the middle of the merge.
  for (const char* operation :
       {"getAccountInfo", "getAllChangedBrovantCampaigns", "getCampaignList",
        "getCampaignNegativeCriteria", "getAdGroupList", "getAllAdGroups"}) {
    SCOPED_TRACE(operation);
    ASSERT_TRUE(RenameCampaignAndAdGroup());
    ASSERT_TRUE(service_.Script({{"service", "*"},
                                 {"operation", operation},
                                 {"times", -1},
                                 {"action", "fault"},
                                 {"code", 42},
                                 {"message", "scripted"}}));
    const std::string before = Snapshot();
    bool found = true;
    // The code scripted for the fault comes out unchanged as the result of the run.
    EXPECT_EQ(RunHistory(&found), 42);
    EXPECT_FALSE(found);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(StoredAccount().last_download(), kLastDownload);
    // Clears the scripted fault, then builds the service up again as SetUp did, so the next
    // operation is the only one to fail in its round.
    ASSERT_TRUE(service_.Reset());
    ASSERT_TRUE(service_.Seed(ServiceSeed()));
    ASSERT_TRUE(service_.SetClock(kLastDownload + 100, 0));
  }
}

// The account information decides the time: 55 still gives it, no usable
// Date gives 203 and nothing is written.
TEST_F(ChangeHistoryTest, AccountInformationAndTheServersTime) {
  ASSERT_TRUE(service_.Script({{"service", "AccountService"},
                               {"operation", "getAccountInfo"},
                               {"times", 1},
                               {"action", "fault"},
                               {"code", 55},
                               {"message", "no record"}}));
  // The fault's answer still carries the server's time, which is all this run needs from the call,
  // so it goes on and succeeds.
  EXPECT_EQ(RunHistory(), -1);
  EXPECT_EQ(StoredAccount().last_download(), kLastDownload + 100);

  ASSERT_TRUE(service_.ClearDate());
  // Gives the run something to merge, so the unchanged snapshot shows that it wrote nothing and
  // not that there was nothing to write.
  ASSERT_TRUE(Mutate({{{"kind", "ad_group"},
                       {"op", "update"},
                       {"id", kAdGroup},
                       {"set", {{"name", "Crimson"}}}}}));
  const std::string before = Snapshot();
  EXPECT_EQ(RunHistory(), ErrorCodes::kNoServerTime);
  // The time the first run stored, not the one from SetUp.
  EXPECT_EQ(StoredAccount().last_download(), kLastDownload + 100);
  EXPECT_EQ(Snapshot(), before);
}

// A commit that fails (a reader holds the account file) fails the run:
// nothing of it stays, and the account row keeps the old time, so the next
// run asks again since then.
TEST_F(ChangeHistoryTest, FailedCommitWritesNoAccountRow) {
  ASSERT_TRUE(Mutate({{{"kind", "criterion"},
                       {"op", "update"},
                       {"adGroupId", kAdGroup},
                       {"id", kRed},
                       {"set", {{"maxCpc", 250000}}}}}));
  const std::string before = Snapshot();
  // With no waiting, the commit fails at once on the reader's lock. The previous value is put back
  // below, before the checks, so a failed one cannot leave it at zero.
  const int previous = DbCreator::SetBusyTimeoutForTesting(0);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(std::string(ui_->MakeDbPath(kCustomerId)).c_str(), &reader), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "select localId from keywords;", -1, &read, nullptr),
            SQLITE_OK);
  // One step without reading to the end keeps the statement open, and with it the shared lock that
  // stands in the way of the commit.
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
  bool found = true;
  const int32_t result = RunHistory(&found);
  // The statement goes before its connection, as sqlite3_close refuses to close one that still has
  // statements. After this the lock is gone and the next run can commit.
  sqlite3_finalize(read);
  sqlite3_close(reader);
  DbCreator::SetBusyTimeoutForTesting(previous);
  // The reader keeps the commit from its lock: the store's own failure.
  EXPECT_EQ(result, ErrorCodes::kStoreBusy);
  EXPECT_FALSE(found);
  EXPECT_EQ(Snapshot(), before);
  // The account row is in the main file, which the reader does not lock, so its old time shows
  // that it is written only after the account file's commit.
  EXPECT_EQ(StoredAccount().last_download(), kLastDownload);

  EXPECT_EQ(RunHistory(&found), -1) << "the next run finds the change again";
  EXPECT_TRUE(found);
  EXPECT_EQ(Count("select maxCpc from keywords where keywordid = 5000000001 and state = 1"),
            250000);
}

// A run that cannot start its thread ends failed (202), one whose account
// file cannot be opened with the store's failure (210); nothing is written.
TEST_F(ChangeHistoryTest, NoThreadOrNoAccountFileIsAFailure) {
  // Zero makes the very first thread start fail, so the run ends before it has made a call.
  ThreadStart::FailAfterForTesting(0);
  EXPECT_EQ(RunHistory(), ErrorCodes::kSoapFailure);
  ThreadStart::ResetForTesting();
  EXPECT_EQ(StoredAccount().last_download(), kLastDownload);

  // The account file's place taken by a folder: it cannot be attached.
  AccountItem other;
  other.Init("other@example.com");
  other.set_customer_id(1001);
  other.set_last_download(kLastDownload);
  ASSERT_GE(ui_->statements()->InsertAccount(&other), 0);
  // The folder has to be there before the account is chosen, so that no account file can take the
  // path first.
  std::filesystem::create_directory(std::string(ui_->MakeDbPath(1001)));
  ui_->SetCurrentAccount(other.login_id());
  EXPECT_EQ(RunHistory(), ErrorCodes::kStoreFailure);
  // The requests of both runs are looked at together. getAccountInfo is the first call of a run,
  // so its absence shows that both ended before reaching the service.
  for (const std::string& operation : Operations()) EXPECT_NE(operation, "getAccountInfo");
}

}  // namespace
