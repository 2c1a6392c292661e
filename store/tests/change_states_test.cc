// The change-state machine on real files: edits, moves, deletions and
// reverts of every state, and the acceptance and rejection of proposals,
// checked through the rows, their Deltas links and the parents' counters.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"

namespace {

const char* const kStateNames[] = {"?",
                                   "NORMAL",
                                   "EDITED",
                                   "IS_EDIT",
                                   "DELETED",
                                   "NEW",
                                   "MOVED_FROM",
                                   "MOVED_TO",
                                   "MOVED_FROM_EDITED",
                                   "MOVED_TO_IS_EDIT",
                                   "OLD",
                                   "NO_FORMER_EXISTENCE",
                                   "NO_LONGER_ON_SERVER",
                                   "PROPOSED_IS_EDIT",
                                   "PROPOSED_DELETED",
                                   "PROPOSED_NEW",
                                   "PROPOSED_MOVED_TO",
                                   "PROPOSED_MOVED_TO_IS_EDIT"};

std::string StateName(int state) {
  if (state < 0 || state > PROPOSED_MOVED_TO_IS_EDIT) return std::to_string(state);
  return kStateNames[state];
}

// Every row of |sql| as its columns with ':' between them, a column named
// "state" by its state's name; rows separated by a blank.
std::string Rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr)) << sql;
  std::string out;
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    if (!out.empty()) out += " ";
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c > 0) out += ":";
      const unsigned char* text = sqlite3_column_text(stmt, c);
      std::string value = text ? reinterpret_cast<const char*>(text) : "NULL";
      if (std::string(sqlite3_column_name(stmt, c)) == "state") {
        value = StateName(sqlite3_column_int(stmt, c));
      }
      out += value;
    }
  }
  sqlite3_finalize(stmt);
  return out;
}

int64_t QueryInt(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = -999;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr)) << sql;
  if (stmt && sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error))
      << sql << ": " << (error ? error : "");
  sqlite3_free(error);
}

constexpr int64_t kCustomerId = 777;

// One account with two campaigns: campaign 1 holds ad groups 1 and 2,
// campaign 2 holds ad group 3; ad group 1 holds keyword 1 "red shoes" and
// keyword 2 "blue shoes". Everything as downloaded (NORMAL).
class ChangeStatesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "change_states_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    Open();
    AccountItem account;
    account.Init("me@example.com");
    account.set_customer_id(kCustomerId);
    ASSERT_GE(db_->statements()->InsertAccount(&account), 0);
    login_id_ = account.login_id();
    db_->SetCurrentAccount(login_id_);
    ASSERT_NE(nullptr, RawConnections::Account(*db_));

    db_->Begin();
    for (int c = 1; c <= 2; ++c) {
      RyxCampaignItem campaign;
      campaign.set_campaign_id(10 + c);
      campaign.set_name("Campaign " + std::to_string(c));
      ASSERT_EQ(c, campaign.Insert(db_->statements()));
    }
    for (int a = 1; a <= 3; ++a) {
      RyxAdGroupItem ad_group;
      ad_group.set_ad_group_id(20 + a);
      ad_group.set_local_campaign_id(a == 3 ? 2 : 1);
      ad_group.set_campaign_id(a == 3 ? 12 : 11);
      ad_group.set_name("Ad group " + std::to_string(a));
      ASSERT_EQ(a, ad_group.Insert(db_->statements()));
    }
    const char* texts[] = {"red shoes", "blue shoes"};
    for (int k = 1; k <= 2; ++k) {
      RyxKeywordItem keyword;
      keyword.set_criterion_id(30 + k);
      keyword.set_local_ad_group_id(1);
      keyword.set_ad_group_id(21);
      keyword.set_text(texts[k - 1]);
      keyword.set_max_cpc(100000);
      ASSERT_EQ(k, keyword.Insert(db_->statements()));
    }
    ASSERT_TRUE(db_->TryEnd(true));
  }

  void TearDown() override {
    delete db_;
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
  }

  void Open() { db_ = new Database((dir_ + "/ryx.db").c_str()); }

  void Reopen() {
    delete db_;
    Open();
    db_->SetCurrentAccount(login_id_);
  }

  sqlite3* file() { return RawConnections::Account(*db_); }
  Statements* statements() { return db_->statements(); }

  // The keyword rows as "id:state:text@ad group".
  std::string Keywords() {
    return Rows(file(),
                "select localid, state, text || '@' || localadgroupid from keywords "
                "order by localid;");
  }
  // The keyword links as "base:annex:advisory".
  std::string KeywordDeltas() {
    return Rows(file(), "select baseid, annexid, advisoryid from keyworddeltas order by baseid;");
  }
  // The change counters as "A1 A2 A3 C1 C2".
  std::string ChangeCounts() {
    return Rows(file(),
                "select group_concat(changeCount, ' ') from (select changeCount from adgroups "
                "order by localid) union all select group_concat(changeCount, ' ') from "
                "(select changeCount from campaigns order by localid);");
  }

  std::unique_ptr<RyxKeywordItem> Keyword(int32_t id) {
    std::unique_ptr<RyxKeywordItem> keyword(new RyxKeywordItem());
    keyword->set_local_id(id);
    keyword->FillFromLocalId(statements());
    return keyword;
  }

  int32_t Edit(int32_t id, const std::function<void(RyxKeywordItem*)>& change) {
    std::unique_ptr<RyxKeywordItem> keyword = Keyword(id);
    change(keyword.get());
    return db_->ScheduleEdit(keyword.get()).made_id;
  }
  int32_t EditText(int32_t id, const std::string& text) {
    return Edit(id, [&](RyxKeywordItem* k) { k->set_text(text); });
  }
  int32_t Move(int32_t id, int32_t ad_group, const std::string& text = "") {
    return Edit(id, [&](RyxKeywordItem* k) {
      k->set_local_ad_group_id(ad_group);
      k->set_ad_group_id(20 + ad_group);
      if (!text.empty()) k->set_text(text);
    });
  }
  int32_t Delete(int32_t id) { return db_->ScheduleDelete(Keyword(id).get()); }
  int32_t Revert(int32_t id) { return db_->Revert(Keyword(id).get()); }
  int32_t AddNew(const std::string& text) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(1);
    keyword.set_ad_group_id(21);
    keyword.set_text(text);
    return db_->ScheduleNew(&keyword);
  }

  // Writes a proposal row in |state|, a copy of keyword |of| changed by
  // |change|, and links it to |base| and |annex|; its local id.
  int32_t AddProposal(int32_t of, State state, int32_t base, int32_t annex,
                      const std::function<void(RyxKeywordItem*)>& change) {
    std::unique_ptr<RyxKeywordItem> proposal = Keyword(of);
    change(proposal.get());
    proposal->set_state(state);
    db_->Begin();
    int32_t id = proposal->Insert(statements());
    // An insert leaves the comment to its column's default.
    if (!proposal->comment().empty()) proposal->UpdateComment(statements());
    if (base >= 0 || annex >= 0) proposal->AddOrUpdateDelta(statements(), base, annex, id);
    db_->TryEnd(true);
    return id;
  }

  // Writes a proposed move of ad group |id| to campaign |campaign| and its
  // link, inside the caller's level; the proposal row's local id.
  int32_t ProposeAdGroupMove(int32_t id, int32_t campaign) {
    RyxAdGroupItem moved;
    moved.set_local_id(id);
    if (!moved.FillFromLocalId(statements())) return -1;
    moved.set_local_campaign_id(campaign);
    moved.set_campaign_id(10 + campaign);
    moved.set_state(PROPOSED_MOVED_TO);
    const int32_t proposal = moved.Insert(statements());
    moved.AddOrUpdateDelta(statements(), id, -1, proposal);
    return proposal;
  }

  // Marks the account as holding imported proposals, as an import leaves it.
  void SetPending(int16_t has_updates = UPDATES_PROPOSALS) {
    db_->mutable_account()->set_has_updates(has_updates);
    statements()->UpdateAccount(db_->mutable_account());
    Exec(file(), "update campaigns set containsUpdate = 10;");
    Exec(file(), "update adgroups set containsUpdate = 10;");
  }

  int64_t StoredHasUpdates() {
    return QueryInt(RawConnections::Main(*db_), "select hasUpdates from accounts;");
  }

  std::string dir_;
  int32_t login_id_ = -1;
  Database* db_ = nullptr;
};

const char kBase[] = "1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1";
const char kNoCounts[] = "0 0 0 0 0";

// One transition: bring keyword rows into a starting state, apply one
// operation, and compare the result, the rows, the links and the counters.
struct Transition {
  const char* name;
  std::function<void(ChangeStatesTest*)> arrange;
  std::function<int32_t(ChangeStatesTest*)> act;
  int32_t result;
  const char* keywords;
  const char* deltas;
  const char* counts;  // null: not checked
  const char* diagnostic;
};

