// The statement catalogue over real files: every entry prepares on its own
// connection with the parameters its users bind, and the entries whose
// selections carry business rules pick the right rows.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/statements.h"

namespace {

using Entry = Statements::Entry;
constexpr int kEntryCount = Statements::kRegularEntryCount;

// Includes the catalogue with a macro that keeps only each name as text. The helpers index the
// result with an Entry, so the names have to stand in the order of the enum; they appear only in
// failure messages.
const char* const kEntryName[] = {
#define RYX_STATEMENT(name, text) #name,
#include "store/items/statement_catalogue.inc"
#undef RYX_STATEMENT
};

// Adding or removing an entry stops the build here. The counts and ranges in
// ExpectedParameterCount depend on the same list and need a look at the same time.
static_assert(kEntryCount == 295, "the catalogue holds 295 entries");

// States and codes the fixtures write.
enum {
  kNormal = 1,
  // The base row of an edit. The pending change sits in a second row with state kIsEdit, and a row
  // in a delta table links the two.
  kEdited = 2,
  kIsEdit = 3,
  kDeleted = 4,
  kNew = 5,
  kMovedFrom = 6,
  // The new half of a move, which waits for upload. The old half, kMovedFrom, does not.
  kMovedTo = 7,
  kProposedNew = 15,
};
// A campaign status, not a state: it is written to the status column and keeps the campaign and
// the items below it out of both the posted and the held selections.
constexpr int kScratchpad = 50;
// One code per kind, each of which is enough to hold an item back from posting: 1001 for
// campaigns, 2001 for ad groups, 3001 for keywords and 4001 for creatives.
constexpr int kRedCampaignCode = 1001;
constexpr int kRedAdGroupCode = 2001;
constexpr int kRedKeywordCode = 3001;
constexpr int kRedCreativeCode = 4001;
// On a keyword, this code makes the validation selection report 1 even when kRedKeywordCode is
// present too.
constexpr int kKeywordPassedPcf = 3015;

// A leading '*' in an entry's text marks the main database. It is not SQL and has to be skipped
// before the text is compared with what was compiled.
bool RunsOnMain(Entry entry) { return Statements::entry_sql[entry][0] == '*'; }

using Row = std::vector<int64_t>;

class StatementCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "catalogueXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    // The account gets a file of its own, ryx_777.db beside ryx.db, which is why TearDown unlinks
    // two files.
    ASSERT_TRUE(db_->Attach(777));
    statements_ = db_->statements();
    // Both raw handles are borrowed from db_: the tests write rows and read error messages through
    // them but never close them, and they must not be used once TearDown has deleted db_.
    main_db_ = RawConnections::Main(*db_);
    account_db_ = RawConnections::Account(*db_);
  }

  void TearDown() override {
    delete db_;
    unlink((dir_ + "/ryx.db").c_str());
    unlink((dir_ + "/ryx_777.db").c_str());
    // rmdir succeeds only on an empty directory, so it comes after both unlinks.
    rmdir(dir_.c_str());
  }

  sqlite3* ConnectionOf(Entry entry) { return RunsOnMain(entry) ? main_db_ : account_db_; }

  // The store's prepared handle of an entry.
  sqlite3_stmt* Stmt(Entry entry) {
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. A failed
    // prepare is therefore reported and the function goes on, so callers such as Run check the
    // handle for null.
    EXPECT_EQ(SQLITE_OK, statements_->PrepEntry(entry))
        << kEntryName[entry] << ": " << sqlite3_errmsg(ConnectionOf(entry));
    return statements_->statement(entry);
  }

  // Runs an entry with integer parameters bound from 1 and returns its rows.
  std::vector<Row> Run(Entry entry, const std::vector<int64_t>& params = {1}) {
    sqlite3_stmt* stmt = Stmt(entry);
    std::vector<Row> rows;
    if (!stmt) return rows;
    for (size_t i = 0; i < params.size(); ++i)
      sqlite3_bind_int64(stmt, static_cast<int>(i + 1), params[i]);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      Row row;
      // Every column is read as an integer, so a NULL shows up as 0 in the row. That suits ids,
      // classes and flags, but text columns cannot be compared this way.
      for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        row.push_back(sqlite3_column_int64(stmt, c));
      rows.push_back(row);
    }
    // The loop ends at the first result that is not a row. Anything but SQLITE_DONE means the
    // statement failed partway and the rows collected so far may be incomplete.
    EXPECT_EQ(SQLITE_DONE, rc) << kEntryName[entry] << ": " << sqlite3_errmsg(ConnectionOf(entry));
    // The handle belongs to the catalogue and serves later runs, so it is reset and not finalized.
    // Without the reset the next binds would be refused, and without clearing, a later run with
    // fewer parameters would see the old values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rows;
  }

  // The set hides row order and repeated ids. Tests that care about either, or about other
  // columns, call Run directly.
  std::set<int64_t> FirstColumn(Entry entry, const std::vector<int64_t>& params = {1}) {
    std::set<int64_t> ids;
    for (const Row& row : Run(entry, params)) ids.insert(row[0]);
    return ids;
  }

  void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error))
        << sql << ": " << (error ? error : "");
    // SQLite allocates the message, so it has to be released with sqlite3_free, which accepts the
    // null left by a successful call.
    sqlite3_free(error);
  }

  int64_t Insert(const std::string& sql) {
    Exec(account_db_, sql);
    // The last rowid is kept per connection, so it has to be read from the connection that ran the
    // insert and before another insert replaces it. Callers use it as the new row's local id.
    return sqlite3_last_insert_rowid(account_db_);
  }

  // The budget comes before the status, so a scratchpad campaign has to spell out both:
  // AddCampaign(kNew, 1, kScratchpad) has a budget of 1 and the status 50.
  int64_t AddCampaign(int state, int64_t budget = 1000000, int status = 0) {
    return Insert(
        "insert into Campaigns (campaignId, name, dailyBudget, status, state)"
        " values (-1, 'c', " +
        std::to_string(budget) + ", " + std::to_string(status) + ", " + std::to_string(state) +
        ")");
  }
  // A change_count above zero marks an ad group as changed below, even when its own state is
  // kNormal.
  int64_t AddAdGroup(int64_t campaign, int state, int change_count = 0) {
    return Insert(
        "insert into AdGroups (localCampaignId, name, status, state, changeCount)"
        " values (" +
        std::to_string(campaign) + ", 'ag', 0, " + std::to_string(state) + ", " +
        std::to_string(change_count) + ")");
  }
  // A keyword hangs either on an ad group or directly on a campaign, and the parent it lacks is
  // passed as -1. AddKeyword(ad_group, -1, state) makes an ordinary keyword and AddKeyword(-1,
  // campaign, state) a campaign negative. The negative column is 0 for both, so only the parents
  // tell them apart. AddWebsite follows the same rule.
  int64_t AddKeyword(int64_t ad_group, int64_t campaign, int state,
                     const std::string& exemption = "") {
    return Insert(
        "insert into Keywords (localAdGroupId, localCampaignId, text, state,"
        " exemptionRequest, negative) values (" +
        std::to_string(ad_group) + ", " + std::to_string(campaign) + ", 'kw', " +
        std::to_string(state) + ", '" + exemption + "', 0)");
  }
  int64_t AddWebsite(int64_t ad_group, int64_t campaign, int state) {
    return Insert(
        "insert into Websites (localAdGroupId, localCampaignId, url, state,"
        " exemptionRequest, negative) values (" +
        std::to_string(ad_group) + ", " + std::to_string(campaign) + ", 'http://a.example', " +
        std::to_string(state) + ", '', 0)");
  }
  // The deleted and disapproved flags are independent of the state: a creative in state kIsEdit
  // with deleted set to 1 is an edit that removes it.
  int64_t AddCreative(int64_t ad_group, int state, int deleted = 0, int disapproved = 0) {
    return Insert(
        "insert into Creatives (localAdGroupId, deleted, disapproved, state,"
        " exemptionRequest) values (" +
        std::to_string(ad_group) + ", " + std::to_string(deleted) + ", " +
        std::to_string(disapproved) + ", " + std::to_string(state) + ", '')");
  }
  // Table and column have to be passed as a matching pair, because each code table names its id
  // column after its own kind. An item can carry several codes, one row for each call.
  void AddCode(const char* table, const char* column, int64_t id, int code) {
    Exec(account_db_, std::string("insert into ") + table + " (" + column + ", code) values (" +
                          std::to_string(id) + ", " + std::to_string(code) + ")");
  }
  // Links the base row of an edit to the row carrying the change, in that order. With base and
  // annex swapped, a cut from 5000000 to 4000000 would look like a raise.
  void AddDelta(const char* table, int64_t base, int64_t annex, int64_t advisory = -1) {
    Exec(account_db_, std::string("insert into ") + table +
                          " (baseId, annexId, advisoryId) values (" + std::to_string(base) + ", " +
                          std::to_string(annex) + ", " + std::to_string(advisory) + ")");
  }

  std::string dir_;
  Database* db_ = nullptr;
  Statements* statements_ = nullptr;
  sqlite3* main_db_ = nullptr;
  sqlite3* account_db_ = nullptr;
};

