// Validation codes with their parent counts, counters, found flags and the
// clean-up of historical rows, on a real account file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/tests/item_test_support.h"

namespace {

// The tests also use neighbours of this value as other codes: 3010 as one that must survive a
// removal, and 3016 as one that the parent's children do not have.
constexpr int kKeywordCode = 3009;

// Adds a campaign, an ad group in it, a keyword in the ad group and a negative keyword directly in
// the campaign. The helpers wrap the add and remove calls and read the parent counts straight from
// the tables, so both sides of the bookkeeping can be compared.
class StatementsCodesTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    // The base fixture has to run first because the inserts below use its statements_ and
    // account_. The campaign goes in before the ad group, which needs its local id.
    item_test::StoreFixture::SetUp();
    campaign_.set_name("c");
    campaign_.set_state(NORMAL);
    campaign_.Insert(statements_);
    ad_group_.set_local_campaign_id(campaign_.local_id());
    ad_group_.set_name("ag");
    ad_group_.set_state(NORMAL);
    ad_group_.Insert(statements_);
    keyword_ = AddKeyword(ad_group_.local_id(), -1, NORMAL);
    negative_ = AddKeyword(-1, campaign_.local_id(), NORMAL);
  }

  // Writes the row with plain SQL. A parent of -1 means none: a keyword in an ad group passes -1
  // for the campaign, a negative keyword of the campaign passes -1 for the ad group.
  int32_t AddKeyword(int32_t ad_group, int32_t campaign, State state) {
    item_test::Exec(account_,
                    "insert into keywords (localAdGroupId, localCampaignId, text, state) values (" +
                        std::to_string(ad_group) + ", " + std::to_string(campaign) + ", 'k', " +
                        std::to_string(state) + ")");
    return static_cast<int32_t>(sqlite3_last_insert_rowid(account_));
  }

  // The tests expect -999 when there is no count row, which keeps a missing row apart from one
  // that was left standing at 0.
  int64_t CampaignCount(int code) {
    return Int("select count from campaignerrwarn where localcampaignid = " +
               std::to_string(campaign_.local_id()) + " and code = " + std::to_string(code));
  }
  int64_t AdGroupCount(int code) {
    return Int("select count from adgrouperrwarn where localadgroupid = " +
               std::to_string(ad_group_.local_id()) + " and code = " + std::to_string(code));
  }

  // Passes only the parent that fits the level and -1 for the other. The result is the number of
  // rows stored: 1 for a new code and detail, 0 when that pair is already there.
  int AddKeywordCode(int32_t id, bool campaign_level, const std::string& detail) {
    return statements_->AddChildErrorCode(Statements::kInsertKeywordErrWarn, id, campaign_level,
                                          campaign_level ? -1 : ad_group_.local_id(),
                                          campaign_level ? campaign_.local_id() : -1, kKeywordCode,
                                          detail);
  }
  // The detail is not part of the request, so all rows of the code on this keyword go at once and
  // the result can be more than 1.
  int RemoveKeywordCode(int32_t id, bool campaign_level) {
    return statements_->RemoveChildErrorCode(
        Statements::kRemoveErrorCodeKeyword, id, campaign_level,
        campaign_level ? -1 : ad_group_.local_id(), campaign_level ? campaign_.local_id() : -1,
        kKeywordCode);
  }

  RyxCampaignItem campaign_;
  RyxAdGroupItem ad_group_;
  int32_t keyword_ = -1;
  int32_t negative_ = -1;
};

