/*
 * Checks how the upload state of an account is kept in a real database file. UpdateDB writes or
 * deletes the row of an id, and FillFromDB reads it into an existing object. A missing row is a
 * successful read of the default state, while a failed read returns false and leaves the object as
 * it was.
 */
#include "store/items/upload_state.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "store/database.h"
#include "store/items/statements.h"

namespace {

class UploadStateTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "upload_state_test_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    ASSERT_TRUE(db_->Attach(77));
    statements_ = db_->statements();
  }
  void TearDown() override {
    // The database goes first, so that its file is closed before the directory is removed.
    delete db_;
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
  Database* db_ = nullptr;
  Statements* statements_ = nullptr;
};

TEST_F(UploadStateTest, SavesReadsBackAndDeletesTheRow) {
  EXPECT_EQ(UploadState(), UploadState(UPLOAD_OP_ANY, UPLOAD_NONE, -1, false, 0));

  const UploadState saved(UPLOAD_OP_VALIDATE, UPLOAD_PAUSED, 87, true, 1234);
  ASSERT_EQ(saved.UpdateDB(statements_, 3), SQLITE_OK);
  UploadState read;
  EXPECT_TRUE(read.FillFromDB(statements_, 3));
  EXPECT_EQ(read, saved);

  // Status 0 removes the row; reading then gives the default state.
  UploadState none(UPLOAD_OP_POST, UPLOAD_NONE, 5, true, 7);
  ASSERT_EQ(none.UpdateDB(statements_, 3), SQLITE_OK);
  UploadState after(UPLOAD_OP_POST, UPLOAD_COMPLETED, -1, false, 9);
  EXPECT_TRUE(after.FillFromDB(statements_, 3));
  EXPECT_EQ(after, UploadState());
  // FillFromDB cannot tell a missing row from a default one; SQLITE_DONE from the statement shows
  // that the row is gone.
  EXPECT_EQ(statements_->FillAccountUploadState(3, &after), SQLITE_DONE);
}

TEST_F(UploadStateTest, AFailedReadIsNotTakenForNoRow) {
  const UploadState saved(UPLOAD_OP_POST, UPLOAD_COMPLETED, -1, false, 9);
  ASSERT_EQ(saved.UpdateDB(statements_, 4), SQLITE_OK);
  // A read whose step fails (integer overflow at run time).
  ASSERT_EQ(statements_->PrepEntryForTesting(
                Statements::kFillAccountUploadState,
                "SELECT abs(-9223372036854775807 - 1), 0, 0, 0, 0 WHERE ?1 IS NOT NULL"),
            SQLITE_OK);
  // Differs in every field from the default state and from the saved row, so even a partial
  // overwrite would show.
  UploadState kept(UPLOAD_OP_VALIDATE, UPLOAD_PAUSED, 17, true, 3);
  EXPECT_FALSE(kept.FillFromDB(statements_, 4));
  EXPECT_EQ(kept, UploadState(UPLOAD_OP_VALIDATE, UPLOAD_PAUSED, 17, true, 3));
  EXPECT_FALSE(kept.FillFromDB(nullptr, 4));
  EXPECT_EQ(kept.UpdateDB(nullptr, 4), SQLITE_MISUSE);
}

}  // namespace
