// Keywords, websites, campaign negatives and creatives on a real account
// file: their rows, look-ups, Deltas partners, validation codes with the
// parents' counts, and the parents' change counts.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/WIRyxRegExpHolder.h"
#include "interfaces/default_regexp.h"
#include "interfaces/ryx_iids.h"
#include "platform/event_queue_service.h"
#include "platform/nsServiceManagerUtils.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/find_duplicates.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/tests/fake_download_job.h"

namespace {

constexpr int64_t kCustomerId = 4242;

class RegExpApplication : public WIRyxRegExpHolder {
  NS_DECL_ISUPPORTS
 public:
  RegExpApplication() : regexp_(new DefaultRegExp()) {}
  NS_IMETHOD GetRegExp(WIRyxRegExp** result) override {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = regexp_.get();
    (*result)->AddRef();
    return NS_OK;
  }

 private:
  ~RegExpApplication() override = default;
  nsCOMPtr<WIRyxRegExp> regexp_;
};

NS_IMPL_QUERY_INTERFACE(RegExpApplication, WIRyxRegExpHolder)

// An account file with campaign 1 (service id 100) holding ad group 1
// (service id 200) and campaign 2 (service id 101) holding ad group 2.
class CriterionRowsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "criterion_rows_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    db_ = std::make_unique<Database>((pattern + "/ryx.db").c_str());
    ASSERT_TRUE(db_->Attach(kCustomerId));
    s_ = db_->statements();
    Exec(
        "insert into Campaigns (localId, campaignId, name, status, state) values "
        "(1, 100, 'one', 0, 1), (2, 101, 'two', 0, 1);"
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
        "state) values (1, 200, 1, 100, 'g1', 0, 1), (2, 201, 2, 101, 'g2', 0, 1);");
  }

  void TearDown() override {
    if (validating_) {
      EventQueueService::Uninstall();
      ServiceManager::UnregisterService(RYX_APPLICATION_CONTRACTID);
    }
  }

  // Makes this thread the user-interface thread, with a regular-expression
  // object, so that local validation runs.
  void Validate() {
    ASSERT_EQ(EventQueueService::InstallForCurrentThread(), NS_OK);
    nsCOMPtr<WIRyxRegExpHolder> application = new RegExpApplication();
    ASSERT_EQ(ServiceManager::RegisterInstance(RYX_APPLICATION_CONTRACTID, application.get()),
              NS_OK);
    validating_ = true;
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_exec(RawConnections::Account(*db_), sql.c_str(), nullptr, nullptr, &error))
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }

  // The first column of the first row as text, "none" without a row.
  std::string One(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(RawConnections::Account(*db_), sql.c_str(), -1, &stmt, nullptr))
        << sql;
    std::string result = "none";
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      result = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(stmt);
    return result;
  }

  // "changeCount/containsUpdate" of the campaign and of the ad group.
  std::string Counts(int32_t campaign, int32_t ad_group) {
    return One("select changeCount || '/' || containsUpdate from Campaigns where localId = " +
               std::to_string(campaign)) +
           " " +
           One("select changeCount || '/' || containsUpdate from AdGroups where localId = " +
               std::to_string(ad_group));
  }

  // The count of |code| held by the campaign and by the ad group, "none"
  // where there is no row.
  std::string CodeCounts(int code, int32_t campaign, int32_t ad_group) {
    std::string c = std::to_string(code);
    return One("select count from CampaignErrWarn where code = " + c +
               " and localCampaignId = " + std::to_string(campaign)) +
           " " +
           One("select count from AdGroupErrWarn where code = " + c +
               " and localAdGroupId = " + std::to_string(ad_group));
  }

  std::vector<int> Codes(const RyxDbItem& item) {
    std::vector<int> codes;
    item.GetValidationCodes(s_, &codes);
    std::sort(codes.begin(), codes.end());
    return codes;
  }

  static RyxKeywordItem Keyword(State state, const std::string& text) {
    RyxKeywordItem keyword;
    keyword.set_state(state);
    keyword.set_criterion_id(5000000000LL);
    keyword.set_local_ad_group_id(1);
    keyword.set_ad_group_id(200);
    keyword.set_destination_url("http://shop.example/x");
    keyword.set_max_cpc(250000);
    keyword.set_match_type(RyxKeywordItem::MATCH_PHRASE);
    keyword.set_paused(true);
    keyword.set_status(AbstractCriterionItem::STATUS_ON_HOLD);
    keyword.set_text(text);
    keyword.set_exemption_request("because");
    keyword.set_min_cpc(10000);
    return keyword;
  }

  std::unique_ptr<Database> db_;
  Statements* s_ = nullptr;
  bool validating_ = false;
};

