// Parents' code counts, change counters and duplicate cliques against a
// recount of the rows below them, on real files, as rows are inserted,
// edited, moved, exchanged, reverted, deleted, accepted and rejected.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"

namespace {

// Builds a small account file in a fresh directory, changes it through the store's own operations,
// and after a change compares the counters kept on ad groups and campaigns with SQL that counts
// the rows below them again. The fixture seeds rows whose local ids are fixed by insertion order,
// and the tests name rows by those literal ids. Helpers load an item from the file, alter it and
// hand it to the database object, while the checks read the file through its raw connection.
// Single tests pin exact strings for particular cases; the parameterized test replays lists of
// steps under three duplicate-search scopes and repeats the comparison after each step.
constexpr int64_t kCustomerId = 919;

// Every row of |sql| as its columns joined by ':', rows joined by ' '.
std::string Rows(sqlite3* db, const std::string& sql) {
  // Starts as null so that a statement that fails to prepare skips the loop and yields an empty
  // string; finalizing a null statement does nothing. The SQL text is printed with the failure.
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr)) << sql;
  std::string out;
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    // The separator depends on what has been written so far, so rows (1, 2001, 1) and (1, 3009, 2)
    // come out as "1:2001:1 1:3009:2", with no space at either end. No rows gives "", which
    // several checks expect.
    if (!out.empty()) out += " ";
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c > 0) out += ":";
      // An SQL NULL arrives as a null pointer, which must not be appended to a string; it is
      // spelled out so that it differs from an empty text.
      const unsigned char* text = sqlite3_column_text(stmt, c);
      out += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
  }
  sqlite3_finalize(stmt);
  return out;
}

// The code counts each parent should hold, recounted from the code rows of
// the items below it; and those it holds. Own codes of a campaign are left
// out, an ad group's own codes count in its campaign.
const char kRecountedAdGroupCodes[] =
    "select ag, code, sum(n) from ("
    " select k.localadgroupid ag, e.code code, count(*) n from keyworderrwarn e join keywords k"
    "  on k.localid = e.localkeywordid where k.localcampaignid = -1 group by 1, 2"
    " union all select w.localadgroupid, e.code, count(*) from websiteerrwarn e join websites w"
    "  on w.localid = e.localwebsiteid where w.localcampaignid = -1 group by 1, 2"
    " union all select c.localadgroupid, e.code, count(*) from creativeerrwarn e join creatives c"
    "  on c.localid = e.localcreativeid group by 1, 2"
    " union all select localadgroupid, code, count from adgrouperrwarn"
    "  where code between 2000 and 2999"
    ") group by 1, 2 order by 1, 2;";
// On the seeded rows this gives "1:2001:1 1:3009:2 1:3011:2 1:4010:1 1:5011:1 3:3009:1": 3009
// counts both details of keyword 1, and 3011 counts keywords 1 and 2. The recount takes codes 2000
// to 2999 from this same table, so the comparison tells nothing about those; tests that care about
// them compare with a literal string.
const char kStoredAdGroupCodes[] =
    "select localadgroupid, code, count from adgrouperrwarn order by 1, 2;";
// Rows with localcampaignid -1 belong to an ad group and reach their campaign through it; other
// keywords and websites hang on the campaign directly. The two cases are separate branches so that
// a row is counted once. An ad group's own code adds 1 per ad group whatever count it stores.
const char kRecountedCampaignCodes[] =
    "select c, code, sum(n) from ("
    " select ag.localcampaignid c, e.code code, count(*) n from keyworderrwarn e join keywords k"
    "  on k.localid = e.localkeywordid join adgroups ag on ag.localid = k.localadgroupid"
    "  where k.localcampaignid = -1 group by 1, 2"
    " union all select ag.localcampaignid, e.code, count(*) from websiteerrwarn e join websites w"
    "  on w.localid = e.localwebsiteid join adgroups ag on ag.localid = w.localadgroupid"
    "  where w.localcampaignid = -1 group by 1, 2"
    " union all select ag.localcampaignid, e.code, count(*) from creativeerrwarn e join"
    "  creatives c on c.localid = e.localcreativeid join adgroups ag on"
    "  ag.localid = c.localadgroupid group by 1, 2"
    " union all select k.localcampaignid, e.code, count(*) from keyworderrwarn e join keywords k"
    "  on k.localid = e.localkeywordid where k.localcampaignid != -1 group by 1, 2"
    " union all select w.localcampaignid, e.code, count(*) from websiteerrwarn e join websites w"
    "  on w.localid = e.localwebsiteid where w.localcampaignid != -1 group by 1, 2"
    " union all select ag.localcampaignid, e.code, 1 from adgrouperrwarn e join adgroups ag"
    "  on ag.localid = e.localadgroupid where e.code between 2000 and 2999"
    ") group by 1, 2 order by 1, 2;";
// Codes 1000 to 1999 are filtered out because the recount has no source for them; without the
// filter a campaign with such a code would make the two strings differ.
const char kStoredCampaignCodes[] =
    "select localcampaignid, code, count from campaignerrwarn"
    " where code not between 1000 and 1999 order by 1, 2;";

