// Violation handling: the translation tables of every kind, the reading of
// a fault's errors, and the writing of findings to real keyword, website and
// creative rows of an account file with their report counts.
#include "upload/violation_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "critsH.h"
#include "envH.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/upload_report.h"
#include "store/tests/item_test_support.h"
#include "upload/ad_group_violation_line_translator.h"
#include "upload/campaign_violation_line_translator.h"
#include "upload/creative_violation_line_translator.h"
#include "upload/keyword_violation_line_translator.h"
#include "upload/success_tracker.h"
#include "upload/website_violation_line_translator.h"

namespace {

// Checks the way from a service error to an account row in three stages. The translators turn a
// code and field name into a local code with optional policy text. The handler turns a list of
// errors into findings, each holding the position of its item in the call. The splat methods then
// write findings to the rows at those positions and settle the items' tracker entries as successes
// or failures in the report. The first two stages run without a store; the row tests share a
// fixture with one campaign, one ad group, a report and a tracker.
enum Kind { kCampaign, kAdGroup, kKeyword, kWebsite, kCreative };

// Creative leaves the switch and takes the final return, so there is a return on every path
// without a default label, and a compiler can still warn about a new kind that has no case.
std::unique_ptr<ViolationLineTranslator> MakeTranslator(Kind kind) {
  switch (kind) {
    case kCampaign: return std::make_unique<CampaignViolationLineTranslator>();
    case kAdGroup: return std::make_unique<AdGroupViolationLineTranslator>();
    case kKeyword: return std::make_unique<KeywordViolationLineTranslator>();
    case kWebsite: return std::make_unique<WebsiteViolationLineTranslator>();
    case kCreative: break;
  }
  return std::make_unique<CreativeViolationLineTranslator>();
}

// An expected code of -1 means that no local code fits. The detail survives as text only in rows
// with code 121 that also find a local code: "drugs" is kept with 3005, while the "x" of a
// keyword's code 7 is dropped.
TEST(ViolationTranslatorTest, FieldAndCodeGiveTheLocalCode) {
  struct Case {
    Kind kind;
    int code;
    const char* field;  // null: the error names none
    const char* detail;
    int expected_code;
    const char* expected_text;
  };
  // The same code can mean different things by kind and field. Codes 7 and 75 give 2017 and 2016
  // on an ad group's maxCpm but share 2003 on its maxCpc. Code 5 gives a keyword or website its
  // local code even without a field, whereas an ad group needs the field name.
  const Case cases[] = {
      {kCampaign, 1, "geoTargeting.countries", "d", 1021, ""},
      {kCampaign, 1, "geoTargeting", "d", -1, ""},
      {kCampaign, 1, "budget", nullptr, 1003, ""},
      {kCampaign, 1, "dailyBudget", nullptr, 1003, ""},
      {kCampaign, 1, "startDay", nullptr, 1012, ""},
      {kCampaign, 1, nullptr, nullptr, -1, ""},
      {kAdGroup, 7, "maxCpm", nullptr, 2017, ""},
      {kAdGroup, 75, "maxCpm", nullptr, 2016, ""},
      {kAdGroup, 7, "maxCpc", nullptr, 2003, ""},
      {kAdGroup, 75, "maxCpc", nullptr, 2003, ""},
      {kAdGroup, 3, "maxCpc", nullptr, 2004, ""},
      {kAdGroup, 5, nullptr, nullptr, -1, ""},  // code 5 takes the table like any other
      {kAdGroup, 5, "name", nullptr, 2010, ""},
      {kKeyword, 5, nullptr, nullptr, 3019, ""},
      {kKeyword, 5, "text", "x", 3019, ""},
      {kKeyword, 121, "text", "drugs", 3005, "drugs"},
      {kKeyword, 121, "text", nullptr, 3005, ""},
      {kKeyword, 7, "text", "x", 3006, ""},
      {kKeyword, 75, "maxCpc", nullptr, 3008, ""},
      {kKeyword, 9, "maxCpc", nullptr, 3010, ""},
      {kKeyword, 9, "destinationUrl", "x", 3014, ""},
      {kKeyword, 9, "maxCpcx", nullptr, -1, ""},
      {kWebsite, 5, nullptr, nullptr, 5001, ""},
      {kWebsite, 121, "url", "gambling", 5006, "gambling"},
      {kWebsite, 7, "url", "x", 5005, ""},
      {kWebsite, 7, "maxCpm", nullptr, 5012, ""},
      {kWebsite, 8, "maxCpm", nullptr, 5013, ""},
      {kWebsite, 8, "destinationUrl", nullptr, 5009, ""},
      {kCreative, 121, nullptr, "trademark", 4031, "trademark"},
      {kCreative, 7, nullptr, "x", -1, ""},
      {kCreative, 121, "headline", "h", 4002, "h"},
      {kCreative, 7, "headline", "h", -1, ""},
      {kCreative, 121, "description2", "d", 4008, "d"},
      {kCreative, 7, "displayUrl", "d", 4014, ""},
      {kCreative, 121, "displayUrl", "d", 4013, "d"},
      {kCreative, 121, "destinationUrl", "d", 4030, "d"},
      {kCreative, 7, "destinationUrl", "d", 4019, ""},
      {kCreative, 121, "status", "d", -1, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ViolationLineTranslator> translator = MakeTranslator(c.kind);
    // GetDetails takes pointers, and a null pointer, not an empty string, stands for an absent
    // field. The copies give it an address to point to and keep the failure message printable when
    // the case names no field.
    std::string field = c.field ? c.field : "";
    std::string detail = c.detail ? c.detail : "";
    for (int repeat = 0; repeat < 2; ++repeat) {  // no state between calls
      ViolationLineTranslator::Details details =
          translator->GetDetails(c.code, c.field ? &field : nullptr, c.detail ? &detail : nullptr);
      EXPECT_EQ(details.first, c.expected_code) << c.kind << " " << c.code << " " << field;
      EXPECT_EQ(details.second, c.expected_text) << c.kind << " " << c.code << " " << field;
    }
  }
}

// The warning lines name the translator's own kind, exactly.
TEST(ViolationTranslatorTest, FieldProblemsWriteTheKindsWarning) {
  struct Case {
    Kind kind;
    const char* field;  // null: the error names none
    const char* expected;
  };
  const Case cases[] = {
      {kCampaign, nullptr, "warning: campaign error detail element without field name received\n"},
      {kAdGroup, "maxCpcx",
       "warning: ad group error detail element with incorrect field name received\n"},
      {kKeyword, nullptr, "warning: keyword error detail element without field name received\n"},
      {kKeyword, "url",
       "warning: keyword error detail element with incorrect field name received\n"},
      {kWebsite, nullptr, "warning: website error detail element without field name received\n"},
      {kWebsite, "text",
       "warning: website error detail element with incorrect field name received\n"},
      {kCreative, "status",
       "warning: creative error detail element with incorrect field name received\n"},
  };
  for (const Case& c : cases) {
    std::string field = c.field ? c.field : "";
    // Capture starts right before the call and ends when the text is fetched, so each case sees
    // only its own output. Comparing the whole text also rules out a second warning line.
    testing::internal::CaptureStderr();
    // Code 9 depends on the field here; code 5 would give a keyword 3019 with no field at all.
    MakeTranslator(c.kind)->GetDetails(9, c.field ? &field : nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.kind << " " << field;
  }
}

TEST(ViolationTranslatorTest, FieldNamesMatchWholeOrBelowADottedEntry) {
  // An entry ending in a dot matches by prefix, the others only as a whole: "na" is found at 2
  // although "name" comes first, and "names" is not found. The result for no match, or for a null
  // name, is the table size, here 3, so a caller must compare with the size before using it as an
  // index.
  const char* const table[] = {"name", "geoTargeting.", "na"};
  EXPECT_EQ(FindIndexOf(table, 3, "name"), 0);
  EXPECT_EQ(FindIndexOf(table, 3, "na"), 2);
  EXPECT_EQ(FindIndexOf(table, 3, "names"), 3);
  EXPECT_EQ(FindIndexOf(table, 3, "geoTargeting.cities.x"), 1);
  // The dotted entry needs nothing after its dot, but "geo", being shorter than the entry, does
  // not match.
  EXPECT_EQ(FindIndexOf(table, 3, "geoTargeting."), 1);
  EXPECT_EQ(FindIndexOf(table, 3, "geo"), 3);
  EXPECT_EQ(FindIndexOf(table, 3, nullptr), 3);
}

// Errors as the criterion service sends them: code 17 gives no finding but
// is reported, a null entry is passed over, codes are canonicalised first
// (44 is a rejection of the field, above 131 unknown).
TEST(ViolationHandlerTest, ErrorsBecomeFindingsInOrder) {
  ViolationHandler handler(new KeywordViolationLineTranslator());
  std::string text = "text";
  std::string cpc = "maxCpc";
  crits::ns1__ApiError policy, stop, unknown;
  policy.index = 2;
  policy.code = 121;
  policy.field = &text;
  policy.detail = "pharmacy";
  stop.index = 0;
  stop.code = 17;
  unknown.index = 1;
  // 500 lies above 131 and is treated as unknown, so on maxCpc it ends at 3010, the same local
  // code that 9 gives there.
  unknown.code = 500;
  unknown.field = &cpc;
  std::vector<crits::ns1__ApiError*> errors = {&policy, nullptr, &stop, &unknown};
  ViolationHandler::Findings findings;
  std::vector<int32_t> stopped;
  // The return value tells whether a stop code was seen, not whether there are findings. The list
  // with only the stop error returns true and leaves the findings empty.
  EXPECT_TRUE(handler.ProcessViolationVec(&errors, &findings, &stopped));
  ASSERT_EQ(findings.size(), 2u);
  // Findings keep the order of the error list and are not sorted by item: position 2 comes before
  // position 1.
  EXPECT_EQ(findings[0].index, 2);
  EXPECT_EQ(findings[0].code, 3005);
  EXPECT_EQ(findings[0].text, "pharmacy");
  EXPECT_EQ(findings[1].index, 1);
  EXPECT_EQ(findings[1].code, 3010);
  EXPECT_EQ(stopped, std::vector<int32_t>{0});

  findings.clear();
  // The error type is spelled out because it cannot be deduced from a null pointer.
  EXPECT_FALSE(handler.ProcessViolationVec<crits::ns1__ApiError>(nullptr, &findings));
  std::vector<crits::ns1__ApiError*> only_stop = {&stop};
  EXPECT_TRUE(handler.ProcessViolationVec(&only_stop, &findings));
  EXPECT_TRUE(findings.empty());

  // A fault without an error list, or without a record at all.
  findings.push_back(ViolationInfo());
  EXPECT_FALSE(handler.ParseViolations(nullptr, &findings));
  // The entry pushed before the call is gone, so old findings are cleared even when there is no
  // fault record to read.
  EXPECT_TRUE(findings.empty());
  SOAP_ENV__Detail detail;
  ns1__ApiException exception;
  detail.fault = &exception;
  exception.errors = nullptr;
  EXPECT_FALSE(handler.ParseViolations(&detail, &findings));
  ns1__ApiError fault_error;
  fault_error.index = 0;
  fault_error.code = 5;
  std::vector<ns1__ApiError*> fault_errors = {&fault_error};
  exception.errors = &fault_errors;
  // False although a finding was made, since code 5 is not a stop code.
  EXPECT_FALSE(handler.ParseViolations(&detail, &findings));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].code, 3019);
}

// Gives each row test a campaign with local id 1 and an ad group with local id 1 and service id
// 200, the parents under which the items are inserted.
class ViolationRowsTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    item_test::Exec(
        account_,
        "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
        "endDate) values (1, 100, 'c', 0, 1, 0, 0, 20991231);"
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
        "state) values (1, 200, 1, 100, 'g', 0, 1);");
    report_ = std::make_unique<UploadReport>(nullptr);
    tracker_ = std::make_unique<SuccessTracker>(statements_, report_.get());
  }

  // Returns the local id of the new row. Rows the service does not hold yet are given -1 as
  // service id. The check is an EXPECT because a fatal assertion cannot be used in a function that
  // returns a value.
  int32_t AddKeyword(const std::string& text, State state, int64_t service_id) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(1);
    keyword.set_ad_group_id(200);
    keyword.set_text(text);
    keyword.set_state(state);
    keyword.SetNonLocalId(service_id);
    int32_t id = keyword.Insert(statements_);
    EXPECT_GT(id, 0);
    return id;
  }

  int64_t Codes(int32_t keyword_id, int code) {
    return Int("select count(*) from KeywordErrWarn where localKeywordId = " +
               std::to_string(keyword_id) + " and code = " + std::to_string(code));
  }

  // Declared before the tracker, which holds a plain pointer to it: members are destroyed in
  // reverse order, so the report outlives the tracker.
  std::unique_ptr<UploadReport> report_;
  std::unique_ptr<SuccessTracker> tracker_;
};