TEST_F(CriterionRowsTest, KeywordRowRoundTripsEveryField) {
  RyxKeywordItem keyword = Keyword(NORMAL, "caf\xC3\xA9 shoes");
  keyword.set_comment("ignored by the insert");
  int32_t id = keyword.Insert(s_);
  ASSERT_GT(id, 0);
  EXPECT_EQ(keyword.local_id(), id);
  EXPECT_EQ(keyword.field_mask(), 0u);

  RyxKeywordItem read;
  read.set_local_id(id);
  read.set_text("dirty");  // sets a bit that the fill must clear
  ASSERT_TRUE(read.FillFromLocalId(s_));
  EXPECT_EQ(read.field_mask(), 0u);
  EXPECT_EQ(read.DifferingFieldsMask(&keyword), 0u);
  EXPECT_TRUE(read.HasSameFields(&keyword));
  EXPECT_EQ(read.criterion_id(), 5000000000LL);
  EXPECT_EQ(read.local_campaign_id(), -1);
  EXPECT_FALSE(read.is_campaign_negative());
  EXPECT_EQ(read.comment(), "");
  EXPECT_EQ(read.state(), NORMAL);

  read.set_comment("note");
  EXPECT_EQ(read.UpdateComment(s_), SQLITE_OK);
  read.set_max_cpc(1);
  read.set_exemption_request("");
  EXPECT_EQ(read.Update(s_), 0);
  RyxKeywordItem again;
  again.set_local_id(id);
  ASSERT_TRUE(again.FillFromLocalId(s_));
  EXPECT_EQ(again.comment(), "note");
  EXPECT_EQ(again.max_cpc(), 1);
  EXPECT_EQ(again.exemption_request(), "");

  // A missing row leaves the item as it was.
  RyxKeywordItem missing = Keyword(NEW, "kept");
  missing.set_local_id(id + 100);
  FieldMask mask = missing.field_mask();
  EXPECT_FALSE(missing.FillFromLocalId(s_));
  EXPECT_EQ(missing.text(), "kept");
  EXPECT_EQ(missing.field_mask(), mask);
  EXPECT_EQ(missing.ItemFromLocalId(s_), nullptr);
}

TEST_F(CriterionRowsTest, CampaignNegativesAreStoredWithoutAdGroup) {
  RyxWebsiteItem negative;
  negative.set_campaign_negative(true);
  negative.set_negative(true);
  negative.set_local_campaign_id(2);
  negative.set_campaign_id(101);
  negative.set_local_ad_group_id(1);  // stray ids must not reach the row
  negative.set_ad_group_id(200);
  negative.set_url("bad.example");
  int32_t id = negative.Insert(s_);
  ASSERT_GT(id, 0);
  EXPECT_EQ(One("select localAdGroupId || ',' || adGroupId || ',' || localCampaignId || ',' || "
                "campaignId from Websites where localId = " +
                std::to_string(id)),
            "-1,-1,2,101");
  RyxWebsiteItem read;
  read.set_local_id(id);
  ASSERT_TRUE(read.FillFromLocalId(s_));
  EXPECT_TRUE(read.is_campaign_negative());
  EXPECT_EQ(read.LocalParentId(), 2);
  EXPECT_EQ(read.NonLocalParentId(), 101);

  // Campaign negatives are found by their attributes, even by service id.
  std::unique_ptr<RyxDbItem> found(read.ItemFromRemoteId(s_));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->local_id(), id);
  RyxWebsiteItem other_url = read;
  other_url.set_url("good.example");
  EXPECT_EQ(other_url.ItemFromAttributes(s_), nullptr);

  // An ad group keyword is stored without campaign ids.
  RyxKeywordItem keyword = Keyword(NORMAL, "k");
  keyword.set_local_campaign_id(2);
  keyword.set_campaign_id(101);
  int32_t keyword_id = keyword.Insert(s_);
  EXPECT_EQ(One("select localCampaignId || ',' || campaignId from Keywords where localId = " +
                std::to_string(keyword_id)),
            "-1,-1");
}

TEST_F(CriterionRowsTest, LooksRowsUpByServiceIdAndByAttributes) {
  RyxKeywordItem positive = Keyword(NORMAL, "boots");
  int32_t positive_id = positive.Insert(s_);
  RyxKeywordItem negative = Keyword(NEW, "boots");
  negative.set_negative(true);
  int32_t negative_id = negative.Insert(s_);
  RyxKeywordItem moved = Keyword(MOVED_TO, "boots");
  moved.set_criterion_id(6);
  moved.Insert(s_);

  EXPECT_EQ(s_->IdFromRemoteKeyword(200, 5000000000LL), positive_id);
  EXPECT_EQ(s_->IdFromRemoteKeyword(201, 5000000000LL), -1);  // another ad group
  EXPECT_EQ(s_->IdFromRemoteKeyword(200, 6), -1);             // only local versions
  EXPECT_EQ(s_->IdFromKeywordAttributes(&negative), negative_id);
  EXPECT_EQ(s_->IdFromKeywordAttributes(&positive), positive_id);
  RyxKeywordItem no_text = Keyword(NEW, "");
  EXPECT_EQ(s_->IdFromKeywordAttributes(&no_text), -1);

  // Filling a caller's item from its attributes replaces its fields.
  RyxKeywordItem typed = Keyword(NEW, "boots");
  typed.set_criterion_id(-1);
  typed.set_max_cpc(1);
  ASSERT_TRUE(typed.InferFromAttributes(s_));
  EXPECT_EQ(typed.local_id(), positive_id);
  EXPECT_EQ(typed.max_cpc(), 250000);

  RyxCreativeItem creative;
  creative.set_local_ad_group_id(1);
  creative.set_ad_group_id(200);
  creative.set_creative_id(77);
  creative.set_headline("h");
  creative.set_description1("d1");
  creative.set_description2("d2");
  creative.set_display_url("shop.example");
  creative.set_destination_url("http://shop.example/");
  creative.set_exemption_request("please");
  int32_t creative_id = creative.Insert(s_);
  EXPECT_EQ(s_->IdFromRemoteCreative(77), creative_id);
  EXPECT_EQ(s_->IdFromCreativeAttributes(&creative), creative_id);
  RyxCreativeItem other = creative;
  other.set_description2("other");
  EXPECT_EQ(s_->IdFromCreativeAttributes(&other), -1);
  other.set_local_ad_group_id(-1);
  EXPECT_EQ(s_->IdFromCreativeAttributes(&other), -1);

  // The insert leaves the exemption request out; an update stores it.
  std::unique_ptr<RyxDbItem> stored(creative.ItemFromLocalId(s_));
  auto* read = dynamic_cast<RyxCreativeItem*>(stored.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->exemption_request(), "");
  EXPECT_EQ(read->headline(), "h");
  EXPECT_EQ(read->creative_id(), 77);
  read->set_exemption_request("please");
  read->Update(s_);
  std::unique_ptr<RyxDbItem> updated(creative.ItemFromLocalId(s_));
  EXPECT_EQ(dynamic_cast<RyxCreativeItem*>(updated.get())->exemption_request(), "please");
}