// Change counters: rows below in the changed states 3-9.
const char kRecountedChanges[] =
    "select 'ag' || a.localid, (select count(*) from keywords where localadgroupid = a.localid"
    "  and localcampaignid = -1 and state between 3 and 9) + (select count(*) from websites"
    "  where localadgroupid = a.localid and localcampaignid = -1 and state between 3 and 9) +"
    "  (select count(*) from creatives where localadgroupid = a.localid and state between 3 and"
    "  9) from adgroups a"
    " union all select 'c' || c.localid, (select count(*) from adgroups where localcampaignid ="
    "  c.localid and state between 3 and 9) + (select count(*) from keywords k join adgroups a"
    "  on a.localid = k.localadgroupid where a.localcampaignid = c.localid and"
    "  k.localcampaignid = -1 and k.state between 3 and 9) + (select count(*) from websites w"
    "  join adgroups a on a.localid = w.localadgroupid where a.localcampaignid = c.localid and"
    "  w.localcampaignid = -1 and w.state between 3 and 9) + (select count(*) from creatives r"
    "  join adgroups a on a.localid = r.localadgroupid where a.localcampaignid = c.localid and"
    "  r.state between 3 and 9) + (select count(*) from keywords where localcampaignid ="
    "  c.localid and state between 3 and 9) + (select count(*) from websites where"
    "  localcampaignid = c.localid and state between 3 and 9) from campaigns c order by 1;";
// Both change queries sort by the text label, so they agree on order even where it isn't numeric
// ("ag10" comes before "ag2"). A changed row below an ad group counts twice, once in the ad group
// and once in its campaign; a changed ad group counts in its campaign.
const char kStoredChanges[] =
    "select 'ag' || localid, changeCount from adgroups union all select 'c' || localid,"
    " changeCount from campaigns order by 1;";

// Clique members whose row is gone or outside the live states 1, 3, 5, 7, 9.
const char kDeadCliqueMembers[] =
    "select f.localkeywordid || '/' || ifnull(k.state, 'gone') from findduplicateskeywords f"
    " left join keywords k on k.localid = f.localkeywordid"
    " where k.localid is null or k.state not in (1, 3, 5, 7, 9) order by 1;";

// Campaign 1 holds ad groups 1 and 2, campaign 2 ad group 3. Ad group 1
// holds keywords 1 "red shoes" and 2 "blue shoes", website 1 and creative
// 1; ad group 3 keyword 3 "red shoes"; campaign 1 the campaign-level
// keyword 4 "cheap". Codes: keyword 1 carries 3009 twice (two details) and
// 3011, keyword 2 3011, keyword 3 3009, website 1 5011, creative 1 4010,
// keyword 4 3001, ad group 1 its own 2001. All as downloaded.
class ParentCountsTest : public testing::Test {
 protected:
  // Leaves a committed account with no open level, since the sequences later demand a transaction
  // depth of 0. The order of inserts matters: it hands out the ids the tests use as literals, and
  // the equality asserts stop the setup if one comes out different.
  void SetUp() override {
    std::string pattern = testing::TempDir() + "parent_counts_XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
    // directory name is copied to the fixture only after the call.
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    AccountItem account;
    account.Init("me@example.com");
    account.set_customer_id(kCustomerId);
    // The account row has to exist before its login id can be made current, and the account file
    // is checked before seeding because the checks read through it.
    ASSERT_GE(statements()->InsertAccount(&account), 0);
    db_->SetCurrentAccount(account.login_id());
    ASSERT_NE(nullptr, file());

    db_->Begin();
    // Local ids run 1 and 2 while the downloaded ids are 11 and 12. Keeping the two ranges apart
    // makes a mix-up of the two kinds of id visible.
    for (int c = 1; c <= 2; ++c) {
      RyxCampaignItem campaign;
      campaign.set_campaign_id(10 + c);
      campaign.set_name("Campaign " + std::to_string(c));
      ASSERT_EQ(c, campaign.Insert(statements()));
    }
    // Ad groups 1 and 2 go under campaign 1 and ad group 3 under campaign 2, so moving a row from
    // 1 to 2 stays within a campaign and moving it from 1 to 3 crosses campaigns. Their downloaded
    // ids are 21 to 23, the "20 + n" the keyword helpers rely on.
    for (int a = 1; a <= 3; ++a) {
      RyxAdGroupItem ad_group;
      ad_group.set_ad_group_id(20 + a);
      ad_group.set_local_campaign_id(a == 3 ? 2 : 1);
      ad_group.set_campaign_id(a == 3 ? 12 : 11);
      ad_group.set_name("Ad group " + std::to_string(a));
      ASSERT_EQ(a, ad_group.Insert(statements()));
    }
    struct Seed {
      const char* text;
      int32_t ad_group;
    };
    // The same text in ad groups 1 and 3 gives the duplicate search a pair that spans two
    // campaigns; after a move into ad group 3 the pair sits in one ad group.
    const Seed keywords[] = {{"red shoes", 1}, {"blue shoes", 1}, {"red shoes", 3}};
    for (const Seed& seed : keywords) {
      RyxKeywordItem keyword;
      keyword.set_local_ad_group_id(seed.ad_group);
      keyword.set_ad_group_id(20 + seed.ad_group);
      keyword.set_text(seed.text);
      keyword.set_max_cpc(100000);
      ASSERT_GT(keyword.Insert(statements()), 0);
    }
    // A campaign-level keyword has its campaign set and its ad group set to -1, the reverse of an
    // ad group's keyword. The recounts tell the two apart by that -1. Getting id 4 here also
    // confirms how many keywords came before it.
    RyxKeywordItem negative;
    negative.set_campaign_negative(true);
    negative.set_local_campaign_id(1);
    negative.set_campaign_id(11);
    negative.set_local_ad_group_id(-1);
    negative.set_negative(true);
    negative.set_text("cheap");
    ASSERT_EQ(4, negative.Insert(statements()));
    RyxWebsiteItem website;
    website.set_local_ad_group_id(1);
    website.set_ad_group_id(21);
    website.set_url("shoes.example.com");
    ASSERT_EQ(1, website.Insert(statements()));
    RyxCreativeItem creative;
    creative.set_local_ad_group_id(1);
    creative.set_ad_group_id(21);
    creative.set_headline("Shoes");
    ASSERT_EQ(1, creative.Insert(statements()));

    // Two details under one code make two code rows, so the parents must count 2 for keyword 1's
    // 3009 and not 1. Each call loads its item anew, and the temporary lives until the call
    // returns.
    statements()->AddErrorCodeKeyword(Keyword(1).get(), 3009, "a");
    statements()->AddErrorCodeKeyword(Keyword(1).get(), 3009, "b");
    statements()->AddErrorCodeKeyword(Keyword(1).get(), 3011);
    statements()->AddErrorCodeKeyword(Keyword(2).get(), 3011);
    statements()->AddErrorCodeKeyword(Keyword(3).get(), 3009);
    statements()->AddErrorCodeKeyword(Keyword(4).get(), 3001);
    statements()->AddErrorCodeWebsite(Website(1).get(), 5011);
    statements()->AddErrorCodeCreative(Creative(1).get(), 4010);
    statements()->AddErrorCodeAdGroup(AdGroup(1).get(), 2001);
    ASSERT_TRUE(db_->TryEnd(true));
    // Checks the starting point, so that a wrong count from seeding is reported as "seeded" and
    // isn't blamed on the first step of a test.
    ExpectCountsMatchRecount("seeded");
  }

