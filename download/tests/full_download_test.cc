// The full download and the refresh of an account from the loopback test
// service into real store files: what a first download stores, what a
// refresh finds, and how a stop, a failing call, a refused criteria request
// and a thread that cannot start end a run.
#include "download/full_download_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "download/download_work.h"
#include "platform/error_service.h"
#include "platform/nscore.h"
#include "platform/thread_start.h"
#include "service/error_codes.h"
#include "service/service_clock.h"
#include "service/tests/service_test_support.h"
#include "settings/ryx_settings.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/downloaded_items.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "testing/wait_until.h"

namespace {

using service_test::kCustomerId;
using service_test::kLogin;
using service_test::kPassword;

constexpr const char* kDate = "Tue, 14 Nov 2023 22:13:20 GMT";
constexpr uint32_t kDateSeconds = 1700000000;

class FullDownloadTest : public service_test::LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    // Several threads read the clock at once: the system's, not the
    // recording one.
    ServiceClock::SetForTesting(nullptr);
    ErrorCodes::Init();
    ASSERT_TRUE(service_.SetDate(kDate));
    std::string pattern = testing::TempDir() + "full_download_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern + "/";
    DownloadWork::InstallHooks();
    db_ = new Database((dir_ + "ryx.db").c_str());
    db_->AddPassword(kLogin, "", kPassword);
  }

  void TearDown() override {
    delete db_;
    DownloadWork::RemoveHooks();
    ThreadStart::ResetForTesting();
    RyxSettings::download_threads_ = 0;
    RyxSettings::adgroups_per_request_ = 0;
    std::filesystem::remove_all(dir_);
    LiveServiceTest::TearDown();
  }

  nlohmann::json Seed(nlohmann::json shape) {
    shape["customer_id"] = kCustomerId;
    shape["login"] = kLogin;
    shape["password"] = kPassword;
    nlohmann::json ids = service_.SeedShape(shape);
    EXPECT_TRUE(ids.is_object()) << ids.dump();
    return ids;
  }

  // The account as sign-in gives it before its first download.
  static AccountItem NewAccount() {
    AccountItem account;
    account.Init(kLogin);
    account.set_customer_id(kCustomerId);
    return account;
  }

  // The stored account, for a refresh.
  AccountItem StoredAccount() {
    AccountItem account;
    account.Init(kLogin);
    EXPECT_TRUE(db_->statements()->FillAccountFromLogin(&account));
    return account;
  }

  // Runs a download to its end as the user interface polls it; the state.
  int32_t Download(const AccountItem& account, bool refresh) {
    EXPECT_TRUE(db_->Populate(&account, refresh));
    WaitForEnd();
    return db_->CheckProgress()->state();
  }

  void WaitForEnd() {
    ASSERT_TRUE(WaitUntil([&] { return db_->CheckProgress()->state() >= DOWNLOAD_DONE; },
                          "the download's end"));
    ASSERT_TRUE(WaitUntil([&] { return !db_->DownloadRunning(false); }, "its threads' end"));
  }

  int32_t Value(int field) const { return db_->CheckProgress()->values[field].load(); }
  int32_t Result() const { return db_->CheckProgress()->result.load(); }

  std::string AccountFile() const { return std::string(db_->MakeDbPath(kCustomerId)); }
  bool AccountFileExists() const { return std::filesystem::exists(AccountFile()); }

  // The first column of the first row of |sql| on the account file.
  int64_t Count(const std::string& sql) {
    sqlite3* file = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_open_v2(AccountFile().c_str(), &file, SQLITE_OPEN_READONLY, nullptr));
    int64_t value = -999;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(file, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
    } else {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(file);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(file);
    return value;
  }

  // The first column of the first row of |sql| on the account file, as
  // text; empty for none.
  std::string Text(const std::string& sql) {
    sqlite3* file = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_open_v2(AccountFile().c_str(), &file, SQLITE_OPEN_READONLY, nullptr));
    std::string value;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(file, sql.c_str(), -1, &stmt, nullptr)) << sql;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(file);
    return value;
  }

  // The first column of every row of |sql| on the account file.
  std::vector<int> Ints(const std::string& sql) {
    sqlite3* file = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_open_v2(AccountFile().c_str(), &file, SQLITE_OPEN_READONLY, nullptr));
    std::vector<int> values;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(file, sql.c_str(), -1, &stmt, nullptr)) << sql;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) values.push_back(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(file);
    return values;
  }

  // Every index of the account file and its definition, by name.
  std::string Indexes() {
    sqlite3* file = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_open_v2(AccountFile().c_str(), &file, SQLITE_OPEN_READONLY, nullptr));
    std::string indexes;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(file,
                                            "select name || ': ' || coalesce(sql, '') from "
                                            "sqlite_master where type = 'index' order by name",
                                            -1, &stmt, nullptr));
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      indexes += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      indexes += "\n";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(file);
    return indexes;
  }

  // The recorded requests of |operation|, in the order received.
  std::vector<nlohmann::json> Calls(const std::string& operation) {
    std::vector<nlohmann::json> calls;
    for (const auto& request : service_.Requests()) {
      if (request.value("operation", "") == operation) calls.push_back(request);
    }
    return calls;
  }

  // Another user's adding keyword |text| to ad group |group|.
  static nlohmann::json KeywordAdded(int group, const std::string& text) {
    return {{"kind", "criterion"},
            {"op", "add"},
            {"item",
             {{"xsi:type", "Keyword"},
              {"criterionType", "Keyword"},
              {"adGroupId", group},
              {"status", "Normal"},
              {"type", "Exact"},
              {"maxCpc", 1000000},
              {"text", text}}}};
  }

  // Another user's |changes| on the service, a day after the download.
  bool AnotherUser(const nlohmann::json& changes) {
    return service_.Mutate({{"customer_id", kCustomerId}, {"changes", changes}}) &&
           service_.SetDate("Wed, 15 Nov 2023 22:13:20 GMT");
  }

  bool Script(const std::string& service, const std::string& operation, nlohmann::json entry) {
    entry["service"] = service;
    entry["operation"] = operation;
    return service_.Script(entry);
  }

  Database* db_ = nullptr;
  std::string dir_;
};