// An update of a keyword that keeps its text and parents (an add's answer:
// the service's id, status and minimum bid, and NORMAL) writes those
// columns alone; any other change rewrites the row. Either way the row
// reads back as the item, the look-ups by service id and by attributes
// find it, and the file's indexes agree with its rows.
TEST_F(CriterionRowsTest, AnUpdateWritesWhatChangedWhicheverColumnsItTouches) {
  struct Case {
    const char* name;
    void (*change)(RyxKeywordItem*);
  };
  const Case kCases[] = {
      {"the service's answer", [](RyxKeywordItem*) {}},
      {"and a new text", [](RyxKeywordItem* k) { k->set_text("new boots"); }},
      {"and a new bid", [](RyxKeywordItem* k) { k->set_max_cpc(990000); }},
      {"and another ad group",
       [](RyxKeywordItem* k) {
         k->set_local_ad_group_id(2);
         k->set_ad_group_id(201);
       }},
      {"and unpaused", [](RyxKeywordItem* k) { k->set_paused(false); }},
  };
  int64_t service_id = 7000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RyxKeywordItem keyword = Keyword(NEW, "boots");
    keyword.set_criterion_id(-1);
    keyword.set_status(0);
    keyword.set_min_cpc(0);
    const int32_t id = keyword.Insert(s_);
    ASSERT_GT(id, 0);
    ASSERT_EQ(Counts(1, 1), "1/0 1/0");

    RyxKeywordItem sent;
    sent.set_local_id(id);
    ASSERT_TRUE(sent.FillFromLocalId(s_));
    sent.set_criterion_id(++service_id);
    sent.set_status(AbstractCriterionItem::STATUS_ON_HOLD);
    sent.set_min_cpc(50000);
    sent.set_state(NORMAL);
    c.change(&sent);
    ASSERT_EQ(sent.Update(s_), 0);
    EXPECT_EQ(sent.field_mask(), 0u);

    RyxKeywordItem read;
    read.set_local_id(id);
    ASSERT_TRUE(read.FillFromLocalId(s_));
    EXPECT_TRUE(read.HasSameFields(&sent));
    EXPECT_EQ(read.criterion_id(), service_id);
    EXPECT_EQ(read.state(), NORMAL);
    EXPECT_EQ(read.local_ad_group_id(), sent.local_ad_group_id());
    EXPECT_EQ(read.ad_group_id(), sent.ad_group_id());
    EXPECT_EQ(s_->IdFromRemoteKeyword(sent.ad_group_id(), service_id), id);
    EXPECT_EQ(s_->IdFromKeywordAttributes(&sent), id);
    EXPECT_EQ(One("pragma integrity_check;"), "ok");
    // Sent, the keyword is no longer a change of its ad group and campaign.
    if (sent.local_ad_group_id() == 1) {
      EXPECT_EQ(Counts(1, 1), "0/0 0/0");
    }
    Exec("delete from Keywords where localId = " + std::to_string(id) + ";");
    Exec("update Campaigns set changeCount = 0; update AdGroups set changeCount = 0;");
  }
}

TEST_F(CriterionRowsTest, PartnersComeThroughTheDeltasTable) {
  RyxKeywordItem base = Keyword(EDITED, "shoes");
  int32_t base_id = base.Insert(s_);
  RyxKeywordItem annex = Keyword(IS_EDIT, "shoes");
  annex.set_max_cpc(1);
  int32_t annex_id = annex.Insert(s_);
  RyxKeywordItem advisory = Keyword(OLD, "shoes");
  int32_t advisory_id = advisory.Insert(s_);
  base.AddOrUpdateDelta(s_, base_id, annex_id, advisory_id);

  std::unique_ptr<RyxDbItem> found_base(annex.GetBaseItem(s_));
  std::unique_ptr<RyxDbItem> found_annex(base.GetAnnexItem(s_));
  std::unique_ptr<RyxDbItem> found_advisory(annex.GetAdvisoryItem(s_));
  ASSERT_TRUE(found_base && found_annex && found_advisory);
  EXPECT_EQ(found_base->local_id(), base_id);
  EXPECT_EQ(found_annex->local_id(), annex_id);
  EXPECT_EQ(found_advisory->local_id(), advisory_id);
  EXPECT_EQ(annex.GetUploadReportLineType(found_base.get()), 301);

  // A refresh marks the base row found, not the annex.
  Exec("update Keywords set found = 0;");
  annex.NoteFoundHelper(s_);
  EXPECT_EQ(One("select found from Keywords where localId = " + std::to_string(base_id)), "1");
  EXPECT_EQ(One("select found from Keywords where localId = " + std::to_string(annex_id)), "0");

  base.RemoveDelta(s_, base_id, annex_id);
  EXPECT_EQ(annex.GetBaseItem(s_), nullptr);
}