  // The database is deleted first so that its files are closed before their directory is removed.
  // This also runs when the setup stopped early, where deleting a null pointer is harmless.
  void TearDown() override {
    delete db_;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
  }

  // Gives the checks plain SQL access to the account's tables, past the item classes whose
  // bookkeeping is being tested.
  sqlite3* file() { return RawConnections::Account(*db_); }
  Statements* statements() { return db_->statements(); }

  template <class Item>
  std::unique_ptr<Item> Fill(int32_t id) {
    // Loads a fresh item on each call, so an edit starts from what the file holds now and not from
    // an object an earlier step left stale. A missing row is reported with its id, but the item is
    // still returned.
    std::unique_ptr<Item> item(new Item());
    item->set_local_id(id);
    EXPECT_TRUE(item->FillFromLocalId(statements())) << id;
    return item;
  }
  std::unique_ptr<RyxKeywordItem> Keyword(int32_t id) { return Fill<RyxKeywordItem>(id); }
  std::unique_ptr<RyxWebsiteItem> Website(int32_t id) { return Fill<RyxWebsiteItem>(id); }
  std::unique_ptr<RyxCreativeItem> Creative(int32_t id) { return Fill<RyxCreativeItem>(id); }
  std::unique_ptr<RyxAdGroupItem> AdGroup(int32_t id) { return Fill<RyxAdGroupItem>(id); }