TEST_F(StatementsCodesTest, KeywordCodesCountOncePerStoredRowInBothParents) {
  EXPECT_EQ(1, AddKeywordCode(keyword_, false, "trademark"));
  EXPECT_EQ(0, AddKeywordCode(keyword_, false, "trademark"));  // the same row again
  EXPECT_EQ(1, CampaignCount(kKeywordCode));
  EXPECT_EQ(1, AdGroupCount(kKeywordCode));
  // The detail is part of what makes a row distinct, so the same code with another text is a
  // second row and raises both parents to 2.
  EXPECT_EQ(1, AddKeywordCode(keyword_, false, "spelling"));
  EXPECT_EQ(2, CampaignCount(kKeywordCode));
  EXPECT_EQ(2, AdGroupCount(kKeywordCode));

  // The entry placed here beforehand shows that the read appends to the vector. Sorting starts
  // after it because the order of the details is not part of what is tested.
  std::vector<std::string> details = {"kept"};
  statements_->GetValidationDetailsKeyword(keyword_, kKeywordCode, &details);
  std::sort(details.begin() + 1, details.end());
  EXPECT_EQ((std::vector<std::string>{"kept", "spelling", "trademark"}), details);

  // A campaign's own code wipe leaves the counts of the codes below it.
  statements_->AddErrorCodeCampaign(&campaign_, 1014);
  // Code 1014 was set on the campaign itself and goes, while the count of 3009 stands for keyword
  // rows that still exist and has to stay at 2.
  statements_->ClearAllErrorsCampaign(&campaign_);
  EXPECT_EQ(-999, CampaignCount(1014));
  EXPECT_EQ(2, CampaignCount(kKeywordCode));

  // Both detail rows go in one call, so each parent drops by 2, from 2 to 0.
  EXPECT_EQ(2, RemoveKeywordCode(keyword_, false));
  EXPECT_EQ(-999, CampaignCount(kKeywordCode));  // the rows go at 0
  EXPECT_EQ(-999, AdGroupCount(kKeywordCode));
  // Removing what is no longer there changes no rows, so the parents must not be lowered a second
  // time.
  EXPECT_EQ(0, RemoveKeywordCode(keyword_, false));
  EXPECT_EQ(-999, CampaignCount(kKeywordCode));
}

// A read of the detail texts that the file refuses (another process holds
// its exclusive lock past the busy wait) keeps the cause as the store
// failure, as every other read of the catalogue does, so that the level
// that read it rolls back rather than commit on half the answer.
TEST_F(StatementsCodesTest, ADetailReadTheFileRefusesIsKeptAsTheStoreFailure) {
  ASSERT_EQ(1, AddKeywordCode(keyword_, false, "trademark"));
  // The short wait lets the blocked read give up after about 50 ms.
  sqlite3_busy_timeout(account_, 50);
  sqlite3* other = nullptr;
  // SQLite sets locks between connections, so a second connection in the same process is enough to
  // stand in for another process.
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open(std::string(db_->MakeDbPath(item_test::kCustomerId)).c_str(), &other));
  // Cleared just before the read, so a failure found afterwards can only come from it.
  statements_->ClearStoreFailure();
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr));
  std::vector<std::string> details;
  const int rc = statements_->GetValidationDetailsKeyword(keyword_, kKeywordCode, &details);
  // The failure is taken before the lock is released, and the expectations come after the second
  // connection is closed, so a failed check cannot leave the file locked.
  const int failure = statements_->store_failure();
  sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The low byte is the primary result code, so the extended forms of SQLITE_BUSY match as well.
  EXPECT_EQ(SQLITE_BUSY, rc & 0xff);
  EXPECT_TRUE(details.empty());
  EXPECT_EQ(SQLITE_BUSY, failure & 0xff);

  statements_->ClearStoreFailure();
  // The same read works once the lock is gone and leaves the cleared failure at 0, so a success
  // does not record anything.
  EXPECT_EQ(SQLITE_OK, statements_->GetValidationDetailsKeyword(keyword_, kKeywordCode, &details));
  EXPECT_EQ(std::vector<std::string>{"trademark"}, details);
  EXPECT_EQ(0, statements_->store_failure());
}

TEST_F(StatementsCodesTest, CampaignLevelCodesCountInTheCampaignOnly) {
  // The negative keyword has no ad group, so only the campaign has a count to raise.
  AddKeywordCode(negative_, true, "");
  EXPECT_EQ(1, CampaignCount(kKeywordCode));
  EXPECT_EQ(-999, AdGroupCount(kKeywordCode));
  RemoveKeywordCode(negative_, true);
  EXPECT_EQ(-999, CampaignCount(kKeywordCode));
}