TEST_F(CriterionRowsTest, ChangeCountsFollowTheRowsActuallyChanged) {
  RyxKeywordItem keyword = Keyword(NEW, "a");
  keyword.Insert(s_);
  EXPECT_EQ(Counts(1, 1), "1/0 1/0");
  keyword.UpdateState(s_, IS_EDIT);  // still a change
  EXPECT_EQ(Counts(1, 1), "1/0 1/0");
  keyword.UpdateState(s_, PROPOSED_NEW);
  EXPECT_EQ(Counts(1, 1), "0/1 0/1");
  keyword.UpdateState(s_, NORMAL);
  EXPECT_EQ(Counts(1, 1), "0/0 0/0");

  // The item's own idea of the state does not count; the row's does.
  keyword.set_state(IS_EDIT);
  keyword.UpdateState(s_, NORMAL);  // the row is NORMAL already
  EXPECT_EQ(Counts(1, 1), "0/0 0/0");
  keyword.set_state(IS_EDIT);
  keyword.Update(s_);
  EXPECT_EQ(Counts(1, 1), "1/0 1/0");

  // Deleting counts once; deleting a row that is gone changes nothing.
  RyxKeywordItem copy = keyword;
  keyword.Delete(s_);
  EXPECT_EQ(Counts(1, 1), "0/0 0/0");
  copy.Delete(s_);
  copy.UpdateState(s_, NEW);
  copy.Update(s_);
  EXPECT_EQ(Counts(1, 1), "0/0 0/0");

  // A campaign negative counts on its campaign only.
  RyxKeywordItem negative;
  negative.set_campaign_negative(true);
  negative.set_local_campaign_id(2);
  negative.set_text("free");
  negative.set_state(NEW);
  negative.Insert(s_);
  EXPECT_EQ(Counts(2, 2), "1/0 0/0");

  // A failed statement moves no count.
  RyxCreativeItem creative;
  creative.set_local_ad_group_id(2);
  creative.set_state(NEW);
  creative.Insert(s_);
  EXPECT_EQ(Counts(2, 2), "2/0 1/0");
  ASSERT_EQ(s_->PrepEntryForTesting(Statements::kUpdateCreative,
                                    "update Creatives set creativeId = ?1 where localId = ?13 "
                                    "and abs(-9223372036854775807 - 1);"),
            SQLITE_OK);
  creative.set_state(NORMAL);
  EXPECT_EQ(creative.Update(s_), -1);
  EXPECT_EQ(Counts(2, 2), "2/0 1/0");
}

TEST_F(CriterionRowsTest, KeywordWritesKeepDuplicateCliquesCurrent) {
  RyxKeywordItem first = Keyword(NORMAL, "shoes");
  first.Insert(s_);
  RyxKeywordItem second = Keyword(NORMAL, "shoes");
  second.Insert(s_);
  RyxKeywordItem third = Keyword(NORMAL, "shoes");
  third.Insert(s_);
  db_->FindDuplicateKeywords(FindDuplicates::DUPLICATES_IN_AD_GROUP, true, true, true);
  ASSERT_NE(db_->duplicate_finder(), nullptr);
  EXPECT_EQ(One("select count(*) from FindDuplicatesKeywords"), "3");

  third.set_text("boots");  // leaves the clique
  third.Update(s_);
  EXPECT_EQ(One("select count(*) from FindDuplicatesKeywords"), "2");
  second.UpdateState(s_, DELETED);  // no longer live: the clique of one goes
  EXPECT_EQ(One("select count(*) from FindDuplicatesKeywords"), "0");
}

TEST_F(CriterionRowsTest, LocalValidationKeepsCodesAndParentCounts) {
  Validate();
  RyxKeywordItem keyword = Keyword(NEW, "");
  keyword.set_max_cpc(-1);
  keyword.Insert(s_);
  EXPECT_EQ(Codes(keyword), (std::vector<int>{3004, 3007}));
  EXPECT_EQ(CodeCounts(3004, 1, 1), "1 1");

  RyxKeywordItem twin = Keyword(NEW, "");
  twin.Insert(s_);
  EXPECT_EQ(CodeCounts(3004, 1, 1), "2 2");

  // Codes that the validation does not manage stay.
  s_->AddErrorCodeKeyword(&keyword, 3015);
  s_->AddErrorCodeKeyword(&keyword, 3050);
  keyword.set_text("fixed");
  keyword.set_max_cpc(0);
  keyword.Update(s_);
  // The text change drops the passed-policy code; with no policy code left
  // the exemption request goes.
  EXPECT_EQ(Codes(keyword), (std::vector<int>{3050}));
  EXPECT_EQ(CodeCounts(3004, 1, 1), "1 1");
  EXPECT_EQ(CodeCounts(3007, 1, 1), "none none");
  std::unique_ptr<RyxDbItem> stored(keyword.ItemFromLocalId(s_));
  EXPECT_EQ(dynamic_cast<RyxKeywordItem*>(stored.get())->exemption_request(), "");

  // Deleting the row removes its codes and their counts.
  twin.Delete(s_);
  EXPECT_EQ(CodeCounts(3004, 1, 1), "none none");

  // A campaign negative counts on its campaign only.
  RyxWebsiteItem negative;
  negative.set_campaign_negative(true);
  negative.set_negative(true);
  negative.set_local_campaign_id(2);
  negative.set_state(NEW);
  negative.Insert(s_);
  EXPECT_EQ(Codes(negative), (std::vector<int>{5004}));
  EXPECT_EQ(CodeCounts(5004, 2, 2), "1 none");

  // A detail per policy finding: two rows, counted twice, removed together.
  RyxKeywordItem policy = Keyword(NORMAL, "casino");
  policy.Insert(s_);
  s_->AddErrorCodeKeyword(&policy, 3009, "a");
  s_->AddErrorCodeKeyword(&policy, 3009, "a");
  s_->AddErrorCodeKeyword(&policy, 3009, "b");
  EXPECT_EQ(CodeCounts(3009, 1, 1), "2 2");
  std::vector<std::string> details = {"kept"};
  policy.GetValidationDetails(s_, 3009, &details);
  EXPECT_EQ(details, (std::vector<std::string>{"kept", "a", "b"}));
  s_->RemoveErrorCodeKeyword(&policy, 3009);
  EXPECT_EQ(CodeCounts(3009, 1, 1), "none none");
}