// How many parameters the users of each entry bind. Named parameters that a
// text uses several times count once.
int ExpectedParameterCount(int entry) {
  // This map is consulted before the ranges below, so an entry listed here keeps its own count
  // even where a family's range would cover it too.
  static const std::map<int, int> kCounts = {
      // Item inserts and updates: the kinds' bind orders, plus the local id of
      // an update. The creative insert takes no exemption request.
      {Statements::kInsertCampaign, 14},
      {Statements::kInsertAdGroup, 9},
      {Statements::kInsertKeyword, 15},
      {Statements::kInsertWebsite, 13},
      {Statements::kInsertCreative, 11},
      {Statements::kUpdateCampaign, 14},
      {Statements::kUpdateAdGroup, 10},
      {Statements::kUpdateKeyword, 16},
      {Statements::kUpdateKeywordServiceFields, 5},
      {Statements::kUpdateWebsite, 14},
      {Statements::kUpdateCreative, 13},
      {Statements::kIdFromRemoteKeyword, 2},
      {Statements::kIdFromRemoteWebsite, 2},
      {Statements::kIdFromCampaignAttributes, 1},
      {Statements::kIdFromAdGroupAttributes, 2},
      {Statements::kIdFromNewCampaignAttributes, 2},
      {Statements::kIdFromNewAdGroupAttributes, 3},
      {Statements::kIdFromNewKeywordAttributes, 6},
      {Statements::kIdFromNewWebsiteAttributes, 5},
      {Statements::kIdFromNewCreativeAttributes, 7},
      {Statements::kIdFromKeywordAttributes, 4},
      {Statements::kIdFromWebsiteAttributes, 3},
      {Statements::kIdFromCampaignNegativeAttributes, 3},
      {Statements::kIdFromCampaignNegativeWebsiteAttributes, 2},
      {Statements::kIdFromCreativeAttributes, 6},
      {Statements::kGetContainedIdsCreative, 2},
      {Statements::kInsertAccount, 14},
      {Statements::kInsertAccountLogin, 3},
      {Statements::kUpdateAccount, 15},
      {Statements::kGetAccountLoginIds, 0},
      {Statements::kUpdateAccountUploadState, 6},
      {Statements::kInsertCampaignStat, 12},
      {Statements::kInsertAdGroupStat, 12},
      {Statements::kInsertKeywordStat, 12},
      {Statements::kInsertWebsiteStat, 12},
      {Statements::kInsertCreativeStat, 12},
      {Statements::kFindInterval, 4},
      {Statements::kInsertInterval, 5},
      {Statements::kAddCampaignChangeCounts, 3},
      {Statements::kAddAdGroupChangeCounts, 3},
      {Statements::kAddChangeCountsToAdGroupCampaign, 3},
      {Statements::kSetCampaignContainsUpdate, 2},
      {Statements::kSetAdGroupContainsUpdate, 2},
      {Statements::kGetMatchingBaseKeyword, 4},
      {Statements::kGetMatchingBaseWebsite, 3},
      {Statements::kFindClique, 4},
      {Statements::kInsertClique, 5},
      {Statements::kInsertCliqueKeyword, 2},
      {Statements::kUpdateCliqueSize, 2},
      {Statements::kUpdateUploadProgress, 4},
  };
  auto found = kCounts.find(entry);
  if (found != kCounts.end()) return found->second;
  // Families with a shared count.
  auto in = [entry](int first, int last) { return entry >= first && entry <= last; };
  // Both ends of a range are included and are compared by enum value. The result thus depends on
  // the catalogue's order: an entry inserted between two ends takes on that family's count without
  // being named here.
  if (in(Statements::kUpdateCampaignState, Statements::kUpdateCampaignTargeting)) return 2;
  if (in(Statements::kInsertCampaignDelta, Statements::kInsertCreativeDelta)) return 3;
  if (in(Statements::kRemoveDeltaCampaign, Statements::kRemoveDeltaCreative)) return 2;
  if (in(Statements::kUpdateDeltaCampaign, Statements::kUpdateDeltaCreative)) return 4;
  if (in(Statements::kSetRemoteParentsAdGroup, Statements::kSetRemoteParentsCreative)) return 2;
  if (in(Statements::kInsertCampaignErrWarn, Statements::kAdjustCodeCountAdGroup)) return 3;
  if (in(Statements::kRemoveErrorCodeCampaign, Statements::kRemoveErrorCodeCreative)) return 2;
  if (in(Statements::kGetValidationDetailsCreative, Statements::kHasCodeAdGroup)) return 2;
  if (in(Statements::kRemoveCodeFromAdGroupKeywords, Statements::kRemoveCodeFromCampaignAdGroups))
    return 2;
  if (in(Statements::kReparentAdGroups, Statements::kReparentCreatives)) return 2;
  // Whole-table statements and transactions.
  if (in(Statements::kDeleteAllKeywords, Statements::kClearDanglingCampaignAdvisories)) return 0;
  if (in(Statements::kClearCampaignsContainsUpdate, Statements::kAccountHasUpdates)) return 0;
  if (in(Statements::kAddToMultipleTextList, Statements::kClearFindDuplicatesKeywords)) return 0;
  if (entry == Statements::kDeleteSingletonCliques || entry == Statements::kFindDuplicateCampaigns)
    return 0;
  if (entry == Statements::kFillUploadProgress || entry == Statements::kClearUploadProgress)
    return 0;
  if (in(Statements::kBeginTransaction, Statements::kEndMainTransaction)) return 0;
  // Everything else takes one value: an id, or the skeletons' parameter that
  // plays no part.
  return 1;
}