TEST_F(StatementsCodesTest, AdGroupCodesCountInTheCampaignOncePerCode) {
  // For a code on the ad group itself the parent is the campaign. The second add stores nothing
  // and so must not raise the count to 2.
  EXPECT_EQ(1, statements_->AddErrorCodeAdGroup(&ad_group_, 2011));
  EXPECT_EQ(0, statements_->AddErrorCodeAdGroup(&ad_group_, 2011));
  EXPECT_EQ(1, CampaignCount(2011));
  // Clearing the ad group's own codes also lowers the campaign, here from 1 to 0, and the count
  // row goes with it.
  statements_->ClearAllErrorsAdGroup(&ad_group_);
  EXPECT_EQ(-999, CampaignCount(2011));
  // A negative adjustment of a code the campaign lacks does nothing.
  statements_->AdjustCodeCountCampaign(campaign_.local_id(), 2011, -1);
  // A row created by the adjustment would show as -1 here instead of the -999 for no row.
  EXPECT_EQ(-999, CampaignCount(2011));
}

TEST_F(StatementsCodesTest, FailedStatementsMoveNoCount) {
  AddKeywordCode(keyword_, false, "one");
  // The first code is stored before the triggers exist, so there is one row and one count in each
  // parent that the refused statements could wrongly change.
  item_test::Exec(account_,
                  "create trigger refuse_code before insert on keyworderrwarn "
                  "begin select raise(abort, 'refused'); end");
  item_test::Exec(account_,
                  "create trigger refuse_delete before delete on keyworderrwarn "
                  "begin select raise(abort, 'refused'); end");
  // The adjustment just before changed a row; the refused statement must
  // not borrow that count.
  EXPECT_EQ(0, AddKeywordCode(keyword_, false, "two"));
  // The refused removal reports 0 too, so the keyword row and both counts stay together at 1.
  EXPECT_EQ(0, RemoveKeywordCode(keyword_, false));
  EXPECT_EQ(1, CampaignCount(kKeywordCode));
  EXPECT_EQ(1, AdGroupCount(kKeywordCode));
  EXPECT_EQ(1, Int("select count(*) from keyworderrwarn"));
}

TEST_F(StatementsCodesTest, RemoveAndAdjustCountsClearsACodeUnderAParent) {
  int32_t second = AddKeyword(ad_group_.local_id(), -1, NORMAL);
  AddKeywordCode(keyword_, false, "");
  AddKeywordCode(second, false, "");
  EXPECT_EQ(2, AdGroupCount(kKeywordCode));
  // Both keywords lose the code in one statement. Two rows are deleted, so the ad group and the
  // campaign each fall from 2 to 0 and their count rows disappear.
  statements_->RemoveAndAdjustCounts(Statements::kRemoveCodeFromAdGroupKeywords, kKeywordCode,
                                     ad_group_.local_id(), campaign_.local_id());
  EXPECT_EQ(0, Int("select count(*) from keyworderrwarn"));
  EXPECT_EQ(-999, AdGroupCount(kKeywordCode));
  EXPECT_EQ(-999, CampaignCount(kKeywordCode));
}

