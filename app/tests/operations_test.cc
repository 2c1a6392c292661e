// The application object's operations on the items, the campaign list, the
// batch transaction, the text helpers and the exchange of files, over a real
// main file and account file in a fresh profile.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/wryx_application.h"
#include "interfaces/WIRyxAdGroupItem.h"
#include "interfaces/WIRyxCampaignItem.h"
#include "interfaces/WIRyxCreativeItem.h"
#include "interfaces/WIRyxCriterionItem.h"
#include "interfaces/WIRyxDbItem.h"
#include "interfaces/WIRyxFormatter.h"
#include "interfaces/WIRyxKeywordItem.h"
#include "interfaces/WIRyxWebsiteItem.h"
#include "platform/local_file.h"
#include "platform/nsIPrefBranch.h"
#include "platform/nsIPrefService.h"
#include "platform/nsMemory.h"
#include "platform/property_bag.h"
#include "service/error_codes.h"
#include "store/base/date_utils.h"
#include "store/base/local_validation.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/schema/db_creator.h"
#include "store/test_support/raw_connections.h"

namespace {

constexpr int64_t kCustomerId = 5150;
// Has to agree with FixedNow, because the campaign tests derive an end date in the past from it.
constexpr int32_t kToday = 20240615;

// PRTime counts microseconds, hence the factor. The seconds stand for 15 June 2024, 12:00 UTC, and
// noon keeps the local date the same from UTC-12 to UTC+11.
PRTime FixedNow() { return static_cast<PRTime>(1718452800) * 1000000; }

// A file that cannot be opened gives an empty string, so a caller that cares about its existence
// has to check that separately.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of a bulk sheet (UTF-16 little-endian after its mark) whose
// characters are all ASCII.
std::string AsciiOfUtf16(const std::string& bytes) {
  std::string text;
  // Starts after the two bytes of the mark and keeps the low byte of each pair: FF FE 41 00 42 00
  // becomes "AB". The bound drops an odd last byte and lets empty input through as empty text.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i]);
  return text;
}

// Gives each test an application with one stored account selected, and helpers that put rows
// straight into its store without going through the application's own slots.
class OperationsTest : public app_test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // The clock is fixed before the application is made, so no date is taken from the real one.
    DateUtils::SetClockForTesting(&FixedNow);
    app_ = new WRyxApplication();
    AccountItem account;
    account.Init("owner@example.com");
    account.set_customer_id(kCustomerId);
    ASSERT_GE(statements()->InsertAccount(&account), 0);
    // Selecting the account opens its file. The raw connection checked next exists only while an
    // account is selected, and Int depends on it.
    db()->SetCurrentAccount(account.login_id());
    ASSERT_NE(RawConnections::Account(*db()), nullptr);
  }
  void TearDown() override {
    // A test that stops early may leave an allocation failure armed, which would then strike
    // during the cleanup below.
    nsMemory::FailNthAllocationForTesting(0);
    // The application is released while its profile still exists, and ProfileTest removes the
    // profile afterwards.
    app_ = nullptr;
    DateUtils::SetClockForTesting(nullptr);
    ProfileTest::TearDown();
  }

  // The pointer is borrowed from app_ and must not be kept past the reset in TearDown.
  Database* db() { return app_->database(); }
  Statements* statements() { return db()->statements(); }

  // Returns the first column of the first row. A query that fails or finds no row gives -999,
  // which no count can equal.
  int64_t Int(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -999;
    // The query runs on the store's own connection, so it also sees rows of a batch that is not
    // yet committed.
    EXPECT_EQ(sqlite3_prepare_v2(RawConnections::Account(*db()), sql.c_str(), -1, &stmt, nullptr),
              SQLITE_OK)
        << sql;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
  }

  // Stores a campaign directly and returns its local id. The defaults describe an active campaign
  // without an end date that the lists show.
  int32_t InsertCampaign(const std::string& name, int32_t targeting = 0, State state = NORMAL,
                         int32_t status = RyxCampaignItem::kStatusActive,
                         int32_t end_date = RyxCampaignItem::kNoEndDate) {
    RyxCampaignItem c;
    // A new campaign has no service id yet and gets -1. Others take the next serial number, which
    // campaigns, ad groups and keywords share: a campaign, an ad group and a keyword stored in
    // that order get 101, 202 and 303.
    c.set_campaign_id(state == NEW ? -1 : 100 + ++serial_);
    c.set_name(name);
    c.set_daily_budget(5000000);
    c.set_start_date(20240101);
    c.set_end_date(end_date);
    c.set_status(status);
    c.set_targeting(targeting);
    c.set_state(state);
    const int32_t id = c.Insert(statements());
    // Remembered so that InsertAdGroup can fill in the parent's service id from its local id.
    service_ids_[id] = c.campaign_id();
    return id;
  }
  int32_t InsertAdGroup(int32_t campaign, const std::string& name, State state = NORMAL) {
    RyxAdGroupItem ag;
    ag.set_ad_group_id(state == NEW ? -1 : 200 + ++serial_);
    ag.set_local_campaign_id(campaign);
    // The campaign has to come from InsertCampaign. For an unknown local id the map would quietly
    // add an entry and give 0.
    ag.set_campaign_id(service_ids_[campaign]);
    ag.set_name(name);
    ag.set_status(RyxAdGroupItem::kStatusEnabled);
    ag.set_state(state);
    const int32_t id = ag.Insert(statements());
    ad_group_service_ids_[id] = ag.ad_group_id();
    return id;
  }
  int32_t InsertKeyword(int32_t ad_group, const std::string& text) {
    RyxKeywordItem k;
    k.set_criterion_id(300 + ++serial_);
    k.set_local_ad_group_id(ad_group);
    // As with campaigns, the ad group has to come from InsertAdGroup, or the service id would be
    // 0.
    k.set_ad_group_id(ad_group_service_ids_[ad_group]);
    k.set_text(text);
    k.set_max_cpc(250000);
    k.set_state(NORMAL);
    return k.Insert(statements());
  }

  // Builds a filter with just the named keys set to true. An empty list gives an empty bag, which
  // is not the same input as a null filter.
  nsCOMPtr<HashPropertyBag> Filter(std::initializer_list<const char*> keys_set_true) {
    nsCOMPtr<HashPropertyBag> bag(new HashPropertyBag());
    for (const char* key : keys_set_true) {
      nsString name;
      name.AssignASCII(key);
      bag->SetPropertyAsBool(name, true);
    }
    return bag;
  }

  // The campaign list as "id:name" texts.
  std::vector<std::string> CampaignList(nsIPropertyBag2* filter) {
    int32_t* ids = nullptr;
    PRUnichar** names = nullptr;
    // The odd start value makes sure that the slot itself writes the count, even for an empty
    // list.
    uint32_t count = 99;
    EXPECT_EQ(app_->GetCampaignLocalIds(filter, &ids, &names, &count), NS_OK);
    std::vector<std::string> rows;
    for (uint32_t i = 0; i < count; ++i) {
      rows.push_back(std::to_string(ids[i]) + ":" +
                     std::string(NS_ConvertUTF16toUTF8(nsString(names[i]))));
      // The caller owns each text as well as the two arrays, so the texts are freed here one by
      // one and the arrays after the loop.
      nsMemory::Free(names[i]);
    }
    // An empty result must not carry allocated arrays, since a caller may skip freeing when the
    // count is 0.
    if (count == 0) {
      EXPECT_EQ(ids, nullptr);
      EXPECT_EQ(names, nullptr);
    }
    nsMemory::Free(ids);
    nsMemory::Free(names);
    return rows;
  }
  // Must build the same form as CampaignList, so that expected and actual rows compare as text.
  static std::string Row(int32_t id, const std::string& name) {
    return std::to_string(id) + ":" + name;
  }

  // Only names a place in the profile. The file need not exist, because exports create it.
  nsCOMPtr<nsIFile> File(const std::string& leaf) {
    nsCOMPtr<nsIFile> file;
    EXPECT_EQ(NS_NewNativeLocalFile(nsCString(profile_ + "/" + leaf), getter_AddRefs(file)), NS_OK);
    return file;
  }

  nsCOMPtr<WRyxApplication> app_;
  // Counts stored items that are not new, across all three kinds, and is the source of their
  // service ids.
  int serial_ = 0;
  // Local id to service id, as a download leaves them.
  std::map<int32_t, int64_t> service_ids_;
  std::map<int32_t, int64_t> ad_group_service_ids_;
};

