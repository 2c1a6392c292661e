// Item fills stepped along their table inside a transaction (FillRunScope)
// answer every id as the fill's own statement does, across a write of the
// connection and a rollback, and leave no lock of the file behind the
// transaction's end; on a real account file.
#include "store/fill_run_scope.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/items/ryx_keyword_item.h"
#include "store/tests/item_test_support.h"

namespace {

class FillRunScopeTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // Ids with gaps: 1-6, 9, 40.
    for (int i = 1; i <= 8; ++i) {
      item_test::Exec(account_,
                      "insert into keywords (localId, localAdGroupId, text, state) "
                      "values (" +
                          std::to_string(i <= 6   ? i
                                         : i == 7 ? 9
                                                  : 40) +
                          ", 1, 'k" + std::to_string(i) + "', " + std::to_string(NEW) + ")");
    }
  }

  // The fill of |id|: its text and state, or "-" when it finds no row.
  std::string Fill(int32_t id) {
    RyxKeywordItem keyword;
    keyword.set_local_id(id);
    if (!statements_->FillKeyword(&keyword)) return "-";
    return keyword.text() + "/" + std::to_string(keyword.state());
  }

  // Whether another connection can take the file's exclusive lock now,
  // which a statement of ours still stepped would refuse.
  bool FileIsFree() {
    sqlite3* other = nullptr;
    const std::string path = dir_ + "/ryx_" + std::to_string(item_test::kCustomerId) + ".db";
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    const bool free =
        sqlite3_exec(other, "begin exclusive; rollback;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(other);
    return free;
  }
};

TEST_F(FillRunScopeTest, FillsAnswerAsTheirOwnStatementAcrossWritesAndRollbacks) {
  // Rising ids with gaps and a jump, ids asked again and backwards.
  const std::vector<int32_t> ids = {1, 2, 2, 3, 5, 7, 9, 10, 40, 41, 4, 1, 6};
  std::vector<std::string> own;
  for (int32_t id : ids) own.push_back(Fill(id));
  ASSERT_EQ("k1/5", own[0]);
  ASSERT_EQ("-", own[5]);

  statements_->BeginTransaction();
  {
    FillRunScope runs(statements_);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(own[i], Fill(ids[i])) << ids[i];
    // A write in between: the rows after it are read as they are now.
    EXPECT_EQ("k3/5", Fill(3));
    item_test::Exec(account_, "update keywords set text = 'changed' where localId = 4");
    EXPECT_EQ("changed/5", Fill(4));
    EXPECT_EQ("k5/5", Fill(5));
  }
  EXPECT_EQ(0, statements_->RollbackTransaction());
  EXPECT_TRUE(FileIsFree());

  statements_->BeginTransaction();
  {
    FillRunScope runs(statements_);
    EXPECT_EQ("k3/5", Fill(3));
    EXPECT_EQ("k4/5", Fill(4));
    // Ended with the scope still open: the run keeps no lock past it.
    EXPECT_EQ(0, statements_->EndTransaction());
    EXPECT_TRUE(FileIsFree());
    statements_->BeginTransaction();
    EXPECT_EQ("k5/5", Fill(5));
    EXPECT_EQ("k1/5", Fill(1));
  }
  EXPECT_EQ(0, statements_->EndTransaction());
  EXPECT_TRUE(FileIsFree());
}

}  // namespace