// Each removal takes one code from the children of one parent and leaves
// the other codes, and every code of other parents' children.
TEST_F(StatementsCodesTest, CodeRemovalsUnderAParentTouchOnlyThatParentAndCode) {
  // The names are pasted into the SQL below, so one test body can cover keywords, websites and ad
  // groups with either parent column.
  struct Case {
    Statements::Entry entry;
    const char* items;       // the children's table
    const char* parent;      // their parent column
    const char* codes;       // the children's code table
    const char* child;       // its child column
    const char* extra_cols;  // what the code rows need beyond child and code
    const char* extra_vals;
  } cases[] = {
      {Statements::kRemoveCodeFromAdGroupKeywords, "keywords", "localAdGroupId", "keyworderrwarn",
       "localKeywordId", "", ""},
      {Statements::kRemoveCodeFromCampaignNegatives, "keywords", "localCampaignId",
       "keyworderrwarn", "localKeywordId", "", ""},
      {Statements::kRemoveCodeFromAdGroupWebsites, "websites", "localAdGroupId", "websiteerrwarn",
       "localWebsiteId", "", ""},
      {Statements::kRemoveCodeFromCampaignNegativeWebsites, "websites", "localCampaignId",
       "websiteerrwarn", "localWebsiteId", "", ""},
      {Statements::kRemoveCodeFromCampaignAdGroups, "adgroups", "localCampaignId", "adgrouperrwarn",
       "localAdGroupId", ", count", ", 1"},
  };
  constexpr int kParent = 900;
  constexpr int kOtherParent = 901;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes + std::string(" by ") + c.parent);
    // Several cases share a code table, so rows left by the case before would turn up in the
    // listing at the end.
    item_test::Exec(account_, std::string("delete from ") + c.codes);
    std::vector<int64_t> children;
    // The child of the other parent sits between the two of kParent, at index 1, which the
    // expected text below depends on.
    for (int parent : {kParent, kOtherParent, kParent}) {
      item_test::Exec(account_, std::string("insert into ") + c.items + " (" + c.parent +
                                    ") values (" + std::to_string(parent) + ")");
      int64_t child = sqlite3_last_insert_rowid(account_);
      children.push_back(child);
      // Each child gets the code to be removed and one other, so a case starts with six code rows.
      for (int code : {kKeywordCode, kKeywordCode + 1}) {
        item_test::Exec(account_, std::string("insert into ") + c.codes + " (" + c.child +
                                      ", code" + c.extra_cols + ") values (" +
                                      std::to_string(child) + ", " + std::to_string(code) +
                                      c.extra_vals + ")");
      }
    }
    // Only the two children of kParent lose a row each; a removal that ignored the parent would
    // report 3, one that ignored the code 4.
    EXPECT_EQ(2,
              statements_->RowsChanged(statements_->BindTwoHelper(c.entry, kParent, kKeywordCode)));
    // The inner select is ordered so that the joined text has a fixed order, by child and then by
    // code.
    std::string left = std::string("select group_concat(") + c.child + " || ':' || code) from " +
                       "(select * from " + c.codes + " order by " + c.child + ", code)";
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(account_, left.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    std::string expected;
    // With child ids 1, 2 and 3 the expected text is "1:3010,2:3009,2:3010,3:3010": only the child
    // of the other parent keeps 3009.
    for (size_t i = 0; i < children.size(); ++i) {
      std::string id = std::to_string(children[i]);
      if (i == 1) expected += id + ":" + std::to_string(kKeywordCode) + ",";
      expected += id + ":" + std::to_string(kKeywordCode + 1);
      if (i + 1 < children.size()) expected += ",";
    }
    // The comparison comes before the finalize because the column text is gone after it.
    EXPECT_EQ(expected, reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
  }
}