TEST_F(StatementCatalogueTest, EveryEntryPreparesOnItsConnectionWithItsUsersParameters) {
  for (int i = 0; i < kEntryCount; ++i) {
    Entry entry = static_cast<Entry>(i);
    // Derived from the entry's place in the enum and not from its text, so that it gives an
    // independent check of the '*' marker that RunsOnMain reads.
    bool main = (i >= Statements::kInsertAccount && i <= Statements::kDeleteAccountUploadState) ||
                i == Statements::kBeginMainTransaction || i == Statements::kEndMainTransaction;
    EXPECT_EQ(main, RunsOnMain(entry)) << kEntryName[i];

    // Rebuilds the text that should have been compiled: + 1 steps over the '*' of a main entry,
    // then the tokens are replaced. A '#' that remains is a token without a replacement.
    std::string sql = Statements::DoSubstitution(Statements::entry_sql[i] + (main ? 1 : 0));
    EXPECT_EQ(std::string::npos, sql.find('#')) << kEntryName[i] << " keeps a token";
    sqlite3_stmt* stmt = Stmt(entry);
    // The calls below need a real statement, so a null handle ends the test here, while the EXPECT
    // checks only report a mismatch and let the loop go on to the next entry.
    ASSERT_NE(nullptr, stmt) << kEntryName[i] << "\n" << sql;
    EXPECT_EQ(main ? main_db_ : account_db_, sqlite3_db_handle(stmt)) << kEntryName[i];
    // Only the first statement of a text is compiled: nothing may follow it.
    EXPECT_EQ(sql, sqlite3_sql(stmt)) << kEntryName[i];
    EXPECT_EQ(ExpectedParameterCount(i), sqlite3_bind_parameter_count(stmt)) << kEntryName[i];
  }
}