class TransitionTest : public ChangeStatesTest, public testing::WithParamInterface<Transition> {
 public:
  // Access for the table's lambdas.
  using ChangeStatesTest::AddNew;
  using ChangeStatesTest::Delete;
  using ChangeStatesTest::Edit;
  using ChangeStatesTest::EditText;
  using ChangeStatesTest::file;
  using ChangeStatesTest::Keyword;
  using ChangeStatesTest::Move;
  using ChangeStatesTest::Revert;
  using ChangeStatesTest::statements;
  Database* db() { return db_; }
};

void Nothing(ChangeStatesTest*) {}

#define T(expr) [](ChangeStatesTest* t) { return static_cast<TransitionTest*>(t)->expr; }
#define A(expr) [](ChangeStatesTest* t) { static_cast<TransitionTest*>(t)->expr; }

const char kDeleteMovedText[] =
    "Deleting one trace or the other of an item that's been moved isn't meaningful.  Please "
    "undo the move first, then delete.";

const Transition kTransitions[] = {
    {"EditNormalInPlace", Nothing, T(EditText(1, "red boots")), 1,
     "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", "3:1:-1", "1 0 0 1 0", ""},
    {"EditNormalWithoutChange", Nothing, T(EditText(1, "red shoes")), -1, kBase, "", kNoCounts, ""},
    {"EditBackToServiceValues", A(EditText(1, "red boots")), T(EditText(1, "red shoes")), 1, kBase,
     "", kNoCounts, ""},
    {"EditInPlaceAgain", A(EditText(1, "red boots")), T(EditText(1, "red sandals")), -1,
     "1:IS_EDIT:red sandals@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", "3:1:-1", "1 0 0 1 0",
     ""},
    {"MoveNormal", Nothing, T(Move(1, 2)), 3,
     "1:MOVED_FROM:red shoes@1 2:NORMAL:blue shoes@1 3:MOVED_TO:red shoes@2", "1:3:-1", "1 1 0 2 0",
     ""},
    {"MoveNormalWithEdit", Nothing, T(Move(1, 2, "red boots")), 3,
     "1:MOVED_FROM_EDITED:red shoes@1 2:NORMAL:blue shoes@1 3:MOVED_TO_IS_EDIT:red boots@2",
     "1:3:-1", "1 1 0 2 0", ""},
    {"MoveBackUnchanged", A(Move(1, 2)), T(Move(3, 1)), 1, kBase, "", kNoCounts, ""},
    {"MoveInPlacePair", A(EditText(1, "red boots")), T(Move(1, 2)), -1,
     "1:MOVED_FROM_EDITED:red shoes@1 2:NORMAL:blue shoes@1 3:MOVED_TO_IS_EDIT:red boots@2",
     "1:3:-1", "1 1 0 2 0", ""},
    {"MoveBackWithEdit", A(Move(1, 2)), T(Move(3, 1, "red boots")), -1,
     "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", "3:1:-1", "1 0 0 1 0", ""},
    {"MoveAgain", A(Move(1, 2)), T(Move(3, 3)), -1,
     "1:MOVED_FROM:red shoes@1 2:NORMAL:blue shoes@1 3:MOVED_TO:red shoes@3", "1:3:-1", "1 0 1 1 1",
     ""},
    {"MoveNew", A(AddNew("green shoes")), T(Move(3, 2)), -1,
     "1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:NEW:green shoes@2", "", "0 1 0 1 0", ""},
    {"DeleteNormal", Nothing, T(Delete(1)), 1, "1:DELETED:red shoes@1 2:NORMAL:blue shoes@1", "",
     "1 0 0 1 0", ""},
    {"DeleteInPlaceEdit", A(EditText(1, "red boots")), T(Delete(1)), 1,
     "1:DELETED:red shoes@1 2:NORMAL:blue shoes@1", "", "1 0 0 1 0", ""},
    {"DeleteDeleted", A(Delete(1)), T(Delete(1)), 1, "1:DELETED:red shoes@1 2:NORMAL:blue shoes@1",
     "", "1 0 0 1 0", ""},
    {"DeleteNew", A(AddNew("green shoes")), T(Delete(3)), -1, kBase, "", kNoCounts, ""},
    {"DeleteEditedBase", A(EditText(1, "red boots")), T(Delete(3)), -1,
     "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", "3:1:-1", "1 0 0 1 0",
     "Error: you should never be able to directly schedule the deletion of an EDITED row. It "
     "should happen only through its IS_EDITED partner."},
    {"DeleteMovedTo", A(Move(1, 2)), T(Delete(3)), -1,
     "1:MOVED_FROM:red shoes@1 2:NORMAL:blue shoes@1 3:MOVED_TO:red shoes@2", "1:3:-1", "1 1 0 2 0",
     kDeleteMovedText},
    {"DeleteMovedFrom", A(Move(1, 2)), T(Delete(1)), -1,
     "1:MOVED_FROM:red shoes@1 2:NORMAL:blue shoes@1 3:MOVED_TO:red shoes@2", "1:3:-1", "1 1 0 2 0",
     kDeleteMovedText},
    {"EditDeletedWithoutProposal", A(Delete(1)), T(EditText(1, "red boots")), -1,
     "1:DELETED:red shoes@1 2:NORMAL:blue shoes@1", "", "1 0 0 1 0",
     "shouldn't have gotten to this part of the case statement\n"},
    {"EditNew", A(AddNew("green shoes")), T(EditText(3, "green boots")), -1,
     "1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:NEW:green boots@1", "", "1 0 0 1 0", ""},
    {"EditNoLongerOnServer",
     [](ChangeStatesTest* t) {
       TransitionTest* test = static_cast<TransitionTest*>(t);
       test->Keyword(1)->UpdateState(test->statements(), NO_LONGER_ON_SERVER);
     },
     T(EditText(1, "red boots")), -1, "1:NO_LONGER_ON_SERVER:red shoes@1 2:NORMAL:blue shoes@1", "",
     kNoCounts, ""},
    {"EditRowThatIsGone", Nothing, T(EditText(9, "red boots")), -1, kBase, "", kNoCounts, ""},
    {"DeleteHistoricalRow",
     [](ChangeStatesTest* t) {
       TransitionTest* test = static_cast<TransitionTest*>(t);
       test->Keyword(2)->UpdateState(test->statements(), OLD);
     },
     T(Delete(2)), -1, "1:NORMAL:red shoes@1 2:OLD:blue shoes@1", "", kNoCounts,
     "Error: shouldn't have gotten to this part of the case statement"},
    {"RevertHistoricalRow",
     [](ChangeStatesTest* t) {
       TransitionTest* test = static_cast<TransitionTest*>(t);
       test->Keyword(2)->UpdateState(test->statements(), OLD);
     },
     T(Revert(2)), 2, "1:NORMAL:red shoes@1 2:OLD:blue shoes@1", "", kNoCounts,
     "Error: shouldn't have gotten to this part of the case statement"},
    {"RevertNormal", Nothing, T(Revert(1)), 1, kBase, "", kNoCounts, ""},
    {"RevertInPlaceEdit", A(EditText(1, "red boots")), T(Revert(1)), 1, kBase, "", kNoCounts, ""},
    {"RevertEditedBase", A(EditText(1, "red boots")), T(Revert(3)), 1, kBase, "", kNoCounts, ""},
    {"RevertMovedTo", A(Move(1, 2, "red boots")), T(Revert(3)), -1, kBase, "", kNoCounts, ""},
    {"RevertMovedFrom", A(Move(1, 2)), T(Revert(1)), 1, kBase, "", kNoCounts, ""},
    {"RevertDeleted", A(Delete(1)), T(Revert(1)), 1, kBase, "", kNoCounts, ""},
    {"RevertNew", A(AddNew("green shoes")), T(Revert(3)), -1, kBase, "", kNoCounts, ""},
    // A pair whose link went missing is left alone instead of being read
    // through a base row that is not there.
    {"EditInPlaceEditWithoutBase",
     [](ChangeStatesTest* t) {
       static_cast<TransitionTest*>(t)->EditText(1, "red boots");
       Exec(static_cast<TransitionTest*>(t)->file(), "delete from keyworddeltas;");
     },
     T(EditText(1, "red sandals")), -1,
     "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", "", nullptr,
     "Change pair without its partner row; left as it is\n"},
    {"RevertInPlaceEditWithoutBase",
     [](ChangeStatesTest* t) {
       static_cast<TransitionTest*>(t)->EditText(1, "red boots");
       Exec(static_cast<TransitionTest*>(t)->file(), "delete from keyworddeltas;");
     },
     T(Revert(1)), 1, "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", "",
     nullptr, "Change pair without its partner row; left as it is\n"},
    {"DeleteInPlaceEditWithoutBase",
     [](ChangeStatesTest* t) {
       static_cast<TransitionTest*>(t)->EditText(1, "red boots");
       Exec(static_cast<TransitionTest*>(t)->file(), "delete from keyworddeltas;");
     },
     T(Delete(1)), -1, "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", "",
     nullptr, "Change pair without its partner row; left as it is\n"},
};