// A refused mutate call: a deletion the service no longer knows is done
// (row gone, counted as a success, a download suggested); a rejected text
// and an untranslatable finding fail; both fill the failed set; a finding
// outside the call is ignored.
TEST_F(ViolationRowsTest, RefusedItemsAreWrittenCountedAndCollected) {
  ViolationHandler handler(new KeywordViolationLineTranslator());
  int32_t gone = AddKeyword("gone", DELETED, 11);
  int32_t bad = AddKeyword("bad", NEW, -1);
  int32_t odd = AddKeyword("odd", NEW, -1);
  int32_t fine = AddKeyword("fine", NEW, -1);
  tracker_->Enter(gone, 1, LINE_KEYWORD_DELETED);
  tracker_->Enter(bad, 1, LINE_KEYWORD_ADDED);
  tracker_->Enter(odd, 1, LINE_KEYWORD_ADDED);
  tracker_->Enter(fine, 1, LINE_KEYWORD_ADDED);
  std::vector<int32_t> ids = {gone, bad, odd, fine};
  // The first member is a position in ids, not a local id: 0 is gone, 1 is bad, 2 is odd, and 9
  // lies beyond the four items.
  ViolationHandler::Findings findings = {{0, 3019, ""}, {1, 3006, ""}, {2, -1, ""}, {9, 3006, ""}};
  // The id put in beforehand must disappear, which shows that a call with findings empties the set
  // before filling it.
  ViolationHandler::FailedSet failed = {12345};
  handler.SplatViolations(ids, findings, statements_, tracker_.get(), &failed);

  EXPECT_EQ(Int("select count(*) from Keywords where localId = " + std::to_string(gone)), 0);
  EXPECT_EQ(Codes(bad, 3006), 1);
  EXPECT_EQ(
      Int("select count(*) from KeywordErrWarn where localKeywordId = " + std::to_string(odd)), 0);
  EXPECT_EQ(failed, (ViolationHandler::FailedSet{gone, bad, odd}));
  EXPECT_TRUE(report_->update_suggested());
  // The second pair holds successes, then failures: bad and odd fail on the added line, and gone
  // succeeds on the deleted line although it is also in the failed set.
  EXPECT_EQ(report_->lines(), (UploadReport::Lines{{{1, 300}, {0, 2}}, {{1, 305}, {1, 0}}}));
  // The item without a finding is neither marked nor counted here.
  EXPECT_EQ(tracker_->entries().count(fine), 1u);
  EXPECT_EQ(Codes(fine, RyxKeywordItem::KEYWORD_PASSED_PCF), 0);

  // An empty list touches nothing, the failed set included.
  handler.SplatViolations(ids, {}, statements_, tracker_.get(), &failed);
  // A set reused across calls therefore still holds the earlier call's ids after an empty list.
  EXPECT_EQ(failed.size(), 3u);
}

