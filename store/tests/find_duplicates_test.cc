// The duplicate keyword finder on real account files: canonical texts,
// grouping by scope and options, the clique rows, and their upkeep when
// keywords change or go.
#include "store/items/find_duplicates.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/nspr.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"

namespace {

using Scope = FindDuplicates::DuplicateScope;

TEST(FindDuplicatesTextTest, LowerCasesAsciiAndBeyond) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Red SHOES", "red shoes"},
      {"", ""},
      {"already lower 123-[x]", "already lower 123-[x]"},
      // The first byte above 0x7F hands the whole text to Unicode rules,
      // the ASCII prefix folded before it included.
      {"ABC \xC3\x84RGER", "abc \xC3\xA4rger"},
      {"\xC3\x89T\xC3\x89 Caf\xC3\xA9", "\xC3\xA9t\xC3\xA9 caf\xC3\xA9"},
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    FindDuplicates::ToLowerCase(&text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(FindDuplicatesTextTest, CanonicalizeKeepsSortedDistinctWords) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"shoes  red red", "red shoes"},
      {"red shoes", "red shoes"},
      {"  leading and trailing  ", "and leading trailing"},
      {"", ""},
      {"   ", ""},
      // Only ' ' separates words; a tab belongs to its word.
      {"b\ta a", "a b\ta"},
      // Byte order: upper case before lower, digits before both.
      {"b B 2", "2 B b"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    FindDuplicates::Canonicalize(&text);
    EXPECT_EQ(text, c.out) << '"' << c.in << '"';
  }
}

// A store with one current account, whose file the tests fill with
// campaigns, ad groups and keywords.
class FindDuplicatesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "find_duplicates_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    ASSERT_NE(RawConnections::Main(*db_), nullptr);
    login_ = AddAccount(4242, "owner@example.com");
    db_->SetCurrentAccount(login_);
    ASSERT_NE(RawConnections::Account(*db_), nullptr);
  }

  void TearDown() override {
    delete db_;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  int32_t AddAccount(int64_t customer_id, const std::string& email) {
    AccountItem account;
    account.Init(email.c_str());
    account.set_customer_id(customer_id);
    EXPECT_GE(db_->statements()->InsertAccount(&account), 0);
    return account.login_id();
  }

  sqlite3* account() { return RawConnections::Account(*db_); }
  Statements* statements() { return db_->statements(); }

  int64_t Query(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t result = -1;
    if (sqlite3_prepare_v2(account(), sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
      result = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return result;
  }

  int32_t AddCampaign() {
    Run("insert into Campaigns (name, state) values ('c', 1)");
    return static_cast<int32_t>(sqlite3_last_insert_rowid(account()));
  }

  int32_t AddAdGroup(int32_t campaign) {
    Run("insert into AdGroups (localCampaignId, name, state) values (" + std::to_string(campaign) +
        ", 'ag', 1)");
    return static_cast<int32_t>(sqlite3_last_insert_rowid(account()));
  }

  // An ad-group keyword, or with |ad_group| -1 a campaign-level negative of
  // |campaign|.
  int32_t AddKeyword(int32_t ad_group, int32_t campaign, const char* text, int match_type = 0,
                     bool negative = false, State state = NORMAL) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(account(),
                                 "insert into Keywords (localAdGroupId, localCampaignId, text, "
                                 "matchType, negative, state) values (?, ?, ?, ?, ?, ?)",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_int(stmt, 1, ad_group);
    sqlite3_bind_int(stmt, 2, ad_group == -1 ? campaign : -1);
    if (text) {
      sqlite3_bind_text(stmt, 3, text, -1, SQLITE_STATIC);
    } else {
      sqlite3_bind_null(stmt, 3);
    }
    sqlite3_bind_int(stmt, 4, match_type);
    sqlite3_bind_int(stmt, 5, negative || ad_group == -1);
    sqlite3_bind_int(stmt, 6, state);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    return static_cast<int32_t>(sqlite3_last_insert_rowid(account()));
  }

  void Run(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(account(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
  }

  // The cliques as sets of member keyword ids, read from both tables; also
  // checks that every clique's size counts its membership rows.
  std::set<std::set<int32_t>> Cliques() {
    std::map<int64_t, std::set<int32_t>> members;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(account(), "select cliqueId, localKeywordId from FindDuplicatesKeywords", -1,
                       &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      members[sqlite3_column_int64(stmt, 0)].insert(sqlite3_column_int(stmt, 1));
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(account(), "select cliqueId, size from FindDuplicatesCliques", -1, &stmt,
                       nullptr);
    size_t cliques = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++cliques;
      int64_t id = sqlite3_column_int64(stmt, 0);
      EXPECT_EQ(static_cast<size_t>(sqlite3_column_int(stmt, 1)), members[id].size())
          << "clique " << id;
    }
    sqlite3_finalize(stmt);
    EXPECT_EQ(cliques, members.size()) << "membership rows without their clique";
    std::set<std::set<int32_t>> result;
    for (const auto& entry : members) result.insert(entry.second);
    return result;
  }

  void Find(int scope, bool word_order_matters = false, bool by_match_type = false,
            bool negatives_apart = false) {
    db_->FindDuplicateKeywords(scope, word_order_matters, by_match_type, negatives_apart);
    EXPECT_EQ(db_->transaction_depth(), 0);
  }

  // Empties both tables and groups the current keywords keyword by keyword
  // through the clique table itself: look the clique up, make it or join
  // it; then removes the singletons. One transaction.
  void GroupThroughTheTable(const FindDuplicates& finder) {
    Run("begin; delete from FindDuplicatesCliques; delete from FindDuplicatesKeywords;");
    statements()->ScanCurrentKeywords([&](const DuplicateKeyword& row) {
      DuplicateKeyword keyword;
      finder.CanonicalizeItem(row, &keyword);
      int64_t fingerprint = finder.CalculateFingerprint(keyword);
      int32_t size = 0;
      int64_t id = statements()->FindClique(keyword, fingerprint, &size);
      if (id < 0) {
        statements()->InsertClique(keyword, fingerprint);
        return;
      }
      statements()->InsertCliqueKeyword(keyword.local_id, id);
      if (size < 0) statements()->InsertCliqueKeyword(-size, id);
      statements()->UpdateCliqueSize(id, size < 0 ? 2 : size + 1);
    });
    statements()->BindZeroHelper(Statements::kDeleteSingletonCliques);
    Run("commit");
  }

  std::string dir_;
  Database* db_ = nullptr;
  int32_t login_ = -1;
};

TEST_F(FindDuplicatesTest, WordOrderAndCase) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t a = AddKeyword(ad_group, campaign, "Red Shoes");
  int32_t b = AddKeyword(ad_group, campaign, "shoes red");
  int32_t c = AddKeyword(ad_group, campaign, "SHOES  RED red");
  int32_t d = AddKeyword(ad_group, campaign, "red shoes");
  AddKeyword(ad_group, campaign, "blue shoes");

  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, b, c, d}}));
  ASSERT_NE(db_->duplicate_finder(), nullptr);
  EXPECT_EQ(db_->duplicate_finder()->account_id(), db_->account().local_id());

  // With word order mattering only texts equal after lower-casing match.
  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP, true);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, d}}));
}