#undef T
#undef A

TEST_P(TransitionTest, LeavesRowsLinksAndCounters) {
  const Transition& transition = GetParam();
  transition.arrange(this);
  testing::internal::CaptureStderr();
  int32_t result = transition.act(this);
  std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_EQ(transition.result, result);
  EXPECT_EQ(transition.keywords, Keywords());
  EXPECT_EQ(transition.deltas, KeywordDeltas());
  if (transition.counts) {
    EXPECT_EQ(transition.counts, ChangeCounts());
  }
  EXPECT_EQ(transition.diagnostic, diagnostic);
  // Whatever the outcome, the operation's level is closed and committed.
  EXPECT_EQ(0, db_->transaction_depth());
  EXPECT_NE(0, sqlite3_get_autocommit(file()));
}

INSTANTIATE_TEST_SUITE_P(EveryState, TransitionTest, testing::ValuesIn(kTransitions),
                         [](const testing::TestParamInfo<Transition>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ChangeStatesTest, RefusedEditEndsItsLevelSoLaterEditsAreKept) {
  AddProposal(1, PROPOSED_DELETED, 1, -1, [](RyxKeywordItem*) {});
  SetPending();
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, EditText(1, "red boots"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(0, db_->transaction_depth());
  EXPECT_EQ(2, EditText(2, "blue boots"));
  Reopen();
  EXPECT_EQ(
      "1:NORMAL:red shoes@1 2:IS_EDIT:blue boots@1 3:PROPOSED_DELETED:red shoes@1 "
      "4:EDITED:blue shoes@1",
      Keywords());
}

// An edit says whether it was applied, apart from the row it made: edits
// that make a row, change a pair again, change nothing or change a new row
// are done; one whose write the file refuses (a trigger of the test's), one
// of a row the service no longer holds and one of a row that is gone are
// not, and name no row.
TEST_F(ChangeStatesTest, AnEditSaysWhetherItWasAppliedApartFromTheRowItMade) {
  auto edit = [this](int32_t id, const std::function<void(RyxKeywordItem*)>& change) {
    std::unique_ptr<RyxKeywordItem> keyword = Keyword(id);
    change(keyword.get());
    return db_->ScheduleEdit(keyword.get());
  };
  auto text = [](const char* text) { return [text](RyxKeywordItem* k) { k->set_text(text); }; };
  Exec(file(),
       "create trigger refused before update on Keywords when new.text = 'refused' begin "
       "select raise(abort, 'refused by the test'); end");
  Reopen();
  struct Step {
    const char* name;
    std::function<Database::EditResult()> run;
    bool done;
    int32_t made_id;
  };
  const Step steps[] = {
      {"an edit in place", [&] { return edit(1, text("red boots")); }, true, 1},
      {"the pair edited again", [&] { return edit(1, text("red sandals")); }, true, -1},
      {"no change", [&] { return edit(2, [](RyxKeywordItem*) {}); }, true, -1},
      {"a move",
       [&] {
         return edit(2, [](RyxKeywordItem* k) {
           k->set_local_ad_group_id(2);
           k->set_ad_group_id(22);
         });
       },
       true, 4},
      {"a write the file refuses", [&] { return edit(1, text("refused")); }, false, -1},
      {"a new row", [&] { return edit(AddNew("green shoes"), text("green boots")); }, true, -1},
      {"a row the service no longer holds",
       [&] {
         Exec(file(), "update keywords set state = 12 where localid = 5");
         return edit(5, text("green sandals"));
       },
       false, -1},
      {"a row that is gone", [&] { return edit(99, text("gone")); }, false, -1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    testing::internal::CaptureStderr();
    const Database::EditResult result = step.run();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.done, step.done);
    EXPECT_EQ(result.made_id, step.made_id);
  }
  EXPECT_EQ(
      "1:IS_EDIT:red sandals@1 2:MOVED_FROM:blue shoes@1 3:EDITED:red shoes@1 "
      "4:MOVED_TO:blue shoes@2 5:NO_LONGER_ON_SERVER:green boots@1",
      Keywords());
}

// An ad group moved to another campaign takes copies of its keywords; moved
// back with a new name it becomes an in-place edit and the copies go.
TEST_F(ChangeStatesTest, AdGroupMoveCopiesChildrenAndMovingBackRemovesThem) {
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(1);
  ASSERT_TRUE(ad_group.FillFromLocalId(statements()));
  ad_group.set_local_campaign_id(2);
  ad_group.set_campaign_id(12);
  EXPECT_EQ(4, db_->ScheduleEdit(&ad_group).made_id);
  EXPECT_EQ(
      "1:MOVED_FROM:Ad group 1@1 2:NORMAL:Ad group 2@1 3:NORMAL:Ad group 3@2 "
      "4:MOVED_TO:Ad group 1@2",
      Rows(file(),
           "select localid, state, name || '@' || localcampaignid from adgroups "
           "order by localid;"));
  EXPECT_EQ("1:4:-1", Rows(file(), "select baseid, annexid, advisoryid from adgroupdeltas;"));
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:NEW:blue shoes@4 4:NEW:red shoes@4",
            Keywords());

  RyxAdGroupItem moved;
  moved.set_local_id(4);
  ASSERT_TRUE(moved.FillFromLocalId(statements()));
  moved.set_local_campaign_id(1);
  moved.set_campaign_id(11);
  moved.set_name("Ad group one");
  EXPECT_EQ(-1, db_->ScheduleEdit(&moved).made_id);
  EXPECT_EQ(
      "1:IS_EDIT:Ad group one@1 2:NORMAL:Ad group 2@1 3:NORMAL:Ad group 3@2 "
      "4:EDITED:Ad group 1@1",
      Rows(file(),
           "select localid, state, name || '@' || localcampaignid from adgroups "
           "order by localid;"));
  EXPECT_EQ("4:1:-1", Rows(file(), "select baseid, annexid, advisoryid from adgroupdeltas;"));
  EXPECT_EQ(kBase, Keywords());
}

// A keyword copied under a moved ad group and the row it was copied from
// are one item while the move waits: an edit, a delete, a revert and the
// review of a proposal that reach the old row by its id are done at the
// copy, and undoing the move hands the copy's changes back to the old row.
TEST_F(ChangeStatesTest, ChildOfAMovedAdGroupIsOneItemWithItsCopy) {
  auto move_group = [this](int32_t id, int32_t campaign) {
    RyxAdGroupItem ad_group;
    ad_group.set_local_id(id);
    EXPECT_TRUE(ad_group.FillFromLocalId(statements()));
    ad_group.set_local_campaign_id(campaign);
    ad_group.set_campaign_id(10 + campaign);
    return db_->ScheduleEdit(&ad_group).made_id;
  };
  auto links = [this] {
    return Rows(file(),
                "select localid, originid from keywords where originid >= 0 "
                "order by localid;");
  };
  ASSERT_EQ(4, move_group(1, 2));
  const std::string moved =
      "1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:NEW:blue shoes@4 "
      "4:NEW:red shoes@4";
  ASSERT_EQ(moved, Keywords());
  EXPECT_EQ("3:2 4:1", links());

  // An edit of the old row lands on its copy, over the copy's own edits.
  Edit(4, [](RyxKeywordItem* k) { k->set_destination_url("http://shop.example/red"); });
  Edit(1, [](RyxKeywordItem* k) { k->set_max_cpc(250000); });
  EXPECT_EQ(moved, Keywords());
  EXPECT_EQ(100000, Keyword(1)->max_cpc());
  EXPECT_EQ(250000, Keyword(4)->max_cpc());
  EXPECT_EQ("http://shop.example/red", Keyword(4)->destination_url());
  EXPECT_EQ("", KeywordDeltas());

  // A revert gives up the copy's own changes; the copy stays.
  EXPECT_EQ(4, Revert(1));
  EXPECT_EQ(moved, Keywords());
  EXPECT_EQ(100000, Keyword(4)->max_cpc());
  EXPECT_EQ("", Keyword(4)->destination_url());

  // A proposal made for the old row (another copy re-bid it) is accepted
  // or rejected at the copy, whichever row names it.
  Edit(4, [](RyxKeywordItem* k) { k->set_paused(true); });
  SetPending();
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, [](RyxKeywordItem* k) { k->set_max_cpc(250000); });
  db_->AcceptOne(Keyword(4).get());
  EXPECT_EQ(moved, Keywords());
  EXPECT_EQ(250000, Keyword(4)->max_cpc());
  EXPECT_TRUE(Keyword(4)->paused());
  EXPECT_EQ(100000, Keyword(1)->max_cpc());
  EXPECT_EQ("", KeywordDeltas());
  SetPending();
  const int32_t proposal =
      AddProposal(2, PROPOSED_IS_EDIT, 2, -1, [](RyxKeywordItem* k) { k->set_max_cpc(330000); });
  EXPECT_EQ(3, db_->RejectOne(Keyword(3).get(), false));
  EXPECT_EQ(moved, Keywords());
  EXPECT_EQ(100000, Keyword(3)->max_cpc());
  EXPECT_EQ(0, QueryInt(file(), "select count(*) from keywords where localid = " +
                                    std::to_string(proposal) + ";"));
  SetPending();
  AddProposal(2, PROPOSED_IS_EDIT, 2, -1, [](RyxKeywordItem* k) { k->set_max_cpc(330000); });
  db_->AcceptOne(Keyword(2).get());
  EXPECT_EQ(330000, Keyword(3)->max_cpc());
  EXPECT_EQ(moved, Keywords());
  db_->ClearAdvisories();

  // Undoing the move hands the copies' changes back to the old rows.
  ASSERT_EQ(1, move_group(4, 1));
  EXPECT_EQ(
      "1:IS_EDIT:red shoes@1 2:IS_EDIT:blue shoes@1 5:EDITED:blue shoes@1 "
      "6:EDITED:red shoes@1",
      Keywords());
  EXPECT_EQ(250000, Keyword(1)->max_cpc());
  EXPECT_TRUE(Keyword(1)->paused());
  EXPECT_EQ(330000, Keyword(2)->max_cpc());
  EXPECT_EQ("", links());

  // Moved again, an edit made before the move goes with the copy, and a
  // delete of the old row takes its copy.
  Revert(2);
  ASSERT_EQ(4, move_group(1, 2));
  ASSERT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 7:NEW:blue shoes@4 8:NEW:red shoes@4",
            Keywords());
  EXPECT_EQ(250000, Keyword(8)->max_cpc());
  EXPECT_EQ(100000, Keyword(1)->max_cpc());
  EXPECT_EQ("", KeywordDeltas());
  EXPECT_EQ(-1, Delete(1));
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 7:NEW:blue shoes@4", Keywords());
  EXPECT_EQ(0, db_->transaction_depth());
}

