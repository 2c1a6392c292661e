// An upload of an account with changes of every kind, cut off in each way
// a user meets (an answer lost after the service applied the call, the
// process killed at a crash point, a failed reconciling listing, an add
// answered short, a move cut between its halves) and resumed until a run
// completes: the service then holds every change exactly once, as an
// uninterrupted upload leaves it, nothing local is pending, the report
// lines are the uninterrupted run's and both files are sound.
//
// The account is downloaded from the loopback test service; the changes
// are made through the store as the editors make them.
#include "envH.h"  // first: the request header type

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "download/download_work.h"
#include "platform/crash_point.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIObserver.h"
#include "platform/thread_start.h"
#include "service/error_codes.h"
#include "service/service_clock.h"
#include "service/tests/service_test_support.h"
#include "store/database.h"
#include "store/download_progress.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "store/test_support/raw_connections.h"
#include "testing/wait_until.h"
#include "upload/master_post_manager.h"
#include "upload/post_helper.h"

namespace {

using nlohmann::json;
using service_test::kCustomerId;
using service_test::kLogin;
using service_test::kPassword;

// The live report's observer: the counts go to the account file.
class QuietObserver : public nsIObserver {
  NS_DECL_ISUPPORTS
 public:
  NS_IMETHOD Observe(nsISupports*, const char*, const PRUnichar*) override { return NS_OK; }

 private:
  ~QuietObserver() override = default;
};

NS_IMPL_QUERY_INTERFACE(QuietObserver, nsIObserver)

// The crash point a forked run dies at, and after how many passes.
const char* g_crash_point = nullptr;
int g_crash_after = 0;
int g_crash_passes = 0;

void DieAt(const char* point) {
  if (g_crash_point && strcmp(point, g_crash_point) == 0 && ++g_crash_passes == g_crash_after)
    raise(SIGKILL);
}

// How one case cuts the upload off: scripts for the first run, a crash
// point, and scripts for the first resumed run.
struct Cut {
  const char* name;
  json scripts;
  const char* crash_point;
  int crash_after;
  json resume_scripts;
};

// The shape the account is downloaded from: names carry positions.
const json kShape = {{"campaigns", 2}, {"ad_groups", 2}, {"keywords", 3},
                     {"websites", 2},  {"text_ads", 2},  {"negatives", 1}};

class CrashResumeTest : public service_test::LiveServiceTest,
                        public ::testing::WithParamInterface<Cut> {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    // The download's threads read the clock at once: the system's.
    ServiceClock::SetForTesting(nullptr);
    ErrorCodes::Init();
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
    DownloadWork::InstallHooks();
  }

  void TearDown() override {
    db_.reset();
    DownloadWork::RemoveHooks();
    ThreadStart::ResetForTesting();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    LiveServiceTest::TearDown();
  }

  // A fresh service account, downloaded into a fresh profile, with the
  // changes made.
  void MakeAccount() {
    db_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    ASSERT_TRUE(service_.Reset());
    ASSERT_TRUE(service_.Seed(Seed()));
    json shape = kShape;
    shape["customer_id"] = kCustomerId;
    shape["login"] = kLogin;
    shape["password"] = kPassword;
    ids_ = service_.SeedShape(shape);
    ASSERT_TRUE(ids_.is_object()) << ids_.dump();
    AddNegativeWebsite();
    std::string pattern = testing::TempDir() + "crash_resume_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    main_path_ = dir_ + "/ryx.db";
    db_ = std::make_unique<Database>(main_path_.c_str());
    db_->AddPassword(kLogin, "", kPassword);
    AccountItem account;
    account.Init(kLogin);
    account.set_customer_id(kCustomerId);
    ASSERT_TRUE(db_->Populate(&account, false));
    ASSERT_TRUE(WaitUntil(
        [&] {
          return db_->CheckProgress()->state() >= DOWNLOAD_DONE && !db_->DownloadRunning(false);
        },
        "the end of the download"));
    ASSERT_TRUE(db_->Attach(kCustomerId));
    ASSERT_GT(Int("select count(*) from Keywords"), 0);
    MakeChanges();
    account_path_ = std::string(db_->MakeDbPath(kCustomerId));
    // The runs open their own stores.
    db_.reset();
  }