TEST_F(FindDuplicatesTest, TheThreeSpellingsFormOneCliqueOfThree) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t a = AddKeyword(ad_group, campaign, "Red Shoes");
  int32_t b = AddKeyword(ad_group, campaign, "shoes red");
  int32_t c = AddKeyword(ad_group, campaign, "SHOES  RED red");
  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, b, c}}));
  EXPECT_EQ(Query("select size from FindDuplicatesCliques"), 3);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(account(),
                     "select text, localCampaignId, localAdGroupId from FindDuplicatesCliques", -1,
                     &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "red shoes");
  EXPECT_EQ(sqlite3_column_int(stmt, 1), campaign);
  EXPECT_EQ(sqlite3_column_int(stmt, 2), ad_group);
  sqlite3_finalize(stmt);
}

TEST_F(FindDuplicatesTest, Scopes) {
  int32_t campaign = AddCampaign();
  int32_t other_campaign = AddCampaign();
  int32_t first = AddAdGroup(campaign);
  int32_t second = AddAdGroup(campaign);
  int32_t elsewhere = AddAdGroup(other_campaign);
  int32_t a = AddKeyword(first, campaign, "shoes");
  int32_t b = AddKeyword(second, campaign, "shoes");
  int32_t far = AddKeyword(elsewhere, other_campaign, "shoes");
  int32_t d = AddKeyword(first, campaign, "Shoes");

  struct Case {
    int scope;
    std::set<std::set<int32_t>> cliques;
  } cases[] = {
      {FindDuplicates::DUPLICATES_IN_AD_GROUP, {{a, d}}},
      {FindDuplicates::DUPLICATES_IN_CAMPAIGN, {{a, b, d}}},
      {FindDuplicates::DUPLICATES_IN_ACCOUNT, {{a, b, far, d}}},
      // Any other value counts as the whole account.
      {7, {{a, b, far, d}}},
      {-1, {{a, b, far, d}}},
  };
  for (const Case& c : cases) {
    Find(c.scope);
    EXPECT_EQ(Cliques(), c.cliques) << "scope " << c.scope;
  }
}

TEST_F(FindDuplicatesTest, MatchTypesAndNegatives) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t broad = AddKeyword(ad_group, campaign, "shoes", 0);
  int32_t exact = AddKeyword(ad_group, campaign, "shoes", 1);
  int32_t negative_broad = AddKeyword(ad_group, campaign, "shoes", 0, true);
  // A campaign-level negative counts as a keyword of the campaign.
  int32_t campaign_negative = AddKeyword(-1, campaign, "SHOES", 0);

  struct Case {
    bool by_match_type;
    bool negatives_apart;
    std::set<std::set<int32_t>> cliques;
  } cases[] = {
      {false, false, {{broad, exact, negative_broad, campaign_negative}}},
      {true, false, {{broad, negative_broad, campaign_negative}}},
      {false, true, {{broad, exact}, {negative_broad, campaign_negative}}},
      {true, true, {{negative_broad, campaign_negative}}},
  };
  for (const Case& c : cases) {
    Find(FindDuplicates::DUPLICATES_IN_CAMPAIGN, false, c.by_match_type, c.negatives_apart);
    EXPECT_EQ(Cliques(), c.cliques) << c.by_match_type << c.negatives_apart;
  }

  // In ad-group scope a campaign-level negative has no ad group, so it
  // meets only other campaign-level negatives of its campaign.
  int32_t second_negative = AddKeyword(-1, campaign, "shoes", 2);
  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{broad, exact, negative_broad},
                                                    {campaign_negative, second_negative}}));
}