// Every changed campaign that is not on the scratchpad is posted in the first
// pass, posted with the budget decreases, or unpostable: exactly one of them.
TEST_F(StatementCatalogueTest, BudgetDecreasesAreSeparatedFromOtherCampaignChanges) {
  int64_t fresh = AddCampaign(kNew);
  // This and the next pairs are a base with a budget of 5000000 and its edit. Edits to 5000000 and
  // 6000000 belong to the first pass, and the one to 4000000 waits for the pass with the
  // decreases. The base rows themselves must not turn up in any result.
  int64_t same_base = AddCampaign(kEdited, 5000000);
  int64_t same = AddCampaign(kIsEdit, 5000000);
  AddDelta("CampaignDeltas", same_base, same);
  int64_t lower_base = AddCampaign(kEdited, 5000000);
  int64_t lower = AddCampaign(kIsEdit, 4000000);
  AddDelta("CampaignDeltas", lower_base, lower);
  int64_t raise_base = AddCampaign(kEdited, 5000000);
  int64_t raise = AddCampaign(kIsEdit, 6000000);
  AddDelta("CampaignDeltas", raise_base, raise);
  // This edit lowers the budget from 5000000 to 1000000 and also carries a red code. Being invalid
  // takes precedence, so it has to appear among the unpostable campaigns and not among the
  // decreases.
  int64_t invalid_lower_base = AddCampaign(kEdited, 5000000);
  int64_t invalid_lower = AddCampaign(kIsEdit, 1000000);
  AddDelta("CampaignDeltas", invalid_lower_base, invalid_lower);
  AddCode("CampaignErrWarn", "localCampaignId", invalid_lower, kRedCampaignCode);
  // No delta row names a base for this edit, so there is no earlier budget to compare with and it
  // goes out in the first pass, even with a budget of 1.
  int64_t orphan_edit = AddCampaign(kIsEdit, 1);
  // A red code holds back a deletion just as it holds back an edit.
  int64_t invalid_deleted = AddCampaign(kDeleted);
  AddCode("CampaignErrWarn", "localCampaignId", invalid_deleted, kRedCampaignCode);
  // Neither this campaign nor the next may appear in a result: this one is new but on the
  // scratchpad, and the next is unchanged.
  AddCampaign(kNew, 1000000, kScratchpad);
  AddCampaign(kNormal);

  EXPECT_EQ((std::set<int64_t>{fresh, same, raise, orphan_edit}),
            FirstColumn(Statements::kSelectCampaignsToPost));
  EXPECT_EQ((std::set<int64_t>{lower}),
            FirstColumn(Statements::kSelectCampaignBudgetDecreasesToPost));
  EXPECT_EQ((std::set<int64_t>{invalid_lower, invalid_deleted}),
            FirstColumn(Statements::kSelectUnpostableCampaigns));
  for (const Row& row : Run(Statements::kSelectCampaignsToPost)) EXPECT_EQ(-1, row[1]);
}