// A keyword whose server version moved: "not on the service" goes to the
// moved copy, and the item counts as a success.
TEST_F(ViolationRowsTest, NotOnServiceGoesToTheMovedCopy) {
  ViolationHandler handler(new KeywordViolationLineTranslator());
  int32_t from = AddKeyword("moved", MOVED_FROM, 12);
  int32_t to = AddKeyword("moved", MOVED_TO, -1);
  // The two inserts alone do not tie the rows together. The delta recorded from the loaded source
  // row links them, so it must exist before the finding is written.
  RyxKeywordItem base;
  base.set_local_id(from);
  ASSERT_TRUE(base.FillFromLocalId(statements_));
  base.AddOrUpdateDelta(statements_, from, to, -1);
  tracker_->Enter(from, 1, LINE_KEYWORD_DELETED);
  // The failed set is optional; null means that nothing is collected.
  handler.SplatViolations({from}, {{0, 3019, ""}}, statements_, tracker_.get(), nullptr);
  EXPECT_EQ(Codes(to, 3019), 1);
  EXPECT_EQ(Codes(from, 3019), 0);
  EXPECT_EQ(report_->lines(), (UploadReport::Lines{{{1, 305}, {1, 0}}}));
}

// A validate-mode check: findings written with their policy text, the rest
// marked as passed and counted; the item a stop code halted at is neither.
TEST_F(ViolationRowsTest, ACheckMarksTheOthersPassedButNotTheStoppedOne) {
  ViolationHandler handler(new KeywordViolationLineTranslator());
  int32_t refused = AddKeyword("pills", NEW, -1);
  int32_t passed = AddKeyword("shoes", NEW, -1);
  int32_t halted = AddKeyword("boots", NEW, -1);
  for (int32_t id : {refused, passed, halted}) tracker_->Enter(id, 1, LINE_KEYWORD_ADDED);
  // Positions in the checked list, as in the findings: 2 is halted.
  std::vector<int32_t> stopped = {2};
  handler.SplatEverything({refused, passed, halted}, {{0, 3005, "pharmacy"}}, statements_,
                          tracker_.get(), &stopped);
  EXPECT_EQ(Text("select pcfDetail from KeywordErrWarn where code = 3005 and localKeywordId = " +
                 std::to_string(refused)),
            "pharmacy");
  EXPECT_EQ(Codes(passed, RyxKeywordItem::KEYWORD_PASSED_PCF), 1);
  EXPECT_EQ(Codes(halted, RyxKeywordItem::KEYWORD_PASSED_PCF), 0);
  EXPECT_EQ(Codes(refused, RyxKeywordItem::KEYWORD_PASSED_PCF), 0);
  EXPECT_EQ(report_->lines(), (UploadReport::Lines{{{1, 300}, {1, 1}}}));
  EXPECT_EQ(tracker_->entries().count(halted), 1u);

  // A pre-check counts only the failures; a refusal removes the passed mark.
  ViolationHandler::FailedSet failed;
  // Entered again for the second count; halted still has its entry from the first check.
  tracker_->Enter(passed, 1, LINE_KEYWORD_ADDED);
  handler.SplatEverythingTrackOnlyFailures({passed, halted}, {{0, 3006, ""}}, statements_,
                                           tracker_.get(), &failed);
  EXPECT_EQ(failed, ViolationHandler::FailedSet{passed});
  EXPECT_EQ(Codes(passed, RyxKeywordItem::KEYWORD_PASSED_PCF), 0);
  // No stopped list goes to this call, so halted is marked as passed now. It is still not counted
  // as a success: the line only moves from 1 and 1 to 1 and 2, and its entry stays.
  EXPECT_EQ(Codes(halted, RyxKeywordItem::KEYWORD_PASSED_PCF), 1);
  EXPECT_EQ(report_->lines(), (UploadReport::Lines{{{1, 300}, {1, 2}}}));
  EXPECT_EQ(tracker_->entries().count(halted), 1u);
}

