// The upload report: counting, folding of failures, totals, notifications of
// the live report, and its rows in a real account file (the saved progress
// and the preview over the upload candidates).
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>
#include <atomic>
#include <chrono>
#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/WIRyxUploadReportLine.h"
#include "platform/nsMemory.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"

namespace {

// Keeps the topics it is sent in order of arrival. The destructor is private because the object is
// reference counted: tests create it with new and hold it in an nsCOMPtr, and the last Release
// deletes it.
class RecordingObserver : public nsIObserver {
  NS_DECL_ISUPPORTS
 public:
  NS_IMETHOD Observe(nsISupports* /*subject*/, const char* topic,
                     const PRUnichar* /*data*/) override {
    // The topic is copied into a std::string, so the list does not depend on the caller's buffer
    // after the call.
    topics.push_back(topic);
    return NS_OK;
  }
  std::vector<std::string> topics;

 private:
  ~RecordingObserver() override = default;
};

NS_IMPL_QUERY_INTERFACE(RecordingObserver, nsIObserver)

UploadReport::Lines LinesOf(
    std::initializer_list<std::pair<UploadReport::LineKey, UploadReport::LineCounts>> lines) {
  return UploadReport::Lines(lines.begin(), lines.end());
}

TEST(UploadReportTest, CountsFoldFailuresAndKeepTotals) {
  UploadReport report(nullptr);
  // LINE_NONE is no line at all, so counting on it must not create an entry.
  report.Augment(nullptr, -1, LINE_NONE, false);
  EXPECT_TRUE(report.lines().empty());

  report.Augment(nullptr, 3, LINE_KEYWORD_BID_CHANGED, false);
  report.Augment(nullptr, 3, LINE_KEYWORD_BID_CHANGED, true);  // counted as 303
  report.Augment(nullptr, 3, LINE_KEYWORD_EDITED, false);
  report.Augment(nullptr, 3, LINE_KEYWORD_TEXT_CHANGED, true);  // stays 304
  report.Augment(nullptr, 3, LINE_WEBSITE_RESUMED, true);       // counted as 505
  report.Augment(nullptr, 3, LINE_WEBSITE_URL_CHANGED, true);   // stays 507
  report.Augment(nullptr, -1, LINE_CAMPAIGN_ADDED, false);
  report.Augment(nullptr, -1, LINE_CAMPAIGN_ADDED, true);
  EXPECT_EQ(report.lines(), LinesOf({{{-1, 100}, {1, 1}},
                                     {{3, 301}, {1, 0}},
                                     {{3, 303}, {1, 1}},
                                     {{3, 304}, {0, 1}},
                                     {{3, 505}, {0, 1}},
                                     {{3, 507}, {0, 1}}}));
  // Successes on 100, 301 and 303 make 3; failures on 100, 303, 304, 505 and 507 make 5.
  EXPECT_EQ(report.positive_total(), 3);
  EXPECT_EQ(report.negative_total(), 5);

  report.SetLine(nullptr, 3, LINE_KEYWORD_EDITED, 0, 0);
  EXPECT_EQ(report.positive_total(), 2);
  EXPECT_EQ(report.negative_total(), 4);
  EXPECT_EQ(report.CampaignName(-1), "");
  EXPECT_FALSE(report.has_observer());
}

TEST(UploadReportTest, LiveReportSendsOneProgressUntilItIsRead) {
  RecordingObserver* observer = new RecordingObserver();
  // This reference keeps the raw observer pointer valid for the checks below, whatever the report
  // does with its own.
  nsCOMPtr<nsIObserver> keep(observer);
  UploadReport report(observer);
  report.BeginAugment();
  report.Augment(nullptr, -1, LINE_CAMPAIGN_EDITED, false);
  report.Augment(nullptr, -1, LINE_CAMPAIGN_EDITED, false);
  EXPECT_TRUE(observer->topics.empty());  // not before the outermost bracket closes
  report.EndAugment();
  EXPECT_EQ(observer->topics, (std::vector<std::string>{"progress"}));
  // The first "progress" has not been answered by a read yet, so this count is added silently.
  report.Augment(nullptr, -1, LINE_CAMPAIGN_EDITED, false);
  EXPECT_EQ(observer->topics.size(), 1u);
  // The lock and unlock pair alone counts as a read and arms the next "progress"; the lines need
  // not be looked at.
  report.LockForReading();
  report.UnlockForReading();
  report.Augment(nullptr, -1, LINE_CAMPAIGN_EDITED, false);
  // A change of the indicator is sent as "status", independently of whether a "progress" is still
  // waiting to be read.
  report.set_indicator(UPLOAD_COMPLETED);
  EXPECT_EQ(observer->topics, (std::vector<std::string>{"progress", "progress", "status"}));
  EXPECT_EQ(report.indicator(), UPLOAD_COMPLETED);
}

TEST(UploadReportTest, BracketsOfTwoThreadsNeverOverlap) {
  // A bracket of counts is one unit for every other thread that brackets
  // or reads the report, nested brackets included.
  RecordingObserver* observer = new RecordingObserver();
  nsCOMPtr<nsIObserver> keep(observer);
  UploadReport report(observer);
  // Number of threads between their begin and end calls; with working exclusion it is 0 or 1.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto bracket = [&](bool reader) {
    for (int i = 0; i < 1000; ++i) {
      if (reader) {
        report.LockForReading();
      } else {
        report.BeginAugment();
        // The nested begin must not block the thread that already holds the report, or the test
        // would hang here.
        report.BeginAugment();
      }
      // fetch_add returns the value from before the addition, so anything but 0 means another
      // thread is inside its bracket. The sleep widens the window in which an overlap can be
      // caught.
      if (inside.fetch_add(1) != 0) overlapped = true;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      inside.fetch_sub(1);
      if (reader) {
        report.UnlockForReading();
      } else {
        report.EndAugment();
        report.EndAugment();
      }
    }
  };
  std::thread first(bracket, false);
  std::thread second(bracket, false);
  std::thread reader(bracket, true);
  first.join();
  second.join();
  reader.join();
  EXPECT_FALSE(overlapped.load());
  // An end from a thread that holds nothing leaves the report usable.
  std::thread stray([&] { report.EndAugment(); });
  // Joined first, so the stray end is over before this thread takes the lock.
  stray.join();
  report.LockForReading();
  report.UnlockForReading();
}