  // The shape's campaigns hold negative keywords only: campaign 1 gets a
  // negative website beside its keyword, under an id below the shape's
  // criteria, which the service never hands out.
  void AddNegativeWebsite() {
    const json model = service_.Model();
    for (const json& account : model["accounts"]) {
      if (account["customer_id"] != kCustomerId) continue;
      int64_t campaign = -1;
      for (const json& c : account["campaigns"]) {
        if (c["name"] == "campaign 1") campaign = c["id"];
      }
      json criteria = json::array();
      for (const json& entry : account["campaign_negatives"]) {
        if (entry["campaignId"] == campaign) criteria = entry["criteria"];
      }
      criteria.push_back({{"xsi:type", "Website"},
                          {"criterionType", "Website"},
                          {"adGroupId", 0},
                          {"id", ids_["negatives"][0].get<int64_t>() - 1},
                          {"negative", true},
                          {"url", "neg-site-1.example"}});
      json answer;
      ASSERT_TRUE(service_.Control("POST", "/mutate",
                                   {{"customer_id", kCustomerId},
                                    {"changes",
                                     {{{"kind", "negatives"},
                                       {"op", "set"},
                                       {"campaignId", campaign},
                                       {"criteria", criteria}}}}},
                                   &answer));
      ASSERT_EQ(answer["applied"], 1) << answer.dump();
    }
  }

  Statements* statements() { return db_->statements(); }

  int64_t Int(const std::string& sql) {
    sqlite3* file = db_ ? RawConnections::Account(*db_) : nullptr;
    sqlite3* own = nullptr;
    if (!file) {
      EXPECT_EQ(sqlite3_open(account_path_.c_str(), &own), SQLITE_OK);
      file = own;
    }
    int64_t value = -999;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(file, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
    } else {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(file);
    }
    sqlite3_finalize(stmt);
    if (own) sqlite3_close(own);
    return value;
  }
  int32_t LocalId(const std::string& table, const std::string& where) {
    int64_t id = Int("select localId from " + table + " where " + where);
    EXPECT_GT(id, 0) << table << " " << where;
    return static_cast<int32_t>(id);
  }