  // Edits keyword |id|: to ad group |ad_group| (0: where it is) with
  // |text| (empty: as it is).
  int32_t EditKeyword(int32_t id, int32_t ad_group, const std::string& text = "") {
    std::unique_ptr<RyxKeywordItem> keyword = Keyword(id);
    // Both the local and the downloaded id of the ad group are set, so the keyword doesn't point
    // at two different parents. For ad group 3 these are 3 and 23.
    if (ad_group > 0) {
      keyword->set_local_ad_group_id(ad_group);
      keyword->set_ad_group_id(20 + ad_group);
    }
    if (!text.empty()) keyword->set_text(text);
    // The result is the id of a row made by the edit, or -1 when the edit was written into
    // existing rows: moving downloaded keyword 1 gives 5, while moving the new keyword 5 gives -1.
    return db_->ScheduleEdit(keyword.get()).made_id;
  }
  // Returns the new local id, which is 5 for the first one after the four seeded keywords.
  int32_t NewKeyword(int32_t ad_group, const std::string& text) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(ad_group);
    keyword.set_ad_group_id(20 + ad_group);
    keyword.set_text(text);
    return db_->ScheduleNew(&keyword);
  }

  // Moves item |id| of kind |Item| under |parent|, with |change| made too.
  template <class Item>
  int32_t Move(int32_t id, int32_t parent, const std::function<void(Item*)>& change = nullptr) {
    std::unique_ptr<Item> item = Fill<Item>(id);
    // What the parent is depends on the item: an ad group for ordinary keywords, websites and
    // creatives, a campaign for ad groups and for campaign-level keywords and websites. The extra
    // change is applied before scheduling, so move and change reach the store as one edit.
    item->SetLocalParentId(parent);
    if (change) change(item.get());
    return db_->ScheduleEdit(item.get()).made_id;
  }
  template <class Item>
  int32_t Revert(int32_t id) {
    return db_->Revert(Fill<Item>(id).get());
  }
  template <class Item>
  int32_t Delete(int32_t id) {
    return db_->ScheduleDelete(Fill<Item>(id).get());
  }
  // Adds |code| to keyword, website or creative |id| in a level of its own.
  template <class Item>
  void AddCode(int32_t id, int code) {
    // The item is loaded inside the level, and the level is closed before returning, so the
    // recount that follows sees committed rows and a depth of 0.
    db_->Begin();
    std::unique_ptr<Item> item = Fill<Item>(id);
    AddCodeTo(item.get(), code);
    ASSERT_TRUE(db_->TryEnd(true));
  }
  // These overloads let the template above pick the matching statement from the item's type; a
  // further kind of item needs an overload here before AddCode can take it.
  void AddCodeTo(RyxKeywordItem* item, int code) { statements()->AddErrorCodeKeyword(item, code); }
  void AddCodeTo(RyxWebsiteItem* item, int code) { statements()->AddErrorCodeWebsite(item, code); }
  void AddCodeTo(RyxCreativeItem* item, int code) {
    statements()->AddErrorCodeCreative(item, code);
  }
  void AddCodeTo(RyxAdGroupItem* item, int code) { statements()->AddErrorCodeAdGroup(item, code); }

  // Writes a proposal in |state|: a copy of keyword |of| changed by
  // |change|, linked to |of| as its base; its local id.
  int32_t Propose(int32_t of, State state, const std::function<void(RyxKeywordItem*)>& change) {
    // The account is marked as having proposals and saved before the first one is written; later
    // calls find the mark set and skip the write.
    if (db_->account().has_updates() != UPDATES_PROPOSALS) {
      db_->mutable_account()->set_has_updates(UPDATES_PROPOSALS);
      statements()->UpdateAccount(db_->mutable_account());
    }
    std::unique_ptr<RyxKeywordItem> proposal = Keyword(of);
    // The state is set after the change so that the change can't override it. Insert then writes
    // the copy as a row of its own, leaving the base row as it was.
    change(proposal.get());
    proposal->set_state(state);
    db_->Begin();
    int32_t id = proposal->Insert(statements());
    // A proposed new keyword has no base, so it gets no link; for it the source keyword serves
    // merely as a template for the copied fields.
    if (state != PROPOSED_NEW) proposal->AddOrUpdateDelta(statements(), of, -1, id);
    EXPECT_TRUE(db_->TryEnd(true));
    return id;
  }

  // Uses non-fatal checks, so one wrong counter doesn't hide the other comparisons. The recount
  // stands first, as the expected value, and the clique query must find nothing.
  void ExpectCountsMatchRecount(const std::string& when) {
    EXPECT_EQ(Rows(file(), kRecountedAdGroupCodes), Rows(file(), kStoredAdGroupCodes)) << when;
    EXPECT_EQ(Rows(file(), kRecountedCampaignCodes), Rows(file(), kStoredCampaignCodes)) << when;
    EXPECT_EQ(Rows(file(), kRecountedChanges), Rows(file(), kStoredChanges)) << when;
    EXPECT_EQ("", Rows(file(), kDeadCliqueMembers)) << when;
  }

  std::string dir_;
  // Owned by the fixture: created in SetUp, deleted in TearDown.
  Database* db_ = nullptr;
};

