// A real store for the scriptable item objects: a main file with one
// current account and its account file in a fresh directory, the clock at
// noon on 15 June 2024, and functions that write rows as a download would and
// wrap them the way the grid hands them out.
#ifndef ITEMS_TESTS_ITEM_OBJECT_FIXTURE_H_
#define ITEMS_TESTS_ITEM_OBJECT_FIXTURE_H_

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "items/wryx_ad_group_item.h"
#include "items/wryx_campaign_item.h"
#include "items/wryx_creative_item.h"
#include "items/wryx_keyword_item.h"
#include "items/wryx_website_item.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsMemory.h"
#include "store/base/date_utils.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/test_support/raw_connections.h"

namespace item_objects {

// The day on which FixedNow() falls, packed as year, month and day: 2024 * 10000 + 6 * 100 + 15.
// The two constants have to change together, or expected dates no longer match the clock.
constexpr int32_t kToday = 20240615;
constexpr int64_t kCustomerId = 5150;

// PRTime counts microseconds, so the seconds are scaled by a million. The cast comes first so that
// the product is computed in 64 bits; it would overflow a 32-bit int. The hour is noon UTC, which
// keeps the local date the same in time zones less than twelve hours from UTC.
inline PRTime FixedNow() { return static_cast<PRTime>(1718452800) * 1000000; }

// Each test gets its own instance, directory and store. A test inserts rows from the top down,
// passing the result of one Insert function as the parent of the next, and then wraps the row it
// wants to drive through the scriptable interface.
class ItemObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    // The clock is fixed before the store is opened, so that date lookups made while opening it
    // already see the fixed day.
    DateUtils::SetClockForTesting(&FixedNow);
    std::string pattern = testing::TempDir() + "item_objects_XXXXXX";
    // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer.
    // dir_ is assigned only once the directory exists.
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    AccountItem account;
    account.Init("owner@example.com");
    account.set_customer_id(kCustomerId);
    ASSERT_GE(db_->statements()->InsertAccount(&account), 0);
    // The account row has to exist first, and login_id() is read only after InsertAccount has had
    // the item by pointer.
    db_->SetCurrentAccount(account.login_id());
    ASSERT_NE(nullptr, RawConnections::Account(*db_));
  }

  void TearDown() override {
    // Comes first so that an allocation failure armed by a test does not reach the rest of the
    // teardown or the next test.
    nsMemory::FailNthAllocationForTesting(0);
    // The store goes before its directory, so that its files are no longer in use when they are
    // removed. If SetUp stopped early, db_ is still null and the delete does nothing.
    delete db_;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
    DateUtils::SetClockForTesting(nullptr);
  }

  Statements* statements() { return db_->statements(); }
  // The connection of the account file, not of the main file; Exec, Int and Text all run against
  // it.
  sqlite3* file() { return RawConnections::Account(*db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(file(), sql.c_str(), nullptr, nullptr, &error))
        << sql << ": " << (error ? error : "");
    // The message is allocated by SQLite and must go back through sqlite3_free, which accepts the
    // null left by a successful call.
    sqlite3_free(error);
  }

  // The first column of the first row; -999 when there is none.
  int64_t Int(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -999;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(file(), sql.c_str(), -1, &stmt, nullptr)) << sql;
    // stmt stays null when the prepare fails, so the step is skipped and -999 comes back beside
    // the recorded failure. A row whose column is SQL NULL reads as 0, not as -999.
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
  }

  std::string Text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string value = "<none>";
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(file(), sql.c_str(), -1, &stmt, nullptr)) << sql;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      value = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(stmt);
    return value;
  }

  // Marks the account as holding imported proposals. The parents' update
  // counts keep the mark from being cleared as spent when a level ends.
  void SetProposalsPending() {
    db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
    statements()->UpdateAccount(db_->mutable_account());
    // These updates touch only rows that exist now, so insert the campaigns and ad groups before
    // calling this.
    Exec("update campaigns set containsUpdate = 10;");
    Exec("update adgroups set containsUpdate = 10;");
  }

  // ---- Rows as a download writes them ---------------------------------------

  // A campaign on the service: keyword-targeted (targeting 0) on search and
  // content, or site-targeted (1) on content only.
  int32_t InsertCampaign(int32_t targeting, State state = NORMAL, const std::string& name = "") {
    RyxCampaignItem c;
    // A NEW row has no service id yet and gets -1. For the first NORMAL campaign without a name,
    // the id takes serial 1 and becomes 101, the name takes serial 2 and becomes "campaign 2", and
    // an ad group inserted next gets 203.
    c.set_campaign_id(state == NEW ? -1 : 100 + ++serial_);
    c.set_name(name.empty() ? "campaign " + std::to_string(++serial_) : name);
    c.set_daily_budget(5000000);
    c.set_start_date(20240101);
    c.set_end_date(RyxCampaignItem::kNoEndDate);
    c.set_opt_in_content(true);
    // Content is on for both kinds; only this setting differs, with targeting 1 taking
    // kNetworkContent and other values kNetworkSearch.
    c.set_opt_in_search(targeting == 1 ? RyxCampaignItem::kNetworkContent
                                       : RyxCampaignItem::kNetworkSearch);
    c.set_targeting(targeting);
    c.set_languages("en");
    c.set_countries("US");
    c.set_state(state);
    return c.Insert(statements());
  }

  // With both bids left at 0, WRyxAdGroupItem::IsCpm has to ask the campaign; a nonzero max_cpc or
  // max_cpm settles it on the ad group itself.
  int32_t InsertAdGroup(int32_t campaign, const std::string& name, State state = NORMAL,
                        int64_t max_cpc = 0, int64_t max_cpm = 0,
                        int32_t status = RyxAdGroupItem::kStatusEnabled) {
    RyxAdGroupItem ag;
    ag.set_ad_group_id(state == NEW ? -1 : 200 + ++serial_);
    ag.set_local_campaign_id(campaign);
    ag.set_name(name);
    ag.set_max_cpc(max_cpc);
    ag.set_max_cpm(max_cpm);
    ag.set_status(status);
    ag.set_state(state);
    return ag.Insert(statements());
  }

  int32_t InsertKeyword(int32_t ad_group, const std::string& text, State state = NORMAL) {
    RyxKeywordItem k;
    k.set_criterion_id(state == NEW ? -1 : 300 + ++serial_);
    k.set_local_ad_group_id(ad_group);
    k.set_text(text);
    k.set_max_cpc(250000);
    k.set_state(state);
    return k.Insert(statements());
  }

  // The row hangs on the campaign: no ad group, criterion id or bid is set, and serial_ does not
  // advance.
  int32_t InsertCampaignNegativeKeyword(int32_t campaign, const std::string& text,
                                        State state = NORMAL) {
    RyxKeywordItem k;
    k.set_campaign_negative(true);
    k.set_negative(true);
    k.set_local_campaign_id(campaign);
    k.set_text(text);
    k.set_state(state);
    return k.Insert(statements());
  }

  // Built like a keyword but with a CPM bid. Nothing here checks that the ad group's campaign is
  // site-targeted.
  int32_t InsertWebsite(int32_t ad_group, const std::string& url, State state = NORMAL) {
    RyxWebsiteItem w;
    w.set_criterion_id(state == NEW ? -1 : 400 + ++serial_);
    w.set_local_ad_group_id(ad_group);
    w.set_url(url);
    w.set_max_cpm(900000);
    w.set_state(state);
    return w.Insert(statements());
  }

  int32_t InsertCampaignNegativeWebsite(int32_t campaign, const std::string& url,
                                        State state = NORMAL) {
    RyxWebsiteItem w;
    w.set_campaign_negative(true);
    w.set_negative(true);
    w.set_local_campaign_id(campaign);
    w.set_url(url);
    w.set_state(state);
    return w.Insert(statements());
  }

  // Status and state are separate: the status can mark the creative itself as deleted while the
  // row's state stays NORMAL.
  int32_t InsertCreative(int32_t ad_group, const std::string& headline, State state = NORMAL,
                         int32_t status = RyxCreativeItem::STATUS_ENABLED) {
    RyxCreativeItem cr;
    cr.set_creative_id(state == NEW ? -1 : 500 + ++serial_);
    cr.set_local_ad_group_id(ad_group);
    cr.set_headline(headline);
    cr.set_description1("Soft soles");
    cr.set_description2("Free returns");
    cr.set_display_url("shoes.example");
    cr.set_destination_url("http://shoes.example/");
    cr.set_status(status);
    cr.set_state(state);
    return cr.Insert(statements());
  }

  // ---- Objects as the grid and the application hand them out --------------

  // A new object over a fresh raw item (unsaved), or over row |local_id|.
  template <class Object, class Raw>
  nsCOMPtr<Object> Wrap(int32_t local_id = -1, bool has_proposal = false,
                        bool has_conflicting_proposal = false) {
    // The object takes over the raw item but only borrows db_, which TearDown deletes, so keep
    // wrapped objects local to the test body.
    nsCOMPtr<Object> object(new Object(new Raw(), db_, has_proposal, has_conflicting_proposal));
    if (local_id != -1) {
      EXPECT_EQ(NS_OK, object->SetLocalId(local_id)) << local_id;
    }
    return object;
  }
  // The shorthands leave both proposal flags false; call Wrap directly to set them.
  nsCOMPtr<WRyxCampaignItem> Campaign(int32_t id = -1) {
    return Wrap<WRyxCampaignItem, RyxCampaignItem>(id);
  }
  nsCOMPtr<WRyxAdGroupItem> AdGroup(int32_t id = -1) {
    return Wrap<WRyxAdGroupItem, RyxAdGroupItem>(id);
  }
  nsCOMPtr<WRyxKeywordItem> Keyword(int32_t id = -1) {
    return Wrap<WRyxKeywordItem, RyxKeywordItem>(id);
  }
  nsCOMPtr<WRyxWebsiteItem> Website(int32_t id = -1) {
    return Wrap<WRyxWebsiteItem, RyxWebsiteItem>(id);
  }
  nsCOMPtr<WRyxCreativeItem> Creative(int32_t id = -1) {
    return Wrap<WRyxCreativeItem, RyxCreativeItem>(id);
  }

  std::string dir_;
  Database* db_ = nullptr;
  // Shared by the Insert functions and incremented before use, so the ranges from 100, 200 and so
  // on stay apart for the first hundred draws.
  int serial_ = 0;
};

// Takes an id block handed out to script and frees it.
inline std::vector<int32_t> TakeIds(uint32_t count, int32_t* ids) {
  // The ids are copied out before the block is freed; it came from nsMemory and must return there.
  std::vector<int32_t> out(ids, ids + count);
  nsMemory::Free(ids);
  return out;
}

// Takes a text array handed out to script (texts and array) and frees it.
inline std::vector<std::u16string> TakeTexts(uint32_t count, PRUnichar** texts) {
  std::vector<std::u16string> out;
  for (uint32_t i = 0; i < count; ++i) {
    // Reads up to the terminating zero, so each entry must be a non-null, terminated text. The
    // array itself is freed last because the loop still needs its pointers.
    out.emplace_back(texts[i]);
    nsMemory::Free(texts[i]);
  }
  nsMemory::Free(texts);
  return out;
}

}  // namespace item_objects

#endif  // ITEMS_TESTS_ITEM_OBJECT_FIXTURE_H_