TEST_F(FindDuplicatesTest, OnlyTheCurrentLocalViewIsGrouped) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  std::set<int32_t> grouped;
  for (State state : {NORMAL, IS_EDIT, NEW, MOVED_TO, MOVED_TO_IS_EDIT}) {
    grouped.insert(AddKeyword(ad_group, campaign, "shoes", 0, false, state));
  }
  for (State state :
       {EDITED, DELETED, MOVED_FROM, MOVED_FROM_EDITED, OLD, NO_LONGER_ON_SERVER, PROPOSED_IS_EDIT,
        PROPOSED_DELETED, PROPOSED_NEW, PROPOSED_MOVED_TO, PROPOSED_MOVED_TO_IS_EDIT}) {
    AddKeyword(ad_group, campaign, "shoes", 0, false, state);
    AddKeyword(-1, campaign, "shoes", 0, true, state);
  }
  Find(FindDuplicates::DUPLICATES_IN_CAMPAIGN);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{grouped}));
}

TEST_F(FindDuplicatesTest, SingletonsLeaveNoRowsAndEqualFingerprintsStayApart) {
  int32_t campaign = AddCampaign();
  int32_t first = AddAdGroup(campaign);
  int32_t second = AddAdGroup(campaign);
  ASSERT_EQ(first ^ second, 3) << "the fixture relies on ad groups 1 and 2";
  // "a" and "b" hash to values that differ in exactly the bits by which the
  // two ad group ids differ, so both keywords get the same fingerprint; the
  // text and ids must still keep them apart.
  FindDuplicates finder(-1, FindDuplicates::DUPLICATES_IN_AD_GROUP, false, false, false);
  DuplicateKeyword a, b;
  a.text = "a";
  a.local_ad_group_id = first;
  a.local_campaign_id = campaign;
  b.text = "b";
  b.local_ad_group_id = second;
  b.local_campaign_id = campaign;
  ASSERT_EQ(finder.CalculateFingerprint(a), finder.CalculateFingerprint(b));

  AddKeyword(first, campaign, "a");
  AddKeyword(second, campaign, "b");
  AddKeyword(first, campaign, nullptr);
  AddKeyword(second, campaign, "");
  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP);
  EXPECT_TRUE(Cliques().empty());
  EXPECT_EQ(Query("select count(*) from FindDuplicatesCliques"), 0);

  // A NULL text reads as empty: in campaign scope it meets the empty text.
  Find(FindDuplicates::DUPLICATES_IN_CAMPAIGN);
  EXPECT_EQ(Cliques().size(), 1u);
}

// Every stored column of both tables, membership rows with their rowids, in
// table order.
std::vector<std::string> StoredCliqueRows(sqlite3* db) {
  std::vector<std::string> rows;
  for (const char* sql :
       {"select cliqueId, fingerprint, text, localCampaignId, localAdGroupId, size from "
        "FindDuplicatesCliques order by cliqueId",
        "select rowid, localKeywordId, cliqueId from FindDuplicatesKeywords order by rowid"}) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
        row += '|';
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    rows.push_back("--");
  }
  return rows;
}

// The full run keeps its cliques in memory and writes only those of two or
// more keywords; what it stores must be, row for row and id for id, what
// grouping keyword by keyword through the clique table itself stores.
TEST_F(FindDuplicatesTest, StoredRowsEqualThoseOfGroupingThroughTheTable) {
  int32_t campaign = AddCampaign();
  int32_t other_campaign = AddCampaign();
  int32_t first = AddAdGroup(campaign);
  int32_t second = AddAdGroup(campaign);
  int32_t elsewhere = AddAdGroup(other_campaign);
  // Singletons between the members, so that the ids of the cliques that
  // stay are not consecutive.
  const struct {
    int32_t ad_group;
    int32_t campaign;
    const char* text;
    int match_type;
    bool negative;
  } keywords[] = {
      {first, campaign, "lone one", 0, false},
      {first, campaign, "Red Shoes", 0, false},
      {second, campaign, "red shoes", 1, false},
      {first, campaign, "lone two", 2, false},
      {elsewhere, other_campaign, "shoes red", 0, true},
      {first, campaign, "shoes  RED", 1, true},
      {-1, campaign, "red shoes", 2, true},
      {second, campaign, "lone three", 0, false},
      {first, campaign, "blue", 0, false},
      {second, campaign, "Blue", 0, false},
      {elsewhere, other_campaign, "BLUE", 1, false},
      {first, campaign, "red shoes", 0, false},
      {-1, other_campaign, "blue", 0, true},
      {first, campaign, nullptr, 0, false},
      {second, campaign, "", 0, false},
  };
  for (const auto& k : keywords) {
    AddKeyword(k.ad_group, k.campaign, k.text, k.match_type, k.negative);
  }

  for (int scope : {0, 1, 2}) {
    for (int options = 0; options < 8; ++options) {
      bool word_order = options & 1, by_match_type = options & 2, negatives_apart = options & 4;
      SCOPED_TRACE("scope " + std::to_string(scope) + " options " + std::to_string(options));
      Find(scope, word_order, by_match_type, negatives_apart);
      std::vector<std::string> stored = StoredCliqueRows(account());
      GroupThroughTheTable(FindDuplicates(-1, scope, word_order, by_match_type, negatives_apart));
      EXPECT_EQ(stored, StoredCliqueRows(account()));
      EXPECT_GT(stored.size(), 3u) << "the fixture makes some cliques";
    }
  }
}