TEST_F(ViolationRowsTest, WebsitesAndCreativesTakeTheirCodesAndMarks) {
  RyxWebsiteItem website;
  website.set_local_ad_group_id(1);
  website.set_ad_group_id(200);
  website.set_url("casino.example");
  website.set_state(NEW);
  int32_t site = website.Insert(statements_);
  RyxCreativeItem creative;
  creative.set_local_ad_group_id(1);
  creative.set_ad_group_id(200);
  creative.set_headline("h");
  creative.set_state(NEW);
  int32_t ad = creative.Insert(statements_);
  ASSERT_GT(site, 0);
  ASSERT_GT(ad, 0);

  ViolationHandler websites(new WebsiteViolationLineTranslator());
  websites.SplatEverything({site}, {{0, 5006, "gambling"}}, statements_, tracker_.get());
  EXPECT_EQ(Text("select pcfDetail from WebsiteErrWarn where code = 5006"), "gambling");

  ViolationHandler creatives(new CreativeViolationLineTranslator());
  // Unlike SplatViolations, an empty findings list has an effect here: each item of the call is
  // marked as passed, for a creative with 4029. The refusal that follows replaces that mark with
  // 4031.
  creatives.SplatEverything({ad}, {}, statements_, tracker_.get());
  EXPECT_EQ(Int("select count(*) from CreativeErrWarn where code = 4029"), 1);
  creatives.SplatViolations({ad}, {{0, 4031, "trademark"}}, statements_, tracker_.get(), nullptr);
  EXPECT_EQ(Int("select count(*) from CreativeErrWarn where code = 4029"), 0);
  EXPECT_EQ(Text("select pcfDetail from CreativeErrWarn where code = 4031"), "trademark");
}

}  // namespace