TEST_F(CriterionRowsTest, CreativeValidationSkipsDisabledCreatives) {
  Validate();
  RyxCreativeItem creative;
  creative.set_local_ad_group_id(1);
  creative.set_state(NEW);
  creative.set_headline("An unfinished {keyword:shoes");
  creative.set_description1(std::string(36, 'd'));
  creative.set_description2("fine");
  creative.set_display_url("http://shop.example");
  creative.set_destination_url("http://shop.example/" + std::string(1010, 'p'));
  creative.Insert(s_);
  EXPECT_EQ(Codes(creative), (std::vector<int>{4004, 4011, 4016, 4026}));
  EXPECT_EQ(CodeCounts(4026, 1, 1), "1 1");

  // Disabled: the stored codes stay as they are.
  creative.set_status(RyxCreativeItem::STATUS_DISABLED);
  creative.set_headline("Shoes");
  creative.Update(s_);
  EXPECT_EQ(Codes(creative), (std::vector<int>{4004, 4011, 4016}));  // only the stale ones go

  creative.set_status(RyxCreativeItem::STATUS_ENABLED);
  creative.set_description1("d");
  creative.set_display_url("shop.example");
  creative.set_destination_url("http://shop.example/");
  creative.Update(s_);
  EXPECT_EQ(Codes(creative), std::vector<int>());
  EXPECT_EQ(CodeCounts(4004, 1, 1), "none none");
}

}  // namespace

namespace {

// The child-row operations by parent: service ids written into the
// children, children moved to another parent, and the lists and counts of
// children, each touching only the rows of its own parent and kind.
TEST_F(CriterionRowsTest, ChildRowsByParentTouchOnlyTheirOwnRows) {
  Exec(
      "update Campaigns set startDate = 0, endDate = 20991231, targeting = 0;"
      "insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, localCampaignId, "
      "campaignId, text, matchType, negative, state) values "
      "(10, 1, 1, 200, -1, -1, 'boots', 0, 0, 1),"   // base-state positive
      "(11, 2, 1, 200, -1, -1, 'boots', 0, 1, 1),"   // base-state negative
      "(12, -1, 1, 200, -1, -1, 'boots', 0, 0, 5),"  // new
      "(13, 3, 2, 201, -1, -1, 'boots', 0, 0, 1),"   // another ad group
      "(14, 4, -1, -1, 1, 100, 'free', 0, 1, 1);"    // campaign negative
      "insert into Websites (localId, websiteId, localAdGroupId, adGroupId, localCampaignId, "
      "campaignId, url, negative, state) values "
      "(20, 5, 1, 200, -1, -1, 'a.example', 0, 1),"
      "(21, 6, -1, -1, 1, 100, 'b.example', 1, 1);"
      "insert into Creatives (localId, creativeId, localAdGroupId, adGroupId, deleted, "
      "disapproved, state) values (30, 7, 1, 200, 0, 0, 1), (31, 8, 1, 200, 1, 0, 5);");

  std::vector<int32_t> ids;
  EXPECT_EQ(s_->GetContainedIdsKeyword(1, &ids, true), SQLITE_OK);
  EXPECT_EQ(ids, (std::vector<int32_t>{10, 11, 12}));
  Exec("update Keywords set state = 4 where localId = 11;");  // DELETED is not current
  s_->GetContainedIdsKeyword(1, &ids, false);
  EXPECT_EQ(ids, (std::vector<int32_t>{10, 12}));
  Exec("update Keywords set state = 1 where localId = 11;");
  s_->GetContainedIdsCampaignNegative(1, &ids, true);
  EXPECT_EQ(ids, (std::vector<int32_t>{14}));
  s_->GetContainedIdsCampaignNegativeWebsite(1, &ids, true);
  EXPECT_EQ(ids, (std::vector<int32_t>{21}));
  s_->GetContainedIdsWebsite(1, &ids, true);
  EXPECT_EQ(ids, (std::vector<int32_t>{20}));
  s_->GetContainedIdsCreative(1, &ids, false, false);
  EXPECT_EQ(ids, std::vector<int32_t>{30});  // the new one is deleted
  s_->GetContainedIdsCreative(1, &ids, false, true);
  EXPECT_EQ(ids, (std::vector<int32_t>{30, 31}));

  EXPECT_EQ(s_->CountBaseKeywords(1), 1);
  EXPECT_EQ(s_->CountBaseNegativeKeywords(1), 1);
  EXPECT_EQ(s_->CountBaseCampaignKeywords(1), 1);
  EXPECT_EQ(s_->CountBaseCampaignWebsites(1), 1);
  EXPECT_EQ(s_->CountBaseWebsites(1), 1);
  EXPECT_EQ(s_->CountBaseCreatives(1), 1);
  s_->GetBaseKeywordsList(1, &ids);
  EXPECT_EQ(ids, std::vector<int32_t>{10});
  s_->GetBaseNegativeKeywordsList(1, &ids);
  EXPECT_EQ(ids, std::vector<int32_t>{11});
  s_->GetBaseCreativesList(1, &ids);
  EXPECT_EQ(ids, std::vector<int32_t>{30});

  // Another base-state keyword of the ad group with the same text and type.
  RyxKeywordItem fresh;
  fresh.set_local_id(12);
  ASSERT_TRUE(fresh.FillFromLocalId(s_));
  EXPECT_EQ(s_->GetMatchingBaseKeyword(&fresh), 10);
  RyxWebsiteItem site;
  site.set_local_id(20);
  ASSERT_TRUE(site.FillFromLocalId(s_));
  EXPECT_EQ(s_->GetMatchingBaseWebsite(&site), -1);  // itself does not count
  EXPECT_EQ(s_->IdFromRemoteWebsite(200, 5), 20);
  EXPECT_EQ(s_->IdFromRemoteWebsite(201, 5), -1);
  RyxWebsiteItem negative_site;
  negative_site.set_local_id(21);
  ASSERT_TRUE(negative_site.FillFromLocalId(s_));
  EXPECT_EQ(s_->IdFromCampaignNegativeWebsiteAttributes(&negative_site), 21);

  // New service ids of the parents reach their own children only.
  Exec(
      "update AdGroups set adGroupId = 900 where localId = 1;"
      "update Campaigns set campaignId = 800 where localId = 1;");
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(1);
  ASSERT_TRUE(ad_group.FillFromLocalId(s_));
  ad_group.SetChildrensRemoteParent(s_);
  RyxCampaignItem campaign;
  campaign.set_local_id(1);
  ASSERT_TRUE(campaign.FillFromLocalId(s_));
  campaign.SetChildrensRemoteParent(s_);
  EXPECT_EQ(One("select group_concat(adGroupId) from (select adGroupId from Keywords "
                "order by localId)"),
            "900,900,900,201,-1");
  EXPECT_EQ(One("select group_concat(campaignId) from (select campaignId from Keywords "
                "order by localId)"),
            "-1,-1,-1,-1,800");
  EXPECT_EQ(One("select group_concat(adGroupId || ':' || campaignId) from (select * from "
                "Websites order by localId)"),
            "900:-1,-1:800");
  EXPECT_EQ(One("select group_concat(adGroupId) from Creatives"), "900,900");
  EXPECT_EQ(One("select campaignId from AdGroups where localId = 1"), "800");

  // Moving the children of ad group 1 and of campaign 1.
  s_->ReparentChildrenAdGroup(1, 2);
  s_->ReparentChildrenCampaign(1, 2);
  EXPECT_EQ(One("select group_concat(localAdGroupId || ':' || localCampaignId) from (select * "
                "from Keywords order by localId)"),
            "2:-1,2:-1,2:-1,2:-1,-1:2");
  EXPECT_EQ(One("select group_concat(localAdGroupId || ':' || localCampaignId) from (select * "
                "from Websites order by localId)"),
            "2:-1,-1:2");
  EXPECT_EQ(One("select group_concat(localAdGroupId) from Creatives"), "2,2");
  EXPECT_EQ(One("select group_concat(localCampaignId) from AdGroups"), "2,2");
}

}  // namespace