// An insert counts no update whatever its state: the writer of proposals
// and superseded versions marks their parents' updates itself.
TEST_F(ParentCountsTest, InsertsAboveTheChangedStatesCountNoUpdate) {
  // Adds up the marks over whole tables, so a mark on the wrong parent shows as well as one on the
  // right parent. An inserted campaign or ad group joins the sum with its own row, which therefore
  // must add nothing either.
  const char kUpdates[] =
      "select (select sum(containsUpdate) from adgroups) || ' ' ||"
      " (select sum(containsUpdate) from campaigns);";
  // Taken once, before the loops. The inserted rows pile up over five kinds and four states, and
  // the sum must still equal this first value after each of them.
  const std::string before = Rows(file(), kUpdates);
  struct Case {
    const char* kind;
    std::function<int32_t(Statements*, State)> insert;
  };
  const Case cases[] = {
      {"campaign",
       [](Statements* s, State state) {
         RyxCampaignItem item;
         item.set_name("Proposed campaign");
         item.set_state(state);
         return item.Insert(s);
       }},
      {"ad group",
       [](Statements* s, State state) {
         RyxAdGroupItem item;
         item.set_local_campaign_id(1);
         item.set_name("Proposed ad group");
         item.set_state(state);
         return item.Insert(s);
       }},
      {"keyword",
       [](Statements* s, State state) {
         RyxKeywordItem item;
         item.set_local_ad_group_id(1);
         item.set_text("proposed");
         item.set_state(state);
         return item.Insert(s);
       }},
      {"website",
       [](Statements* s, State state) {
         RyxWebsiteItem item;
         item.set_local_ad_group_id(1);
         item.set_url("proposed.example.com");
         item.set_state(state);
         return item.Insert(s);
       }},
      {"creative",
       [](Statements* s, State state) {
         RyxCreativeItem item;
         item.set_local_ad_group_id(1);
         item.set_headline("Proposed");
         item.set_state(state);
         return item.Insert(s);
       }},
  };
  for (const Case& c : cases) {
    for (State state : {OLD, PROPOSED_IS_EDIT, PROPOSED_NEW, PROPOSED_MOVED_TO_IS_EDIT}) {
      db_->Begin();
      // Calls the item's Insert directly, past the scheduling calls, because the rule under test
      // concerns the insert alone.
      EXPECT_GT(c.insert(statements(), state), 0) << c.kind << " " << state;
      ASSERT_TRUE(db_->TryEnd(true));
      EXPECT_EQ(before, Rows(file(), kUpdates)) << c.kind << " inserted in " << state;
    }
  }
}

// A NEW keyword moved to an ad group of another campaign takes its code
// rows' counts and its change count along; the code rows stay its own.
TEST_F(ParentCountsTest, NewKeywordMovedTakesItsCountsAlong) {
  int32_t id = NewKeyword(1, "green shoes");
  ASSERT_EQ(5, id);
  db_->Begin();
  // Adds one more 3009, raising ad group 1 from the seeded 2 to 3, and a 3012 that no other row
  // carries, so the move must both lower a count and remove one entirely.
  statements()->AddErrorCodeKeyword(Keyword(id).get(), 3009, "x");
  statements()->AddErrorCodeKeyword(Keyword(id).get(), 3012);
  ASSERT_TRUE(db_->TryEnd(true));
  // (2012: an ad group with changes below and no active creative.)
  EXPECT_EQ("1:2001:1 1:2012:1 1:3009:3 1:3011:2 1:3012:1 1:4010:1 1:5011:1 3:3009:1",
            Rows(file(), kStoredAdGroupCodes));

  // The -1 shows that the new keyword keeps its row 5. In ad group 1 the 3009 count falls from 3
  // to 2 and 3012 vanishes instead of staying at 0; in ad group 3 the 3009 count rises from 1 to
  // 2. Code 2012 changes ad groups along with the changed row.
  EXPECT_EQ(-1, EditKeyword(id, 3));
  EXPECT_EQ("1:2001:1 1:3009:2 1:3011:2 1:4010:1 1:5011:1 3:2012:1 3:3009:2 3:3012:1",
            Rows(file(), kStoredAdGroupCodes));
  EXPECT_EQ("1:2001:1 1:3001:1 1:3009:2 1:3011:2 1:4010:1 1:5011:1 2:2012:1 2:3009:2 2:3012:1",
            Rows(file(),
                 "select localcampaignid, code, count from campaignerrwarn"
                 " order by 1, 2;"));
  // One changed row, now below ad group 3 and so below campaign 2. The old parents must return to
  // 0 and not stay at 1.
  EXPECT_EQ("ag1:0 ag2:0 ag3:1 c1:0 c2:1", Rows(file(), kStoredChanges));
  // The codes are still stored under keyword 5, which shows that the move shifted the parents'
  // counts without rewriting whose codes they are.
  EXPECT_EQ("3009:3012", Rows(file(),
                              "select group_concat(code, ':') from (select code from"
                              " keyworderrwarn where localkeywordid = 5 group by code);"));
  ExpectCountsMatchRecount("after the move");
}