TEST_F(FullDownloadTest, FirstDownloadStoresTheSeededAccount) {
  RyxSettings::download_threads_ = 3;
  // Campaign 1: 45 ad groups; campaign 2 ended, not stored but counted.
  nlohmann::json ids = Seed({{"campaigns", 2},
                             {"ended_campaigns", 1},
                             {"ad_groups", 45},
                             {"keywords", 2},
                             {"websites", 1},
                             {"text_ads", 2},
                             {"image_ads", 1},
                             {"negatives", 2}});
  const int first_group = ids["ad_groups"][0];
  // The first ad group bids per thousand: the campaign is site-targeted.
  ASSERT_TRUE(service_.Mutate({{"customer_id", kCustomerId},
                               {"changes",
                                {{{"kind", "ad_group"},
                                  {"op", "update"},
                                  {"id", first_group},
                                  {"set", {{"maxCpm", 3000000}}}}}}}));

  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  EXPECT_EQ(Result(), -1);

  EXPECT_EQ(Count("select count(*) from campaigns where state = 1"), 2);
  // The shape's campaigns have no end date: they run on, not ended.
  EXPECT_EQ(Count("select count(*) from campaigns where endDate = 20371231"), 2);
  EXPECT_EQ(Count("select count(*) from adgroups"), 45);
  EXPECT_EQ(Count("select count(*) from keywords where negative = 0"), 90);
  EXPECT_EQ(Count("select count(*) from keywords where keywordId > 2147483647"),
            Count("select count(*) from keywords"));
  EXPECT_EQ(Count("select count(*) from websites"), 45);
  EXPECT_EQ(Count("select count(*) from creatives"), 90) << "image ads are not stored";
  // Negatives of the active campaign only.
  EXPECT_EQ(Count("select count(*) from keywords where negative = 1"), 2);
  EXPECT_EQ(Count("select targeting from campaigns where campaignId = " +
                  std::to_string(static_cast<int>(ids["campaigns"][0]))),
            DownloadedItems::TARGETING_WEBSITES);
  EXPECT_EQ(Count("select count(*) from keywords k join adgroups a on k.localAdGroupId = "
                  "a.localId where k.adGroupId != a.adGroupId"),
            0);

  EXPECT_EQ(Value(DownloadProgress::kCampaignsTotal), 2);
  EXPECT_EQ(Value(DownloadProgress::kCampaignsDone), 2);
  EXPECT_EQ(Value(DownloadProgress::kAdGroupsTotal), 90) << "the ended campaign's count";
  EXPECT_EQ(Value(DownloadProgress::kAdGroupsDone), 90);
  EXPECT_EQ(Value(DownloadProgress::kKeywordsStored), 90);
  EXPECT_EQ(Value(DownloadProgress::kKeywordsFound), 90);
  EXPECT_EQ(Value(DownloadProgress::kWebsitesStored), 45);
  EXPECT_EQ(Value(DownloadProgress::kCreativesStored), 90);
  EXPECT_EQ(Value(DownloadProgress::kCreativesFound), 135);
  EXPECT_TRUE(db_->CheckProgress()->campaigns_fetched.load());
  EXPECT_FALSE(db_->CheckProgress()->updates_found.load());

  // Batches of 20, 20 and 5 in the service's order; each batch's creatives
  // are asked for before its criteria.
  std::map<std::vector<int>, int> creatives_at;
  for (const auto& call : Calls("getAllCreativesList")) {
    creatives_at[call["params"]["adGroupIds"].get<std::vector<int>>()] = call["index"];
  }
  std::vector<std::vector<int>> batches;
  for (const auto& call : Calls("getAllCriteriaList")) {
    std::vector<int> batch = call["params"]["adGroupIds"].get<std::vector<int>>();
    ASSERT_TRUE(creatives_at.count(batch)) << call.dump();
    EXPECT_LT(creatives_at[batch], call["index"].get<int>());
    batches.push_back(batch);
  }
  std::sort(batches.begin(), batches.end());
  ASSERT_EQ(batches.size(), 3u);
  std::vector<int> in_order;
  for (const auto& batch : batches) in_order.insert(in_order.end(), batch.begin(), batch.end());
  EXPECT_EQ(in_order, Ints("select adGroupId from adgroups order by localId"));
  EXPECT_EQ(batches[0].size(), 20u);
  EXPECT_EQ(batches[1].size(), 20u);
  EXPECT_EQ(batches[2].size(), 5u);
  EXPECT_TRUE(Calls("getAllAdGroups").size() == 2u) << "the ended campaign's are counted";

  AccountItem stored = StoredAccount();
  EXPECT_EQ(stored.last_download(), kDateSeconds);
  EXPECT_EQ(stored.has_updates(), UPDATES_NONE);
  EXPECT_EQ(stored.customer_id(), kCustomerId);
}