namespace {

// An edit drops the codes tied to the fields it changed, and the exemption
// request once no policy code is left to exempt; other fields' codes stay.
TEST_F(CriterionRowsTest, EditsDropTheCodesOfTheirFieldsAndAnUnneededExemption) {
  RyxKeywordItem keyword = Keyword(IS_EDIT, "boots");
  ASSERT_GT(keyword.Insert(s_), 0);
  for (int code : {3005, 3015, 3008, 3011}) s_->AddErrorCodeKeyword(&keyword, code);
  keyword.set_field_mask(0);
  keyword.set_max_cpc(300000);
  keyword.Update(s_);
  EXPECT_EQ(Codes(keyword), (std::vector<int>{3005, 3011, 3015}));
  EXPECT_EQ(keyword.exemption_request(), "because");  // 3005 still asks for it
  keyword.set_field_mask(0);
  keyword.set_text("shoes");
  keyword.Update(s_);
  EXPECT_EQ(Codes(keyword), std::vector<int>{3011});
  EXPECT_EQ(CodeCounts(3005, 1, 1), "none none");
  std::unique_ptr<RyxDbItem> stored(keyword.ItemFromLocalId(s_));
  EXPECT_EQ(dynamic_cast<RyxKeywordItem*>(stored.get())->exemption_request(), "");

  RyxWebsiteItem website;
  website.set_local_ad_group_id(1);
  website.set_ad_group_id(200);
  website.set_url("a.example");
  website.set_exemption_request("because");
  website.set_state(NEW);
  ASSERT_GT(website.Insert(s_), 0);
  for (int code : {5006, 5000, 5012, 5009}) s_->AddErrorCodeWebsite(&website, code);
  website.set_field_mask(0);
  website.set_max_cpm(5);
  website.Update(s_);
  EXPECT_EQ(Codes(website), (std::vector<int>{5000, 5006, 5009}));
  EXPECT_EQ(website.exemption_request(), "because");
  website.set_field_mask(0);
  website.set_url("b.example");
  website.Update(s_);
  EXPECT_EQ(Codes(website), std::vector<int>{5009});
  EXPECT_EQ(website.exemption_request(), "");

  RyxCreativeItem creative;
  creative.set_local_ad_group_id(1);
  creative.set_ad_group_id(200);
  creative.set_headline("h");
  creative.set_state(IS_EDIT);
  ASSERT_GT(creative.Insert(s_), 0);
  for (int code : {4031, 4029, 4013, 4003}) s_->AddErrorCodeCreative(&creative, code);
  creative.set_field_mask(0);
  creative.set_exemption_request("because");
  creative.set_description2("two");  // drops the passed and violation codes of the whole ad
  creative.Update(s_);
  EXPECT_EQ(Codes(creative), (std::vector<int>{4003, 4013}));
  EXPECT_EQ(creative.exemption_request(), "because");  // the display URL's violation stays
  creative.set_field_mask(0);
  creative.set_display_url("shop.example");
  creative.Update(s_);
  EXPECT_EQ(Codes(creative), std::vector<int>{4003});
  EXPECT_EQ(creative.exemption_request(), "");
  EXPECT_EQ(CodeCounts(4013, 1, 1), "none none");
  EXPECT_EQ(CodeCounts(4003, 1, 1), "1 1");
}

}  // namespace