// ---- Proposals ---------------------------------------------------------------

auto kBidOnly = [](RyxKeywordItem* k) { k->set_max_cpc(250000); };

TEST_F(ChangeStatesTest, DeleteLeavesAnItemWithAPendingProposalAlone) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  SetPending();
  EXPECT_EQ(1, Delete(1));
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:PROPOSED_IS_EDIT:red shoes@1",
            Keywords());
  EXPECT_EQ("1:-1:3", KeywordDeltas());

  int32_t added = AddProposal(2, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) {
    k->set_criterion_id(-1);
    k->set_text("green shoes");
  });
  EXPECT_EQ(added, Delete(added));
  EXPECT_EQ(PROPOSED_NEW, Keyword(added)->state());

  // Once the proposals are no longer pending the item is deleted as any.
  SetPending(UPDATES_RECENT);
  EXPECT_EQ(1, Delete(1));
  EXPECT_EQ(DELETED, Keyword(1)->state());
}

TEST_F(ChangeStatesTest, EditCoveringTheProposalSupersedesIt) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  SetPending();
  EXPECT_EQ(1, Edit(1, [](RyxKeywordItem* k) {
              k->set_max_cpc(300000);
              k->set_text("red boots");
            }));
  EXPECT_EQ("1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", Keywords());
  EXPECT_EQ("3:1:-1", KeywordDeltas());
}

TEST_F(ChangeStatesTest, EditOfOtherFieldsIsCopiedIntoTheProposal) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  SetPending();
  EXPECT_EQ(1, EditText(1, "red boots"));
  EXPECT_EQ(
      "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:PROPOSED_IS_EDIT:red boots@1 "
      "4:EDITED:red shoes@1",
      Keywords());
  EXPECT_EQ("4:1:3", KeywordDeltas());
  EXPECT_EQ(250000, Keyword(3)->max_cpc());
  EXPECT_EQ(100000, Keyword(1)->max_cpc());

  // Reverting the edit gives the proposal the service's text back, keeps its
  // own bid and links it to the home row again.
  EXPECT_EQ(1, Revert(1));
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:PROPOSED_IS_EDIT:red shoes@1",
            Keywords());
  EXPECT_EQ("1:-1:3", KeywordDeltas());
  EXPECT_EQ(250000, Keyword(3)->max_cpc());
}

TEST_F(ChangeStatesTest, ProposalWithItsOwnCommentIsKeptAndTakesTheEdit) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, [](RyxKeywordItem* k) {
    k->set_max_cpc(250000);
    k->set_comment("from the agency");
  });
  SetPending();
  EXPECT_EQ(1, Edit(1, [](RyxKeywordItem* k) { k->set_max_cpc(300000); }));
  EXPECT_EQ(300000, Keyword(3)->max_cpc());
  EXPECT_EQ("4:1:3", KeywordDeltas());
}

TEST_F(ChangeStatesTest, EditOfDeletedItemWithProposalRestoresItFirst) {
  Delete(1);
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  SetPending();
  EXPECT_EQ(1, EditText(1, "red boots"));
  EXPECT_EQ(
      "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:PROPOSED_IS_EDIT:red boots@1 "
      "4:EDITED:red shoes@1",
      Keywords());
  EXPECT_EQ("4:1:3", KeywordDeltas());
}

// A proposal changes no parent: an edit of the moved row keeps the move,
// and the proposal takes the fields the edit touched.
TEST_F(ChangeStatesTest, EditOfMovedItemWithProposalKeepsTheMove) {
  Move(1, 2);
  AddProposal(3, PROPOSED_IS_EDIT, 1, 3, kBidOnly);
  SetPending();
  EXPECT_EQ("1:3:4", KeywordDeltas());
  EXPECT_EQ(-1, EditText(3, "red boots"));
  EXPECT_EQ(
      "1:MOVED_FROM_EDITED:red shoes@1 2:NORMAL:blue shoes@1 "
      "3:MOVED_TO_IS_EDIT:red boots@2 4:PROPOSED_IS_EDIT:red boots@2",
      Keywords());
  EXPECT_EQ("1:3:4", KeywordDeltas());
  EXPECT_EQ(100000, Keyword(3)->max_cpc());
}

// Accepted, an edit proposed against the old place (the item was moved
// after the import) applies at the moved row: the move stays.
TEST_F(ChangeStatesTest, AcceptedEditOfAMovedItemKeepsTheMove) {
  Move(1, 2);
  AddProposal(1, PROPOSED_IS_EDIT, 1, 3, kBidOnly);
  SetPending();
  db_->Accept(Keyword(3).get());
  EXPECT_EQ("1:MOVED_FROM_EDITED:red shoes@1 2:NORMAL:blue shoes@1 3:MOVED_TO_IS_EDIT:red shoes@2",
            Keywords());
  EXPECT_EQ("1:3:-1", KeywordDeltas());
  EXPECT_EQ(250000, Keyword(3)->max_cpc());
}

TEST_F(ChangeStatesTest, EditIsRefusedAgainstDeleteOrMoveProposals) {
  struct {
    State state;
    const char* diagnostic;
  } cases[] = {{PROPOSED_DELETED, ""},
               {PROPOSED_MOVED_TO, ""},
               {PROPOSED_MOVED_TO_IS_EDIT, ""},
               {OLD, "advisory->state() in ScheduleEdit hasunexpected value"}};
  SetPending();
  for (const auto& c : cases) {
    SCOPED_TRACE(StateName(c.state));
    int32_t proposal = AddProposal(1, c.state, 1, -1, [](RyxKeywordItem*) {});
    std::string before = Keywords();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, EditText(1, "red boots"));
    EXPECT_EQ(c.diagnostic, testing::internal::GetCapturedStderr());
    EXPECT_EQ(before, Keywords());
    EXPECT_EQ("1:-1:" + std::to_string(proposal), KeywordDeltas());
    EXPECT_EQ(0, db_->transaction_depth());
    Exec(file(), "delete from keywords where localid = " + std::to_string(proposal) + ";");
    Exec(file(), "delete from keyworddeltas;");
  }
}