// Places of hundreds of keywords, read in turns, with texts whose
// fingerprints are equal in one place: the search's tables per place grow
// and are probed past equal fingerprints, and the rows stored stay those of
// grouping through the table.
TEST_F(FindDuplicatesTest, LargePlacesReadInTurnsStoreTheRowsOfTheTable) {
  int32_t campaign = AddCampaign();
  int32_t other_campaign = AddCampaign();
  const int32_t ad_groups[] = {AddAdGroup(campaign), AddAdGroup(campaign),
                               AddAdGroup(other_campaign)};
  // "ab" and "`r" hash alike (a one-word text: the first byte shifted by
  // four, XOR the second), so in one ad group they share a fingerprint.
  FindDuplicates finder(-1, FindDuplicates::DUPLICATES_IN_AD_GROUP, false, false, false);
  DuplicateKeyword ab, other;
  ab.text = "ab";
  other.text = "`r";
  ab.local_ad_group_id = other.local_ad_group_id = ad_groups[0];
  ab.local_campaign_id = other.local_campaign_id = campaign;
  ASSERT_EQ(finder.CalculateFingerprint(ab), finder.CalculateFingerprint(other));
  AddKeyword(ad_groups[0], campaign, "ab");
  AddKeyword(ad_groups[0], campaign, "`r");
  Run("begin");
  for (int i = 0; i < 900; ++i) {
    // One ad group after another, so that each keyword is in another place
    // than the last; every seventh text comes again in its ad group.
    const int32_t ad_group = ad_groups[i % 3];
    const std::string text =
        "w" + std::to_string(i % 7 == 0 ? i % 21 : i) + " x" + std::to_string(i % 5);
    AddKeyword(ad_group, ad_group == ad_groups[2] ? other_campaign : campaign, text.c_str(), i % 3);
    if (i % 50 == 0) AddKeyword(-1, campaign, text.c_str());
  }
  AddKeyword(ad_groups[0], campaign, "AB");
  Run("commit");

  for (int scope : {0, 1, 2}) {
    for (bool word_order : {false, true}) {
      SCOPED_TRACE("scope " + std::to_string(scope) + " word order " + std::to_string(word_order));
      Find(scope, word_order);
      std::vector<std::string> stored = StoredCliqueRows(account());
      GroupThroughTheTable(FindDuplicates(-1, scope, word_order, false, false));
      EXPECT_EQ(stored, StoredCliqueRows(account()));
      EXPECT_GT(stored.size(), 20u) << "the fixture makes some cliques";
    }
  }
  // "ab" and "AB" are one clique of two; "`r" stays alone.
  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP);
  EXPECT_EQ(Query("select size from FindDuplicatesCliques where text = 'ab'"), 2);
  EXPECT_EQ(Query("select count(*) from FindDuplicatesCliques where text = '`r'"), 0);
}

TEST_F(FindDuplicatesTest, FingerprintBits) {
  DuplicateKeyword k;
  k.text = "shoes";
  k.match_type = 2;
  k.negative = true;
  k.local_campaign_id = 5;
  k.local_ad_group_id = 9;
  uint32_t hash = PL_HashString("shoes");
  struct Case {
    bool by_match_type;
    bool negatives_apart;
    uint64_t high;
  } cases[] = {{false, false, 0}, {true, false, 2}, {false, true, 4}, {true, true, 6}};
  for (const Case& c : cases) {
    FindDuplicates finder(-1, 2, false, c.by_match_type, c.negatives_apart);
    EXPECT_EQ(static_cast<uint64_t>(finder.CalculateFingerprint(k)),
              (c.high << 32) | (hash ^ 5u ^ 9u));
  }
  // Ids below 1 leave the hash alone.
  k.local_campaign_id = -1;
  k.local_ad_group_id = 0;
  FindDuplicates finder(-1, 0, false, false, false);
  EXPECT_EQ(static_cast<uint64_t>(finder.CalculateFingerprint(k)), hash);
}

TEST_F(FindDuplicatesTest, DeletionsThinCliques) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t a = AddKeyword(ad_group, campaign, "shoes");
  int32_t b = AddKeyword(ad_group, campaign, "shoes");
  int32_t c = AddKeyword(ad_group, campaign, "shoes");
  int32_t x = AddKeyword(ad_group, campaign, "boots");
  int32_t y = AddKeyword(ad_group, campaign, "boots");
  int32_t lone = AddKeyword(ad_group, campaign, "sandals");
  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP);
  FindDuplicates* finder = db_->duplicate_finder();
  ASSERT_NE(finder, nullptr);

  db_->Begin();
  finder->OnKeywordDelete(statements(), b);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, c}, {x, y}}));
  finder->OnKeywordDelete(statements(), y);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, c}}));
  EXPECT_EQ(Query("select count(*) from FindDuplicatesKeywords where localKeywordId in (" +
                  std::to_string(x) + ", " + std::to_string(y) + ")"),
            0);
  // Keywords in no clique change nothing.
  finder->OnKeywordDelete(statements(), lone);
  finder->OnKeywordDelete(statements(), b);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, c}}));
  EXPECT_TRUE(db_->TryEnd(true));
}