TEST_F(FullDownloadTest, EmptyAccountEndsDone) {
  Seed({{"campaigns", 0}});
  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  EXPECT_EQ(Count("select count(*) from campaigns"), 0);
  EXPECT_EQ(StoredAccount().last_download(), kDateSeconds);
}

// Each thread that calls the service keeps its connection from call to
// call: the writer, the campaign thread and each fetch thread, whatever
// number of calls they make.
TEST_F(FullDownloadTest, DownloadMakesAConnectionPerThreadAtMost) {
  RyxSettings::download_threads_ = 3;
  RyxSettings::adgroups_per_request_ = 5;
  Seed({{"campaigns", 3}, {"ad_groups", 20}, {"keywords", 2}, {"text_ads", 1}, {"negatives", 1}});
  ASSERT_TRUE(service_.ResetConnections());
  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  EXPECT_EQ(Result(), -1);
  const size_t calls = Requests().size();
  EXPECT_GT(calls, 20u);
  const int connections = service_.Connections()["connections"];
  EXPECT_GE(connections, 1);
  EXPECT_LE(connections, RyxSettings::download_threads_ + 2) << calls << " calls";
}

// The campaign thread and every fetch thread connect as they start, while
// the writer's first call is still unanswered: none of their calls can be
// due before that answer, so their connections are open before their first
// call, and no later call needs another.
TEST_F(FullDownloadTest, ThreadsConnectBeforeTheirFirstCallIsDue) {
  RyxSettings::download_threads_ = 3;
  RyxSettings::adgroups_per_request_ = 5;
  Seed({{"campaigns", 3}, {"ad_groups", 20}, {"keywords", 2}, {"text_ads", 1}});
  ASSERT_TRUE(service_.ResetConnections());
  ASSERT_TRUE(Script("AccountService", "getAccountInfo", {{"action", "hold"}}));
  const int threads = RyxSettings::download_threads_;
  AccountItem account = NewAccount();
  ASSERT_TRUE(db_->Populate(&account, false));
  ASSERT_TRUE(service_.WaitHeld(1));
  EXPECT_TRUE(WaitUntil([&] { return service_.Connections()["connections"] == threads + 2; },
                        "a connection of the writer, the campaign thread and each fetch thread"));
  EXPECT_EQ(Requests().size(), 1u) << "only the writer's first call came";
  EXPECT_EQ(service_.Release(), 1);
  WaitForEnd();
  EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_DONE);
  EXPECT_EQ(Result(), -1);
  EXPECT_EQ(Count("select count(*) from keywords"), 3 * 20 * 2);
  EXPECT_EQ(service_.Connections()["connections"], threads + 2) << "none opened later";
  std::set<int> used;
  for (const auto& request : Requests()) used.insert(request.value("connection", -1));
  EXPECT_LE(used.size(), static_cast<size_t>(threads + 2));
  EXPECT_GE(used.size(), 3u) << "the writer's, the campaign thread's and a fetch thread's";
}