// Gives each test a new account file with one campaign, one ad group and one creative, all in
// state 1. The preview does not count rows in that state, so the lines a test sees come from the
// rows it adds or changes itself.
class UploadReportRowsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "upload_report_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    db_ = std::make_unique<Database>((pattern + "/ryx.db").c_str());
    ASSERT_TRUE(db_->Attach(99));
    s_ = db_->statements();
    Exec(
        "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
        "endDate) values "
        "(1, 100, 'Spring sale', 0, 1, 0, 0, 20991231);"
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
        "state) values (1, 200, 1, 100, 'g', 0, 1);"
        "insert into Creatives (localAdGroupId, adGroupId, creativeId, deleted, disapproved, "
        "state, headline, description1, description2, displayUrl, destinationUrl) values "
        "(1, 200, 5, 0, 0, 1, 'h', 'd', 'd', 'a.example', 'http://a.example/');");
  }

  // Runs one or more SQL statements, separated by semicolons, on the account connection. A failure
  // is reported with the SQL and SQLite's message but does not stop the test. The message is
  // allocated by SQLite and must go back through sqlite3_free, which accepts null.
  void Exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_exec(RawConnections::Account(*db_), sql.c_str(), nullptr, nullptr, &error))
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }

  std::unique_ptr<Database> db_;
  // Borrowed from db_ and usable only while db_ lives.
  Statements* s_ = nullptr;
};

TEST_F(UploadReportRowsTest, LiveCountsReadBackAsTheSameReport) {
  RecordingObserver* observer = new RecordingObserver();
  nsCOMPtr<nsIObserver> keep(observer);
  UploadReport live(observer);
  // With an observer and statements, each count is also written to the account file, which is what
  // FillProgress reads below.
  live.Augment(s_, 1, LINE_KEYWORD_ADDED, false);
  live.Augment(s_, 1, LINE_KEYWORD_ADDED, true);
  live.Augment(s_, -1, LINE_CAMPAIGN_EDITED, false);
  // The name is looked up in the Campaigns table by local id; the test never passes it in.
  EXPECT_EQ(live.CampaignName(1), "Spring sale");

  // A fresh report has no counts of its own, so equality with the live one shows that both the
  // counts and the names came from the file.
  UploadReport progress(nullptr);
  progress.FillProgress(s_);
  EXPECT_EQ(progress.lines(), live.lines());
  EXPECT_EQ(progress.positive_total(), 2);
  EXPECT_EQ(progress.negative_total(), 1);
  EXPECT_EQ(progress.CampaignName(1), "Spring sale");

  // A report without an observer writes nothing through.
  UploadReport preview(nullptr);
  preview.Augment(s_, 1, LINE_KEYWORD_DELETED, false);
  UploadReport again(nullptr);
  again.FillProgress(s_);
  // Had the preview been written through, a line for LINE_KEYWORD_DELETED would appear here.
  EXPECT_EQ(again.lines(), live.lines());
}