// Each ToPost entry and its Unpostable partner split the changed items of
// non-scratchpad campaigns between them without overlap.
TEST_F(StatementCatalogueTest, PostableAndUnpostablePartitionTheChangedItems) {
  int64_t campaign = AddCampaign(kNormal);
  // A new campaign with a red code takes everything below it along. bad_ad_group, w_parent,
  // n_parent and nw_held have no codes of their own and still end up on the held side.
  int64_t new_campaign = AddCampaign(kNew);
  AddCode("CampaignErrWarn", "localCampaignId", new_campaign, kRedCampaignCode);
  int64_t scratch = AddCampaign(kNew, 1, kScratchpad);

  int64_t ad_group = AddAdGroup(campaign, kNormal);
  int64_t bad_ad_group = AddAdGroup(new_campaign, kNew);
  int64_t new_ad_group = AddAdGroup(campaign, kNew);
  AddCode("AdGroupErrWarn", "localAdGroupId", new_ad_group, kRedAdGroupCode);
  int64_t lacking = AddAdGroup(campaign, kIsEdit);
  // 2012 does not stop the ad group itself, which is expected among the posted ones, but it holds
  // back the new keyword k_waits below it.
  AddCode("AdGroupErrWarn", "localAdGroupId", lacking, 2012);
  int64_t scratch_ad_group = AddAdGroup(scratch, kNew);

  // Keywords: valid in a good ad group; valid under an invalid new ad group;
  // invalid; waiting for creatives; and on the scratchpad.
  int64_t k_ok = AddKeyword(ad_group, -1, kNew);
  int64_t k_parent = AddKeyword(new_ad_group, -1, kNew);
  // Its ad group and campaign are both in order, so only the keyword's own code can hold it back.
  int64_t k_red = AddKeyword(ad_group, -1, kIsEdit);
  AddCode("KeywordErrWarn", "localKeywordId", k_red, kRedKeywordCode);
  int64_t k_waits = AddKeyword(lacking, -1, kNew);
  // This keyword and the next keep no id, because they must be in neither set: one is on the
  // scratchpad, the other is unchanged.
  AddKeyword(scratch_ad_group, -1, kNew);
  AddKeyword(ad_group, -1, kNormal);
  // A website of the ad group lacking creatives does not wait.
  int64_t w_ok = AddWebsite(lacking, -1, kNew);
  int64_t w_parent = AddWebsite(bad_ad_group, -1, kDeleted);
  // Campaign negatives: on a campaign on the service, or on an invalid new one.
  int64_t n_ok = AddKeyword(-1, campaign, kNew);
  int64_t n_parent = AddKeyword(-1, new_campaign, kNew);
  int64_t nw_held = AddWebsite(-1, new_campaign, kMovedTo);
  // Creatives: a disapproved one is posted only as a deletion.
  int64_t cr_ok = AddCreative(ad_group, kNew);
  int64_t cr_disapproved = AddCreative(ad_group, kIsEdit, 0, 1);
  // Differs from cr_disapproved only in its deleted flag, and that alone moves it from the held
  // side to the posted one.
  int64_t cr_deleted_disapproved = AddCreative(ad_group, kIsEdit, 1, 1);
  int64_t cr_red = AddCreative(ad_group, kNew);
  AddCode("CreativeErrWarn", "localCreativeId", cr_red, kRedCreativeCode);
  // Items of every other state, where the changed ones would be posted, are
  // neither: the old halves of moves (6 and 8) among them, which lie in the
  // range that the indexes of rows waiting for upload hold.
  for (int state = kNormal; state <= 17; ++state) {
    // States 3, 4, 5, 7 and 9 wait for upload and are skipped. The 12 others up to 17 get one row
    // of each of the seven sorts below, 84 rows in all, under parents that would not hold them
    // back.
    if (state == kIsEdit || state == kDeleted || state == kNew || state == kMovedTo || state == 9)
      continue;
    AddCampaign(state);
    AddAdGroup(campaign, state);
    AddKeyword(ad_group, -1, state);
    AddWebsite(ad_group, -1, state);
    AddKeyword(-1, campaign, state);
    AddWebsite(-1, campaign, state);
    AddCreative(ad_group, state);
  }

  struct Case {
    Entry to_post;
    Entry unpostable;
    // posted and held list the complete results, so a row from the loop above that slips into a
    // selection fails the test just as a missing one does.
    std::set<int64_t> posted;
    std::set<int64_t> held;
  } const cases[] = {
      {Statements::kSelectCampaignsToPost,
       Statements::kSelectUnpostableCampaigns,
       {},
       {new_campaign}},
      {Statements::kSelectAdGroupsToPost,
       Statements::kSelectUnpostableAdGroups,
       {lacking},
       {bad_ad_group, new_ad_group}},
      {Statements::kSelectKeywordsToPost,
       Statements::kSelectUnpostableKeywords,
       {k_ok},
       {k_parent, k_red, k_waits}},
      {Statements::kSelectWebsitesToPost,
       Statements::kSelectUnpostableWebsites,
       {w_ok},
       {w_parent}},
      {Statements::kSelectCampaignNegativesToPost,
       Statements::kSelectUnpostableCampaignNegatives,
       {n_ok},
       {n_parent}},
      {Statements::kSelectCampaignNegativeWebsitesToPost,
       Statements::kSelectUnpostableCampaignNegativeWebsites,
       {},
       {nw_held}},
      {Statements::kSelectCreativesToPost,
       Statements::kSelectUnpostableCreatives,
       {cr_ok, cr_deleted_disapproved},
       {cr_disapproved, cr_red}},
  };
  // The same from the item tables' indexes of rows waiting for upload and,
  // once they are dropped, from the tables.
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "without the indexes");
    // The drop is not undone, so the indexed round has to come first. The expected sets are the
    // same in both rounds: the indexes may change how rows are found but not which ones.
    if (!indexed) {
      Exec(account_db_,
           "drop index cpendingindex; drop index agpendingindex; drop index "
           "kpendingindex; drop index wpendingindex; drop index crpendingindex;");
    }
    for (const Case& c : cases) {
      EXPECT_EQ(c.posted, FirstColumn(c.to_post)) << kEntryName[c.to_post];
      EXPECT_EQ(c.held, FirstColumn(c.unpostable)) << kEntryName[c.unpostable];
    }
    // Rows name the item's campaign.
    EXPECT_EQ((std::vector<Row>{{k_ok, campaign}}), Run(Statements::kSelectKeywordsToPost));
    // A campaign negative names its campaign in its own row, whereas k_ok above stores -1 there
    // and can reach its campaign only through its ad group. Comparing whole rows also reveals an
    // id returned twice, which the sets above would hide.
    EXPECT_EQ((std::vector<Row>{{n_parent, new_campaign}}),
              Run(Statements::kSelectUnpostableCampaignNegatives));
  }
}