// An edit can only apply to an item as the user sees it; its hidden base
// row is refused even when the pair carries a proposal.
TEST_F(ChangeStatesTest, EditOfABaseRowWithAProposalIsRefused) {
  EditText(1, "red boots");
  int32_t proposal = AddProposal(1, PROPOSED_IS_EDIT, 3, 1, kBidOnly);
  SetPending();
  std::string before = Keywords();
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, EditText(3, "red sandals"));
  EXPECT_EQ("edit_applies_to->state() in ScheduleEdit hasunexpected value",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ(before, Keywords());
  EXPECT_EQ("3:1:" + std::to_string(proposal), KeywordDeltas());
  EXPECT_EQ(250000, Keyword(proposal)->max_cpc());
  EXPECT_EQ(0, db_->transaction_depth());
}

TEST_F(ChangeStatesTest, WithoutPendingProposalsAnEditLeavesTheAdvisoryAsItIs) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  SetPending(UPDATES_RECENT);
  EXPECT_EQ(1, Edit(1, [](RyxKeywordItem* k) {
              k->set_max_cpc(300000);
              k->set_text("red boots");
            }));
  EXPECT_EQ(
      "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:PROPOSED_IS_EDIT:red shoes@1 "
      "4:EDITED:red shoes@1",
      Keywords());
  EXPECT_EQ("4:1:3", KeywordDeltas());
  EXPECT_EQ(250000, Keyword(3)->max_cpc());
}

TEST_F(ChangeStatesTest, AcceptAppliesAProposedEditAndItsComment) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, [](RyxKeywordItem* k) {
    k->set_text("red sneakers");
    k->set_comment("imported");
  });
  SetPending();
  db_->Accept(Keyword(1).get());
  EXPECT_EQ("1:IS_EDIT:red sneakers@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", Keywords());
  EXPECT_EQ("3:1:-1", KeywordDeltas());
  EXPECT_EQ("imported", Keyword(1)->comment());
  EXPECT_EQ(0, db_->transaction_depth());
}

TEST_F(ChangeStatesTest, AcceptingAProposedDeleteOfAnEditRevertsAndDeletes) {
  EditText(1, "red boots");
  AddProposal(1, PROPOSED_DELETED, 3, 1, [](RyxKeywordItem*) {});
  SetPending();
  EXPECT_EQ("3:1:4", KeywordDeltas());
  db_->Accept(Keyword(1).get());
  EXPECT_EQ("1:DELETED:red shoes@1 2:NORMAL:blue shoes@1", Keywords());
  EXPECT_EQ("", KeywordDeltas());
}

TEST_F(ChangeStatesTest, AcceptingAProposedDeleteOfAMovedItemDeletesItsHomeRow) {
  Move(1, 2);
  AddProposal(3, PROPOSED_DELETED, 1, 3, [](RyxKeywordItem*) {});
  SetPending();
  db_->Accept(Keyword(3).get());
  EXPECT_EQ("1:DELETED:red shoes@1 2:NORMAL:blue shoes@1", Keywords());
  EXPECT_EQ("", KeywordDeltas());
}

// The proposal's row goes when a delete is accepted; the comment that came
// with it stays on the deleted row, whatever the item's state was.
TEST_F(ChangeStatesTest, AcceptedDeleteKeepsItsCommentOnTheDeletedRow) {
  struct {
    const char* name;
    std::function<int32_t()> arrange;  // the row the proposal is on
    int32_t base, annex;
  } cases[] = {{"normal", [] { return 1; }, 1, -1},
               {"edited", [this] { return EditText(1, "red boots"); }, 3, 1},
               {"moved", [this] { return Move(1, 2); }, 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    int32_t on = c.arrange();
    AddProposal(1, PROPOSED_DELETED, c.base, c.annex,
                [](RyxKeywordItem* k) { k->set_comment("no longer sold"); });
    SetPending();
    db_->Accept(Keyword(on).get());
    EXPECT_EQ("1:DELETED:red shoes@1 2:NORMAL:blue shoes@1", Keywords());
    EXPECT_EQ("no longer sold", Keyword(1)->comment());
  }
}

// A proposed move of an ad group brings the children that belong under the
// moved row (the sender's); accepting it copies none of this copy's, and
// the children it brought name the moved row and its service id.
TEST_F(ChangeStatesTest, AcceptedAdGroupMoveTakesTheChildrenItBrought) {
  RyxAdGroupItem moved;
  moved.set_local_id(1);
  ASSERT_TRUE(moved.FillFromLocalId(statements()));
  moved.set_local_campaign_id(2);
  moved.set_campaign_id(12);
  moved.set_state(PROPOSED_MOVED_TO);
  db_->Begin();
  int32_t proposal = moved.Insert(statements());
  moved.AddOrUpdateDelta(statements(), 1, -1, proposal);
  RyxKeywordItem child;
  child.set_local_ad_group_id(proposal);
  child.set_ad_group_id(21);
  child.set_text("green shoes");
  child.set_state(PROPOSED_NEW);
  ASSERT_EQ(3, child.Insert(statements()));
  db_->TryEnd(true);
  SetPending();

  db_->AcceptProposals();
  int32_t row = static_cast<int32_t>(
      QueryInt(file(), "select localid from adgroups where state = 7 and localcampaignid = 2;"));
  ASSERT_GT(row, 0);
  EXPECT_EQ("1:MOVED_FROM:1 2:NORMAL:1 3:NORMAL:2 " + std::to_string(row) + ":MOVED_TO:2",
            Rows(file(), "select localid, state, localcampaignid from adgroups order by localid;"));
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:NEW:green shoes@" + std::to_string(row),
            Keywords());
  EXPECT_EQ(21, QueryInt(file(), "select adgroupid from keywords where localid = 3;"));
  EXPECT_EQ(12, QueryInt(file(), "select campaignid from adgroups where localid = " +
                                     std::to_string(row) + ";"));
}

// Rejecting a proposed ad-group move takes the rows it hung under its
// proposal row, which nothing else would ever take (the new rows it
// brought, another keyword's proposed move into it); accepting it alone
// moves them under the moved row, where they wait as proposals of their
// own. Either way the tree's marks are counted from the rows that still
// wait.
TEST_F(ChangeStatesTest, ReviewOfOneAdGroupMoveSettlesTheChildrenItBrought) {
  const std::string kept = "1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:PROPOSED_NEW:green shoes@";
  const std::string moving = " 4:PROPOSED_MOVED_TO:blue shoes@";
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accept" : "reject");
    RyxAdGroupItem moved;
    moved.set_local_id(1);
    ASSERT_TRUE(moved.FillFromLocalId(statements()));
    moved.set_local_campaign_id(2);
    moved.set_campaign_id(12);
    moved.set_state(PROPOSED_MOVED_TO);
    db_->Begin();
    int32_t proposal = moved.Insert(statements());
    moved.AddOrUpdateDelta(statements(), 1, -1, proposal);
    RyxKeywordItem child;
    child.set_local_ad_group_id(proposal);
    child.set_ad_group_id(21);
    child.set_text("green shoes");
    child.set_state(PROPOSED_NEW);
    ASSERT_EQ(3, child.Insert(statements()));
    // Keyword 2 proposed to move into the moved ad group.
    std::unique_ptr<RyxKeywordItem> mover = Keyword(2);
    mover->set_local_ad_group_id(proposal);
    mover->set_state(PROPOSED_MOVED_TO);
    ASSERT_EQ(4, mover->Insert(statements()));
    mover->AddOrUpdateDelta(statements(), 2, -1, 4);
    db_->TryEnd(true);
    Exec(file(),
         "update campaigns set containsupdate = 1; update adgroups set containsupdate = 1;");
    SetPending();

    RyxAdGroupItem item;
    item.set_local_id(1);
    ASSERT_TRUE(item.FillFromLocalId(statements()));
    if (accept) {
      db_->AcceptOne(&item);
      const int64_t row = QueryInt(file(), "select localid from adgroups where state = 7;");
      EXPECT_EQ(kept + std::to_string(row) + moving + std::to_string(row), Keywords());
      EXPECT_EQ("2:-1:4", KeywordDeltas());
      EXPECT_EQ("2:2", Rows(file(),
                            "select localid, containsupdate from campaigns where "
                            "containsupdate != 0;"));
      EXPECT_EQ(std::to_string(row) + ":2",
                Rows(file(),
                     "select localid, containsupdate from adgroups where "
                     "containsupdate != 0;"));
    } else {
      EXPECT_EQ(1, db_->RejectOne(&item, false));
      EXPECT_EQ(kBase, Keywords());
      EXPECT_EQ("", KeywordDeltas());
      EXPECT_EQ(0, QueryInt(file(), "select sum(containsupdate) from campaigns;"));
      EXPECT_EQ(0, QueryInt(file(), "select sum(containsupdate) from adgroups;"));
    }
    EXPECT_EQ(0, QueryInt(file(), "select count(*) from adgroups where state between 13 and 17;"));
    EXPECT_EQ(0, db_->transaction_depth());
  }
}