TEST_F(UploadReportRowsTest, PreviewCountsEveryCandidateOnItsLine) {
  // An edit is a pair of rows: the base in EDITED keeps the old values, the annex in IS_EDIT holds
  // the new ones, and a delta row ties them together.
  RyxKeywordItem base;
  base.set_local_ad_group_id(1);
  base.set_ad_group_id(200);
  base.set_text("shoes");
  base.set_max_cpc(100);
  base.set_state(EDITED);
  int32_t base_id = base.Insert(s_);
  RyxKeywordItem annex = base;
  annex.set_state(IS_EDIT);
  annex.set_max_cpc(200);
  int32_t annex_id = annex.Insert(s_);
  base.AddOrUpdateDelta(s_, base_id, annex_id, -1);

  RyxKeywordItem added;
  added.set_local_ad_group_id(1);
  added.set_text("boots");
  added.set_state(NEW);
  added.Insert(s_);
  RyxKeywordItem broken = added;
  broken.set_text("sandals");
  int32_t broken_id = broken.Insert(s_);
  s_->AddErrorCodeKeyword(&broken, RyxKeywordItem::KEYWORD_TEXT_EMPTY);

  RyxKeywordItem negative;
  // A campaign negative belongs to no ad group, so its campaign is set directly; the other
  // keywords reach campaign 1 through ad group 1.
  negative.set_campaign_negative(true);
  negative.set_negative(true);
  negative.set_local_campaign_id(1);
  negative.set_text("free");
  negative.set_state(DELETED);
  negative.Insert(s_);

  UploadReport preview(nullptr);
  preview.FillUploadReport(s_);
  // The edited pair is two rows but counts once on 301, and the deleted campaign negative counts
  // on 305.
  EXPECT_EQ(preview.lines(), LinesOf({{{1, 300}, {1, 1}}, {{1, 301}, {1, 0}}, {{1, 305}, {1, 0}}}));
  EXPECT_EQ(preview.positive_total(), 3);
  EXPECT_EQ(preview.negative_total(), 1);
  EXPECT_GT(broken_id, 0);
}

// Each kind's candidates on their lines: a valid budget decrease counts
// once, a deleted edit as a deletion, an invalid new campaign as a failure,
// and edited ad groups, creatives and websites by their difference from the
// base row.
TEST_F(UploadReportRowsTest, PreviewCountsEachKindOnceOnItsLine) {
  // Campaign 10 to 11 halves the budget, and 12 to 13 changes the status from 0 to 4, which counts
  // as a deletion. Campaign 14 has an error row. Ad group 2 to 3 differs in status, creative 6 to
  // 7 in its deleted column, 0 against 2, which counts as a pause. Website 8 to 9 changes both url
  // and maxCpm, yet counts once, on the URL line.
  Exec(
      "insert into Campaigns (localId, campaignId, name, dailyBudget, status, state, targeting, "
      "startDate, endDate) values "
      "(10, 110, 'cut', 2000000, 0, 2, 0, 0, 20991231),"
      "(11, 110, 'cut', 1000000, 0, 3, 0, 0, 20991231),"
      "(12, 120, 'gone', 1000000, 0, 2, 0, 0, 20991231),"
      "(13, 120, 'gone', 1000000, 4, 3, 0, 0, 20991231),"
      "(14, -1, '', 1000000, 0, 5, 0, 0, 20991231);"
      "insert into CampaignDeltas (baseId, annexId, advisoryId) values (10, 11, -1), (12, 13, -1);"
      "insert into CampaignErrWarn (localCampaignId, code, count) values (14, 1014, 1);"
      "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
      "state) values (2, 201, 1, 100, 'h', 0, 2), (3, 201, 1, 100, 'h', 1, 3);"
      "insert into AdGroupDeltas (baseId, annexId, advisoryId) values (2, 3, -1);"
      "insert into Creatives (localId, localAdGroupId, adGroupId, creativeId, deleted, "
      "disapproved, state, headline, description1, description2, displayUrl, destinationUrl) "
      "values (6, 1, 200, 6, 0, 0, 2, 'h', 'd', 'd', 'a.example', 'http://a.example/'),"
      "(7, 1, 200, 6, 2, 0, 3, 'h', 'd', 'd', 'a.example', 'http://a.example/');"
      "insert into CreativeDeltas (baseId, annexId, advisoryId) values (6, 7, -1);"
      "insert into Websites (localId, websiteId, localAdGroupId, adGroupId, localCampaignId, "
      "campaignId, url, maxCpm, negative, paused, status, state) values "
      "(8, 80, 1, 200, -1, -1, 'a.example', 1000, 0, 0, 0, 2),"
      "(9, 80, 1, 200, -1, -1, 'b.example', 2000, 0, 0, 0, 3);"
      "insert into WebsiteDeltas (baseId, annexId, advisoryId) values (8, 9, -1);");

  UploadReport preview(nullptr);
  preview.FillUploadReport(s_);
  // Campaign changes are filed under -1, the others under the campaign they belong to. The
  // creative and website rows do not name campaign 1 themselves; it has to be found through ad
  // group 1.
  EXPECT_EQ(preview.lines(), LinesOf({{{-1, LINE_CAMPAIGN_ADDED}, {0, 1}},
                                      {{-1, LINE_CAMPAIGN_EDITED}, {1, 0}},
                                      {{-1, LINE_CAMPAIGN_DELETED}, {1, 0}},
                                      {{1, LINE_AD_GROUP_EDITED}, {1, 0}},
                                      {{1, LINE_CREATIVE_PAUSED}, {1, 0}},
                                      {{1, LINE_WEBSITE_URL_CHANGED}, {1, 0}}}));
  EXPECT_EQ(preview.positive_total(), 5);
  EXPECT_EQ(preview.negative_total(), 1);
  EXPECT_EQ(preview.CampaignName(1), "Spring sale");
}