// The code removals under a parent delete the same rows whichever form
// finds them: the whole-table scan, the children's indexes, or the choice by
// the table's size, below and above the size where it switches; with
// children of other parents, campaign-level and ad-group children side by
// side, several detail rows per code and code rows whose child is gone.
TEST_F(StatementsCodesTest, EveryCodeRemovalFormDeletesTheSameRows) {
  struct Case {
    Statements::Entry entry;
    const char* items;
    const char* parent;        // the parent column the entry selects by
    const char* other_parent;  // the children's other parent column
    const char* codes;
    const char* child;
    // Decides how kParent is passed to the removal: as the ad group, with an unrelated campaign id
    // 950, or as the campaign, with -1 for the ad group.
    bool by_ad_group;
  } cases[] = {
      {Statements::kRemoveCodeFromAdGroupKeywords, "keywords", "localAdGroupId", "localCampaignId",
       "keyworderrwarn", "localKeywordId", true},
      {Statements::kRemoveCodeFromCampaignNegatives, "keywords", "localCampaignId",
       "localAdGroupId", "keyworderrwarn", "localKeywordId", false},
      {Statements::kRemoveCodeFromAdGroupWebsites, "websites", "localAdGroupId", "localCampaignId",
       "websiteerrwarn", "localWebsiteId", true},
      {Statements::kRemoveCodeFromCampaignNegativeWebsites, "websites", "localCampaignId",
       "localAdGroupId", "websiteerrwarn", "localWebsiteId", false},
      {Statements::kRemoveCodeFromCampaignAdGroups, "adgroups", "localCampaignId", nullptr,
       "adgrouperrwarn", "localAdGroupId", false},
  };
  constexpr int kParent = 900;
  // The scan has to stay first, since the first form's result becomes the reference for the other
  // two.
  const Statements::CodeRemovalForm forms[] = {Statements::kCodeRemovalScan,
                                               Statements::kCodeRemovalIndexed,
                                               Statements::kCodeRemovalBySize};
  for (const Case& c : cases) {
    for (int filler : {0, 400}) {
      // Starts empty for each case and filler size. Some rows survive every removal, so it is no
      // longer empty after the first form and is not overwritten.
      std::string reference;
      for (Statements::CodeRemovalForm form : forms) {
        SCOPED_TRACE(std::string(c.codes) + " by " + c.parent + ", form " + std::to_string(form) +
                     ", filler " + std::to_string(filler));
        // Children and codes are both wiped before each form. The texts compared below contain
        // child ids, so each run has to hand out the same ids again. The transaction opened here
        // covers all the inserts up to the commit, which spares a commit for each of the many
        // rows.
        item_test::Exec(account_, std::string("begin; delete from ") + c.codes + "; delete from " +
                                      c.items + ";");
        // Ad group codes are stored with a count and the other two tables with a detail text, so
        // the insert below has to differ.
        const bool counted = std::string(c.codes) == "adgrouperrwarn";
        // The second argument is ignored for ad groups, which have no other parent column in this
        // test.
        auto add_child = [&](int parent, int other) {
          std::string columns = c.parent;
          std::string values = std::to_string(parent);
          if (c.other_parent) {
            columns += std::string(", ") + c.other_parent;
            values += ", " + std::to_string(other);
          }
          item_test::Exec(account_, std::string("insert into ") + c.items + " (" + columns +
                                        ") values (" + values + ")");
          return sqlite3_last_insert_rowid(account_);
        };
        auto add_code = [&](int64_t child, int code, const std::string& detail) {
          item_test::Exec(account_, std::string("insert into ") + c.codes + " (" + c.child +
                                        ", code" + (counted ? ", count" : ", pcfDetail") +
                                        ") values (" + std::to_string(child) + ", " +
                                        std::to_string(code) + ", " +
                                        (counted ? "1" : "'" + detail + "'") + ")");
        };
        // Children of the parent, one also naming it in its other column,
        // children of another parent naming the parent in their other
        // column, and a code row without its child.
        for (int i = 0; i < 3; ++i) {
          // The first child names kParent in both columns, so a form that relied on the other
          // column being -1 would miss it.
          int64_t child = add_child(kParent, i == 0 ? kParent : -1);
          add_code(child, kKeywordCode, "a");
          add_code(child, kKeywordCode, "b");
          add_code(child, kKeywordCode + 1, "");
        }
        // This child and the next one carry the code and mention kParent, but only in the other
        // column, so their rows must stay.
        add_code(add_child(kParent + 1, kParent), kKeywordCode, "");
        add_code(add_child(-1, kParent), kKeywordCode, "");
        // No child has this id, so the row belongs to no parent and has to survive in every form.
        add_code(987654, kKeywordCode, "");
        // The filler children belong to parents 902 to 908 and get one code each, counting up from
        // 3000. With 400 of them, number 9 has code 3009 and number 16 has 3016, both under parent
        // 904, so both removed codes also exist outside kParent.
        for (int i = 0; i < filler; ++i) add_code(add_child(kParent + 2 + i % 7, -1), 3000 + i, "");
        item_test::Exec(account_, "commit;");

        statements_->set_code_removal_form(form);
        // Two codes, one the parent's children do not carry though other
        // parents' children do.
        statements_->RemoveAndAdjustCounts(
            c.entry, std::vector<int>{kKeywordCode + 7, kKeywordCode}, c.by_ad_group ? kParent : -1,
            c.by_ad_group ? kParent + 50 : kParent);
        // The choice by size is put back right after the call, so the form under test does not
        // carry over into other calls.
        statements_->set_code_removal_form(Statements::kCodeRemovalBySize);
        std::string left =
            Text(std::string("select group_concat(") + c.child +
                 " || ':' || code) from (select * from " + c.codes + " order by rowid)");
        // Apart from the filler there are twelve code rows: three for each of the three children,
        // and three single ones. The removal takes details "a" and "b" from the three children,
        // six rows in all, and leaves 6 plus the filler. Code 3016 takes nothing.
        if (reference.empty()) {
          reference = left;
          // The scan removed the parent's children's rows of that code alone.
          EXPECT_EQ(6 + filler, Int(std::string("select count(*) from ") + c.codes));
        }
        EXPECT_EQ(reference, left);
      }
    }
  }
}