// The second column is 4 for a keyword with a red code and 0 for one without codes. The keyword
// called passed gives 1, because 3015 outweighs the 3001 it also carries.
TEST_F(StatementCatalogueTest, KeywordsToValidateTrustAPassedPolicyCheck) {
  int64_t campaign = AddCampaign(kNormal, 1, kScratchpad);  // status plays no part
  int64_t ad_group = AddAdGroup(campaign, kNormal);
  int64_t passed = AddKeyword(ad_group, -1, kIsEdit);
  AddCode("KeywordErrWarn", "localKeywordId", passed, kKeywordPassedPcf);
  AddCode("KeywordErrWarn", "localKeywordId", passed, kRedKeywordCode);
  int64_t red = AddKeyword(ad_group, -1, kNew);
  AddCode("KeywordErrWarn", "localKeywordId", red, kRedKeywordCode);
  int64_t clean = AddKeyword(ad_group, -1, kMovedTo);
  // Written without AddKeyword so that exemptionRequest is not set at all, where the helper would
  // store an empty text. Such a row has to be selected like one with no request.
  int64_t null_request = Insert(
      "insert into Keywords (localAdGroupId, localCampaignId, text, state)"
      " values (" +
      std::to_string(ad_group) + ", -1, 'k', 5)");
  AddKeyword(ad_group, -1, kNew, "please");  // asks for an exemption: not sent
  AddKeyword(ad_group, -1, kDeleted);        // deletions are not checked
  AddKeyword(ad_group, -1, kNormal);
  AddKeyword(-1, campaign, kNew);  // campaign negatives are not checked

  std::vector<Row> rows = Run(Statements::kSelectKeywordsToValidate);
  // The order of the rows is not under test. Sorting puts them in order of local id, which grows
  // with each insert, and so in the order in which the keywords were created above.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ((std::vector<Row>{{passed, 1, campaign},
                              {red, 4, campaign},
                              {clean, 0, campaign},
                              {null_request, 0, campaign}}),
            rows);
}