// A plain delete of each kind (the row in DELETED, as `delete` leaves it)
// counts on its kind's delete line, alone in the file, so that the preview
// never hides the change that removes the most; a DELETED row that is the
// old half of a move counts as the move.
TEST_F(UploadReportRowsTest, PreviewCountsAPlainDeleteOfEachKind) {
  const struct {
    const char* kind;
    const char* sql;
    // The only line the preview may hold for this case. The moved keyword goes from ad group 1 to
    // ad group 2, so it is expected as an addition under campaign 2, with nothing under campaign
    // 1.
    UploadReport::LineKey line;
  } cases[] = {
      {"campaign",
       "update Campaigns set state = 4 where localId = 1;",
       {-1, LINE_CAMPAIGN_DELETED}},
      {"ad group", "update AdGroups set state = 4 where localId = 1;", {1, LINE_AD_GROUP_DELETED}},
      {"text ad",
       "update Creatives set state = 4 where localAdGroupId = 1;",
       {1, LINE_CREATIVE_DELETED}},
      {"keyword",
       "insert into Keywords (keywordId, localAdGroupId, adGroupId, localCampaignId, campaignId, "
       "text, matchType, maxCpc, negative, paused, status, state) values "
       "(30, 1, 200, -1, -1, 'shoes', 0, 100, 0, 0, 0, 4);",
       {1, LINE_KEYWORD_DELETED}},
      {"website",
       "insert into Websites (websiteId, localAdGroupId, adGroupId, localCampaignId, campaignId, "
       "url, maxCpm, negative, paused, status, state) values "
       "(40, 1, 200, -1, -1, 'a.example', 1000, 0, 0, 0, 4);",
       {1, LINE_WEBSITE_DELETED}},
      // The old half of a move whose new copy a cut-off run added: the run
      // counts the move under the new place, and so does the preview.
      {"moved keyword",
       "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
       "endDate) values (2, 101, 'Summer', 0, 1, 0, 0, 20991231);"
       "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
       "state) values (2, 201, 2, 101, 'h', 0, 1);"
       "insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, localCampaignId, "
       "campaignId, text, matchType, maxCpc, negative, paused, status, state) values "
       "(30, 30, 1, 200, -1, -1, 'shoes', 0, 100, 0, 0, 0, 4),"
       "(31, 31, 2, 201, -1, -1, 'shoes', 0, 100, 0, 0, 0, 1);"
       "insert into KeywordDeltas (baseId, annexId, advisoryId) values (30, 31, -1);",
       {2, LINE_KEYWORD_ADDED}},
      {"moved ad group",
       "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
       "endDate) values (2, 101, 'Summer', 0, 1, 0, 0, 20991231);"
       "update AdGroups set state = 4 where localId = 1;"
       "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
       "state) values (2, 201, 2, 101, 'g', 0, 1);"
       "insert into AdGroupDeltas (baseId, annexId, advisoryId) values (1, 2, -1);",
       {2, LINE_AD_GROUP_ADDED}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case starts from the fixture's rows again. The checks inside are EXPECTs, so a failing
    // case still reaches the rollback; an early return would leave its rows to the next one.
    Exec("savepoint one_delete;");
    Exec(c.sql);
    UploadReport preview(nullptr);
    preview.FillUploadReport(s_);
    EXPECT_EQ(preview.lines(), LinesOf({{c.line, {1, 0}}}));
    EXPECT_EQ(preview.positive_total(), 1);
    // "rollback to" undoes the changes but keeps the savepoint open; the release closes it, so the
    // next case can open its own.
    Exec("rollback to one_delete; release one_delete;");
  }
}

// The lines handed to the user interface: one object per line in line
// order, names converted to UTF-16, the progress flag re-armed, and no array
// at all for an empty report or when it cannot be allocated.
TEST_F(UploadReportRowsTest, ReportLinesCopyTheLinesInOrder) {
  // The two bytes c3 a9 are one character in UTF-8 and must arrive as the single UTF-16 unit 00e9.
  Exec("update Campaigns set name = 'Caf\xc3\xa9' where localId = 1;");
  RecordingObserver* observer = new RecordingObserver();
  nsCOMPtr<nsIObserver> keep(observer);
  UploadReport report(observer);
  // Starts at a value no call here should give, so the 0 below shows that the count is written
  // even when no array is returned.
  uint32_t count = 99;
  EXPECT_EQ(report.MakeReportLines(&count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(report.MakeReportLines(nullptr), nullptr);

  report.Augment(s_, 1, LINE_KEYWORD_BID_CHANGED, true);
  report.Augment(s_, -1, LINE_CAMPAIGN_DELETED, false);
  report.Augment(s_, 1, LINE_KEYWORD_ADDED, false);
  // The line is kept although its campaign is unknown; just the name stays empty.
  report.Augment(s_, 7, LINE_WEBSITE_ADDED, false);  // no such campaign
  EXPECT_EQ(observer->topics.size(), 1u);

  // The caller owns the result in two parts: one reference on each line object, and the array
  // itself.
  WIRyxUploadReportLine** lines = report.MakeReportLines(&count);
  ASSERT_NE(lines, nullptr);
  // Stops the test on a wrong count, since the loop below indexes four expected entries.
  ASSERT_EQ(count, 4u);
  struct Expected {
    int32_t campaign;
    int16_t type;
    int32_t positive, negative;
    std::u16string name;
  };
  // Ordered by campaign id and then by line type, not by the order of the calls above: the
  // campaign deletion was counted second and comes first. The failed bid change shows up as 303.
  const Expected expected[] = {{-1, 102, 1, 0, u""},
                               {1, 300, 1, 0, u"Caf\u00e9"},
                               {1, 303, 0, 1, u"Caf\u00e9"},
                               {7, 500, 1, 0, u""}};
  for (uint32_t i = 0; i < count; ++i) {
    int16_t type = 0;
    int32_t campaign = 0, positive = 0, negative = 0;
    nsString name;
    EXPECT_EQ(lines[i]->GetLineType(&type), NS_OK);
    lines[i]->GetCampaignId(&campaign);
    lines[i]->GetPositiveCount(&positive);
    lines[i]->GetNegativeCount(&negative);
    lines[i]->GetCampaignName(name);
    EXPECT_EQ(campaign, expected[i].campaign) << i;
    EXPECT_EQ(type, expected[i].type) << i;
    EXPECT_EQ(positive, expected[i].positive) << i;
    EXPECT_EQ(negative, expected[i].negative) << i;
    EXPECT_EQ(std::u16string(name), expected[i].name) << i;
    EXPECT_EQ(lines[i]->GetLineType(nullptr), NS_ERROR_NULL_POINTER);
    void* other = nullptr;
    EXPECT_EQ(lines[i]->QueryInterface(NS_GET_IID(nsIObserver), &other), NS_ERROR_NO_INTERFACE);
    // A result of 0 shows that the caller held the only reference. The object is gone after this,
    // so it must be the last use of the line.
    EXPECT_EQ(lines[i]->Release(), 0u);
  }
  // Frees the array of pointers alone, so the objects have to be released before it.
  nsMemory::Free(lines);

  // Reading re-armed the progress flag.
  report.Augment(s_, 1, LINE_KEYWORD_ADDED, false);
  EXPECT_EQ(observer->topics.size(), 2u);

  // Makes the next allocation fail, so the call must return no array and reset the count, which
  // still holds 4. Passing 0 afterwards turns the failure off again.
  nsMemory::FailNthAllocationForTesting(1);
  EXPECT_EQ(report.MakeReportLines(&count), nullptr);
  nsMemory::FailNthAllocationForTesting(0);
  EXPECT_EQ(count, 0u);
}

}  // namespace