  // Every kind of change the upload sends.
  void MakeChanges() {
    const int32_t campaign1 = LocalId("Campaigns", "name = 'campaign 1'");
    const int32_t campaign2 = LocalId("Campaigns", "name = 'campaign 2'");
    const int32_t group11 = LocalId("AdGroups", "name = 'ad group 1-1'");
    const int32_t group12 = LocalId("AdGroups", "name = 'ad group 1-2'");
    const int32_t group21 = LocalId("AdGroups", "name = 'ad group 2-1'");
    const int32_t group22 = LocalId("AdGroups", "name = 'ad group 2-2'");

    // New items at every level: a campaign with an ad group, its keyword
    // and its text ad; a keyword, a website and a text ad of a stored ad
    // group; a campaign negative.
    RyxCampaignItem campaign;
    Load(&campaign, campaign1);
    campaign.set_name("campaign new");
    campaign.set_campaign_id(-1);
    const int32_t new_campaign = db_->ScheduleNew(&campaign);
    ASSERT_GT(new_campaign, 0);
    RyxAdGroupItem group;
    Load(&group, group11);
    group.set_name("ad group new");
    group.set_local_campaign_id(new_campaign);
    group.set_campaign_id(-1);
    group.set_ad_group_id(-1);
    const int32_t new_group = db_->ScheduleNew(&group);
    ASSERT_GT(new_group, 0);
    NewKeyword(LocalId("Keywords", "text = 'kw 1-1-1'"), "kw new", new_group, -1);
    NewAd(LocalId("Creatives", "headline = 'ad 1-1-1'"), "ad new", new_group, -1);
    const int32_t group11_id = static_cast<int32_t>(
        Int("select adGroupId from AdGroups where localId = " + std::to_string(group11)));
    NewKeyword(LocalId("Keywords", "text = 'kw 1-1-1'"), "kw 1-1 added", group11, group11_id);
    NewAd(LocalId("Creatives", "headline = 'ad 1-1-1'"), "ad 1-1 added", group11, group11_id);
    {
      RyxWebsiteItem website;
      Load(&website, LocalId("Websites", "url = 'site-1-1-1.example'"));
      website.set_url("site-1-1-added.example");
      website.set_criterion_id(-1);
      ASSERT_GT(db_->ScheduleNew(&website), 0);
    }
    {
      RyxKeywordItem negative;
      Load(&negative, LocalId("Keywords", "text = 'neg 1-1'"));
      negative.set_text("neg added");
      negative.set_criterion_id(-1);
      ASSERT_GT(db_->ScheduleNew(&negative), 0);
    }

    // Edits: a bid in place, a keyword text, a website url and a text ad
    // (replacements), an ad group bid, a campaign budget.
    Edit<RyxKeywordItem>(LocalId("Keywords", "text = 'kw 1-1-2'"),
                         [](RyxKeywordItem* k) { k->set_max_cpc(1500000); });
    Edit<RyxKeywordItem>(LocalId("Keywords", "text = 'kw 2-1-1'"),
                         [](RyxKeywordItem* k) { k->set_text("kw 2-1-1 edited"); });
    Edit<RyxWebsiteItem>(LocalId("Websites", "url = 'site-2-1-1.example'"),
                         [](RyxWebsiteItem* w) { w->set_url("site-2-1-1-edited.example"); });
    Edit<RyxCreativeItem>(LocalId("Creatives", "headline = 'ad 2-1-1'"),
                          [](RyxCreativeItem* c) { c->set_headline("ad 2-1-1 edited"); });
    Edit<RyxAdGroupItem>(group21, [](RyxAdGroupItem* g) { g->set_max_cpc(700000); });
    Edit<RyxCampaignItem>(campaign2, [](RyxCampaignItem* c) { c->set_daily_budget(20000000); });

    // Deletes.
    Delete<RyxKeywordItem>(LocalId("Keywords", "text = 'kw 1-1-3'"));
    Delete<RyxWebsiteItem>(LocalId("Websites", "url = 'site-1-1-2.example'"));
    Delete<RyxCreativeItem>(LocalId("Creatives", "headline = 'ad 1-1-2'"));

    // Moves of each movable kind: a keyword, a website and a text ad to
    // another ad group, an ad group, a campaign negative and a negative
    // website to another campaign (the negative to the campaign posted
    // before its own, the website to the new campaign, posted after its
    // own).
    Move<RyxKeywordItem>(LocalId("Keywords", "text = 'kw 1-2-1'"), group11);
    Move<RyxWebsiteItem>(LocalId("Websites", "url = 'site-1-2-1.example'"), group21);
    Move<RyxCreativeItem>(LocalId("Creatives", "headline = 'ad 1-2-1'"), group11);
    {
      RyxAdGroupItem moved;
      Load(&moved, group22);
      moved.set_local_campaign_id(campaign1);
      moved.set_campaign_id(static_cast<int32_t>(
          Int("select campaignId from Campaigns where localId = " + std::to_string(campaign1))));
      ASSERT_GT(db_->ScheduleEdit(&moved).made_id, 0);
    }
    MoveToCampaign<RyxKeywordItem>(LocalId("Keywords", "text = 'neg 2-1'"), campaign1);
    MoveToCampaign<RyxWebsiteItem>(LocalId("Websites", "url = 'neg-site-1.example'"), new_campaign);
    (void)group12;
    ASSERT_GT(Int("select count(*) from AdGroups where state = " + std::to_string(MOVED_TO)), 0);
  }