// ---- New items -------------------------------------------------------------

TEST_F(OperationsTest, CreateDbItemMakesOnlyTheFiveKinds) {
  struct Case {
    const char* name;
    nsIID iid;
    nsresult expected;
  } const cases[] = {
      {"keyword", NS_GET_IID(WIRyxKeywordItem), NS_OK},
      {"website", NS_GET_IID(WIRyxWebsiteItem), NS_OK},
      {"creative", NS_GET_IID(WIRyxCreativeItem), NS_OK},
      {"ad group", NS_GET_IID(WIRyxAdGroupItem), NS_OK},
      {"campaign", NS_GET_IID(WIRyxCampaignItem), NS_OK},
      {"item base", NS_GET_IID(WIRyxDbItem), NS_ERROR_INVALID_ARG},
      {"criterion base", NS_GET_IID(WIRyxCriterionItem), NS_ERROR_INVALID_ARG},
      {"application", NS_GET_IID(WIRyxApplication), NS_ERROR_INVALID_ARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null start value shows that a refused kind clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    ASSERT_EQ(app_->CreateDbItem(c.iid, &object), c.expected);
    if (c.expected != NS_OK) {
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_NE(object, nullptr);
    // The object arrives with one reference owned by the caller. The item pointer takes its own
    // through the query, after which the first can be released without destroying the object.
    nsISupports* held = static_cast<nsISupports*>(object);
    nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(held);
    held->Release();
    ASSERT_TRUE(item);
    // A new unsaved item.
    int32_t local_id = 0;
    EXPECT_EQ(item->GetLocalId(&local_id), NS_OK);
    // A local id of -1 marks an item that has no row yet.
    EXPECT_EQ(local_id, -1);
    void* again = nullptr;
    // Asking the object again for the same interface must give the same address. A different one
    // would mean that the pointer was handed out as another base, and the caller's cast from void
    // would be wrong.
    ASSERT_EQ(item->QueryInterface(c.iid, &again), NS_OK);
    EXPECT_EQ(again, object) << "handed out as the interface asked for";
    static_cast<nsISupports*>(again)->Release();
  }
  EXPECT_EQ(app_->CreateDbItem(NS_GET_IID(WIRyxKeywordItem), nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(Int("select count(*) from campaigns;") + Int("select count(*) from keywords;"), 0)
      << "nothing is stored until Add";
}

TEST_F(OperationsTest, CreatedCampaignIsAddedToTheApplicationsStore) {
  nsCOMPtr<WIRyxCampaignItem> campaign;
  ASSERT_EQ(app_->CreateDbItem(NS_GET_IID(WIRyxCampaignItem),
                               reinterpret_cast<void**>(getter_AddRefs(campaign))),
            NS_OK);
  ASSERT_EQ(campaign->SetName(nsString(u"Spring sale")), NS_OK);
  int32_t local_id = -1;
  // No store is passed in. The created item already knows the application's store, and Add writes
  // to it and returns the new local id.
  ASSERT_EQ(campaign->Add(&local_id), NS_OK);
  ASSERT_GE(local_id, 0);
  EXPECT_EQ(Int("select state from campaigns where localid = " + std::to_string(local_id) + ";"),
            NEW);
  EXPECT_EQ(CampaignList(nullptr), (std::vector<std::string>{Row(local_id, "Spring sale")}));
}

// ---- Campaign list ---------------------------------------------------------

TEST_F(OperationsTest, CampaignListIsEmptyAsCountZeroAndNullArrays) {
  EXPECT_TRUE(CampaignList(nullptr).empty());
  int32_t* ids = nullptr;
  PRUnichar** names = nullptr;
  uint32_t count = 0;
  // Each of the three out parameters is required, while the null filter is accepted and means no
  // filtering.
  EXPECT_EQ(app_->GetCampaignLocalIds(nullptr, nullptr, &names, &count), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->GetCampaignLocalIds(nullptr, &ids, nullptr, &count), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->GetCampaignLocalIds(nullptr, &ids, &names, nullptr), NS_ERROR_NULL_POINTER);
}

TEST_F(OperationsTest, CampaignListShowsTheNineStatesByNameCaseInsensitively) {
  // The names run backwards through the alphabet and alternate in case. Neither insertion order
  // nor plain byte order, which puts "Delta" before "charlie", gives the expected list.
  struct Listed {
    State state;
    const char* name;
  } const listed[] = {
      {NORMAL, "kilo"},
      {IS_EDIT, "Juliet"},
      {DELETED, "india"},
      {NEW, "Hotel"},
      {MOVED_FROM, "golf"},
      {MOVED_TO, "Foxtrot"},
      {MOVED_FROM_EDITED, "echo"},
      {MOVED_TO_IS_EDIT, "Delta"},
      {PROPOSED_NEW, "charlie"},
  };
  // Each name is kept with the local id it received, so that sorting by name moves the ids along.
  std::vector<std::pair<std::string, int32_t>> expected;
  for (const Listed& l : listed) expected.emplace_back(l.name, InsertCampaign(l.name, 0, l.state));
  // Rows of no state the lists show.
  InsertCampaign("alpha", 0, EDITED);
  // These names would come first in the list, so a leaked row would show at once.
  InsertCampaign("bravo", 0, PROPOSED_IS_EDIT);
  InsertCampaign("alpha two", 0, OLD);
  // Mirrors the order expected of the list, which ignores the case of ASCII letters.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
  });
  std::vector<std::string> rows;
  for (const auto& e : expected) rows.push_back(Row(e.second, e.first));
  EXPECT_EQ(CampaignList(nullptr), rows);
  // A bag without keys has to behave exactly like no bag.
  EXPECT_EQ(CampaignList(Filter({})), rows);
}

TEST_F(OperationsTest, CampaignListFilters) {
  // The targeting values 0, 1 and 2 separate the campaigns for the two targeting exclusions. The
  // leading letters a to f make name order equal to insertion order.
  const int32_t search = InsertCampaign("a search", 0);
  const int32_t sites = InsertCampaign("b sites", 1);
  const int32_t other = InsertCampaign("c other targeting", 2);
  // Deleted by its status while its row state stays NORMAL. The filters look at the status,
  // whereas the state alone would list it.
  const int32_t deleted = InsertCampaign("d deleted", 0, NORMAL, RyxCampaignItem::kStatusDeleted);
  const int32_t ended =
      InsertCampaign("e ended", 0, NORMAL, RyxCampaignItem::kStatusActive, kToday - 1);
  // Deleted, but still listed when hidden ones are left out: it holds
  // changes below it.
  const int32_t deleted_changed =
      InsertCampaign("f deleted, changed below", 0, NORMAL, RyxCampaignItem::kStatusDeleted);
  // The count is written by plain SQL, so the campaign looks changed below without any changed ad
  // group or keyword being stored.
  sqlite3_exec(RawConnections::Account(*db()),
               ("update campaigns set changeCount = 1 where localid = " +
                std::to_string(deleted_changed) + ";")
                   .c_str(),
               nullptr, nullptr, nullptr);
  // Only the first campaign gets a keyword, and the second gets a group without one. That tells
  // the ad group filter from the keyword filter, and the remaining campaigns fail both.
  const int32_t with_keyword_group = InsertAdGroup(search, "group");
  InsertKeyword(with_keyword_group, "shoes");
  InsertAdGroup(sites, "empty group");

  const auto all = std::vector<std::string>{
      Row(search, "a search"),         Row(sites, "b sites"),
      Row(other, "c other targeting"), Row(deleted, "d deleted"),
      Row(ended, "e ended"),           Row(deleted_changed, "f deleted, changed below")};
  EXPECT_EQ(CampaignList(nullptr), all);

  // Each case names the keys set to true and the rows that remain. The deleted filter also drops
  // the ended campaign and the deleted one with changes, while the hidden filter keeps the latter.
  // With both set, the stricter one decides.
  struct Case {
    std::initializer_list<const char*> keys;
    std::vector<std::string> rows;
  } const cases[] = {
      {{"exclude_deleted"},
       {Row(search, "a search"), Row(sites, "b sites"), Row(other, "c other targeting")}},
      // Without the preference, deleted and ended ones are hidden unless
      // something below them changed.
      {{"exclude_hidden"},
       {Row(search, "a search"), Row(sites, "b sites"), Row(other, "c other targeting"),
        Row(deleted_changed, "f deleted, changed below")}},
      {{"exclude_deleted", "exclude_hidden"},
       {Row(search, "a search"), Row(sites, "b sites"), Row(other, "c other targeting")}},
      {{"exclude_cpm"},
       {Row(search, "a search"), Row(other, "c other targeting"), Row(deleted, "d deleted"),
        Row(ended, "e ended"), Row(deleted_changed, "f deleted, changed below")}},
      {{"exclude_cpc"}, {Row(sites, "b sites"), Row(other, "c other targeting")}},
      // Targeting outside 0 and 1 survives both exclusions.
      {{"exclude_cpm", "exclude_cpc"}, {Row(other, "c other targeting")}},
      {{"exclude_no_adgroups"}, {Row(search, "a search"), Row(sites, "b sites")}},
      {{"exclude_no_positive_keywords"}, {Row(search, "a search")}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const char* key : c.keys) label += std::string(key) + " ";
    SCOPED_TRACE(label);
    EXPECT_EQ(CampaignList(Filter(c.keys)), c.rows);
  }

  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  nsCOMPtr<nsIPrefBranch> branch;
  ASSERT_EQ(prefs->GetBranch(nullptr, getter_AddRefs(branch)), NS_OK);
  // With the preference off, the hidden filter removes nothing, so the deleted and ended campaigns
  // come back.
  branch->SetBoolPref("application.settings.hideDeletedCampaigns", false);
  EXPECT_EQ(CampaignList(Filter({"exclude_hidden"})), all) << "the preference shows them";
}

TEST_F(OperationsTest, CampaignListShowsPendingProposalsNames) {
  const int32_t campaign = InsertCampaign("Old name");
  // In this state the proposal is not listed as a row of its own. It can show up only through the
  // campaign it belongs to.
  const int32_t proposal = InsertCampaign("New name", 0, PROPOSED_IS_EDIT);
  // Ties the proposal to its campaign: baseid is the listed row and advisoryid the row that holds
  // the proposed values.
  sqlite3_exec(RawConnections::Account(*db()),
               ("insert into CampaignDeltas (baseid, annexid, advisoryid) values (" +
                std::to_string(campaign) + ", 0, " + std::to_string(proposal) + ");")
                   .c_str(),
               nullptr, nullptr, nullptr);
  EXPECT_EQ(CampaignList(nullptr), (std::vector<std::string>{Row(campaign, "Old name")}));
  // The link alone changes nothing. The list looks at proposals only once the account is marked as
  // having them, and then shows the proposed name under the campaign's own local id.
  db()->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
  EXPECT_EQ(CampaignList(nullptr), (std::vector<std::string>{Row(campaign, "New name")}));
}

TEST_F(OperationsTest, CampaignListFailsWithoutAnAccountFileAndOnAFailedCopy) {
  InsertCampaign("one");
  InsertCampaign("two");
  // All three outputs start with dummy values, so the checks after the failure prove that each was
  // reset.
  int32_t* ids = reinterpret_cast<int32_t*>(1);
  PRUnichar** names = reinterpret_cast<PRUnichar**>(1);
  uint32_t count = 7;
  // The name copies: the array, then each text.
  nsMemory::FailNthAllocationForTesting(3);
  EXPECT_EQ(app_->GetCampaignLocalIds(nullptr, &ids, &names, &count), NS_ERROR_OUT_OF_MEMORY);
  // Disarmed before the checks, so that no later allocation in the test can fail by accident.
  nsMemory::FailNthAllocationForTesting(0);
  // By the third allocation part of the result had been made. The caller must see none of it, or
  // it might free or read half a list.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(names, nullptr);

  // An id of -1 leaves no account selected, so there is no file to list from.
  db()->SetCurrentAccount(-1);
  EXPECT_EQ(app_->GetCampaignLocalIds(nullptr, &ids, &names, &count), NS_ERROR_FAILURE);
  EXPECT_EQ(count, 0u);
}

// ---- Batch updates ---------------------------------------------------------

TEST_F(OperationsTest, BatchUpdateNestsWithTheStoresLevels) {
  ASSERT_EQ(app_->BeginBatchUpdate(), NS_OK);
  InsertCampaign("first");
  ASSERT_EQ(app_->BeginBatchUpdate(), NS_OK);
  // Both levels belong to one store transaction, and the second Begin only raises the depth.
  EXPECT_EQ(db()->transaction_depth(), 2);

  testing::internal::CaptureStderr();
  // An inner level cannot be undone alone, so the call is refused and the depth stays as it was.
  // Two End calls are still needed to commit.
  EXPECT_EQ(app_->RollBackBatchUpdate(), NS_ERROR_UNEXPECTED) << "nothing was undone";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: cannot roll back nested transaction.");
  EXPECT_EQ(db()->transaction_depth(), 2) << "both levels stay open";

  EXPECT_EQ(app_->EndBatchUpdate(), NS_OK);
  // sqlite reports 0 here while a transaction is open, which shows that only the last End commits.
  EXPECT_EQ(sqlite3_get_autocommit(RawConnections::Account(*db())), 0)
      << "the inner end commits nothing";
  EXPECT_EQ(app_->EndBatchUpdate(), NS_OK);
  EXPECT_EQ(sqlite3_get_autocommit(RawConnections::Account(*db())), 1);
  EXPECT_EQ(Int("select count(*) from campaigns;"), 1);

  ASSERT_EQ(app_->BeginBatchUpdate(), NS_OK);
  InsertCampaign("second");
  // At depth 1 the rollback is allowed. It undoes the insert and closes the batch, so no End
  // follows.
  EXPECT_EQ(app_->RollBackBatchUpdate(), NS_OK);
  EXPECT_EQ(db()->transaction_depth(), 0);
  EXPECT_EQ(Int("select count(*) from campaigns;"), 1) << "the batch was undone";

  // With nothing open both only say so.
  testing::internal::CaptureStderr();
  // Unbalanced calls still report success, and the only sign of them is the message, written once
  // by each call.
  EXPECT_EQ(app_->EndBatchUpdate(), NS_OK);
  EXPECT_EQ(app_->RollBackBatchUpdate(), NS_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: all outstanding transactions already closed."
            "Error: all outstanding transactions already closed.");
}

TEST_F(OperationsTest, EndBatchUpdateReportsAFailedCommit) {
  // A reader holding the file keeps the commit from taking its lock.
  int previous = DbCreator::SetBusyTimeoutForTesting(0);
  // Deselecting the account and selecting it again opens a new connection while the timeout is 0,
  // so that a blocked commit fails at once and the test does not wait.
  db()->SetCurrentAccount(-1);
  AccountItem account;
  account.Init("owner@example.com");
  // The login id has to be read back from the main file, because SetUp's account item is gone by
  // now.
  ASSERT_TRUE(statements()->FillAccountFromLogin(&account));
  db()->SetCurrentAccount(account.login_id());
  // Restored once the account connection is open, so that connections opened later get the usual
  // timeout.
  DbCreator::SetBusyTimeoutForTesting(previous);
  InsertCampaign("stored");

  sqlite3* reader = nullptr;
  // A second connection to the same file stands in for another reader.
  ASSERT_EQ(sqlite3_open(db()->attached_path().get(), &reader), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "select localid from campaigns;", -1, &read, nullptr),
            SQLITE_OK);
  // Stepping once without finishing keeps the statement active, and with it the reader's shared
  // lock. The batch can still write its row, but the commit needs the file to itself.
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

  ASSERT_EQ(app_->BeginBatchUpdate(), NS_OK);
  InsertCampaign("lost");
  testing::internal::CaptureStderr();
  // The store's busy error must reach the caller as the application's own error code, not as a
  // plain failure.
  EXPECT_EQ(app_->EndBatchUpdate(), NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreBusy));
  testing::internal::GetCapturedStderr();
  // The reader lets go only after the failed commit. Done earlier, the commit would succeed and
  // there would be nothing to test.
  sqlite3_finalize(read);
  sqlite3_close(reader);
  EXPECT_EQ(db()->transaction_depth(), 0);
  // Only the campaign stored before the batch is left. The failed End has also closed the
  // transaction, so the caller must not roll back again.
  EXPECT_EQ(Int("select count(*) from campaigns;"), 1) << "the batch was rolled back";
}