TEST_F(FindDuplicatesTest, UpdatesLeaveCliquesOnlyWhenTheyMatter) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t other_ad_group = AddAdGroup(campaign);

  struct Case {
    const char* what;
    bool by_match_type;
    int scope;
    void (*edit)(DuplicateKeyword* keyword, int32_t other_ad_group);
    bool leaves;
  } cases[] = {
      {"match type, types count", true, 2, [](DuplicateKeyword* k, int32_t) { k->match_type = 1; },
       true},
      {"match type, types do not count", false, 2,
       [](DuplicateKeyword* k, int32_t) { k->match_type = 1; }, false},
      {"case only", true, 2, [](DuplicateKeyword* k, int32_t) { k->text = "SHOES Red"; }, false},
      {"word order only", false, 2, [](DuplicateKeyword* k, int32_t) { k->text = "shoes red"; },
       false},
      {"other words", false, 2, [](DuplicateKeyword* k, int32_t) { k->text = "red boots"; }, true},
      {"other ad group, ad-group scope", false, 2,
       [](DuplicateKeyword* k, int32_t ag) { k->local_ad_group_id = ag; }, true},
      {"other ad group, campaign scope", false, 1,
       [](DuplicateKeyword* k, int32_t ag) { k->local_ad_group_id = ag; }, false},
      {"negative, kept together", false, 2,
       [](DuplicateKeyword* k, int32_t) { k->negative = true; }, false},
      {"edited row state", false, 2, [](DuplicateKeyword* k, int32_t) { k->state = IS_EDIT; },
       false},
      {"leaves the live states", false, 2, [](DuplicateKeyword* k, int32_t) { k->state = DELETED; },
       true},
      {"becomes historical", false, 2, [](DuplicateKeyword* k, int32_t) { k->state = OLD; }, true},
  };
  for (const Case& c : cases) {
    Run("delete from Keywords");
    int32_t a = AddKeyword(ad_group, campaign, "red shoes");
    int32_t b = AddKeyword(ad_group, campaign, "red shoes");
    int32_t d = AddKeyword(ad_group, campaign, "red shoes");
    Find(c.scope, false, c.by_match_type, false);
    ASSERT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, b, d}})) << c.what;

    DuplicateKeyword stored;
    stored.local_id = a;
    stored.local_ad_group_id = ad_group;
    stored.text = "red shoes";
    DuplicateKeyword edited = stored;
    c.edit(&edited, other_ad_group);
    db_->Begin();
    db_->duplicate_finder()->OnKeywordUpdate(statements(), edited, stored);
    EXPECT_TRUE(db_->TryEnd(true));
    std::set<std::set<int32_t>> expected =
        c.leaves ? std::set<std::set<int32_t>>{{b, d}} : std::set<std::set<int32_t>>{{a, b, d}};
    EXPECT_EQ(Cliques(), expected) << c.what;
  }
}

TEST_F(FindDuplicatesTest, ANewSearchReplacesTheFinderAndAnotherAccountDropsIt) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  AddKeyword(ad_group, campaign, "shoes");
  AddKeyword(ad_group, campaign, "shoes");
  EXPECT_EQ(db_->duplicate_finder(), nullptr);
  Find(FindDuplicates::DUPLICATES_IN_CAMPAIGN, true, true, false);
  FindDuplicates* finder = db_->duplicate_finder();
  ASSERT_NE(finder, nullptr);
  EXPECT_EQ(finder->scope(), FindDuplicates::DUPLICATES_IN_CAMPAIGN);
  EXPECT_TRUE(finder->word_order_matters());
  EXPECT_TRUE(finder->by_match_type());
  EXPECT_FALSE(finder->negatives_apart());
  EXPECT_EQ(Cliques().size(), 1u);

  Find(FindDuplicates::DUPLICATES_IN_ACCOUNT, false, false, true);
  ASSERT_NE(db_->duplicate_finder(), nullptr);
  EXPECT_TRUE(db_->duplicate_finder()->negatives_apart());
  EXPECT_EQ(Cliques().size(), 1u);

  // Choosing no account empties the old file's clique tables and drops the
  // finder; the search then runs over no file at all and fails quietly.
  std::string old_file = db_->attached_path();
  db_->SetCurrentAccount(-1);
  EXPECT_EQ(db_->duplicate_finder(), nullptr);
  EXPECT_EQ(RawConnections::Account(*db_), nullptr);
  Find(FindDuplicates::DUPLICATES_IN_ACCOUNT);
  ASSERT_NE(db_->duplicate_finder(), nullptr);

  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open_v2(old_file.c_str(), &file, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(file,
                               "select (select count(*) from FindDuplicatesCliques) + "
                               "(select count(*) from FindDuplicatesKeywords)",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
  sqlite3_finalize(stmt);
  sqlite3_close(file);
}

}  // namespace

namespace {

// Keyword items written through the item model reach the store's finder.
TEST_F(FindDuplicatesTest, KeywordWritesThroughTheItemModelKeepCliquesCurrent) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  auto insert = [&](const char* text, int match_type) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(ad_group);
    keyword.set_text(text);
    keyword.set_match_type(match_type);
    keyword.set_state(NORMAL);
    int32_t id = keyword.Insert(statements());
    EXPECT_GT(id, 0);
    return id;
  };
  auto load = [&](int32_t id) {
    RyxKeywordItem* keyword = new RyxKeywordItem();
    keyword->set_local_id(id);
    EXPECT_TRUE(statements()->FillKeyword(keyword));
    return std::unique_ptr<RyxKeywordItem>(keyword);
  };
  int32_t a = insert("red shoes", 0);
  int32_t b = insert("Shoes Red", 0);
  int32_t c = insert("red shoes", 0);
  int32_t d = insert("red shoes", 0);
  int32_t x = insert("boots", 1);
  int32_t y = insert("BOOTS", 1);
  int32_t z = insert("boots", 1);
  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP, false, true, false);
  ASSERT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, b, c, d}, {x, y, z}}));

  db_->Begin();
  // Only the case changes: it stays.
  std::unique_ptr<RyxKeywordItem> keyword = load(b);
  keyword->set_text("SHOES RED");
  keyword->Update(statements());
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, b, c, d}, {x, y, z}}));
  // Match types count, so another one takes it out.
  keyword->set_match_type(2);
  keyword->Update(statements());
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, c, d}, {x, y, z}}));
  // A row that becomes historical leaves, as one that is deleted does.
  load(c)->UpdateState(statements(), OLD);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, d}, {x, y, z}}));
  load(x)->UpdateState(statements(), DELETED);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, d}, {y, z}}));
  // An update that takes it out of the live states leaves too.
  keyword = load(y);
  keyword->set_state(MOVED_FROM);
  keyword->Update(statements());
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, d}}));
  // Deleting a member of a pair removes the pair with both rows.
  load(a)->Delete(statements());
  EXPECT_TRUE(Cliques().empty());
  EXPECT_EQ(Query("select count(*) from FindDuplicatesKeywords"), 0);
  // A keyword never joins a clique outside a full run.
  keyword = load(b);
  keyword->set_match_type(0);
  keyword->set_text("red shoes");
  keyword->Update(statements());
  EXPECT_TRUE(Cliques().empty());
  EXPECT_TRUE(db_->TryEnd(true));

  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP, false, true, false);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{b, d}}));
}