// Another item's move into an ad group whose proposed move is rejected is
// that item's own change: proposed still, or accepted before the group's
// move was rejected, it stays, aimed at the ad group where this copy has
// it, and the rows that only the group's move brought go.
TEST_F(ChangeStatesTest, RejectedAdGroupMoveLeavesOtherItemsMovesAimedAtTheGroup) {
  db_->Begin();
  RyxKeywordItem other;
  other.set_local_ad_group_id(2);
  other.set_ad_group_id(22);
  other.set_text("green shoes");
  other.set_criterion_id(33);
  ASSERT_EQ(3, other.Insert(statements()));
  ASSERT_TRUE(db_->TryEnd(true));
  for (bool accept_first : {false, true}) {
    SCOPED_TRACE(accept_first ? "the keyword's move accepted first" : "all rejected");
    db_->Begin();
    const int32_t proposal = ProposeAdGroupMove(1, 2);
    RyxKeywordItem copy;
    copy.set_local_ad_group_id(proposal);
    copy.set_ad_group_id(21);
    copy.set_text("red shoes");
    copy.set_state(PROPOSED_NEW);
    ASSERT_GT(copy.Insert(statements()), 0);
    std::unique_ptr<RyxKeywordItem> mover = Keyword(3);
    mover->set_local_ad_group_id(proposal);
    mover->set_state(PROPOSED_MOVED_TO);
    const int32_t move = mover->Insert(statements());
    mover->AddOrUpdateDelta(statements(), 3, -1, move);
    ASSERT_TRUE(db_->TryEnd(true));
    SetPending();

    if (accept_first) db_->AcceptOne(Keyword(3).get());
    RyxAdGroupItem item;
    item.set_local_id(1);
    ASSERT_TRUE(item.FillFromLocalId(statements()));
    EXPECT_EQ(1, db_->RejectOne(&item, false));
    const std::string rows = Keywords();
    EXPECT_EQ(std::string::npos, rows.find("red shoes@" + std::to_string(proposal))) << rows;
    const int64_t row = QueryInt(file(),
                                 "select localid from keywords where text = "
                                 "'green shoes' and localid != 3;");
    EXPECT_EQ(1, QueryInt(file(), "select localadgroupid from keywords where localid = " +
                                      std::to_string(row) + ";"));
    EXPECT_EQ(accept_first ? MOVED_TO : PROPOSED_MOVED_TO,
              QueryInt(file(),
                       "select state from keywords where localid = " + std::to_string(row) + ";"));
    EXPECT_EQ(accept_first ? "3:" + std::to_string(row) + ":-1" : "3:-1:" + std::to_string(row),
              KeywordDeltas());
    EXPECT_EQ(0, QueryInt(file(), "select count(*) from adgroups where state > 9;"));
    db_->ClearAdvisories();
    Revert(3);
  }
}

// This copy's own children of an ad group whose proposed move is accepted
// go along: a new one is rewritten under the moved row, an edited one
// hands its edit to the sender's copy there (the fields the sender left
// alone) and is undone in the old place, which the upload deletes.
TEST_F(ChangeStatesTest, AcceptedAdGroupMoveCarriesThisCopysNewAndEditedChildren) {
  Edit(1, [](RyxKeywordItem* k) { k->set_max_cpc(180000); });
  ASSERT_EQ(4, AddNew("green shoes"));
  RyxAdGroupItem moved;
  moved.set_local_id(1);
  ASSERT_TRUE(moved.FillFromLocalId(statements()));
  moved.set_local_campaign_id(2);
  moved.set_campaign_id(12);
  moved.set_state(PROPOSED_MOVED_TO);
  db_->Begin();
  const int32_t proposal = moved.Insert(statements());
  moved.AddOrUpdateDelta(statements(), 1, -1, proposal);
  // The sender's copies of both downloaded keywords; the second re-bid.
  for (int k = 2; k <= 3; ++k) {
    RyxKeywordItem copy;
    copy.set_local_ad_group_id(proposal);
    copy.set_ad_group_id(21);
    copy.set_text(k == 2 ? "blue shoes" : "red shoes");
    copy.set_max_cpc(k == 2 ? 120000 : 100000);
    copy.set_state(PROPOSED_NEW);
    ASSERT_EQ(3 + k, copy.Insert(statements()));
  }
  ASSERT_TRUE(db_->TryEnd(true));
  SetPending();

  db_->AcceptProposals();
  const std::string row = std::to_string(
      QueryInt(file(), "select localid from adgroups where state = 7 and localcampaignid = 2;"));
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 4:NEW:green shoes@" + row +
                " 5:NEW:blue shoes@" + row + " 6:NEW:red shoes@" + row,
            Keywords());
  EXPECT_EQ("", KeywordDeltas());
  EXPECT_EQ(180000, Keyword(6)->max_cpc());
  EXPECT_EQ(120000, Keyword(5)->max_cpc());
  EXPECT_EQ(100000, Keyword(1)->max_cpc());
  // The sender's copies are this copy's own from here on: an edit that
  // reaches an old row lands on its copy.
  EXPECT_EQ("5:2 6:1", Rows(file(),
                            "select localid, originid from keywords where originid >= 0 "
                            "order by localid;"));
  Edit(2, [](RyxKeywordItem* k) { k->set_destination_url("http://shop.example/blue"); });
  EXPECT_EQ("http://shop.example/blue", Keyword(5)->destination_url());
  EXPECT_EQ(120000, Keyword(5)->max_cpc());
  EXPECT_EQ("", Keyword(2)->destination_url());
}

// A proposal whose pair went without it (its link names a row no longer
// there) is still its item's: accepting every proposal finds the item by
// its service id and applies it; one whose item is gone stays as it is.
TEST_F(ChangeStatesTest, AcceptProposalsReachesAProposalWhoseLinkLostItsRow) {
  AddProposal(1, PROPOSED_IS_EDIT, 99, -1, [](RyxKeywordItem* k) { k->set_text("red sneakers"); });
  ASSERT_EQ(4, AddProposal(2, PROPOSED_IS_EDIT, 98, -1, [](RyxKeywordItem* k) {
              k->set_criterion_id(777);
              k->set_text("blue sneakers");
            }));
  SetPending();
  db_->AcceptProposals();
  EXPECT_EQ(
      "1:IS_EDIT:red sneakers@1 2:NORMAL:blue shoes@1 4:PROPOSED_IS_EDIT:blue sneakers@1 "
      "5:EDITED:red shoes@1",
      Keywords());
  EXPECT_EQ(0, db_->transaction_depth());
}

// The proposal rows are listed in table and id order, as many as asked
// for, with how many there are in all; a superseded server version is none.
TEST_F(ChangeStatesTest, ListProposalRowsNamesTheFirstRowsAndCountsAll) {
  AddProposal(1, OLD, 1, -1, [](RyxKeywordItem* k) { k->set_text("red sneakers"); });
  const int32_t edit = AddProposal(1, PROPOSED_IS_EDIT, 99, -1, [](RyxKeywordItem* k) {
    k->set_criterion_id(777);
    k->set_text("red sneakers");
  });
  AddProposal(2, PROPOSED_DELETED, 2, -1, [](RyxKeywordItem*) {});
  std::vector<Statements::ProposalRow> rows;
  int32_t total = 0;
  ASSERT_EQ(SQLITE_OK,
            statements()->ListProposalRows(1, Statements::ProposalRows::kAll, &rows, &total));
  EXPECT_EQ(2, total);
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(2, rows[0].table);
  EXPECT_EQ(edit, rows[0].local_id);
  EXPECT_EQ(PROPOSED_IS_EDIT, rows[0].state);
  EXPECT_EQ(777, rows[0].service_id);
  EXPECT_FALSE(rows[0].negative);
  EXPECT_FALSE(rows[0].listed);
}