// A refresh merges what changed, arrived and went on the service; a second
// one that finds nothing new reports nothing.
TEST_F(FullDownloadTest, RefreshFindsChangedNewAndGoneItems) {
  nlohmann::json ids = Seed({{"campaigns", 1}, {"ad_groups", 2}, {"keywords", 3}, {"text_ads", 1}});
  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  const int group = ids["ad_groups"][0];
  // Keyword ids count up ad group by ad group.
  const int64_t changed = ids["keywords"][0];
  const int64_t gone = changed + 1;
  ASSERT_TRUE(
      AnotherUser({{{"kind", "criterion"},
                    {"op", "update"},
                    {"adGroupId", group},
                    {"id", changed},
                    {"set", {{"maxCpc", 7000000}}}},
                   {{"kind", "criterion"}, {"op", "remove"}, {"adGroupId", group}, {"id", gone}},
                   KeywordAdded(group, "brand new")}));

  ASSERT_EQ(Download(StoredAccount(), true), DOWNLOAD_DONE);
  EXPECT_EQ(Result(), -1);
  bool found = false;
  EXPECT_EQ(db_->CompleteDownload(false, &found), -1);
  EXPECT_TRUE(found);
  const std::string changed_id = std::to_string(changed);
  EXPECT_EQ(Count("select maxCpc from keywords where state = 1 and keywordId = " + changed_id),
            7000000);
  EXPECT_EQ(Count("select count(*) from keywords where state = 10 and keywordId = " + changed_id),
            1)
      << "the old version is kept";
  EXPECT_EQ(Count("select state from keywords where keywordId = " + std::to_string(gone)),
            NO_LONGER_ON_SERVER);
  EXPECT_EQ(Count("select count(*) from keywords where text = 'brand new' and state = 1"), 1);
  EXPECT_EQ(Count("select count(*) from keywords where text = 'brand new' and state = 11"), 1);
  // The other ad group's keywords and every creative are untouched.
  EXPECT_EQ(Count("select count(*) from keywords where state = 1"), 6);
  AccountItem stored = StoredAccount();
  EXPECT_EQ(stored.has_updates(), UPDATES_RECENT);
  EXPECT_EQ(stored.last_download(), kDateSeconds + 86400);
  // The ad group counts what came under it.
  const std::string group_id = std::to_string(group);
  EXPECT_EQ(Count("select containsUpdate from adgroups where adGroupId = " + group_id), 3);
  EXPECT_EQ(Count("select count(*) from keywords where state >= 10 and adGroupId = " + group_id),
            3);

  ASSERT_EQ(Download(StoredAccount(), true), DOWNLOAD_DONE);
  found = true;
  db_->CompleteDownload(false, &found);
  EXPECT_FALSE(found) << "nothing changed since";
  EXPECT_EQ(Count("select count(*) from keywords where state = 12"), 1);
}

// A first download builds the criterion tables' look-up indexes after their
// rows: the file it commits has every index of a new file, defined alike,
// whether the file was new or held the account before; a stopped download
// again leaves the stored account with all of them.
TEST_F(FullDownloadTest, FirstDownloadsLeaveEveryIndex) {
  Seed({{"campaigns", 1},
        {"ad_groups", 3},
        {"keywords", 2},
        {"websites", 1},
        {"text_ads", 1},
        {"negatives", 1}});
  // The indexes of a file no download has written yet.
  ASSERT_TRUE(db_->Attach(kCustomerId));
  const std::string schema = Indexes();
  db_->Detach();
  ASSERT_NE(schema.find("kremoteindex: CREATE INDEX kremoteindex on Keywords (keywordId, "
                        "adGroupId)"),
            std::string::npos)
      << schema;
  ASSERT_NE(schema.find("wcnegremoteindex: "), std::string::npos) << schema;
  std::filesystem::remove(AccountFile());

  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  EXPECT_EQ(Indexes(), schema) << "a new file";
  ASSERT_EQ(Download(StoredAccount(), false), DOWNLOAD_DONE);
  EXPECT_EQ(Indexes(), schema) << "the account downloaded again";
  EXPECT_EQ(Count("select count(*) from keywords"), 7);

  ASSERT_TRUE(Script("CriterionService", "getAllCriteriaList", {{"action", "hold"}}));
  AccountItem account = StoredAccount();
  ASSERT_TRUE(db_->Populate(&account, false));
  ASSERT_TRUE(service_.WaitHeld(1));
  db_->StopDownload(false);
  WaitForEnd();
  service_.Release();
  EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_CANCEL_DONE);
  EXPECT_EQ(Indexes(), schema) << "a stopped download";
  EXPECT_EQ(Count("select count(*) from keywords"), 7) << "the old rows stay";
}