// Codes of one item: code -> count of rows.
using Codes = std::map<int, int64_t>;

class DuplicateCodesTest : public FindDuplicatesTest {
 protected:
  Codes KeywordCodes(int32_t id) {
    return Read("select code, count(*) from KeywordErrWarn where localKeywordId = " +
                std::to_string(id) + " group by code");
  }
  Codes WebsiteCodes(int32_t id) {
    return Read("select code, count(*) from WebsiteErrWarn where localWebsiteId = " +
                std::to_string(id) + " group by code");
  }
  Codes AdGroupCounts(int32_t id) {
    return Read("select code, count from AdGroupErrWarn where localAdGroupId = " +
                std::to_string(id));
  }
  Codes CampaignCounts(int32_t id) {
    return Read("select code, count from CampaignErrWarn where localCampaignId = " +
                std::to_string(id));
  }
  Codes Read(const std::string& sql) {
    Codes codes;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(account(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      codes[sqlite3_column_int(stmt, 0)] = sqlite3_column_int64(stmt, 1);
    }
    sqlite3_finalize(stmt);
    return codes;
  }
  int32_t AddWebsite(int32_t ad_group, int32_t campaign, const char* url, State state) {
    Run("insert into Websites (localAdGroupId, localCampaignId, url, negative, state) values (" +
        std::to_string(ad_group) + ", " + std::to_string(ad_group == -1 ? campaign : -1) + ", '" +
        url + "', " + std::to_string(ad_group == -1) + ", " + std::to_string(state) + ")");
    return static_cast<int32_t>(sqlite3_last_insert_rowid(account()));
  }
};

TEST_F(DuplicateCodesTest, KeywordsOfAnAdGroup) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t normal = AddKeyword(ad_group, campaign, "shoes", 1, false, NORMAL);
  int32_t same = AddKeyword(ad_group, campaign, "shoes", 1, false, NEW);
  int32_t positive = AddKeyword(ad_group, campaign, "boots", 0, false, NEW);
  int32_t negative = AddKeyword(ad_group, campaign, "boots", 2, true, NEW);
  // Texts compare exactly; other cases and other states are no duplicates.
  AddKeyword(ad_group, campaign, "Shoes", 1, false, NEW);
  AddKeyword(ad_group, campaign, "boots", 0, false, DELETED);

  ASSERT_EQ(statements()->UpdateDuplicateCodesKeyword(ad_group), SQLITE_OK);
  // The NEW copy of a NORMAL keyword with its match type gets 3053 (the
  // other one, being NEW as well, marks it too); the NORMAL one gets none.
  EXPECT_EQ(KeywordCodes(same), (Codes{{3053, 1}}));
  EXPECT_EQ(KeywordCodes(normal), Codes{});
  // Other match types: 3051 when the other is negative, 3050 when positive.
  EXPECT_EQ(KeywordCodes(positive), (Codes{{3051, 1}}));
  EXPECT_EQ(KeywordCodes(negative), (Codes{{3050, 1}}));
  Codes counts{{3050, 1}, {3051, 1}, {3053, 1}};
  EXPECT_EQ(AdGroupCounts(ad_group), counts);
  EXPECT_EQ(CampaignCounts(campaign), counts);

  // A second run replaces the codes and counts, never adds to them.
  ASSERT_EQ(statements()->UpdateDuplicateCodesKeyword(ad_group), SQLITE_OK);
  EXPECT_EQ(AdGroupCounts(ad_group), counts);
  EXPECT_EQ(CampaignCounts(campaign), counts);

  // The duplicate goes: its code and the parents' counts go with it.
  Run("update Keywords set state = " + std::to_string(DELETED) +
      " where localId = " + std::to_string(same));
  Run("update Keywords set negative = 0 where localId = " + std::to_string(negative));
  ASSERT_EQ(statements()->UpdateDuplicateCodesKeyword(ad_group), SQLITE_OK);
  EXPECT_EQ(KeywordCodes(same), Codes{});
  EXPECT_EQ(KeywordCodes(positive), (Codes{{3050, 1}}));
  EXPECT_EQ(KeywordCodes(negative), (Codes{{3050, 1}}));
  EXPECT_EQ(AdGroupCounts(ad_group), (Codes{{3050, 2}}));
  EXPECT_EQ(CampaignCounts(campaign), (Codes{{3050, 2}}));
}

TEST_F(DuplicateCodesTest, OneKeywordCollectsSeveralCodes) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t edited = AddKeyword(ad_group, campaign, "shoes", 0, false, IS_EDIT);
  AddKeyword(ad_group, campaign, "shoes", 0, true, NORMAL);
  AddKeyword(ad_group, campaign, "shoes", 1, false, NORMAL);
  AddKeyword(ad_group, campaign, "shoes", 2, true, MOVED_TO);
  ASSERT_EQ(statements()->UpdateDuplicateCodesKeyword(ad_group), SQLITE_OK);
  EXPECT_EQ(KeywordCodes(edited), (Codes{{3050, 1}, {3051, 1}, {3054, 1}}));
}