// A proposal row waits for review when a grid lists it: its link reaches
// an item's row (the service's version, or this copy's edit) under parents
// the file holds, or it is a proposed new item placed so. The rest, whose
// item or parent is gone, are counted apart from the waiting ones, by
// every count a command tells.
TEST_F(ChangeStatesTest, ProposalRowsNoGridListsAreCountedApartFromTheWaitingOnes) {
  // Listed: a proposed delete of keyword 2, an edit of keyword 1 that this
  // copy edited too (reached at its edit's row), a new keyword.
  AddProposal(2, PROPOSED_DELETED, 2, -1, [](RyxKeywordItem*) {});
  const int32_t own = Edit(1, [](RyxKeywordItem* k) { k->set_max_cpc(180000); });
  ASSERT_GT(own, 0);
  const int32_t edit = AddProposal(1, PROPOSED_IS_EDIT, -1, -1, kBidOnly);
  Exec(file(), "update KeywordDeltas set advisoryId = " + std::to_string(edit) +
                   " where annexId = " + std::to_string(own) + ";");
  AddProposal(1, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) { k->set_text("new shoes"); });
  // Not listed: an edit whose link names a row no longer there, a new
  // keyword of an ad group no longer there, and an edit linked to nothing.
  const int32_t lost_row = AddProposal(1, PROPOSED_IS_EDIT, 99, -1, kBidOnly);
  const int32_t lost_parent = AddProposal(1, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) {
    k->set_text("lost shoes");
    k->set_local_ad_group_id(77);
  });
  const int32_t unlinked = AddProposal(2, PROPOSED_IS_EDIT, -1, -1, kBidOnly);
  SetPending();

  int32_t by_state[Statements::kProposalStateCount];
  int32_t unlisted = 0;
  ASSERT_EQ(SQLITE_OK, statements()->CountProposalRows(by_state, &unlisted));
  EXPECT_EQ(std::vector<int32_t>({1, 1, 1, 0, 0}),
            std::vector<int32_t>(by_state, by_state + Statements::kProposalStateCount));
  EXPECT_EQ(3, unlisted);
  int32_t changes = 0, proposals = 0;
  unlisted = 0;
  ASSERT_EQ(SQLITE_OK, statements()->CountUnsentWork(&changes, &proposals, &unlisted));
  EXPECT_EQ(1, changes);
  EXPECT_EQ(3, proposals);
  EXPECT_EQ(3, unlisted);
  std::vector<Statements::ProposalRow> rows;
  int32_t total = 0;
  ASSERT_EQ(SQLITE_OK,
            statements()->ListProposalRows(10, Statements::ProposalRows::kUnlisted, &rows, &total));
  EXPECT_EQ(3, total);
  std::vector<int32_t> ids;
  for (const Statements::ProposalRow& row : rows) ids.push_back(row.local_id);
  EXPECT_EQ(std::vector<int32_t>({lost_row, lost_parent, unlinked}), ids);
  ASSERT_EQ(SQLITE_OK,
            statements()->ListProposalRows(10, Statements::ProposalRows::kListed, &rows, &total));
  EXPECT_EQ(3, total);
}

// The tree's marks, counted again after a review, follow the same rule: a
// proposal row no grid lists marks none of its parents.
TEST_F(ChangeStatesTest, ReviewMarksOnlyTheParentsOfProposalsAGridLists) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  AddProposal(2, PROPOSED_IS_EDIT, 2, -1, kBidOnly);
  // Linked to a row no longer there, under ad group 3 of campaign 2.
  AddProposal(1, PROPOSED_IS_EDIT, 99, -1, [](RyxKeywordItem* k) {
    k->set_max_cpc(250000);
    k->set_local_ad_group_id(3);
  });
  SetPending();
  db_->AcceptOne(Keyword(2).get());
  EXPECT_EQ("1:1", Rows(file(),
                        "select localid, containsupdate from adgroups where "
                        "containsupdate != 0 order by localid;"));
  EXPECT_EQ("1:1", Rows(file(),
                        "select localid, containsupdate from campaigns where "
                        "containsupdate != 0 order by localid;"));
}

// A superseded server version left by a refresh is no proposal to accept.
TEST_F(ChangeStatesTest, AcceptIgnoresAdvisoriesWhileNoProposalsArePending) {
  AddProposal(1, OLD, 1, -1, [](RyxKeywordItem* k) { k->set_text("red sneakers"); });
  SetPending(UPDATES_RECENT);
  db_->Accept(Keyword(1).get());
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:OLD:red sneakers@1", Keywords());
  EXPECT_EQ("1:-1:3", KeywordDeltas());
}

TEST_F(ChangeStatesTest, RejectDropsTheProposalAndMergeKeepsAnAgreeingOne) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  // After a refresh nothing is reconciled.
  SetPending(UPDATES_RECENT);
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), false));
  EXPECT_EQ("1:-1:3", KeywordDeltas());
  SetPending();
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), true));
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:PROPOSED_IS_EDIT:red shoes@1",
            Keywords());
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), false));
  EXPECT_EQ(kBase, Keywords());
  EXPECT_EQ("", KeywordDeltas());
}

TEST_F(ChangeStatesTest, MergeWithConflictingCommentsGivesTheProposalTheUsersComment) {
  std::unique_ptr<RyxKeywordItem> keyword = Keyword(1);
  keyword->set_comment("mine");
  keyword->UpdateComment(statements());
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, [](RyxKeywordItem* k) {
    k->set_max_cpc(250000);
    k->set_comment("theirs");
  });
  SetPending();
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), true));
  EXPECT_EQ("mine", Keyword(3)->comment());
  EXPECT_EQ(250000, Keyword(3)->max_cpc());
  EXPECT_EQ("1:-1:3", KeywordDeltas());
}

// Merging into the proposal of an edited item: the proposal goes when the
// user's edit covers it.
TEST_F(ChangeStatesTest, MergeOfAnEditedItemDropsAProposalTheEditCovers) {
  ASSERT_EQ(1, EditText(1, "red boots"));
  AddProposal(3, PROPOSED_IS_EDIT, 3, 1, [](RyxKeywordItem* k) { k->set_text("red sneakers"); });
  SetPending();
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), true));
  EXPECT_EQ("1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", Keywords());
  EXPECT_EQ("3:1:-1", KeywordDeltas());
  EXPECT_EQ(0, db_->transaction_depth());
}

// A proposal made over this copy's commented edit carries that comment: it
// brings no comment of its own, and once the edit covers its fields it
// goes, as a plain reject's would.
TEST_F(ChangeStatesTest, MergeDropsAProposalTheEditCoversThatCarriesTheItemsOwnComment) {
  ASSERT_EQ(1, EditText(1, "red boots"));
  std::unique_ptr<RyxKeywordItem> keyword = Keyword(1);
  keyword->set_comment("mine");
  keyword->UpdateComment(statements());
  AddProposal(3, PROPOSED_IS_EDIT, 3, 1, [](RyxKeywordItem* k) {
    k->set_text("red sneakers");
    k->set_comment("mine");
  });
  SetPending();
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), true));
  EXPECT_EQ("1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1", Keywords());
  EXPECT_EQ("3:1:-1", KeywordDeltas());
  EXPECT_EQ(0, db_->transaction_depth());
}

// Otherwise it keeps its own changes and takes the user's values where both
// changed the same field.
TEST_F(ChangeStatesTest, MergeOfAnEditedItemFoldsTheEditIntoALargerProposal) {
  ASSERT_EQ(1, EditText(1, "red boots"));
  AddProposal(3, PROPOSED_IS_EDIT, 3, 1, [](RyxKeywordItem* k) {
    k->set_text("red sneakers");
    k->set_max_cpc(250000);
  });
  SetPending();
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), true));
  EXPECT_EQ(
      "1:IS_EDIT:red boots@1 2:NORMAL:blue shoes@1 3:EDITED:red shoes@1 "
      "4:PROPOSED_IS_EDIT:red boots@1",
      Keywords());
  EXPECT_EQ("3:1:4", KeywordDeltas());
  EXPECT_EQ(250000, Keyword(4)->max_cpc());
  EXPECT_EQ(100000, Keyword(1)->max_cpc());
}

// A comment on an item with a pending proposal: a proposal that changes
// nothing else goes, another one takes the comment; a proposed new item is
// accepted. Without pending proposals only the item's row is written.
TEST_F(ChangeStatesTest, CommentReconcilesWithPendingProposals) {
  int32_t bid = AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  int32_t same = AddProposal(2, PROPOSED_IS_EDIT, 2, -1, [](RyxKeywordItem*) {});
  int32_t added = AddProposal(1, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) {
    k->set_criterion_id(-1);
    k->set_text("green shoes");
  });
  SetPending();
  for (int32_t id : {1, 2, added}) {
    std::unique_ptr<RyxKeywordItem> keyword = Keyword(id);
    keyword->set_comment("note " + std::to_string(id));
    db_->UpdateComment(keyword.get());
  }
  EXPECT_EQ(
      "1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:PROPOSED_IS_EDIT:red shoes@1 "
      "5:NEW:green shoes@1",
      Keywords());
  EXPECT_EQ("1:-1:" + std::to_string(bid), KeywordDeltas());
  EXPECT_EQ("note 1", Keyword(bid)->comment());
  EXPECT_EQ("note 1", Keyword(1)->comment());
  EXPECT_EQ("note 2", Keyword(2)->comment());
  EXPECT_EQ("note 5", Keyword(added)->comment());
  EXPECT_EQ(4, same);
  EXPECT_EQ(0, db_->transaction_depth());

  SetPending(UPDATES_RECENT);
  std::unique_ptr<RyxKeywordItem> keyword = Keyword(1);
  keyword->set_comment("later");
  db_->UpdateComment(keyword.get());
  EXPECT_EQ("later", Keyword(1)->comment());
  EXPECT_EQ("note 1", Keyword(bid)->comment());
}