// The indexes of rows waiting for upload stay through downloads and hold
// exactly those rows: the user's changes after a refresh, which keeps them,
// none after a full download, which replaces every row.
TEST_F(FullDownloadTest, DownloadsKeepTheIndexOfRowsWaitingForUpload) {
  Seed({{"campaigns", 1}, {"ad_groups", 2}, {"keywords", 3}, {"text_ads", 1}});
  ASSERT_TRUE(db_->Attach(kCustomerId));
  const std::string schema = Indexes();
  db_->Detach();
  ASSERT_NE(schema.find("kpendingindex: CREATE INDEX kpendingindex on Keywords (state) where "
                        "state between 3 and 9"),
            std::string::npos)
      << schema;
  std::filesystem::remove(AccountFile());
  const std::string in_index =
      "select count(*) from keywords indexed by kpendingindex where state between 3 and 9";
  const std::string in_table =
      "select count(*) from keywords not indexed where state between 3 "
      "and 9 and state in (3, 4, 5, 7, 9)";

  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  EXPECT_EQ(Indexes(), schema) << "a first download";
  EXPECT_EQ(Count(in_index), 0);

  // An edit and a delete, unsent.
  ASSERT_TRUE(db_->SetCurrentAccount(StoredAccount().login_id()));
  for (const char* change : {"edit", "delete"}) {
    RyxKeywordItem keyword;
    keyword.set_local_id(static_cast<int32_t>(
        Count(std::string("select localId from keywords where state = 1 order by localId "
                          "limit 1 offset ") +
              (change[0] == 'e' ? "0" : "1"))));
    ASSERT_TRUE(db_->statements()->FillKeyword(&keyword));
    if (change[0] == 'e') {
      keyword.set_max_cpc(keyword.max_cpc() + 10000);
      ASSERT_GE(db_->ScheduleEdit(&keyword).made_id, 0);
    } else {
      ASSERT_GE(db_->ScheduleDelete(&keyword), 0);
    }
  }
  ASSERT_EQ(Count(in_table), 2);

  ASSERT_EQ(Download(StoredAccount(), true), DOWNLOAD_DONE);
  EXPECT_EQ(Indexes(), schema) << "a refresh";
  EXPECT_EQ(Count(in_table), 2) << "the changes stay";
  EXPECT_EQ(Count(in_index), 2);
  EXPECT_EQ(Count("select count(*) from keywords where state = 4"), 1);

  ASSERT_EQ(Download(StoredAccount(), false), DOWNLOAD_DONE);
  EXPECT_EQ(Indexes(), schema) << "a full download over them";
  EXPECT_EQ(Count(in_table), 0);
  EXPECT_EQ(Count(in_index), 0);
  EXPECT_EQ(Count("select count(*) from keywords"), 6);
}

TEST_F(FullDownloadTest, StopWhileABatchIsHeldRollsBack) {
  struct Case {
    const char* name;
    bool stored_before;
  };
  for (const Case& c : {Case{"new account", false}, Case{"stored account", true}}) {
    SCOPED_TRACE(c.name);
    Seed({{"campaigns", 1}, {"ad_groups", 3}, {"keywords", 2}, {"text_ads", 1}});
    if (c.stored_before) {
      ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
    }
    ASSERT_TRUE(Script("CriterionService", "getAllCriteriaList", {{"action", "hold"}}));
    AccountItem account = c.stored_before ? StoredAccount() : NewAccount();
    ASSERT_TRUE(db_->Populate(&account, c.stored_before));
    ASSERT_TRUE(service_.WaitHeld(1));
    EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_RUNNING);
    db_->StopDownload(false);
    WaitForEnd();
    service_.Release();
    EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_CANCEL_DONE);
    EXPECT_EQ(Result(), -1);
    bool found = false;
    EXPECT_EQ(db_->CompleteDownload(false, &found), -1);
    EXPECT_FALSE(found);
    if (c.stored_before) {
      EXPECT_EQ(Count("select count(*) from keywords"), 6) << "the old rows stay";
      EXPECT_EQ(Count("select count(*) from keywords where state != 1"), 0);
    } else {
      db_->Detach();
      EXPECT_FALSE(AccountFileExists());
    }
    db_->Detach();
    std::filesystem::remove(AccountFile());
    db_->ForgetAllData();
    service_.Reset();
    ASSERT_TRUE(service_.SetDate(kDate));
  }
}

// Removing an account, or every account, while its refresh runs stops the
// refresh and waits for it before the files go.
TEST_F(FullDownloadTest, RemovingAccountsStopsTheRunningDownloadFirst) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "forget all" : "delete the account");
    Seed({{"campaigns", 1}, {"ad_groups", 2}, {"keywords", 2}});
    ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
    AccountItem stored = StoredAccount();
    ASSERT_TRUE(Script("CriterionService", "getAllCriteriaList", {{"action", "hold"}}));
    ASSERT_TRUE(db_->Populate(&stored, true));
    ASSERT_TRUE(service_.WaitHeld(1));
    if (all) {
      EXPECT_TRUE(db_->ForgetAllData());
    } else {
      EXPECT_TRUE(db_->DeleteAccount(stored.login_id()));
    }
    EXPECT_FALSE(db_->DownloadRunning(false));
    EXPECT_EQ(db_->CheckProgress()->state(), DOWNLOAD_CANCEL_DONE);
    EXPECT_FALSE(AccountFileExists());
    AccountItem probe = NewAccount();
    EXPECT_FALSE(db_->statements()->FillAccountFromLogin(&probe));
    service_.Release();
    service_.Reset();
    ASSERT_TRUE(service_.SetDate(kDate));
  }
}