TEST_F(DuplicateCodesTest, CampaignNegatives) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t normal = AddKeyword(-1, campaign, "cheap", 0, true, NORMAL);
  int32_t same = AddKeyword(-1, campaign, "cheap", 0, true, NEW);
  int32_t other = AddKeyword(-1, campaign, "free", 1, true, NEW);
  AddKeyword(-1, campaign, "free", 2, true, NORMAL);
  // Keywords of the campaign's ad groups are not campaign negatives.
  AddKeyword(ad_group, campaign, "cheap", 0, true, NORMAL);

  ASSERT_EQ(statements()->UpdateDuplicateCodesCampaignNegative(campaign), SQLITE_OK);
  EXPECT_EQ(KeywordCodes(same), (Codes{{3055, 1}}));
  EXPECT_EQ(KeywordCodes(normal), Codes{});
  EXPECT_EQ(KeywordCodes(other), (Codes{{3052, 1}}));
  // Campaign negatives count in their campaign only.
  EXPECT_EQ(CampaignCounts(campaign), (Codes{{3052, 1}, {3055, 1}}));
  EXPECT_EQ(AdGroupCounts(ad_group), Codes{});

  Run("delete from Keywords where localId = " + std::to_string(normal));
  ASSERT_EQ(statements()->UpdateDuplicateCodesCampaignNegative(campaign), SQLITE_OK);
  EXPECT_EQ(KeywordCodes(same), Codes{});
  EXPECT_EQ(CampaignCounts(campaign), (Codes{{3052, 1}}));
}

TEST_F(DuplicateCodesTest, WebsitesAdGroupsAndCampaigns) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  AddWebsite(ad_group, campaign, "site.example", NORMAL);
  int32_t site = AddWebsite(ad_group, campaign, "site.example", NEW);
  AddWebsite(-1, campaign, "neg.example", NORMAL);
  int32_t negative_site = AddWebsite(-1, campaign, "neg.example", IS_EDIT);
  ASSERT_EQ(statements()->UpdateDuplicateCodesWebsite(ad_group), SQLITE_OK);
  ASSERT_EQ(statements()->UpdateDuplicateCodesCampaignNegativeWebsite(campaign), SQLITE_OK);
  EXPECT_EQ(WebsiteCodes(site), (Codes{{5050, 1}}));
  EXPECT_EQ(WebsiteCodes(negative_site), (Codes{{5053, 1}}));
  EXPECT_EQ(AdGroupCounts(ad_group), (Codes{{5050, 1}}));
  EXPECT_EQ(CampaignCounts(campaign), (Codes{{5050, 1}, {5053, 1}}));

  Run("insert into AdGroups (localCampaignId, name, state) values (" + std::to_string(campaign) +
      ", 'ag', " + std::to_string(NEW) + ")");
  int32_t new_ad_group = static_cast<int32_t>(sqlite3_last_insert_rowid(account()));
  ASSERT_EQ(statements()->UpdateDuplicateCodesAdGroup(campaign), SQLITE_OK);
  ASSERT_EQ(statements()->UpdateDuplicateCodesAdGroup(campaign), SQLITE_OK);
  EXPECT_EQ(AdGroupCounts(new_ad_group), (Codes{{2005, 1}}));
  EXPECT_EQ(CampaignCounts(campaign), (Codes{{2005, 1}, {5050, 1}, {5053, 1}}));

  Run("insert into Campaigns (name, state) values ('c', " + std::to_string(MOVED_TO) + ")");
  int32_t new_campaign = static_cast<int32_t>(sqlite3_last_insert_rowid(account()));
  ASSERT_EQ(statements()->UpdateDuplicateCodesCampaign(0), SQLITE_OK);
  EXPECT_EQ(CampaignCounts(new_campaign), (Codes{{1006, 1}}));
  EXPECT_EQ(CampaignCounts(campaign).count(1006), 0u);
}

}  // namespace