// A proposal on an item another user removed cannot be accepted; its reject
// drops it, and the removed row stays as the refresh left it.
TEST_F(ChangeStatesTest, RejectDropsAProposalOnARemovedItem) {
  Keyword(1)->UpdateState(statements(), NO_LONGER_ON_SERVER);
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  SetPending();
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), false));
  EXPECT_EQ("1:NO_LONGER_ON_SERVER:red shoes@1 2:NORMAL:blue shoes@1", Keywords());
  EXPECT_EQ("", KeywordDeltas());
}

// Nor is it applied, alone or by the walk over every proposal: the accept
// is refused and leaves it for the reject, and the store names the row it
// waits on, under its own kind's table.
TEST_F(ChangeStatesTest, AcceptLeavesAProposalOnARemovedItemForItsReject) {
  Keyword(1)->UpdateState(statements(), NO_LONGER_ON_SERVER);
  const int32_t proposal = AddProposal(1, PROPOSED_IS_EDIT, 1, -1, kBidOnly);
  AddProposal(2, PROPOSED_IS_EDIT, 2, -1, kBidOnly);
  SetPending();
  const std::string left = "1:NO_LONGER_ON_SERVER:red shoes@1 2:NORMAL:blue shoes@1 " +
                           std::to_string(proposal) + ":PROPOSED_IS_EDIT:red shoes@1";
  const std::string link = "1:-1:" + std::to_string(proposal);
  testing::internal::CaptureStderr();
  db_->AcceptOne(Keyword(1).get());
  EXPECT_EQ(
      "The item was removed on the service by another user: its proposal can only be "
      "rejected\n",
      testing::internal::GetCapturedStderr());
  EXPECT_EQ(left + " 4:PROPOSED_IS_EDIT:blue shoes@1", Keywords());
  // The walk accepts keyword 2's proposal beside it.
  db_->AcceptProposals();
  EXPECT_EQ(IS_EDIT, QueryInt(file(), "select state from keywords where localid = 2;"));
  EXPECT_EQ(1, QueryInt(file(), "select count(*) from keywords where state between 13 and 17;"));
  EXPECT_EQ(link, KeywordDeltas().substr(0, link.size()));

  std::vector<Statements::CriterionRow> rows;
  int32_t total = 0;
  ASSERT_EQ(SQLITE_OK, statements()->ListProposalsOfRemovedItems(10, &rows, &total));
  EXPECT_EQ(1, total);
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(2, rows[0].table);
  EXPECT_EQ(1, rows[0].local_id);
  EXPECT_FALSE(rows[0].campaign_negative);
  EXPECT_EQ(1, db_->Reject(Keyword(1).get(), false));
  ASSERT_EQ(SQLITE_OK, statements()->ListProposalsOfRemovedItems(10, &rows, &total));
  EXPECT_EQ(0, total);
}

TEST_F(ChangeStatesTest, RejectOfABaseRowIsRefused) {
  EditText(1, "red boots");
  AddProposal(1, PROPOSED_IS_EDIT, 3, 1, kBidOnly);
  SetPending();
  std::string before = Keywords();
  testing::internal::CaptureStderr();
  EXPECT_EQ(3, db_->Reject(Keyword(3).get(), false));
  EXPECT_EQ("Got bogus state for item in reject code\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ(before, Keywords());
  EXPECT_EQ("3:1:4", KeywordDeltas());
}

TEST_F(ChangeStatesTest, ProposedNewItemsAreAcceptedAsNewOrRejectedAway) {
  int32_t first = AddProposal(1, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) {
    k->set_criterion_id(-1);
    k->set_text("green shoes");
  });
  int32_t second = AddProposal(1, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) {
    k->set_criterion_id(-1);
    k->set_text("pink shoes");
  });
  SetPending();
  db_->Accept(Keyword(first).get());
  EXPECT_EQ(-1, db_->Reject(Keyword(second).get(), false));
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:NEW:green shoes@1", Keywords());

  // An edit of a proposed new item accepts it with the user's values.
  int32_t third = AddProposal(1, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) {
    k->set_criterion_id(-1);
    k->set_text("teal shoes");
  });
  SetPending();
  EXPECT_EQ(-1, EditText(third, "teal boots"));
  EXPECT_EQ(
      "1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:NEW:green shoes@1 "
      "4:NEW:teal boots@1",
      Keywords());
  EXPECT_EQ(0, db_->transaction_depth());
}

TEST_F(ChangeStatesTest, NewItemUnderAProposedNewAdGroupAcceptsTheAdGroupFirst) {
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(3);
  ASSERT_TRUE(ad_group.FillFromLocalId(statements()));
  ad_group.UpdateState(statements(), PROPOSED_NEW);
  SetPending();
  RyxKeywordItem keyword;
  keyword.set_local_ad_group_id(3);
  keyword.set_text("green shoes");
  EXPECT_EQ(3, db_->ScheduleNew(&keyword));
  EXPECT_EQ(NEW, QueryInt(file(), "select state from adgroups where localid = 3;"));
  EXPECT_EQ("3:NEW:green shoes@3",
            Rows(file(),
                 "select localid, state, text || '@' || localadgroupid from keywords "
                 "where localid = 3;"));
}

TEST_F(ChangeStatesTest, AcceptProposalsAcceptsEveryKindAndClearsTheMark) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, [](RyxKeywordItem* k) { k->set_text("red sneakers"); });
  AddProposal(2, PROPOSED_DELETED, 2, -1, [](RyxKeywordItem*) {});
  AddProposal(1, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) {
    k->set_criterion_id(-1);
    k->set_text("green shoes");
  });
  RyxKeywordItem negative;
  negative.set_campaign_negative(true);
  negative.set_local_campaign_id(1);
  negative.set_campaign_id(11);
  negative.set_negative(true);
  negative.set_text("cheap");
  negative.set_state(PROPOSED_NEW);
  db_->Begin();
  ASSERT_EQ(6, negative.Insert(statements()));
  db_->TryEnd(true);
  RyxAdGroupItem ad_group;
  ad_group.set_local_id(2);
  ASSERT_TRUE(ad_group.FillFromLocalId(statements()));
  ad_group.set_name("Ad group two");
  ad_group.set_state(PROPOSED_IS_EDIT);
  db_->Begin();
  int32_t proposal = ad_group.Insert(statements());
  ad_group.AddOrUpdateDelta(statements(), 2, -1, proposal);
  db_->TryEnd(true);
  SetPending();

  db_->AcceptProposals();
  EXPECT_EQ(
      "1:IS_EDIT:red sneakers@1 2:DELETED:blue shoes@1 5:NEW:green shoes@1 "
      "6:NEW:cheap@-1 7:EDITED:red shoes@1",
      Keywords());
  EXPECT_EQ("7:1:-1", KeywordDeltas());
  EXPECT_EQ(
      "1:NORMAL:Ad group 1 2:IS_EDIT:Ad group two 3:NORMAL:Ad group 3 "
      "4:EDITED:Ad group 2",
      Rows(file(), "select localid, state, name from adgroups order by localid;"));
  EXPECT_EQ(UPDATES_NONE, db_->account().has_updates());
  EXPECT_EQ(UPDATES_NONE, StoredHasUpdates());
  EXPECT_EQ(0, QueryInt(file(), "select sum(containsUpdate) from campaigns;"));
  EXPECT_EQ(0, db_->transaction_depth());
}

TEST_F(ChangeStatesTest, AcceptProposalsDoesNothingAfterARefresh) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, [](RyxKeywordItem* k) { k->set_text("red sneakers"); });
  SetPending(UPDATES_RECENT);
  db_->AcceptProposals();
  EXPECT_EQ("1:NORMAL:red shoes@1 2:NORMAL:blue shoes@1 3:PROPOSED_IS_EDIT:red sneakers@1",
            Keywords());
  EXPECT_EQ(UPDATES_RECENT, StoredHasUpdates());
}

TEST_F(ChangeStatesTest, ClearAdvisoriesForgetsEveryProposal) {
  AddProposal(1, PROPOSED_IS_EDIT, 1, -1, [](RyxKeywordItem* k) { k->set_text("red sneakers"); });
  AddProposal(1, PROPOSED_NEW, -1, -1, [](RyxKeywordItem* k) {
    k->set_criterion_id(-1);
    k->set_text("green shoes");
  });
  SetPending();
  db_->ClearAdvisories();
  EXPECT_EQ(kBase, Keywords());
  EXPECT_EQ("", Rows(file(), "select baseid from keyworddeltas where advisoryid != -1;"));
  EXPECT_EQ(UPDATES_NONE, db_->account().has_updates());
  EXPECT_EQ(UPDATES_NONE, StoredHasUpdates());
}

}  // namespace