TEST_F(OperationsTest, StatsRefreshWithoutStatisticsJobs) {
  // Both flags start as true, so the false results must have been written by the call.
  bool more = true;
  bool written = true;
  EXPECT_EQ(app_->StatsRefresh(&more, &written), NS_OK);
  EXPECT_FALSE(more) << "the user interface stops polling";
  EXPECT_FALSE(written);
  EXPECT_EQ(app_->StatsRefresh(nullptr, &written), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->StatsRefresh(&more, nullptr), NS_ERROR_NULL_POINTER);
}

// ---- Small operations ------------------------------------------------------

TEST_F(OperationsTest, RegExpHolder) {
  // The three refusals have different codes: no expression set, no place for the result, and null
  // given as the new expression.
  nsCOMPtr<WIRyxRegExp> regexp;
  EXPECT_EQ(app_->GetRegExp(getter_AddRefs(regexp)), NS_ERROR_UNEXPECTED) << "none set yet";
  EXPECT_EQ(app_->GetRegExp(nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->SetRegExp(nullptr), NS_ERROR_INVALID_ARG);
}

TEST_F(OperationsTest, TextAndValidationHelpers) {
  // This slot reports a missing result pointer as an invalid argument, unlike the two text helpers
  // below, which report a null pointer.
  EXPECT_EQ(app_->ClassifyValidationCode(3015, nullptr), NS_ERROR_INVALID_ARG);
  struct ClassCase {
    int32_t code;
    int16_t expected;
  } const classes[] = {{0, 0}, {-5, 4}, {999999, 4}};
  // Code 0 gives class 0. Negative and unknown codes are not errors of the call: they succeed and
  // give class 4.
  for (const ClassCase& c : classes) {
    int16_t classification = -1;
    EXPECT_EQ(app_->ClassifyValidationCode(c.code, &classification), NS_OK);
    EXPECT_EQ(classification, c.expected) << c.code;
  }
  // The slot gives what the validation's own classification gives.
  for (int32_t code : {1001, 2005, 3015, 4029, 5000, 3050}) {
    int16_t classification = -1;
    EXPECT_EQ(app_->ClassifyValidationCode(code, &classification), NS_OK);
    // The unqualified call reaches the store's free function and not the application's slot, so
    // the two are compared code by code.
    EXPECT_EQ(classification, ClassifyValidationCode(code)) << code;
  }

  int32_t width = -1;
  EXPECT_EQ(app_->GetDisplayWidth(nsString(u"ab"), nullptr), NS_ERROR_NULL_POINTER);
  // The two Latin letters count 1 each and the Chinese character 2, which makes 4.
  EXPECT_EQ(app_->GetDisplayWidth(nsString(u"ab\u4e2d"), &width), NS_OK);
  EXPECT_EQ(width, 4) << "a wide character counts two";
  // The braces and the word "keyword:" are left out: "shoes" gives 5 and " now" with its space
  // gives 4, together 9.
  EXPECT_EQ(app_->GetDisplayWidth(nsString(u"{keyword:shoes} now"), &width), NS_OK);
  EXPECT_EQ(width, 9) << "only the default text of an insertion counts";

  bool rtl = true;
  EXPECT_EQ(app_->IsTextRtl(nsString(u"x"), nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->IsTextRtl(nsString(u"shoes"), &rtl), NS_OK);
  EXPECT_FALSE(rtl);
  // Three Hebrew letters. The flag is false from the call before, so true has to come from this
  // one.
  EXPECT_EQ(app_->IsTextRtl(nsString(u"\u05e0\u05e2\u05dc"), &rtl), NS_OK);
  EXPECT_TRUE(rtl);
}

TEST_F(OperationsTest, CreateFormatterOffersTheBulkSheetOnly) {
  nsCOMPtr<WIRyxFormatter> formatter;
  // Format 2 is refused here although ExportSnapshot accepts it for the archive. Only format 1 has
  // a formatter that can be handed out.
  EXPECT_EQ(app_->CreateFormatter(2, getter_AddRefs(formatter)), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(app_->CreateFormatter(3, getter_AddRefs(formatter)), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(app_->CreateFormatter(1, nullptr), NS_ERROR_NULL_POINTER);
  ASSERT_EQ(app_->CreateFormatter(1, getter_AddRefs(formatter)), NS_OK);
  ASSERT_TRUE(formatter);
  // Without a stream nothing can be written.
  nsCOMPtr<WIRyxCampaignItem> campaign;
  ASSERT_EQ(app_->CreateDbItem(NS_GET_IID(WIRyxCampaignItem),
                               reinterpret_cast<void**>(getter_AddRefs(campaign))),
            NS_OK);
  // The formatter can be created without a stream, but a write before it has one must fail, even
  // with a valid item.
  EXPECT_EQ(formatter->WriteItem(campaign), NS_ERROR_UNEXPECTED);
}

TEST_F(OperationsTest, FindDuplicateKeywordsMarksTheAccountsDuplicates) {
  const int32_t campaign = InsertCampaign("campaign");
  const int32_t first = InsertAdGroup(campaign, "first");
  const int32_t second = InsertAdGroup(campaign, "second");
  InsertKeyword(first, "red shoes");
  InsertKeyword(second, "shoes red");
  InsertKeyword(second, "blue hats");
  // The finder does not exist until the first search, which creates it.
  ASSERT_EQ(db()->duplicate_finder(), nullptr);

  // With the first flag false, word order is ignored. "red shoes" and "shoes red" then match
  // although they are in different ad groups, and both are marked, which gives 2 rows.
  ASSERT_EQ(app_->FindDuplicateKeywords(0, false, false, false), NS_OK);
  ASSERT_NE(db()->duplicate_finder(), nullptr);
  const int64_t unordered = Int("select count(*) from FindDuplicatesKeywords;");
  // With the flag true the two texts differ. The drop from 2 rows to 0 also shows that a new
  // search replaces the earlier result and does not add to it.
  ASSERT_EQ(app_->FindDuplicateKeywords(0, true, false, false), NS_OK);
  const int64_t ordered = Int("select count(*) from FindDuplicatesKeywords;");
  EXPECT_EQ(unordered, 2) << "the same words in another order";
  EXPECT_EQ(ordered, 0) << "the word order now matters";
}

// ---- Export and import -----------------------------------------------------

class ExchangeSlotsTest : public OperationsTest {
 protected:
  // Builds one campaign with two groups of one keyword each, and a second campaign with nothing
  // below it. Every level thus has a sibling that a narrower export must leave out.
  void SetUp() override {
    OperationsTest::SetUp();
    first_ = InsertCampaign("First campaign");
    first_group_ = InsertAdGroup(first_, "First group");
    InsertKeyword(first_group_, "red shoes");
    other_group_ = InsertAdGroup(first_, "Other group");
    InsertKeyword(other_group_, "blue hats");
    second_ = InsertCampaign("Second campaign");
  }

  // Exports one context as a bulk sheet and returns its text. A failed export that wrote no file
  // gives an empty text.
  std::string Sheet(int32_t kind, int32_t id, nsresult expected = NS_OK) {
    const std::string path = profile_ + "/sheet.txt";
    // Removes the sheet of an earlier call, so that a failed export cannot be mistaken for a good
    // one by reading old content.
    std::remove(path.c_str());
    EXPECT_EQ(app_->ExportSnapshot(1, File("sheet.txt"), kind, id, false), expected);
    return AsciiOfUtf16(ReadFile(path));
  }

  int32_t first_ = -1, first_group_ = -1, other_group_ = -1, second_ = -1;
};

TEST_F(ExchangeSlotsTest, ExportContextChoosesWhatIsWritten) {
  // Each case lists texts that must appear and texts that must not. A narrow context still brings
  // its parents: the ad group sheet names its campaign, but neither the sibling group nor the
  // other campaign.
  struct Case {
    const char* name;
    int32_t kind;
    int32_t id;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } const cases[] = {
      {"account",
       WRyxApplication::kContextAccount,
       -1,
       {"First campaign", "Second campaign", "red shoes", "blue hats"},
       {}},
      {"campaign",
       WRyxApplication::kContextCampaign,
       first_,
       {"First campaign", "First group", "Other group", "red shoes", "blue hats"},
       {"Second campaign"}},
      {"ad group",
       WRyxApplication::kContextAdGroup,
       first_group_,
       {"First campaign", "First group", "red shoes"},
       {"Second campaign", "Other group", "blue hats"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names are searched for anywhere in the sheet, so the check does not depend on columns or
    // row order.
    const std::string sheet = Sheet(c.kind, c.id);
    for (const std::string& text : c.present)
      EXPECT_NE(sheet.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(sheet.find(text), std::string::npos) << text;
  }
}

TEST_F(ExchangeSlotsTest, ExportHonoursTheHidePreferenceOnlyWhenAsked) {
  InsertCampaign("Gone campaign", 0, NORMAL, RyxCampaignItem::kStatusDeleted);
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  nsCOMPtr<nsIPrefBranch> branch;
  ASSERT_EQ(prefs->GetBranch(nullptr, getter_AddRefs(branch)), NS_OK);
  // The preference stays on for both rounds, so the flag passed to the export is the only thing
  // that differs.
  branch->SetBoolPref("application.settings.hideDeletedCampaigns", true);
  for (bool honour : {false, true}) {
    const std::string path = profile_ + "/sheet.txt";
    std::remove(path.c_str());
    ASSERT_EQ(
        app_->ExportSnapshot(1, File("sheet.txt"), WRyxApplication::kContextAccount, -1, honour),
        NS_OK);
    const std::string sheet = AsciiOfUtf16(ReadFile(path));
    EXPECT_NE(sheet.find("First campaign"), std::string::npos);
    // The comparison covers both rounds: the campaign must be missing when the flag is true and
    // present when it is false.
    EXPECT_EQ(sheet.find("Gone campaign") == std::string::npos, honour) << honour;
  }
}

TEST_F(ExchangeSlotsTest, BadContextMakesNoFile) {
  // Covers kinds outside the known range and ad groups that cannot be found. The id of the first
  // case is valid, so the kind alone causes the refusal.
  struct Case {
    const char* name;
    int32_t kind;
    int32_t id;
  } const cases[] = {
      {"unknown kind", 3, first_},
      {"negative kind", -1, -1},
      {"ad group not stored", WRyxApplication::kContextAdGroup, 9999},
      {"negative ad group", WRyxApplication::kContextAdGroup, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app_->ExportSnapshot(1, File("bad.txt"), c.kind, c.id, false), NS_ERROR_INVALID_ARG);
    // The context has to be checked before the file is opened, otherwise a refused export would
    // leave an empty file behind.
    EXPECT_FALSE(std::ifstream(profile_ + "/bad.txt").good());
  }
  // An unknown format and a missing file are refused in the same way, even with a valid account
  // context.
  EXPECT_EQ(app_->ExportSnapshot(9, File("bad.txt"), 0, -1, false), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(app_->ExportSnapshot(1, nullptr, 0, -1, false), NS_ERROR_INVALID_ARG);
}

TEST_F(ExchangeSlotsTest, ArchiveReadsBackAndImportsAsNoProposals) {
  ASSERT_EQ(
      app_->ExportSnapshot(2, File("account.zip"), WRyxApplication::kContextAccount, -1, false),
      NS_OK);
  const std::string archive = profile_ + "/account.zip";
  // The unzip program checks the archive independently of the application's own reader, so it has
  // to be installed where the test runs.
  ASSERT_EQ(std::system(("unzip -tq '" + archive + "' > /dev/null").c_str()), 0);
  ASSERT_EQ(
      std::system(("unzip -p '" + archive + "' data.xml > '" + profile_ + "/data.xml'").c_str()),
      0);
  const std::string xml = ReadFile(profile_ + "/data.xml");
  // The archive holds the whole account in data.xml, so names from both campaigns and both groups
  // must be there.
  for (const char* text : {"First campaign", "Second campaign", "red shoes", "blue hats"})
    EXPECT_NE(xml.find(text), std::string::npos) << text;

  // The account's own archive differs in nothing.
  EXPECT_EQ(app_->ImportSnapshot(File("account.zip"), nullptr), NS_OK);
  // The three counts cannot be negative, so a sum of 0 means that each is 0. A failed query would
  // add -999 and be noticed as well.
  EXPECT_EQ(Int("select count(*) from campaigns where state >= 10;") +
                Int("select count(*) from adgroups where state >= 10;") +
                Int("select count(*) from keywords where state >= 10;"),
            0);

  // A cut archive is refused and changes nothing.
  const std::string bytes = ReadFile(archive);
  // A zip file keeps its directory at the end, so the first half has lost it and cannot be read as
  // an archive.
  std::ofstream(profile_ + "/cut.zip", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const nsresult cut = app_->ImportSnapshot(File("cut.zip"), nullptr);
  EXPECT_TRUE(NS_FAILED(cut));
  // The upper half of an nsresult holds the severity and the module, the lower half the code.
  // Masking checks where the error comes from without fixing which one it is.
  EXPECT_EQ(static_cast<uint32_t>(cut) & 0xFFFF0000u, 0x810D0000u) << "a code of our own";
  // Still the two campaigns from SetUp, so the refused import left no rows behind.
  EXPECT_EQ(Int("select count(*) from campaigns;"), 2);
}

}  // namespace