// A moved keyword brought back with a bid change: its moved row becomes
// the hidden base and keeps neither the moved version's codes nor its
// place in a clique.
TEST_F(ParentCountsTest, HiddenBaseOfAMoveBackKeepsNoCodesAndNoClique) {
  // Keyword 1 was downloaded, so moving it makes a second row, 5, in ad group 3. The code added
  // next goes on that row, giving the move back something to clear.
  ASSERT_EQ(5, Move<RyxKeywordItem>(1, 3));
  AddCode<RyxKeywordItem>(5, 3010);
  // After each search the clique is exactly "3 5", the two "red shoes" in ad group 3. The checks
  // after the loop therefore work on the result of the last scope, 2.
  for (int scope : {0, 1, 2}) {
    SCOPED_TRACE(scope);
    db_->FindDuplicateKeywords(scope, false, false, false);
    ASSERT_EQ("3 5", Rows(file(),
                          "select group_concat(localkeywordid, ' ') from"
                          " findduplicateskeywords;"));
  }
  // Row 1 becomes the current version again and takes the new bid, so no id is made. Row 5 turns
  // into the base in state 2 and keeps the old bid of 100000, the value a revert needs.
  EXPECT_EQ(-1, Move<RyxKeywordItem>(5, 1, [](RyxKeywordItem* k) { k->set_max_cpc(250000); }));
  EXPECT_EQ("1:3:250000 5:2:100000",
            Rows(file(), "select localid, state, maxcpc from keywords where localid in (1, 5);"));
  EXPECT_EQ("0", Rows(file(), "select count(*) from keyworderrwarn where localkeywordid = 5;"));
  // The table must be empty, not just free of row 5: with 5 gone, keyword 3 has no partner left in
  // that clique.
  EXPECT_EQ("", Rows(file(), "select * from findduplicateskeywords;"));
  ExpectCountsMatchRecount("moved back");
}

// Under the campaign scope the keywords of an ad group moved to another
// campaign leave their cliques; the other scopes keep them.
TEST_F(ParentCountsTest, KeywordsOfAnAdGroupMovedToAnotherCampaignLeaveCampaignCliques) {
  for (int scope : {0, 1, 2}) {
    SCOPED_TRACE(scope);
    RyxAdGroupItem ad_group;
    // The ad group is new, so moving it later keeps its id, and the same id serves for the move
    // and the revert. A name per scope keeps the rounds distinct.
    ad_group.set_local_campaign_id(1);
    ad_group.set_name("Moving " + std::to_string(scope));
    int32_t ad_group_id = db_->ScheduleNew(&ad_group);
    ASSERT_GT(ad_group_id, 0);
    int32_t keyword_id = NewKeyword(ad_group_id, "red shoes");
    // Puts the same words in another order beside the first keyword, giving it a possible partner
    // that travels with it when the ad group moves.
    NewKeyword(ad_group_id, "shoes red");
    db_->FindDuplicateKeywords(scope, false, false, false);
    const std::string in_clique =
        "select count(*) from findduplicateskeywords where"
        " localkeywordid = " +
        std::to_string(keyword_id) + ";";
    ASSERT_EQ("1", Rows(file(), in_clique));
    Move<RyxAdGroupItem>(ad_group_id, 2);
    // Scope 1 is the campaign scope: there the move must drop the keyword although its own row was
    // not edited. Under 0 and 2 its membership must survive.
    EXPECT_EQ(scope == 1 ? "0" : "1", Rows(file(), in_clique));
    ExpectCountsMatchRecount("ad group moved");
    Revert<RyxAdGroupItem>(ad_group_id);
  }
}

// One step of a sequence, and the sequences: after every step each
// parent's code counts and change counters equal a recount of the rows
// below it, and only live rows are clique members. Ids are those the steps
// give: new keywords from 5, websites and creatives from 2, ad groups
// from 4.
struct Step {
  const char* name;
  // Takes the base fixture because SequenceTest is declared further down; the S macro casts to it
  // when the step runs.
  std::function<void(ParentCountsTest*)> run;
};
struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// Pairs a sequence with a duplicate-search scope. The using declarations make the fixture's
// protected helpers public, because the steps are lambdas outside the class and could not call
// them otherwise.
class SequenceTest : public ParentCountsTest,
                     public testing::WithParamInterface<std::tuple<Sequence, int>> {
 public:
  using ParentCountsTest::AddCode;
  using ParentCountsTest::Delete;
  using ParentCountsTest::EditKeyword;
  using ParentCountsTest::Keyword;
  using ParentCountsTest::Move;
  using ParentCountsTest::NewKeyword;
  using ParentCountsTest::Propose;
  using ParentCountsTest::Revert;
  // Moves the one proposed new keyword under |ad_group|.
  void MoveProposedNew(int32_t ad_group) {
    // The proposal's id depends on the rows earlier steps made, so it is looked up by its state.
    // There must be just one such row: with several, stoi would read the first id and ignore the
    // rest.
    std::string id = Rows(file(), "select localid from keywords where state = 15;");
    ASSERT_FALSE(id.empty());
    Move<RyxKeywordItem>(std::stoi(id), ad_group);
  }
  // Accept and Reject take the id of the keyword the proposal is based on, not that of the
  // proposal's row: a proposal for keyword 1 is accepted with 1.
  void Accept(int32_t id) { db_->Accept(Keyword(id).get()); }
  void Reject(int32_t id) { db_->Reject(Keyword(id).get(), false); }
  void NewAdGroup(int32_t campaign) {
    RyxAdGroupItem ad_group;
    ad_group.set_local_campaign_id(campaign);
    ad_group.set_name("Ad group new");
    EXPECT_GT(db_->ScheduleNew(&ad_group), 0);
  }
  void NewCreative(int32_t ad_group) {
    RyxCreativeItem creative;
    creative.set_local_ad_group_id(ad_group);
    creative.set_headline("Boots");
    EXPECT_GT(db_->ScheduleNew(&creative), 0);
  }
  // Sets the same campaign-level fields as the seeded keyword 4, so the recounts put the row
  // directly under the campaign.
  void NewNegative(int32_t campaign, const std::string& text) {
    RyxKeywordItem keyword;
    keyword.set_campaign_negative(true);
    keyword.set_local_campaign_id(campaign);
    keyword.set_local_ad_group_id(-1);
    keyword.set_negative(true);
    keyword.set_text(text);
    EXPECT_GT(db_->ScheduleNew(&keyword), 0);
  }
  void NewNegativeWebsite(int32_t campaign, const std::string& url) {
    RyxWebsiteItem website;
    website.set_campaign_negative(true);
    website.set_local_campaign_id(campaign);
    website.set_local_ad_group_id(-1);
    website.set_negative(true);
    website.set_url(url);
    EXPECT_GT(db_->ScheduleNew(&website), 0);
  }
  // Reads the scope from the test parameter, so one list of steps can serve for each scope.
  void Search() { db_->FindDuplicateKeywords(std::get<1>(GetParam()), false, false, false); }
};