TEST_F(StatementsCodesTest, CountersAndContainedUpdates) {
  // Packs two counters into one number: 102 means a changeCount of 1 and a containsUpdate of 2.
  // This reads clearly only while containsUpdate stays between 0 and 99.
  auto campaign_counts = [&]() {
    return Int("select changeCount * 100 + containsUpdate from campaigns where localid = " +
               std::to_string(campaign_.local_id()));
  };
  auto ad_group_counts = [&]() {
    return Int("select changeCount * 100 + containsUpdate from adgroups where localid = " +
               std::to_string(ad_group_.local_id()));
  };
  // Two zero steps leave the counters as they are.
  statements_->UpdateChangeCountUnderAdGroup(ad_group_.local_id(), 0, 0);
  EXPECT_EQ(0, campaign_counts());
  // One call raises both the ad group and the campaign above it, by 1 change and 2 contained
  // updates.
  statements_->UpdateChangeCountUnderAdGroup(ad_group_.local_id(), 1, 2);
  EXPECT_EQ(102, campaign_counts());
  EXPECT_EQ(102, ad_group_counts());
  // This adjusts the ad group alone. The campaign keeps its 2, which is why adding 3 to it below
  // gives 105 and not 104.
  statements_->UpdateContainsUpdateAdGroup(&ad_group_, -1);
  EXPECT_EQ(101, ad_group_counts());
  statements_->UpdateContainsUpdateCampaign(&campaign_, 3);
  EXPECT_EQ(105, campaign_counts());
  // These values are set, not added: the campaign goes from 5 to 7 and the ad group from 1 to 8,
  // and the change counts keep their 1.
  statements_->MarkContainedUpdates({{campaign_.local_id(), 7}}, {{ad_group_.local_id(), 8}});
  EXPECT_EQ(107, campaign_counts());
  EXPECT_EQ(108, ad_group_counts());
  EXPECT_TRUE(statements_->AccountHasUpdates());
  // Forgetting resets containsUpdate to 0 but leaves changeCount alone, so 107 and 108 both become
  // 100.
  statements_->ForgetHistoricalData(0, true);
  EXPECT_EQ(100, campaign_counts());
  EXPECT_EQ(100, ad_group_counts());
}

TEST_F(StatementsCodesTest, FoundFlagsOfARefresh) {
  // A second keyword in the same ad group that differs in its state, so the list below shows that
  // the state matters as well as the found flag.
  AddKeyword(ad_group_.local_id(), -1, IS_EDIT);
  statements_->CriteriaInAdGroupSetNotFound(ad_group_.local_id());
  // The negatives of the campaign have a call of their own; the one for the ad group covers only
  // the criteria inside it.
  statements_->NegativesInCampaignSetNotFound(campaign_.local_id());
  std::vector<int32_t> ids;
  statements_->GetNotFoundIdsKeyword(0, &ids);
  EXPECT_EQ((std::vector<int32_t>{keyword_}), ids);  // a local edit is not compared
  // The vector still holds the keyword from the read before, so the expected single id also shows
  // that the list is replaced.
  statements_->GetNotFoundIdsCampaignNegative(0, &ids);
  EXPECT_EQ((std::vector<int32_t>{negative_}), ids);
  // Once the keyword is noted as found it leaves the list, and the edit is still not reported.
  statements_->NoteKeywordFound(keyword_);
  statements_->GetNotFoundIdsKeyword(0, &ids);
  EXPECT_TRUE(ids.empty());
}