// An ad group that is new, a pending edit or changed below needs at least one creative that is not
// deleted, disapproved, merely proposed or marked with a red code. One that is untouched, kEdited
// or kDeleted gives 1 without having any creative.
TEST_F(StatementCatalogueTest, AdGroupHasActiveCreative) {
  int64_t campaign = AddCampaign(kNormal);
  struct Case {
    const char* what;
    int state;
    int change_count;
    std::vector<std::vector<int>> creatives;  // state, deleted, disapproved, red
    bool expected;
  } const cases[] = {
      {"untouched ad group needs no creative", kNormal, 0, {}, true},
      {"changed below", kNormal, 2, {}, false},
      {"new without creatives", kNew, 0, {}, false},
      {"new with a serving creative", kNew, 0, {{kNew, 0, 0, 0}}, true},
      {"only a deleted creative", kNew, 0, {{kNew, 1, 0, 0}}, false},
      {"only a disapproved creative", kIsEdit, 0, {{kNormal, 0, 1, 0}}, false},
      {"only an invalid creative", kNew, 0, {{kNew, 0, 0, 1}}, false},
      {"only a proposed creative", kNew, 0, {{kProposedNew, 0, 0, 0}}, false},
      {"edited on the service side", kEdited, 0, {}, true},
      {"locally deleted", kDeleted, 0, {}, true},
  };
  for (const Case& c : cases) {
    // Every case gets an ad group of its own, so a creative from one case cannot satisfy another.
    int64_t ad_group = AddAdGroup(campaign, c.state, c.change_count);
    for (const auto& cr : c.creatives) {
      int64_t id = AddCreative(ad_group, cr[0], cr[1], cr[2]);
      if (cr[3]) AddCode("CreativeErrWarn", "localCreativeId", id, kRedCreativeCode);
    }
    // The entry has to return exactly one row holding 1 or 0, also when the ad group has no
    // creatives; an empty result would fail here.
    EXPECT_EQ((std::vector<Row>{{c.expected ? 1 : 0}}),
              Run(Statements::kAdGroupHasActiveCreative, {ad_group}))
        << c.what;
  }

  // A served base creative whose pending edit is invalid keeps serving.
  int64_t ad_group = AddAdGroup(campaign, kIsEdit);
  // The ad group is a pending edit and so does need a creative. The edit row below has a red code
  // and cannot count, so the 1 has to come from this base row.
  int64_t base = AddCreative(ad_group, kEdited);
  int64_t edit = AddCreative(ad_group, kIsEdit);
  AddCode("CreativeErrWarn", "localCreativeId", edit, kRedCreativeCode);
  AddDelta("CreativeDeltas", base, edit);
  EXPECT_EQ((std::vector<Row>{{1}}), Run(Statements::kAdGroupHasActiveCreative, {ad_group}));
}