// Turns an expression into a step and drops its result, so an id a step makes isn't passed on.
// Commas inside the call's parentheses are fine, but one outside them, as between two template
// arguments, would split the macro's argument.
#define S(name, expr)                                                      \
  Step {                                                                   \
    name, [](ParentCountsTest* t) { static_cast<SequenceTest*>(t)->expr; } \
  }

// Differs from the seeded bid of 100000, so the edit is a real change. Like the setters below, it
// is a named function so that it can be passed to Move or Propose inside S.
void SetBid(RyxKeywordItem* keyword) { keyword->set_max_cpc(250000); }
void SetBoots(RyxKeywordItem* keyword) { keyword->set_text("red boots"); }
void SetBlueBoots(RyxKeywordItem* keyword) { keyword->set_text("blue boots"); }
void SetSandals(RyxKeywordItem* keyword) { keyword->set_text("blue sandals"); }
void SetUrl(RyxWebsiteItem* website) { website->set_url("boots.example.com"); }

// Ids are literals, so adding a step that makes a row shifts the ids of later steps. In the first
// sequence, moving downloaded keyword 1 makes row 5, the code goes on 5, and moving 5 back revives
// row 1, which is why the last step reverts 1. New rows keep their id instead: keyword 5 in
// "NewKeywordWanders" stays 5 through both moves. For campaign-level items the target number is a
// campaign.
const Sequence kSequences[] = {
    {"KeywordMovedAndBackWithABidChange",
     {S("search", Search()), S("move 1 to 3", Move<RyxKeywordItem>(1, 3)),
      S("search again", Search()), S("code on 5", AddCode<RyxKeywordItem>(5, 3010)),
      S("move 5 back with a bid", Move<RyxKeywordItem>(5, 1, SetBid)),
      S("revert 1", Revert<RyxKeywordItem>(1))}},
    {"InPlaceEditMovedAndBack",
     {S("search", Search()), S("edit 2", EditKeyword(2, 0, "blue boots")),
      S("code on 2", AddCode<RyxKeywordItem>(2, 3012)),
      S("move 2 to 3", Move<RyxKeywordItem>(2, 3)), S("search again", Search()),
      S("move 5 back with a text", Move<RyxKeywordItem>(5, 1, SetSandals)),
      S("delete 2", Delete<RyxKeywordItem>(2)), S("revert 2", Revert<RyxKeywordItem>(2))}},
    {"NewKeywordWanders",
     {S("new 5", NewKeyword(1, "red shoes")), S("search", Search()),
      S("code on 5", AddCode<RyxKeywordItem>(5, 3009)),
      S("move 5 to 2", Move<RyxKeywordItem>(5, 2)), S("move 5 to 3", Move<RyxKeywordItem>(5, 3)),
      S("edit 5", EditKeyword(5, 0, "red boots")), S("delete 5", Delete<RyxKeywordItem>(5))}},
    {"MovedKeywordMovedAgain",
     {S("search", Search()), S("move 1 to 2", Move<RyxKeywordItem>(1, 2)),
      S("code on 5", AddCode<RyxKeywordItem>(5, 3012)), S("search again", Search()),
      S("move 5 to 3", Move<RyxKeywordItem>(5, 3)),
      S("move 5 to 2 with a text", Move<RyxKeywordItem>(5, 2, SetBoots)),
      S("revert 5", Revert<RyxKeywordItem>(5))}},
    {"NewAdGroupMovesWithItsChildren",
     {S("new ad group 4", NewAdGroup(1)), S("new keyword 5", NewKeyword(4, "red shoes")),
      S("new creative 2", NewCreative(4)), S("code on 5", AddCode<RyxKeywordItem>(5, 3009)),
      S("code on creative 2", AddCode<RyxCreativeItem>(2, 4010)),
      S("code on ad group 4", AddCode<RyxAdGroupItem>(4, 2001)), S("search", Search()),
      S("move ad group 4 to 2", Move<RyxAdGroupItem>(4, 2)),
      S("move ad group 4 back", Move<RyxAdGroupItem>(4, 1)),
      S("move ad group 4 to 2 again", Move<RyxAdGroupItem>(4, 2)),
      S("revert ad group 4", Revert<RyxAdGroupItem>(4))}},
    {"AdGroupMovedAndBackWithAName",
     {S("code on ad group 2", AddCode<RyxAdGroupItem>(2, 2001)),
      S("move ad group 2 to 2", Move<RyxAdGroupItem>(2, 2)),
      S("code on ad group 4", AddCode<RyxAdGroupItem>(4, 2003)),
      S("move 4 back with a name",
        Move<RyxAdGroupItem>(4, 1, [](RyxAdGroupItem* a) { a->set_name("Renamed"); })),
      S("revert ad group 2", Revert<RyxAdGroupItem>(2))}},
    {"WebsitesAndCreatives",
     {S("move website 1 to 3", Move<RyxWebsiteItem>(1, 3)),
      S("code on website 2", AddCode<RyxWebsiteItem>(2, 5012)),
      S("move website 2 back with a URL", Move<RyxWebsiteItem>(2, 1, SetUrl)),
      S("new creative 2", NewCreative(1)),
      S("code on creative 2", AddCode<RyxCreativeItem>(2, 4011)),
      S("move creative 2 to 3", Move<RyxCreativeItem>(2, 3)),
      S("move creative 1 to 3", Move<RyxCreativeItem>(1, 3)),
      S("revert creative 3", Revert<RyxCreativeItem>(3)),
      S("revert website 1", Revert<RyxWebsiteItem>(1))}},
    {"CampaignNegativeMoved",
     {S("new negative 5", NewNegative(1, "cheap shoes")),
      S("code on 5", AddCode<RyxKeywordItem>(5, 3001)), S("search", Search()),
      S("move 5 to campaign 2", Move<RyxKeywordItem>(5, 2)),
      S("move 4 to campaign 2", Move<RyxKeywordItem>(4, 2)),
      S("delete 5", Delete<RyxKeywordItem>(5))}},
    {"CampaignNegativeWebsiteMoved",
     {S("new negative website 2", NewNegativeWebsite(1, "cheap.example.com")),
      S("code on website 2", AddCode<RyxWebsiteItem>(2, 5012)),
      S("move website 2 to campaign 2", Move<RyxWebsiteItem>(2, 2)),
      S("move it back with a URL", Move<RyxWebsiteItem>(2, 1, SetUrl)),
      S("delete website 2", Delete<RyxWebsiteItem>(2))}},
    {"ProposalsAcceptedAndRejected",
     {S("search", Search()), S("propose an edit of 1", Propose(1, PROPOSED_IS_EDIT, SetBoots)),
      S("accept it", Accept(1)),
      S("propose an edit of 2", Propose(2, PROPOSED_IS_EDIT, SetBlueBoots)),
      S("reject it", Reject(2)),
      S("propose a new keyword",
        Propose(3, PROPOSED_NEW, [](RyxKeywordItem* k) { k->set_text("pink shoes"); })),
      S("move the proposal to 1", MoveProposedNew(1)),
      S("propose a delete of 3", Propose(3, PROPOSED_DELETED, [](RyxKeywordItem*) {})),
      S("accept it", Accept(3)), S("search again", Search()),
      S("revert 3", Revert<RyxKeywordItem>(3))}},
};