  template <class Item>
  void Load(Item* item, int32_t local_id) {
    item->set_local_id(local_id);
    ASSERT_TRUE(item->FillFromLocalId(statements()));
  }
  void NewKeyword(int32_t like, const std::string& text, int32_t group, int32_t group_id) {
    RyxKeywordItem keyword;
    Load(&keyword, like);
    keyword.set_text(text);
    keyword.set_criterion_id(-1);
    keyword.set_local_ad_group_id(group);
    keyword.set_ad_group_id(group_id);
    ASSERT_GT(db_->ScheduleNew(&keyword), 0);
  }
  void NewAd(int32_t like, const std::string& headline, int32_t group, int32_t group_id) {
    RyxCreativeItem ad;
    Load(&ad, like);
    ad.set_headline(headline);
    ad.set_creative_id(-1);
    ad.set_local_ad_group_id(group);
    ad.set_ad_group_id(group_id);
    ASSERT_GT(db_->ScheduleNew(&ad), 0);
  }
  template <class Item, class Change>
  void Edit(int32_t local_id, Change change) {
    Item item;
    Load(&item, local_id);
    change(&item);
    db_->ScheduleEdit(&item);
    EXPECT_EQ(
        Int("select count(*) from " + Table<Item>() + " where state = " + std::to_string(IS_EDIT)),
        Int("select count(*) from " + Table<Item>() + " where state = " + std::to_string(EDITED)));
  }
  template <class Item>
  void Delete(int32_t local_id) {
    Item item;
    Load(&item, local_id);
    ASSERT_EQ(db_->ScheduleDelete(&item), local_id);
  }
  template <class Item>
  void Move(int32_t local_id, int32_t group) {
    Item item;
    Load(&item, local_id);
    item.set_local_ad_group_id(group);
    item.set_ad_group_id(static_cast<int32_t>(
        Int("select adGroupId from AdGroups where localId = " + std::to_string(group))));
    ASSERT_GT(db_->ScheduleEdit(&item).made_id, 0);
  }
  template <class Item>
  void MoveToCampaign(int32_t local_id, int32_t campaign) {
    Item item;
    Load(&item, local_id);
    item.set_local_campaign_id(campaign);
    item.set_campaign_id(static_cast<int32_t>(
        Int("select campaignId from Campaigns where localId = " + std::to_string(campaign))));
    ASSERT_GT(db_->ScheduleEdit(&item).made_id, 0);
    ASSERT_EQ(
        Int("select state from " + Table<Item>() + " where localId = " + std::to_string(local_id)),
        MOVED_FROM);
  }
  template <class Item>
  static std::string Table() {
    if (std::is_same<Item, RyxKeywordItem>::value) return "Keywords";
    if (std::is_same<Item, RyxWebsiteItem>::value) return "Websites";
    if (std::is_same<Item, RyxCreativeItem>::value) return "Creatives";
    if (std::is_same<Item, RyxAdGroupItem>::value) return "AdGroups";
    return "Campaigns";
  }

