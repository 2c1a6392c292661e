#include "upload/upload_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "store/database.h"
#include "store/statements.h"

namespace {

TEST(UploadStateTest, ReadsTheSavedStateAndKeepsItsFieldsWithoutOne) {
  std::string pattern = testing::TempDir() + "upload_state_test_XXXXXX";
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  {
    Database db((pattern + "/ryx.db").c_str());
    Statements* statements = db.statements();
    EXPECT_EQ(UploadState(), UploadState(UPLOAD_OP_ANY, UPLOAD_NONE, -1, false, 0));

    const UploadState saved(UPLOAD_OP_VALIDATE, UPLOAD_PAUSED, 87, true, 1234);
    ASSERT_EQ(statements->UpdateAccountUploadState(3, &saved), 0);
    UploadState read;
    EXPECT_TRUE(read.FillFromDB(statements, 3));
    EXPECT_EQ(read, saved);

    // No row for the account: the fields stay as they were.
    UploadState kept(UPLOAD_OP_POST, UPLOAD_COMPLETED, -1, false, 9);
    EXPECT_FALSE(kept.FillFromDB(statements, 4));
    EXPECT_EQ(kept, UploadState(UPLOAD_OP_POST, UPLOAD_COMPLETED, -1, false, 9));
    EXPECT_FALSE(kept.FillFromDB(nullptr, 3));
    EXPECT_EQ(kept.total_to_process(), 9);
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
