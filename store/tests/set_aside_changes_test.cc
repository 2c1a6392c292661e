// An account file the main file does not know, set aside by a first
// download: what counts as the user's work in it, and the carrying of its
// unsent changes onto the new download, on real files.
#include "store/set_aside_changes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"

namespace {

void ExecFile(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  Statements::PrepareCollations(db);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// The rows of |sql| on a connection of its own, one line per row, columns
// joined by '|'.
std::string Rows(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    Statements::PrepareCollations(db);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          if (c) out += "|";
          const unsigned char* text = sqlite3_column_text(stmt, c);
          out += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        out += "\n";
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

// What the service holds, as a download stores it. |first| offsets the
// local ids, so that a new download's ids differ from the old file's.
std::string Downloaded(int first, bool with_green) {
  auto id = [first](int n) { return std::to_string(first + n); };
  std::string sql =
      "insert into Campaigns (localId, campaignId, name, dailyBudget, startDate, endDate, "
      "optInContent, optInSearch, status, state, languages, countries, complexGeoTarget, "
      "enableContentBids, targeting) values (" +
      id(1) +
      ", 5, 'Shoes', 1000000, 20240101, "
      "20371231, 0, 1, 0, 1, 'en', 'US', 0, 0, 0);";
  const char* groups[][2] = {{"11", "Red"}, {"12", "Blue"}};
  for (int g = 0; g < 2; ++g) {
    sql +=
        "insert into AdGroups (localId, adGroupId, localCampaignId, campaignId, maxCpc, "
        "maxCpm, name, status, state, maxContentCpc) values (" +
        id(g + 1) + ", " + groups[g][0] + ", " + id(1) + ", 5, 100000, 0, '" + groups[g][1] +
        "', 0, 1, 0);";
  }
  struct Keyword {
    int service_id;
    int group;
    const char* text;
  } keywords[] = {{101, 1, "red shoes"},
                  {102, 1, "blue shoes"},
                  {103, 1, "green shoes"},
                  {104, 1, "old shoes"}};
  int n = 1;
  for (const Keyword& k : keywords) {
    if (k.service_id == 103 && !with_green) continue;
    sql +=
        "insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, "
        "localCampaignId, campaignId, destinationUrl, maxCpc, matchType, negative, paused, "
        "status, text, state, exemptionRequest, minCpc) values (" +
        id(n++) + ", " + std::to_string(k.service_id) + ", " + id(k.group) +
        ", 11, -1, -1, '', 200000, 0, 0, 0, 0, '" + k.text + "', 1, '', 0);";
  }
  return sql;
}

class SetAsideChangesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "set_aside_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    db_ = std::make_unique<Database>((dir_ + "/ryx.db").c_str());
    ASSERT_NE(RawConnections::Main(*db_), nullptr);
  }
  void TearDown() override {
    db_.reset();
    ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }

  std::string File() const { return dir_ + "/ryx_50.db"; }

  std::unique_ptr<RyxKeywordItem> Keyword(int32_t local_id) {
    auto keyword = std::make_unique<RyxKeywordItem>();
    keyword->set_local_id(local_id);
    EXPECT_TRUE(keyword->FillFromLocalId(db_->statements())) << local_id;
    return keyword;
  }

  // The old file's unsent work, made through the store's own operations:
  // an edit of 101, a move of 102 to the other ad group, a delete of 104,
  // an edit of 103 (which the service will no longer hold), a new keyword,
  // and a new ad group with a new keyword in it.
  void MakeUnsentWork() {
    ASSERT_TRUE(db_->Attach(50));
    ExecFile(File(), Downloaded(0, true));
    auto red = Keyword(1);
    red->set_max_cpc(900000);
    ASSERT_GE(db_->ScheduleEdit(red.get()).made_id, 0);
    auto blue = Keyword(2);
    blue->set_local_ad_group_id(2);
    blue->set_ad_group_id(12);
    ASSERT_GE(db_->ScheduleEdit(blue.get()).made_id, 0);
    auto green = Keyword(3);
    green->set_max_cpc(330000);
    ASSERT_GE(db_->ScheduleEdit(green.get()).made_id, 0);
    ASSERT_GE(db_->ScheduleDelete(Keyword(4).get()), 0);
    auto pink = Keyword(1);
    pink->set_local_id(-1);
    pink->set_criterion_id(-1);
    pink->set_text("pink shoes");
    pink->set_state(NEW);
    ASSERT_GE(db_->ScheduleNew(pink.get()), 0);
    RyxAdGroupItem group;
    group.set_local_id(1);
    ASSERT_TRUE(group.FillFromLocalId(db_->statements()));
    group.set_local_id(-1);
    group.set_ad_group_id(-1);
    group.set_name("Gold");
    group.set_state(NEW);
    const int32_t gold = db_->ScheduleNew(&group);
    ASSERT_GE(gold, 0);
    auto nugget = Keyword(1);
    nugget->set_local_id(-1);
    nugget->set_criterion_id(-1);
    nugget->set_local_ad_group_id(gold);
    nugget->set_ad_group_id(-1);
    nugget->set_text("gold shoes");
    nugget->set_state(NEW);
    ASSERT_GE(db_->ScheduleNew(nugget.get()), 0);
  }

  // Sets the old file aside and stores a new download in its place, with
  // other local ids; the aside path.
  std::string NewDownload(bool with_green) {
    EXPECT_TRUE(db_->SetAsideAccountDbFile(50));
    const std::string aside(db_->set_aside_path());
    EXPECT_TRUE(db_->Attach(50));
    ExecFile(File(), Downloaded(40, with_green));
    return aside;
  }

  std::string dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(SetAsideChangesTest, ExamineTellsWorkFromAnEmptyDownloadAndFromDamage) {
  ASSERT_TRUE(db_->Attach(50));
  db_->Detach();
  const std::string schema_only = File() + ".schema";
  ASSERT_EQ(system(("cp '" + File() + "' '" + schema_only + "'").c_str()), 0);
  struct Case {
    const char* name;
    std::string sql;  // run on a copy of the schema-only file
    SetAsideChanges::Content expected;
  } cases[] = {
      {"a killed first download", "", SetAsideChanges::Content::kNoWork},
      {"a downloaded account", Downloaded(0, true), SetAsideChanges::Content::kNoWork},
      {"a superseded version only",
       Downloaded(0, true) + "update Keywords set state = 12 where localId = 1;",
       SetAsideChanges::Content::kNoWork},
      {"an edit", Downloaded(0, true) + "update Keywords set state = 3 where localId = 1;",
       SetAsideChanges::Content::kWork},
      {"a delete", Downloaded(0, true) + "update AdGroups set state = 4 where localId = 1;",
       SetAsideChanges::Content::kWork},
      {"a proposal", Downloaded(0, true) + "update Campaigns set state = 15;",
       SetAsideChanges::Content::kWork},
      {"an older schema", "pragma user_version = 41;", SetAsideChanges::Content::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/case.db";
    ASSERT_EQ(system(("cp '" + schema_only + "' '" + path + "'").c_str()), 0);
    if (!c.sql.empty()) ExecFile(path, c.sql);
    EXPECT_EQ(SetAsideChanges::Examine(nsCString(path)), c.expected);
  }
  const std::string other = dir_ + "/other.db";
  EXPECT_EQ(SetAsideChanges::Examine(nsCString(other)), SetAsideChanges::Content::kNoWork);
  std::ofstream(other) << "";
  EXPECT_EQ(SetAsideChanges::Examine(nsCString(other)), SetAsideChanges::Content::kNoWork);
  std::ofstream(other) << "campaign,bid\nBoots,1.25\n";
  EXPECT_EQ(SetAsideChanges::Examine(nsCString(other)), SetAsideChanges::Content::kUnreadable);
}

TEST_F(SetAsideChangesTest, UnsentChangesComeBackPendingOrProposedWhereTheItemIsGone) {
  MakeUnsentWork();
  const std::string aside = NewDownload(false);
  // Since the old file's download the service changed what the user did
  // not: that stays beside the user's edit.
  ExecFile(File(),
           "update Keywords set destinationUrl = 'https://new.example/' "
           "where keywordId = 101;");
  const std::string before = Rows(aside, "select * from Keywords order by localId");

  SetAsideChanges::Counts counts;
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(SetAsideChanges::CarryOver(db_.get(), nsCString(aside), &counts));
  ASSERT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(db_->store_failure(), 0);
  // Edit, move, delete, two new keywords and the new ad group; the edit of
  // the keyword the service no longer holds is proposed.
  EXPECT_EQ(counts.pending, 6);
  EXPECT_EQ(counts.proposed, 1);
  EXPECT_EQ(counts.left, 0);
  // The aside file is only read.
  EXPECT_EQ(Rows(aside, "select * from Keywords order by localId"), before);

  // Parents by name, so that the new file's own ids show.
  const std::string rows =
      Rows(File(),
           "select k.text, k.keywordId, k.state, k.maxCpc, g.name from Keywords k left join "
           "AdGroups g on g.localId = k.localAdGroupId order by k.text, k.state");
  EXPECT_EQ(rows,
            "blue shoes|102|6|200000|Red\n"   // the old place of the move
            "blue shoes|102|7|200000|Blue\n"  // and its new place
            "gold shoes|-1|5|900000|Gold\n"   // new under the new ad group
            "green shoes|-1|15|330000|Red\n"  // gone from the service: proposed
            "old shoes|104|4|200000|Red\n"    // deleted
            "pink shoes|-1|5|900000|Red\n"    // new
            "red shoes|101|2|200000|Red\n"    // the service's values
            "red shoes|101|3|900000|Red\n");  // and the edit
  EXPECT_EQ(Rows(File(), "select name, state from AdGroups order by name"),
            "Blue|1\nGold|5\nRed|1\n");
  // The proposal counts on its parents, as an import's does.
  EXPECT_EQ(Rows(File(), "select name, containsUpdate from AdGroups where name = 'Red'"),
            "Red|1\n");
  EXPECT_EQ(Rows(File(),
                 "select count(*) from KeywordDeltas where baseId >= 0 and "
                 "annexId >= 0"),
            "2\n");
  EXPECT_EQ(Rows(File(),
                 "select state, maxCpc, destinationUrl from Keywords where "
                 "keywordId = 101 order by state"),
            "2|200000|https://new.example/\n3|900000|https://new.example/\n");
}

TEST_F(SetAsideChangesTest, WorkThatCannotBeCarriedIsCountedAndAnUnreadableFileGivesNothing) {
  MakeUnsentWork();
  // The service no longer holds the ad group of the new keyword: nothing
  // to hang it on.
  const std::string aside = NewDownload(true);
  ExecFile(File(),
           "delete from Keywords where adGroupId = 11 and localAdGroupId = 41;"
           "delete from AdGroups where adGroupId = 11;");
  ExecFile(aside, "update Keywords set state = 13 where text = 'red shoes' and state = 3;");
  SetAsideChanges::Counts counts;
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(SetAsideChanges::CarryOver(db_.get(), nsCString(aside), &counts));
  ASSERT_TRUE(db_->TryEnd(false));
  // Left: the old file's proposal, and every change under the gone ad
  // group (the new ad group, in the campaign, still comes).
  EXPECT_GT(counts.left, 1);
  EXPECT_EQ(Rows(File(), "select name, state from AdGroups where state = 5"), "Gold|5\n");

  std::ofstream(aside, std::ios::trunc) << "not a database any more";
  ASSERT_TRUE(db_->Begin());
  EXPECT_FALSE(SetAsideChanges::CarryOver(db_.get(), nsCString(aside), &counts));
  ASSERT_TRUE(db_->TryEnd(false));
  EXPECT_EQ(counts.pending + counts.proposed + counts.left, 0);
}

}  // namespace