  // One upload run, resumed or fresh; with |crash_point| in a child
  // process that dies there. The run's error, or -2 when it died.
  int RunOnce(bool resume, const char* crash_point = nullptr, int crash_after = 0) {
    if (!crash_point) return RunHere(resume);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      g_crash_point = crash_point;
      g_crash_after = crash_after;
      CrashPoint::SetHandler(&DieAt);
      RunHere(resume);
      _exit(0);
    }
    EXPECT_GT(child, 0);
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(child, &status, WNOHANG) != 0; },
                                 "the end of the run to be killed");
    EXPECT_TRUE(ended);
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -3;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? -2 : ErrorCodes::kSuccess;
  }

  int RunHere(bool resume) {
    nsCOMPtr<QuietObserver> observer = new QuietObserver();
    UploadReport report(observer.get());
    if (resume) {
      // As the operation does: a resumed run goes on from the stored counts.
      Database db(main_path_.c_str());
      EXPECT_TRUE(db.Attach(kCustomerId));
      report.FillProgress(db.statements());
    }
    MasterPostManager manager(main_path_, new PostHelper(&header_, &report, kCustomerId));
    EXPECT_NE(manager.Execute(resume), nullptr);
    manager.Join();
    return report.error_code();
  }

  // Runs the upload as |cut| cuts it, then resumes until a run completes.
  void UploadThrough(const Cut& cut) {
    if (!cut.scripts.is_null()) {
      ASSERT_TRUE(service_.Script(cut.scripts));
    }
    int result = RunOnce(false, cut.crash_point, cut.crash_after);
    if (!cut.resume_scripts.is_null()) {
      ASSERT_NE(result, ErrorCodes::kSuccess) << "the first run was not cut off";
      ASSERT_TRUE(service_.Script(cut.resume_scripts));
      result = RunOnce(true);
      EXPECT_NE(result, ErrorCodes::kSuccess) << "the failed listing did not stop the run";
    }
    for (int runs = 0; result != ErrorCodes::kSuccess; ++runs) {
      ASSERT_LT(runs, 6) << "the resumed runs do not complete; last error " << result;
      result = RunOnce(true);
    }
    json scripts;
    ASSERT_TRUE(service_.Control("GET", "/scripts", json::object(), &scripts));
    EXPECT_TRUE(scripts.empty()) << "never reached: " << scripts.dump();
  }

  // What the service holds, without its ids: each item as its fields, its
  // parents named, sorted.
  std::vector<std::string> ServiceItems() {
    json model = service_.Model();
    json account;
    for (const json& a : model["accounts"]) {
      if (a["customer_id"] == kCustomerId) account = a;
    }
    std::map<int64_t, std::string> campaigns, groups;
    for (const json& c : account["campaigns"]) campaigns[c["id"]] = c["name"];
    for (const json& g : account["ad_groups"])
      groups[g["id"]] = campaigns[g["campaignId"]] + "/" + g["name"].get<std::string>();
    std::vector<std::string> items;
    auto add = [&](const std::string& kind, json item) {
      item.erase("id");
      if (item.contains("campaignId")) item["campaignId"] = campaigns[item["campaignId"]];
      if (item.contains("adGroupId") && item["adGroupId"] != 0)
        item["adGroupId"] = groups[item["adGroupId"]];
      items.push_back(kind + " " + item.dump());
    };
    for (const char* kind : {"campaigns", "ad_groups", "creatives", "criteria"}) {
      for (const json& item : account[kind]) add(kind, item);
    }
    for (const json& entry : account["campaign_negatives"]) {
      std::vector<std::string> texts;
      for (const json& c : entry["criteria"]) texts.push_back(c.value("text", c.value("url", "")));
      std::sort(texts.begin(), texts.end());
      add("negatives", {{"campaignId", entry["campaignId"]}, {"texts", texts}});
    }
    std::sort(items.begin(), items.end());
    return items;
  }

  // The report lines as the account file holds them: (campaign, line) ->
  // (positive, negative).
  std::map<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>> ReportLines() {
    std::map<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>> lines;
    sqlite3* file = nullptr;
    EXPECT_EQ(sqlite3_open(account_path_.c_str(), &file), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(file,
                                 "select localCampaignId, lineType, positiveCount, negativeCount "
                                 "from UploadProgress",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      lines[{sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1)}] = {
          sqlite3_column_int64(stmt, 2), sqlite3_column_int64(stmt, 3)};
    }
    sqlite3_finalize(stmt);
    sqlite3_close(file);
    return lines;
  }

  void ExpectNothingPending() {
    for (const char* table : {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"}) {
      EXPECT_EQ(Int(std::string("select count(*) from ") + table + " where state between 3 and 9"),
                0)
          << table;
    }
  }

  std::string IntegrityOf(const std::string& path) {
    sqlite3* file = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &file), SQLITE_OK);
    std::string result;
    sqlite3_stmt* stmt = nullptr;
    // The store's indexes use its collation; the check reads them.
    sqlite3_create_collation(file, "_UTF8_INSENSITIVE", SQLITE_UTF8, nullptr,
                             [](void*, int a, const void* x, int b, const void* y) {
                               int n = std::min(a, b);
                               int c = strncasecmp(static_cast<const char*>(x),
                                                   static_cast<const char*>(y), n);
                               return c != 0 ? c : a - b;
                             });
    if (sqlite3_prepare_v2(file, "pragma integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(file);
    return result;
  }

  // What an uninterrupted upload leaves; made once.
  struct Outcome {
    std::vector<std::string> service;
    std::map<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>> lines;
  };
  const Outcome& Uninterrupted() {
    static Outcome* outcome = nullptr;
    if (!outcome) {
      MakeAccount();
      EXPECT_EQ(RunOnce(false), ErrorCodes::kSuccess);
      outcome = new Outcome{ServiceItems(), ReportLines()};
      // One upload finishes every change.
      ExpectNothingPending();
    }
    return *outcome;
  }

  RyxSoapHeader header_;
  std::unique_ptr<Database> db_;
  std::string dir_;
  std::string main_path_;
  std::string account_path_;
  json ids_;
};

TEST_P(CrashResumeTest, EveryChangeReachesTheServiceExactlyOnce) {
  const Outcome& expected = Uninterrupted();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(expected.lines.size(), 10u);
  MakeAccount();
  ASSERT_FALSE(HasFatalFailure());
  UploadThrough(GetParam());
  ASSERT_FALSE(HasFatalFailure());

  json duplicates;
  ASSERT_TRUE(service_.Control("GET", "/duplicates", json::object(), &duplicates));
  EXPECT_TRUE(duplicates.empty()) << duplicates.dump();
  EXPECT_EQ(ServiceItems(), expected.service);
  ExpectNothingPending();
  EXPECT_EQ(ReportLines(), expected.lines);
  EXPECT_EQ(IntegrityOf(main_path_), "ok");
  EXPECT_EQ(IntegrityOf(account_path_), "ok");
}