namespace {

// The duplicate codes 3050-3055 of a keyword, with their rows.
Codes DuplicateCodesOnly(Codes codes) {
  Codes result;
  for (const auto& entry : codes) {
    if (entry.first >= 3050 && entry.first <= 3055) result.insert(entry);
  }
  return result;
}

// Edits, additions and deletions through the store's change states keep
// the cliques current, and each commit recomputes the duplicate codes.
TEST_F(DuplicateCodesTest, ChangesThroughTheStoreKeepCliquesAndCodesCurrent) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t a = AddKeyword(ad_group, campaign, "red shoes", 1);
  int32_t b = AddKeyword(ad_group, campaign, "shoes red", 1);
  int32_t c = AddKeyword(ad_group, campaign, "red shoes", 1);
  int32_t x = AddKeyword(ad_group, campaign, "boots", 1);
  int32_t y = AddKeyword(ad_group, campaign, "boots", 1);
  Find(FindDuplicates::DUPLICATES_IN_AD_GROUP, false, true, false);
  ASSERT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, b, c}, {x, y}}));
  auto load = [&](int32_t id) {
    std::unique_ptr<RyxKeywordItem> keyword(new RyxKeywordItem());
    keyword->set_local_id(id);
    EXPECT_TRUE(statements()->FillKeyword(keyword.get()));
    return keyword;
  };

  // Another match type: out of its clique, and marked at commit as a
  // duplicate of the others' text with another match type.
  std::unique_ptr<RyxKeywordItem> edited = load(a);
  edited->set_match_type(2);
  EXPECT_EQ(db_->ScheduleEdit(edited.get()).made_id, a);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{b, c}, {x, y}}));
  EXPECT_EQ(DuplicateCodesOnly(KeywordCodes(a)), (Codes{{3050, 1}}));
  EXPECT_EQ(DuplicateCodesOnly(KeywordCodes(c)), Codes{});
  EXPECT_EQ(AdGroupCounts(ad_group).at(3050), 1);
  EXPECT_EQ(CampaignCounts(campaign).at(3050), 1);

  // A deletion breaks up a pair.
  EXPECT_EQ(db_->ScheduleDelete(load(x).get()), x);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{b, c}}));

  // A new copy joins no clique, but gets its codes at commit: the NORMAL
  // keywords share its match type, the edited one does not.
  RyxKeywordItem added;
  added.set_local_ad_group_id(ad_group);
  added.set_text("red shoes");
  added.set_match_type(1);
  int32_t fresh = db_->ScheduleNew(&added);
  ASSERT_GT(fresh, 0);
  EXPECT_EQ(Cliques(), (std::set<std::set<int32_t>>{{b, c}}));
  EXPECT_EQ(DuplicateCodesOnly(KeywordCodes(fresh)), (Codes{{3050, 1}, {3053, 1}}));

  // Editing back to the service's values leaves a NORMAL row without code.
  edited = load(a);
  edited->set_match_type(1);
  EXPECT_EQ(db_->ScheduleEdit(edited.get()).made_id, a);
  EXPECT_EQ(DuplicateCodesOnly(KeywordCodes(a)), Codes{});
  EXPECT_EQ(DuplicateCodesOnly(KeywordCodes(fresh)), (Codes{{3053, 1}}));
  EXPECT_EQ(DuplicateCodesOnly(AdGroupCounts(ad_group)), (Codes{{3053, 1}}));
  EXPECT_EQ(DuplicateCodesOnly(CampaignCounts(campaign)), (Codes{{3053, 1}}));
  EXPECT_EQ(db_->transaction_depth(), 0);
}

}  // namespace

// A local keyword rewritten under another ad group stays in its clique
// where the scope does not tell ad groups apart, and leaves it where it does.
TEST_F(FindDuplicatesTest, NewKeywordMovedToAnotherAdGroupLeavesOnlyWhenTheScopeCounts) {
  int32_t campaign = AddCampaign();
  int32_t ad_group = AddAdGroup(campaign);
  int32_t other_ad_group = AddAdGroup(campaign);
  for (int scope :
       {FindDuplicates::DUPLICATES_IN_CAMPAIGN, FindDuplicates::DUPLICATES_IN_AD_GROUP}) {
    SCOPED_TRACE(scope);
    Run("delete from Keywords");
    int32_t a = AddKeyword(ad_group, campaign, "red shoes", 0, false, NEW);
    int32_t b = AddKeyword(ad_group, campaign, "red shoes", 0, false, NEW);
    Find(scope);
    ASSERT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, b}}));
    RyxKeywordItem keyword;
    keyword.set_local_id(a);
    ASSERT_TRUE(keyword.FillFromLocalId(statements()));
    keyword.set_local_ad_group_id(other_ad_group);
    EXPECT_EQ(-1, db_->ScheduleEdit(&keyword).made_id);
    EXPECT_EQ(Cliques(), scope == FindDuplicates::DUPLICATES_IN_CAMPAIGN
                             ? (std::set<std::set<int32_t>>{{a, b}})
                             : std::set<std::set<int32_t>>{});
  }

  // An ad group of another campaign is another place under the campaign
  // scope too.
  int32_t far_ad_group = AddAdGroup(AddCampaign());
  Run("delete from Keywords");
  int32_t a = AddKeyword(ad_group, campaign, "red shoes", 0, false, NEW);
  int32_t b = AddKeyword(ad_group, campaign, "red shoes", 0, false, NEW);
  Find(FindDuplicates::DUPLICATES_IN_CAMPAIGN);
  ASSERT_EQ(Cliques(), (std::set<std::set<int32_t>>{{a, b}}));
  RyxKeywordItem keyword;
  keyword.set_local_id(a);
  ASSERT_TRUE(keyword.FillFromLocalId(statements()));
  keyword.set_local_ad_group_id(far_ad_group);
  EXPECT_EQ(-1, db_->ScheduleEdit(&keyword).made_id);
  EXPECT_EQ(Cliques(), std::set<std::set<int32_t>>{});
}

// A search whose writes another program's lock refuses is rolled back and
// says so, leaving the groups of the last search as they were; it never
// passes for a search that found nothing.
TEST_F(FindDuplicatesTest, ASearchTheFileRefusesReportsItsFailure) {
  int32_t campaign = AddCampaign();
  int32_t group = AddAdGroup(campaign);
  int32_t a = AddKeyword(group, campaign, "shoes");
  int32_t b = AddKeyword(group, campaign, "Shoes");
  ASSERT_EQ(db_->FindDuplicateKeywords(FindDuplicates::DUPLICATES_IN_ACCOUNT, false, false, false),
            0);
  const std::set<std::set<int32_t>> found = {{a, b}};
  ASSERT_EQ(Cliques(), found);
  AddKeyword(group, campaign, "SHOES");

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/ryx_4242.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "begin immediate;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(account(), 0);
  testing::internal::CaptureStderr();
  const int failure =
      db_->FindDuplicateKeywords(FindDuplicates::DUPLICATES_IN_ACCOUNT, false, false, false);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(failure & 0xff, SQLITE_BUSY);
  EXPECT_EQ(db_->transaction_depth(), 0);
  sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(Cliques(), found);
}
