// A real account file (one campaign 100 on the service with ad group 200,
// and a new ad group without an id), the loopback test service with the
// same login, and helpers to make local changes and read what the service
// received. The account file lives in a fresh temporary folder.
#ifndef UPLOAD_TESTS_POSTING_FIXTURE_H_
#define UPLOAD_TESTS_POSTING_FIXTURE_H_

#include "envH.h"  // first: the request header type

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "service/error_codes.h"
#include "service/tests/service_test_support.h"
#include "settings/ryx_settings.h"
#include "store/database.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "store/test_support/raw_connections.h"
#include "store/tests/item_test_support.h"

namespace upload_test {

using nlohmann::json;

// SetUp attaches the database to this account before it takes statements() or runs the seeding
// SQL.
constexpr int64_t kCustomerId = 1000;

// A test usually seeds the service with SeedService, stores the matching local rows with the Add
// helpers, runs a post manager over statements_, header_ and report_, and then compares Requests()
// and the service's model with the rows. Nothing checks that the two sides agree: a keyword seeded
// as 700 must also be stored as 700.
class PostingFixture : public service_test::LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    header_.SetParameters(nsCString(service_test::kLogin), nsCString(),
                          nsCString(service_test::kPassword));
    std::string pattern = testing::TempDir() + "upload_posting_XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
    // dir_ can take the name only afterwards.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    db_ = std::make_unique<Database>((dir_ + "/ryx.db").c_str());
    ASSERT_TRUE(db_->Attach(kCustomerId));
    statements_ = db_->statements();
    // An id of -1 means the service has none yet. The second text ad sits under ad group 2, which
    // has no service id, so tests that post text ads delete it first.
    Exec(
        "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
        "endDate) values (1, 100, 'c', 0, 1, 0, 0, 20991231);"
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, name, status, "
        "state) values (1, 200, 1, 100, 'g', 0, 1), (2, -1, 1, 100, 'new', 0, 5);"
        "insert into Creatives (localAdGroupId, adGroupId, creativeId, deleted, disapproved, "
        "state, headline, description1, description2, displayUrl, destinationUrl) values "
        "(1, 200, 5, 0, 0, 1, 'h', 'd', 'd', 'a.example', 'http://a.example/'),"
        "(2, -1, -1, 0, 0, 5, 'h', 'd', 'd', 'a.example', 'http://a.example/');");
    // The batch size is static, so a value set by one test would otherwise reach the next one in
    // the same process.
    saved_batch_size_ = RyxSettings::update_batch_size_;
  }

  void TearDown() override {
    RyxSettings::update_batch_size_ = saved_batch_size_;
    // The database goes before its folder is deleted; statements_ must not be used from here on.
    db_.reset();
    std::filesystem::remove_all(dir_);
    LiveServiceTest::TearDown();
  }

  void Exec(const std::string& sql) { item_test::Exec(RawConnections::Account(*db_), sql); }
  int64_t Int(const std::string& sql) {
    return item_test::QueryInt(RawConnections::Account(*db_), sql);
  }

  // The service's account with these collections beside the login.
  void SeedService(const json& collections) {
    json seed = Seed();
    // A named collection replaces the whole one in the first account, while the login and the
    // collections not named stay as Seed() made them.
    for (auto& item : collections.items()) seed["accounts"][0][item.key()] = item.value();
    // Ids given out by the service start here, clear of the small ones tests choose: the first
    // keyword added after seeding 700 and 701 becomes 5000.
    seed["next_id"] = 5000;
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(service_.Seed(seed));
  }

  // The default bid equals the one AddKeyword stores, so a seeded keyword and its local row differ
  // only where a test makes them differ.
  static json ServiceKeyword(int64_t id, const std::string& text, int64_t cpc = 100000) {
    return {{"xsi:type", "Keyword"}, {"criterionType", "Keyword"},
            {"adGroupId", 200},      {"id", id},
            {"text", text},          {"type", "Broad"},
            {"maxCpc", cpc},         {"status", "Normal"}};
  }

  // State and id have to fit together: NEW goes with the default -1, EDITED with the id seeded on
  // the service.
  int32_t AddKeyword(const std::string& text, State state, int64_t id = -1, int32_t ad_group = 1) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(ad_group);
    // Only local ad group 1 maps to a service id, 200; any other gets -1, even if its own row has
    // an id.
    keyword.set_ad_group_id(ad_group == 1 ? 200 : -1);
    keyword.set_text(text);
    keyword.set_max_cpc(100000);
    keyword.set_state(state);
    keyword.SetNonLocalId(id);
    int32_t local_id = keyword.Insert(statements_);
    // ASSERT_GT cannot be used in a function that returns a value, so a failed insert is reported
    // and its id still returned.
    EXPECT_GT(local_id, 0);
    return local_id;
  }

  // Websites go into the same "criteria" collection as keywords and are told apart by their type
  // fields.
  static json ServiceWebsite(int64_t id, const std::string& url) {
    return {{"xsi:type", "Website"},
            {"criterionType", "Website"},
            {"adGroupId", 200},
            {"id", id},
            {"url", url},
            {"maxCpm", 100000},
            {"status", "Normal"}};
  }

  // The texts match those AddCreative stores, so only id and headline need to be kept in step.
  static json ServiceCreative(int64_t id, const std::string& headline) {
    return {{"adGroupId", 200},
            {"id", id},
            {"headline", headline},
            {"description1", "d"},
            {"description2", "d"},
            {"displayUrl", "a.example"},
            {"destinationUrl", "http://a.example/"},
            {"status", "Enabled"}};
  }

  // The leading :: picks the enum, which the fixture's own State() method would hide.
  int32_t AddWebsite(const std::string& url, ::State state, int64_t id = -1, int32_t ad_group = 1) {
    RyxWebsiteItem website;
    website.set_local_ad_group_id(ad_group);
    website.set_ad_group_id(ad_group == 1 ? 200 : -1);
    website.set_url(url);
    website.set_max_cpm(100000);
    website.set_state(state);
    website.SetNonLocalId(id);
    int32_t local_id = website.Insert(statements_);
    EXPECT_GT(local_id, 0);
    return local_id;
  }

  int32_t AddCreative(const std::string& headline, ::State state, int32_t id = -1,
                      int32_t ad_group = 1) {
    RyxCreativeItem creative;
    creative.set_local_ad_group_id(ad_group);
    creative.set_ad_group_id(ad_group == 1 ? 200 : -1);
    creative.set_headline(headline);
    creative.set_description1("d");
    creative.set_description2("d");
    creative.set_display_url("a.example");
    creative.set_destination_url("http://a.example/");
    creative.set_state(state);
    creative.SetNonLocalId(id);
    int32_t local_id = creative.Insert(statements_);
    EXPECT_GT(local_id, 0);
    return local_id;
  }

  // A local edit, made by |edit|, of the server row |base_id| (in state
  // EDITED): the edited row's local id.
  template <class Item, class Edit>
  int32_t AddEditOf(int32_t base_id, Edit edit) {
    // The copy starts with the base row's values, so |edit| sets only what changes. For "boots"
    // edited to "red boots", two rows remain: the base in EDITED and the copy in IS_EDIT.
    Item annex;
    annex.set_local_id(base_id);
    EXPECT_TRUE(annex.FillFromLocalId(statements_));
    annex.set_state(IS_EDIT);
    edit(&annex);
    int32_t annex_id = annex.Insert(statements_);
    // The link needs the copy's local id, so it follows Insert; -1 says that no proposal is
    // attached.
    annex.AddOrUpdateDelta(statements_, base_id, annex_id, -1);
    return annex_id;
  }

  // A server keyword whose local edit changes its text.
  int32_t AddTextEdit(int64_t id, const std::string& text, const std::string& new_text) {
    // A changed text makes the upload a replacement: the old keyword is removed and the new one
    // added.
    return AddEditOf<RyxKeywordItem>(AddKeyword(text, EDITED, id),
                                     [&](RyxKeywordItem* k) { k->set_text(new_text); });
  }

  // A server keyword with a local bid edit waiting.
  int32_t AddBidEdit(int64_t id, const std::string& text, int64_t new_cpc) {
    // These are the steps of AddEditOf with only the bid changed; |new_cpc| has to differ from
    // AddKeyword's 100000 to be an edit at all.
    int32_t base_id = AddKeyword(text, EDITED, id);
    RyxKeywordItem annex;
    annex.set_local_id(base_id);
    EXPECT_TRUE(annex.FillFromLocalId(statements_));
    annex.set_state(IS_EDIT);
    annex.set_max_cpc(new_cpc);
    int32_t annex_id = annex.Insert(statements_);
    annex.AddOrUpdateDelta(statements_, base_id, annex_id, -1);
    return annex_id;
  }

  // The operations of the recorded service calls, in order.
  std::vector<std::string> Operations() {
    std::vector<std::string> ops;
    // A retried call appears once per attempt, and a request without an operation gives an empty
    // string, so positions match Requests().
    for (const json& r : Requests()) ops.push_back(r.value("operation", ""));
    return ops;
  }

  // Gives one entry per matching call: calls with 2 and then 1 items yield {2, 1}. |field| must be
  // present in each of them, as a const json cannot add a missing key.
  std::vector<size_t> ListSizes(const std::string& operation, const std::string& field) {
    std::vector<size_t> sizes;
    for (const json& r : Requests()) {
      if (r.value("operation", "") != operation) continue;
      const json& list = r["params"][field];
      // A lone value that is not wrapped in an array counts as one item.
      sizes.push_back(list.is_array() ? list.size() : 1);
    }
    return sizes;
  }

  // Reads Keywords only; tests query the state of websites and text ads themselves.
  std::string State(int32_t local_id) {
    return std::to_string(
        Int("select state from Keywords where localId = " + std::to_string(local_id)));
  }
  int64_t ServiceId(int32_t local_id) {
    return Int("select keywordId from Keywords where localId = " + std::to_string(local_id));
  }

  RyxSoapHeader header_;
  std::string dir_;
  std::unique_ptr<Database> db_;
  Statements* statements_ = nullptr;
  // Lines add up over all managers given this report, so tests that compare separate runs create
  // their own.
  UploadReport report_{nullptr};
  // TearDown writes this back even if an assertion ends SetUp before the real value is read.
  int32_t saved_batch_size_ = 2500;
};

}  // namespace upload_test

#endif  // UPLOAD_TESTS_POSTING_FIXTURE_H_