// A failing call ends the run with its code, rolled back, and a new
// account leaves no file behind.
TEST_F(FullDownloadTest, FailingCallsEndTheRunWithTheirCode) {
  struct Case {
    const char* service;
    const char* operation;
    int fault;
    int result;
  };
  const Case cases[] = {
      {"CreativeService", "getAllCreativesList", 2, 1},
      {"CriterionService", "getAllCriteriaList", 7, 7},
      {"AdGroupService", "getAllAdGroups", 2, 1},
      {"CriterionService", "getCampaignNegativeCriteria", 7, 7},
      {"CampaignService", "getAllBrovantCampaigns", 7, 7},
      {"AccountService", "getAccountInfo", 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    Seed({{"campaigns", 2}, {"ad_groups", 2}, {"keywords", 2}, {"text_ads", 1}, {"negatives", 1}});
    ASSERT_TRUE(
        Script(c.service, c.operation,
               {{"times", -1}, {"action", "fault"}, {"code", c.fault}, {"message", "scripted"}}));
    ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_CANCEL_DONE);
    EXPECT_EQ(Result(), c.result);
    EXPECT_FALSE(AccountFileExists());
    AccountItem probe = NewAccount();
    EXPECT_FALSE(db_->statements()->FillAccountFromLogin(&probe)) << "no account row";
    service_.Reset();
    ASSERT_TRUE(service_.SetDate(kDate));
  }
}

// An answer that names one id twice where ids are unique (campaigns, the
// ad groups of a campaign, the items of an ad group) ends the run in
// words, with nothing stored; a campaign listed twice once left the run
// waiting for ever, so that case runs several times.
TEST_F(FullDownloadTest, RepeatedIdsEndTheRunInWords) {
  struct Case {
    const char* name;
    const char* collection;
    const char* words;
    int runs;
  };
  const Case cases[] = {
      {"campaign", "campaigns", "the service listed campaign ", 8},
      {"ad group", "ad_groups", "the service listed ad group ", 1},
      {"keyword", "criteria", "the service listed keyword ", 1},
      {"text ad", "creatives", "the service listed text ad ", 1},
  };
  for (const Case& c : cases) {
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
      Seed({{"campaigns", 2}, {"ad_groups", 2}, {"keywords", 2}, {"text_ads", 2}});
      // The second of the collection takes the first's id (and parent).
      nlohmann::json model = service_.Model();
      ASSERT_TRUE(model.is_object());
      for (auto& account : model["accounts"]) {
        if (account["customer_id"] != kCustomerId) continue;
        auto& items = account[c.collection];
        ASSERT_GE(items.size(), 2u);
        items[1]["id"] = items[0]["id"];
        for (const char* parent : {"campaignId", "adGroupId"}) {
          if (items[0].contains(parent)) items[1][parent] = items[0][parent];
        }
      }
      ASSERT_TRUE(service_.Reset());
      ASSERT_TRUE(service_.Seed(model));
      ASSERT_TRUE(service_.SetDate(kDate));
      ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_CANCEL_DONE);
      EXPECT_EQ(Result(), ErrorCodes::kSoapFailure);
      ErrorService::Detail said;
      ASSERT_TRUE(ErrorService::DetailFor(NS_ERROR_GENERATE_RYX(ErrorCodes::kSoapFailure), &said));
      EXPECT_EQ(said.text.rfind(c.words, 0), 0u) << said.text;
      EXPECT_NE(said.text.find(" twice"), std::string::npos) << said.text;
      EXPECT_TRUE(said.names_cause);
      EXPECT_FALSE(AccountFileExists());
      AccountItem probe = NewAccount();
      EXPECT_FALSE(db_->statements()->FillAccountFromLogin(&probe)) << "no account row";
      service_.Reset();
      ASSERT_TRUE(service_.SetDate(kDate));
    }
  }
}

TEST_F(FullDownloadTest, NoServerTimeIsNoServerTime) {
  Seed({{"campaigns", 1}, {"ad_groups", 1}});
  ASSERT_TRUE(service_.ClearDate());
  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_CANCEL_DONE);
  EXPECT_EQ(Result(), ErrorCodes::kNoServerTime);
  EXPECT_FALSE(AccountFileExists());
}

// 108 for a batch: the batch goes again one ad group at a time; 108 for one
// ad group alone: the run still ends, that ad group without criteria, and a
// refresh keeps the criteria it had.
TEST_F(FullDownloadTest, CriteriaRefusedWith108) {
  RyxSettings::adgroups_per_request_ = 3;
  nlohmann::json ids = Seed({{"campaigns", 1}, {"ad_groups", 3}, {"keywords", 2}});
  const int refused = ids["ad_groups"][1];
  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  ASSERT_TRUE(service_.ClearRequests());

  ASSERT_TRUE(Script("CriterionService", "getAllCriteriaList",
                     {{"times", -1},
                      {"match", {{"adGroupIds", refused}}},
                      {"action", "fault"},
                      {"code", 108},
                      {"message", "too many"}}));
  testing::internal::CaptureStderr();
  ASSERT_EQ(Download(StoredAccount(), true), DOWNLOAD_DONE);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Skipping criteria of ad group " + std::to_string(refused) +
                     ": service answered 108\n"),
            std::string::npos)
      << err;
  std::vector<size_t> sizes;
  for (const auto& call : Calls("getAllCriteriaList")) {
    sizes.push_back(call["params"]["adGroupIds"].size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 1, 1, 1}));
  EXPECT_EQ(Value(DownloadProgress::kAdGroupsDone), 3);
  EXPECT_EQ(Count("select count(*) from keywords where state = 1"), 6)
      << "the refused ad group's keywords stay found";
  EXPECT_EQ(Count("select count(*) from keywords where found = 0"), 0);
  bool found = true;
  db_->CompleteDownload(false, &found);
  EXPECT_FALSE(found);
}