#undef S

TEST_P(SequenceTest, CountsMatchARecountAfterEveryStep) {
  const Sequence& sequence = std::get<0>(GetParam());
  for (const Step& step : sequence.steps) {
    // Whatever a step writes to stderr counts as a failure, even when the counters agree. The
    // capture has to be collected before the next one starts, so nothing may leave the loop
    // between these calls.
    testing::internal::CaptureStderr();
    step.run(this);
    std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", diagnostic) << step.name;
    ExpectCountsMatchRecount(step.name);
    // A level left open would make later steps run inside it, so this ends the sequence where the
    // mismatch ends the test, while wrong counts are reported and the steps go on.
    ASSERT_EQ(0, db_->transaction_depth()) << step.name;
  }
}

// Ten sequences with three scopes give thirty tests, each with a newly seeded account, so no
// sequence depends on another.
INSTANTIATE_TEST_SUITE_P(Sequences, SequenceTest,
                         testing::Combine(testing::ValuesIn(kSequences), testing::Values(0, 1, 2)),
                         [](const testing::TestParamInfo<std::tuple<Sequence, int>>& info) {
                           // Gives names such as "NewKeywordWanders_scope1". Test names must be
                           // unique and consist of letters, digits and underscores, so a new
                           // sequence's name has to keep to that too.
                           return std::string(std::get<0>(info.param).name) + "_scope" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