// A lost answer: the call applied, the connection closed before the answer.
json Lost(const char* service, const char* operation) {
  return {{"service", service}, {"operation", operation}, {"action", "apply_then_close"}};
}

const Cut kCuts[] = {
    {"LostCampaignAdd", Lost("CampaignService", "addCampaignList"), nullptr, 0, nullptr},
    {"LostCampaignUpdate", Lost("CampaignService", "updateCampaignList"), nullptr, 0, nullptr},
    {"LostAdGroupAdd", Lost("AdGroupService", "addAdGroupList"), nullptr, 0, nullptr},
    {"LostAdGroupUpdate", Lost("AdGroupService", "updateAdGroupList"), nullptr, 0, nullptr},
    {"LostTextAdAdd", Lost("CreativeService", "addCreativeList"), nullptr, 0, nullptr},
    {"LostTextAdUpdate", Lost("CreativeService", "updateCreatives"), nullptr, 0, nullptr},
    {"LostCriteriaAdd", Lost("CriterionService", "addCriteria"), nullptr, 0, nullptr},
    {"LostCriteriaUpdate", Lost("CriterionService", "updateCriteria"), nullptr, 0, nullptr},
    {"LostCriteriaRemoval", Lost("CriterionService", "removeCriteria"), nullptr, 0, nullptr},
    {"LostNegatives", Lost("CriterionService", "setCampaignNegativeCriteria"), nullptr, 0, nullptr},
    {"KilledAfterAnAnswer", nullptr, "after-answer", 6, nullptr},
    {"KilledAfterACommit", nullptr, "after-commit", 9, nullptr},
    {"KilledLate", nullptr, "after-commit", 20, nullptr},
    {"FailedListingStopCode",
     Lost("CriterionService", "addCriteria"),
     nullptr,
     0,
     {{"service", "CriterionService"},
      {"operation", "getAllCriteria"},
      {"action", "close"},
      {"times", 3}}},
    {"FailedListingPlainFault",
     Lost("CreativeService", "addCreativeList"),
     nullptr,
     0,
     {{"service", "CreativeService"},
      {"operation", "getAllCreatives"},
      {"action", "fault"},
      {"code", 16}}},
    {"ShortCriteriaAnswer",
     {{"service", "CriterionService"},
      {"operation", "addCriteria"},
      {"action", "apply_short_answer"}},
     nullptr,
     0,
     nullptr},
    // Ad group 1-2 (service id 6 in the shape) loses a keyword and a text
    // ad to ad group 1-1: each move is cut after its add, before its
    // removal (the text ad's is the third update of text ads: a deletion
    // and a replacement's old version go first).
    {"KeywordMoveCutBetweenItsHalves",
     {{"service", "CriterionService"},
      {"operation", "removeCriteria"},
      {"match", {{"adGroupId", 6}}},
      {"action", "close"},
      {"times", 3}},
     nullptr,
     0,
     nullptr},
    {"TextAdMoveCutBetweenItsHalves",
     {{"service", "CreativeService"},
      {"operation", "updateCreatives"},
      {"skip", 2},
      {"action", "close"},
      {"times", 3}},
     nullptr,
     0,
     nullptr},
    // The negative moved from campaign 2 (service id 2 in the shape: the
    // campaigns take the first ids) to campaign 1: cut after its copy went
    // to campaign 1, before campaign 2 lets it go.
    {"CampaignNegativeMoveCutBetweenItsHalves",
     {{"service", "CriterionService"},
      {"operation", "setCampaignNegativeCriteria"},
      {"match", {{"campaignId", 2}}},
      {"action", "close"},
      {"times", 3}},
     nullptr,
     0,
     nullptr},
    {"ShortTextAdAnswer",
     {{"service", "CreativeService"},
      {"operation", "addCreativeList"},
      {"action", "apply_short_answer"},
      {"records", 0}},
     nullptr,
     0,
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cuts, CrashResumeTest, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<Cut>& info) { return info.param.name; });

}  // namespace