TEST_F(FullDownloadTest, ThreadThatCannotStartFailsTheRun) {
  RyxSettings::download_threads_ = 2;
  Seed({{"campaigns", 1}, {"ad_groups", 2}, {"keywords", 1}});
  // The writer starts, then the campaign thread, then the two ad-group
  // threads: the last one is refused, then the campaign thread, then the
  // writer itself.
  for (int starts : {3, 1, 0}) {
    SCOPED_TRACE(starts);
    ThreadStart::FailAfterForTesting(starts);
    ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_CANCEL_DONE);
    ThreadStart::ResetForTesting();
    EXPECT_EQ(Result(), ErrorCodes::kSoapFailure);
    EXPECT_FALSE(AccountFileExists());
  }
}

TEST_F(FullDownloadTest, AccountFileThatCannotBeOpenedFailsTheRun) {
  Seed({{"campaigns", 1}, {"ad_groups", 1}});
  // A folder where the file should be: neither removed nor opened.
  ASSERT_TRUE(std::filesystem::create_directory(AccountFile()));
  testing::internal::CaptureStderr();
  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_CANCEL_DONE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Result(), ErrorCodes::kStoreFailure) << "the store's failure, not the service's";
  EXPECT_TRUE(std::filesystem::is_directory(AccountFile())) << "not this run's to remove";
}

// An ad group moved here and not sent is held by the service at its old
// place, and that is where a refresh stores what the service has under it:
// a keyword another user added there goes with the move as a linked new
// copy under the moved row, and those the service no longer holds are
// marked gone there, their copies going too unless the user changed them.
TEST_F(FullDownloadTest, ARefreshStoresAMovedAdGroupsChildrenAtItsOldPlace) {
  RyxSettings::download_threads_ = 3;
  nlohmann::json ids = Seed({{"campaigns", 2}, {"ad_groups", 2}, {"keywords", 3}, {"text_ads", 0}});
  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  ASSERT_TRUE(db_->SetCurrentAccount(StoredAccount().login_id()));
  const int group = ids["ad_groups"][0];
  const int target = ids["campaigns"][1];
  const int64_t gone = ids["keywords"][0];
  const int64_t gone_edited = gone + 1;
  RyxAdGroupItem moved;
  moved.set_local_id(static_cast<int32_t>(
      Count("select localId from adgroups where adGroupId = " + std::to_string(group))));
  ASSERT_TRUE(db_->statements()->FillAdGroup(&moved));
  const std::string old_place = std::to_string(moved.local_id());
  moved.set_local_campaign_id(static_cast<int32_t>(
      Count("select localId from campaigns where campaignId = " + std::to_string(target))));
  moved.set_campaign_id(target);
  const int32_t moved_row = db_->ScheduleEdit(&moved).made_id;
  ASSERT_GT(moved_row, 0);
  const std::string moved_id = std::to_string(moved_row);
  RyxKeywordItem copy;
  copy.set_local_id(static_cast<int32_t>(
      Count("select localId from keywords where text = 'kw 1-1-2' and state = 5")));
  ASSERT_TRUE(db_->statements()->FillKeyword(&copy));
  copy.set_max_cpc(2340000);
  ASSERT_TRUE(db_->ScheduleEdit(&copy).done);
  ASSERT_TRUE(AnotherUser(
      {{{"kind", "criterion"}, {"op", "remove"}, {"adGroupId", group}, {"id", gone}},
       {{"kind", "criterion"}, {"op", "remove"}, {"adGroupId", group}, {"id", gone_edited}},
       KeywordAdded(group, "added there")}));

  ASSERT_EQ(Download(StoredAccount(), true), DOWNLOAD_DONE);
  EXPECT_EQ(Result(), -1);
  const std::string rows =
      "select group_concat(text || ':' || state || ':' || (keywordId > 0) || ':' || "
      "(originId > 0), ' ') from (select * from keywords where state not in (10, 11) and "
      "localAdGroupId = ";
  EXPECT_EQ(Text(rows + old_place + " order by text)"),
            "added there:1:1:0 kw 1-1-1:12:1:0 kw 1-1-2:12:1:0 kw 1-1-3:1:1:0");
  const std::string added =
      Text("select localId from keywords where state = 1 and text = 'added there'");
  EXPECT_EQ(Text("select localAdGroupId || ':' || state || ':' || keywordId from keywords "
                 "where originId = " +
                 added),
            moved_id + ":5:-1");
  EXPECT_EQ(Text(rows + moved_id + " order by text)"),
            "added there:5:0:1 kw 1-1-2:5:0:1 kw 1-1-3:5:0:1");
  EXPECT_EQ(Count("select maxCpc from keywords where text = 'kw 1-1-2' and state = 5"), 2340000);
  EXPECT_EQ(Count("select count(*) from adgroups where adGroupId = " + std::to_string(group) +
                  " and state = 6 and localId = " + old_place),
            1);
}