TEST_F(StatementCatalogueTest, ClearStatsDeletesAllOrOnlyStaleEndedIntervals) {
  auto add_interval = [this](int end, int stale) {
    return Insert(
        "insert into StatsIntervals (accountId, intervalStartDate,"
        " intervalEndDate, goesStale) values (1, 20230101, " +
        std::to_string(end) + ", " + std::to_string(stale) + ")");
  };
  // The id is not kept, because this is the one interval that the first run has to delete: it goes
  // stale and ended before 20240201.
  add_interval(20240101, 1);
  int64_t stale_recent = add_interval(20240301, 1);
  int64_t stale_same_day = add_interval(20240201, 1);
  int64_t fixed_old = add_interval(20240101, 0);
  auto remaining = [this]() {
    std::set<int64_t> ids;
    sqlite3_stmt* stmt = nullptr;
    // Reads the table through a statement of its own, so the check does not rely on another
    // catalogue entry.
    sqlite3_prepare_v2(account_db_, "select intervalId from StatsIntervals", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) ids.insert(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return ids;
  };

  // The parameter is a cut-off day, and only intervals that go stale and ended before it are
  // removed. The one ending on 20240201 itself stays, as do the later one and the old one that
  // does not go stale.
  Run(Statements::kClearStats, {20240201});
  EXPECT_EQ((std::set<int64_t>{stale_recent, stale_same_day, fixed_old}), remaining());
  // Zero is not treated as a day: it clears the table, including the interval that never goes
  // stale.
  Run(Statements::kClearStats, {0});
  EXPECT_TRUE(remaining().empty());
}

TEST_F(StatementCatalogueTest, ParentCountsNeverGoBelowZero) {
  // Clearing containsUpdate wholesale can leave rows whose later removal
  // subtracts again; the counts floor at zero instead of going negative.
  int64_t campaign = AddCampaign(1);
  int64_t ad_group = AddAdGroup(campaign, 1, 1);
  // The parameters are the change to changeCount, the change to containsUpdate and the id. The
  // campaign gains 2 and 1, then loses 5 and 3 and stops at 0 and 0. The later +3 makes
  // changeCount 3; without a floor at every step, 2 - 5 + 3 would have left 0.
  Run(Statements::kAddCampaignChangeCounts, {2, 1, campaign});
  Run(Statements::kAddCampaignChangeCounts, {-5, -3, campaign});
  Run(Statements::kAddAdGroupChangeCounts, {-2, -1, ad_group});
  // Takes the id of an ad group but changes the counts of its campaign, so the ad group's own
  // counts stay at the 0 and 0 reached by the line before.
  Run(Statements::kAddChangeCountsToAdGroupCampaign, {3, -1, ad_group});
  auto counts = [this](const char* table, int64_t id) {
    sqlite3_stmt* stmt = nullptr;
    std::string sql = std::string("select changeCount, containsUpdate from ") + table +
                      " where localId = " + std::to_string(id);
    sqlite3_prepare_v2(account_db_, sql.c_str(), -1, &stmt, nullptr);
    // Stays empty when the id is not found, and an empty row equals neither of the expected pairs.
    Row row;
    if (sqlite3_step(stmt) == SQLITE_ROW)
      row = {sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1)};
    sqlite3_finalize(stmt);
    return row;
  };
  EXPECT_EQ((Row{3, 0}), counts("Campaigns", campaign));
  EXPECT_EQ((Row{0, 0}), counts("AdGroups", ad_group));
}

TEST_F(StatementCatalogueTest, AccountLoginsAreOrderedByTheirShownName) {
  // The shown name is the first non-empty one of description, company and e-mail. The first login
  // proves that order: it sorts under beta although its company is Zulu.
  struct Login {
    const char* description;
    const char* company;
    const char* email;
    const char* lun;
  } const logins[] = {
      {"beta", "Zulu", "z@example.com", ""},       // by description
      {"", "Alpha", "a@example.com", ""},          // by company
      {"", "", "Gamma@example.com", ""},           // by e-mail
      {"", "", "delta@example.com", "m@example"},  // by e-mail, manager second
      {"", "", "DELTA@example.com", "a@example"},
  };
  std::vector<int64_t> login_ids;
  for (const Login& l : logins) {
    Exec(main_db_, std::string("insert into Accounts (description, companyName) values ('") +
                       l.description + "', '" + l.company + "')");
    // The account's key has to be read before the login is inserted, because that insert replaces
    // the connection's last rowid.
    int64_t account = sqlite3_last_insert_rowid(main_db_);
    Exec(main_db_,
         "insert into AccountLogins (localAccountId, accountEmail, lunEmail)"
         " values (" +
             std::to_string(account) + ", '" + l.email + "', '" + l.lun + "')");
    login_ids.push_back(sqlite3_last_insert_rowid(main_db_));
  }
  std::vector<Row> rows = Run(Statements::kGetAccountLoginIds, {});
  // A vector keeps the order of the rows, which is what this test is about; the set from
  // FirstColumn would lose it.
  std::vector<int64_t> order;
  for (const Row& row : rows) order.push_back(row[0]);
  // The shown names in order are Alpha, beta, DELTA, delta and Gamma. Case has to be ignored,
  // since by byte value the capitals of DELTA and Gamma would come before beta. DELTA and delta
  // tie, and lunEmail decides between them, the one starting with a before the one starting with
  // m.
  EXPECT_EQ(
      (std::vector<int64_t>{login_ids[1], login_ids[0], login_ids[4], login_ids[3], login_ids[2]}),
      order);
}

}  // namespace