namespace {

// The rows an archive import reads ahead for an ad group are those of the
// base lists, whether the ad group's rows lie together in the table (read
// in table order), between another ad group's, or spread (read through the
// index); a row whose service ids are not plain integers is told apart.
TEST_F(CriterionRowsTest, AnAdGroupsBaseKeywordsAreReadWhereverItsRowsLie) {
  struct Row {
    int32_t local_id;
    int32_t ad_group;
    bool negative;
    State state;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
  } cases[] = {
      {"together",
       {{1, 1, false, NORMAL},
        {2, 1, false, PROPOSED_IS_EDIT},
        {3, 1, true, DELETED},
        {4, 1, false, EDITED},
        {5, 1, false, IS_EDIT},
        {6, 1, true, MOVED_FROM},
        {7, 1, false, MOVED_TO},
        {8, 2, false, NORMAL}}},
      {"between another's",
       {{1, 1, false, NORMAL},
        {2, 2, false, NORMAL},
        {3, 1, true, NORMAL},
        {4, 2, false, NORMAL},
        {5, 1, false, MOVED_FROM_EDITED},
        {6, 2, false, NORMAL},
        {7, 1, false, NEW}}},
      {"spread",
       {{1, 1, false, NORMAL},
        {2, 2, false, NORMAL},
        {3, 2, false, NORMAL},
        {4, 2, true, NORMAL},
        {5, 2, false, NORMAL},
        {6, 2, false, NORMAL},
        {900, 1, false, DELETED},
        {901, 1, true, NORMAL}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from Keywords;");
    for (const Row& row : c.rows) {
      Exec(
          "insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, "
          "localCampaignId, campaignId, text, negative, state) values (" +
          std::to_string(row.local_id) + ", " + std::to_string(1000 + row.local_id) + ", " +
          std::to_string(row.ad_group) + ", " + std::to_string(199 + row.ad_group) +
          ", -1, -1, 'k" + std::to_string(row.local_id) + "', " + (row.negative ? "1" : "0") +
          ", " + std::to_string(row.state) + ");");
    }
    for (bool negative : {false, true}) {
      std::vector<int32_t> expected, read;
      if (negative) {
        s_->GetBaseNegativeKeywordsList(1, &expected);
      } else {
        s_->GetBaseKeywordsList(1, &expected);
      }
      int step = s_->ForEachBaseKeywordOfAdGroup(
          1, negative, [&](std::unique_ptr<RyxKeywordItem> keyword, bool exact) {
            EXPECT_TRUE(exact);
            EXPECT_EQ(keyword->text(), "k" + std::to_string(keyword->local_id()));
            EXPECT_EQ(keyword->criterion_id(), 1000 + keyword->local_id());
            read.push_back(keyword->local_id());
          });
      EXPECT_EQ(step, SQLITE_DONE);
      std::sort(expected.begin(), expected.end());
      std::sort(read.begin(), read.end());
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(read, expected) << (negative ? "negative" : "positive");
    }
  }

  // Service ids the item cannot hold as stored.
  Exec(
      "delete from Keywords;"
      "insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, localCampaignId, "
      "campaignId, text, negative, state) values (1, 7, 1, 200, -1, -1, 'a', 0, 1), "
      "(2, null, 1, 200, -1, -1, 'b', 0, 1), (3, 8, 1, null, -1, -1, 'c', 0, 1), "
      "(4, 9, 1, 4294967496, -1, -1, 'd', 0, 1);");
  std::vector<std::string> exact;
  s_->ForEachBaseKeywordOfAdGroup(1, false, [&](std::unique_ptr<RyxKeywordItem> keyword, bool e) {
    if (e) exact.push_back(keyword->text());
  });
  EXPECT_EQ(exact, std::vector<std::string>{"a"});
}

// The pairs of service ids that more than one row holds, in any state; rows
// without a service id never count.
TEST_F(CriterionRowsTest, RepeatedServiceIdsAreFoundAcrossStatesOnly) {
  Exec(
      "delete from Keywords;"
      "insert into Keywords (keywordId, localAdGroupId, adGroupId, localCampaignId, campaignId, "
      "text, negative, state) values "
      "(7, 1, 200, -1, -1, 'a', 0, 1), (7, 1, 200, -1, -1, 'a', 0, 13), "
      "(8, 1, 200, -1, -1, 'b', 0, 1), (8, 2, 201, -1, -1, 'b', 0, 1), "
      "(9, 1, 200, -1, -1, 'c', 0, 1), (9, 1, 200, -1, -1, 'c', 0, 4), "
      "(9, 1, 200, -1, -1, 'c', 0, 14), (-1, 1, 200, -1, -1, 'd', 0, 2), "
      "(-1, 1, 200, -1, -1, 'e', 0, 2), (null, 1, 200, -1, -1, 'f', 0, 2), "
      "(null, 1, 200, -1, -1, 'g', 0, 2);");
  std::vector<std::pair<int64_t, int32_t>> pairs = {{1, 1}};
  EXPECT_EQ(s_->RepeatedKeywordServiceIds(&pairs), SQLITE_DONE);
  EXPECT_EQ(pairs, (std::vector<std::pair<int64_t, int32_t>>{{7, 200}, {9, 200}}));
}

// A criterion the download stored again is found once more and loses its
// probably-not-on-server code, the parents' counts with it.
TEST_F(CriterionRowsTest, ADownloadedCriterionIsFoundAgain) {
  RyxKeywordItem keyword = Keyword(NORMAL, "boots");
  ASSERT_GT(keyword.Insert(s_), 0);
  RyxWebsiteItem website;
  website.set_local_ad_group_id(1);
  website.set_ad_group_id(200);
  website.set_url("a.example");
  ASSERT_GT(website.Insert(s_), 0);
  s_->CriteriaInAdGroupSetNotFound(1);
  s_->AddErrorCodeKeyword(&keyword, RyxKeywordItem::KEYWORD_PROBABLY_NOT_ON_SERVER);
  s_->AddErrorCodeWebsite(&website, RyxWebsiteItem::WEBSITE_PROBABLY_NOT_ON_SERVER);
  EXPECT_EQ(CodeCounts(3019, 1, 1), "1 1");

  // A first download notes nothing: only a refresh marked rows not found.
  FakeDownloadJob first(false);
  EXPECT_FALSE(keyword.ExtraDownloadWork(s_, &first));
  EXPECT_EQ(One("select group_concat(found) from Keywords"), "0");
  FakeDownloadJob refresh(true);
  EXPECT_FALSE(keyword.ExtraDownloadWork(s_, &refresh));
  EXPECT_FALSE(website.ExtraDownloadWork(s_, &refresh));
  EXPECT_EQ(One("select group_concat(found) from Keywords"), "1");
  EXPECT_EQ(One("select group_concat(found) from Websites"), "1");
  EXPECT_EQ(Codes(keyword), std::vector<int>{});
  EXPECT_EQ(Codes(website), std::vector<int>{});
  EXPECT_EQ(CodeCounts(3019, 1, 1), "none none");
  EXPECT_EQ(CodeCounts(5001, 1, 1), "none none");

  EXPECT_FALSE(keyword.HasDefaultBid());
  keyword.set_max_cpc(0);
  EXPECT_TRUE(keyword.HasDefaultBid());
  EXPECT_TRUE(website.HasDefaultBid());
}

// Whatever a level inserted before it, an update of every kind says only
// whether it completed: done over a fresh insert, not done when its
// statement fails, and the same through the catalogue's own row writes.
TEST_F(CriterionRowsTest, AnUpdateSaysOnlyWhetherItCompleted) {
  ASSERT_TRUE(db_->Begin());
  RyxKeywordItem keyword = Keyword(NORMAL, "shoes");
  keyword.set_local_id(keyword.Insert(s_));
  ASSERT_GT(keyword.local_id(), 0);
  RyxWebsiteItem website;
  website.set_local_ad_group_id(1);
  website.set_url("site.example");
  website.set_local_id(website.Insert(s_));
  ASSERT_GT(website.local_id(), 0);
  RyxCreativeItem creative;
  creative.set_local_ad_group_id(1);
  creative.set_headline("head");
  creative.set_local_id(creative.Insert(s_));
  ASSERT_GT(creative.local_id(), 0);
  RyxCampaignItem campaign;
  campaign.set_local_id(1);
  campaign.set_campaign_id(100);
  campaign.set_name("one");
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(1);
  ad_group.set_ad_group_id(200);
  ad_group.set_local_campaign_id(1);
  ad_group.set_name("g1");
  // Another insert last, so that the level's last inserted row is none of
  // the rows updated.
  RyxKeywordItem last = Keyword(NORMAL, "boots");
  ASSERT_GT(last.Insert(s_), 0);

  struct Row {
    const char* kind;
    RyxDbItem* item;
    Statements::Entry entry;
    const char* table;
    // A keyword that keeps its text and parents is written by the
    // service-fields update.
    Statements::Entry other_entry;
  };
  const Row rows[] = {
      {"campaign", &campaign, Statements::kUpdateCampaign, "Campaigns",
       Statements::kUpdateCampaign},
      {"ad group", &ad_group, Statements::kUpdateAdGroup, "AdGroups", Statements::kUpdateAdGroup},
      {"keyword", &keyword, Statements::kUpdateKeyword, "Keywords",
       Statements::kUpdateKeywordServiceFields},
      {"website", &website, Statements::kUpdateWebsite, "Websites", Statements::kUpdateWebsite},
      {"text ad", &creative, Statements::kUpdateCreative, "Creatives", Statements::kUpdateCreative},
  };
  for (const Row& row : rows) {
    row.item->set_state(IS_EDIT);
    EXPECT_EQ(row.item->Update(s_), 0) << row.kind;
  }
  EXPECT_TRUE(s_->UpdateCampaign(&campaign));
  EXPECT_TRUE(s_->UpdateAdGroup(&ad_group));
  EXPECT_TRUE(s_->UpdateKeyword(&keyword));
  EXPECT_TRUE(s_->UpdateKeywordServiceFields(&keyword));
  EXPECT_TRUE(s_->UpdateWebsite(&website));
  EXPECT_TRUE(s_->UpdateCreative(&creative));

  for (const Row& row : rows) {
    const std::string failing = std::string("update ") + row.table +
                                " set state = state where abs(-9223372036854775807 - 1);";
    ASSERT_EQ(s_->PrepEntryForTesting(row.entry, failing.c_str()), SQLITE_OK) << row.kind;
    ASSERT_EQ(s_->PrepEntryForTesting(row.other_entry, failing.c_str()), SQLITE_OK) << row.kind;
    EXPECT_EQ(row.item->Update(s_), -1) << row.kind;
  }
  EXPECT_FALSE(s_->UpdateCampaign(&campaign));
  EXPECT_FALSE(s_->UpdateAdGroup(&ad_group));
  EXPECT_FALSE(s_->UpdateKeyword(&keyword));
  EXPECT_FALSE(s_->UpdateKeywordServiceFields(&keyword));
  EXPECT_FALSE(s_->UpdateWebsite(&website));
  EXPECT_FALSE(s_->UpdateCreative(&creative));
  db_->TryEnd(false);
}

}  // namespace