// A refresh whose store refuses the row of a pending edit as it takes
// another user's change (a trigger of the test's) fails in words and stores
// nothing of the run: the edit kept with the old values would send them
// back at the next upload. Once the store takes the row, the next refresh
// stores the change beside the user's edit.
TEST_F(FullDownloadTest, ARefreshWhoseStoreRefusesAPendingEditFailsInWords) {
  nlohmann::json ids = Seed({{"campaigns", 1}, {"ad_groups", 1}, {"keywords", 2}, {"text_ads", 0}});
  ASSERT_EQ(Download(NewAccount(), false), DOWNLOAD_DONE);
  ASSERT_TRUE(db_->SetCurrentAccount(StoredAccount().login_id()));
  const std::string edited = std::to_string(static_cast<int64_t>(ids["keywords"][0]));
  RyxKeywordItem keyword;
  keyword.set_local_id(
      static_cast<int32_t>(Count("select localId from keywords where keywordId = " + edited)));
  ASSERT_TRUE(db_->statements()->FillKeyword(&keyword));
  keyword.set_max_cpc(2340000);
  ASSERT_TRUE(db_->ScheduleEdit(&keyword).done);
  ASSERT_TRUE(AnotherUser({{{"kind", "criterion"},
                            {"op", "update"},
                            {"adGroupId", ids["ad_groups"][0]},
                            {"id", ids["keywords"][0]},
                            {"set", {{"destinationUrl", "http://there.example/"}}}}}));
  const std::string refused =
      "create trigger refused before update on Keywords when new.state = 3 and "
      "new.destinationUrl = 'http://there.example/' begin select raise(abort, 'refused by the "
      "test'); end";
  sqlite3* file = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(AccountFile().c_str(), &file));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(file, refused.c_str(), nullptr, nullptr, nullptr));

  testing::internal::CaptureStderr();
  const int32_t state = Download(StoredAccount(), true);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(state, DOWNLOAD_CANCEL_DONE);
  EXPECT_EQ(Result(), ErrorCodes::kStoreFailure);
  ErrorService::Detail said;
  ASSERT_TRUE(ErrorService::DetailFor(NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreFailure), &said));
  EXPECT_EQ(said.text,
            "the service's keyword " + edited + " could not be stored in the account file");
  EXPECT_EQ(Count("select count(*) from keywords where destinationUrl = 'http://there.example/'"),
            0)
      << "nothing of the run is stored";
  EXPECT_EQ(StoredAccount().last_download(), kDateSeconds);

  EXPECT_EQ(SQLITE_OK, sqlite3_exec(file, "drop trigger refused", nullptr, nullptr, nullptr));
  sqlite3_close(file);
  ASSERT_EQ(Download(StoredAccount(), true), DOWNLOAD_DONE);
  EXPECT_EQ(Text("select maxCpc || ' ' || destinationUrl from keywords where state = 3"),
            "2340000 http://there.example/");
}

// The last campaign's negatives are asked for while the other campaigns'
// content is already stored; they must still be stored.
TEST_F(FullDownloadTest, NegativesOfTheLastCampaignAreNotLost) {
  nlohmann::json ids =
      Seed({{"campaigns", 3}, {"ad_groups", 1}, {"keywords", 1}, {"negatives", 2}});
  const int last = ids["campaigns"][1];
  ASSERT_TRUE(Script("CriterionService", "getCampaignNegativeCriteria",
                     {{"match", {{"campaignId", last}}}, {"action", "hold"}}));
  AccountItem account = NewAccount();
  ASSERT_TRUE(db_->Populate(&account, false));
  ASSERT_TRUE(service_.WaitHeld(1));
  // Everything else ends first.
  ASSERT_TRUE(WaitUntil([&] { return Value(DownloadProgress::kCampaignsDone) >= 2; },
                        "the other campaigns' end"));
  ASSERT_EQ(service_.Release(), 1);
  WaitForEnd();
  ASSERT_EQ(db_->CheckProgress()->state(), DOWNLOAD_DONE);
  EXPECT_EQ(Count("select count(*) from keywords where negative = 1"), 6);
}

}  // namespace