// A criterion already marked gone keeps found = 0; were it listed again,
// every later refresh would mark and count it once more.
TEST_F(StatementsCodesTest, GoneCriteriaAreNotListedAsUnfoundAgain) {
  // Pairs a criteria table and level with the call that lists its unfound rows.
  struct Case {
    const char* table;
    bool campaign_level;
    std::function<int(std::vector<int32_t>*)> list;
  };
  // A local copy of the pointer lets the lambdas capture it by value instead of capturing the
  // fixture.
  Statements* s = statements_;
  const Case cases[] = {
      {"keywords", false,
       [s](std::vector<int32_t>* out) { return s->GetNotFoundIdsKeyword(0, out); }},
      {"keywords", true,
       [s](std::vector<int32_t>* out) { return s->GetNotFoundIdsCampaignNegative(0, out); }},
      {"websites", false,
       [s](std::vector<int32_t>* out) { return s->GetNotFoundIdsWebsite(0, out); }},
      {"websites", true,
       [s](std::vector<int32_t>* out) { return s->GetNotFoundIdsCampaignNegativeWebsite(0, out); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.campaign_level ? " of the campaign" : ""));
    // The fixture's own keywords, and the rows of the case before, would otherwise be listed along
    // with the ones added here.
    item_test::Exec(account_, std::string("delete from ") + c.table);
    std::vector<int32_t> expected;
    // All three rows are stored with found = 0, so the state alone decides: the normal and the
    // edited row are expected, the one that is no longer on the server is not.
    for (State state : {NORMAL, NO_LONGER_ON_SERVER, EDITED}) {
      // The campaign id is filled in at both levels, so what marks a campaign-level row here is an
      // ad group of -1.
      item_test::Exec(account_, std::string("insert into ") + c.table +
                                    " (localAdGroupId, localCampaignId, state, found) values (" +
                                    std::to_string(c.campaign_level ? -1 : ad_group_.local_id()) +
                                    ", " + std::to_string(campaign_.local_id()) + ", " +
                                    std::to_string(state) + ", 0)");
      if (state != NO_LONGER_ON_SERVER) {
        expected.push_back(static_cast<int32_t>(sqlite3_last_insert_rowid(account_)));
      }
    }
    std::vector<int32_t> ids;
    EXPECT_EQ(SQLITE_OK, c.list(&ids));
    // The order is compared too: the ids have to come back in the order of the inserts.
    EXPECT_EQ(expected, ids);
  }
}

TEST_F(StatementsCodesTest, ForgettingHistoryDropsProposalsAndDanglingAdvisories) {
  // The proposal is an ad group row of its own, told apart only by its state, and is tied to the
  // real ad group by the delta added below.
  RyxAdGroupItem proposal;
  proposal.set_local_campaign_id(campaign_.local_id());
  proposal.set_name("proposed");
  proposal.set_state(PROPOSED_IS_EDIT);
  proposal.Insert(statements_);
  // The link has no annex, hence the -1, and names the proposal as the advisory.
  statements_->AddDeltaAdGroup(ad_group_.local_id(), -1, proposal.local_id());
  std::vector<int32_t> ids;
  // The list gives the ad group that has a proposal, not the proposal's own id.
  statements_->GetWithProposalIdsAdGroup(0, &ids);
  EXPECT_EQ((std::vector<int32_t>{ad_group_.local_id()}), ids);

  statements_->ForgetHistoricalData(0, true);  // keeps the rows
  EXPECT_EQ(proposal.local_id(), statements_->GetAdvisoryIdAdGroup(ad_group_.local_id()));
  // Without the flag to keep rows, the proposal is deleted.
  statements_->ForgetHistoricalData(0, false);
  EXPECT_EQ(0,
            Int("select count(*) from adgroups where state = " + std::to_string(PROPOSED_IS_EDIT)));
  // The advisory named a row that is gone: the link goes with it.
  EXPECT_EQ(-1, statements_->GetAdvisoryIdAdGroup(ad_group_.local_id()));
  // The link held nothing but the advisory, so the whole row is dropped rather than kept with -1
  // in it.
  EXPECT_EQ(0, Int("select count(*) from adgroupdeltas"));
}

}  // namespace
