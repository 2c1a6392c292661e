#include "store/store_file_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "store/download_mark.h"

namespace {

// A profile folder with account files of two accounts under two
// endpoints, and a connection that can take any file's write lock.
class StoreFileWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "store_file_writer_test_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    for (const char* name : {"ryx_7.db", "other_7.db", "ryx_17.db"}) {
      const std::string path = dir_ + "/" + name;
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "create table t (v integer);", nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
      files_.push_back(path);
    }
  }

  void TearDown() override {
    if (holder_) sqlite3_close(holder_);
    for (const std::string& path : files_) unlink(path.c_str());
    rmdir(dir_.c_str());
  }

  // Holds the write lock of |path| until the test ends.
  void HoldWriteLock(const std::string& path) {
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder_, "begin immediate;", nullptr, nullptr, nullptr), SQLITE_OK);
  }

  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::vector<std::string> files_;
  sqlite3* holder_ = nullptr;
};

TEST_F(StoreFileWriterTest, TellsADownloadFromAnotherWriter) {
  EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kNone);
  EXPECT_EQ(StoreFileWriter::Of(Path("missing_7.db")), StoreFileWriter::kNone);
  {
    HoldWriteLock(Path("ryx_7.db"));
    EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kOtherProgram);
    EXPECT_EQ(StoreFileWriter::Of(Path("other_7.db")), StoreFileWriter::kNone);
    // A download holds the lock and shows its mark: the mark tells.
    DownloadMark mark(Path("ryx_7.db"));
    ASSERT_TRUE(mark.held());
    EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kDownload);
  }
  sqlite3_exec(holder_, "rollback;", nullptr, nullptr, nullptr);
  // Probing took and let go of the lock; nothing of it stays.
  EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kNone);
  EXPECT_EQ(sqlite3_exec(holder_, "begin immediate; rollback;", nullptr, nullptr, nullptr),
            SQLITE_OK);
}

TEST_F(StoreFileWriterTest, FindsADownloadOfAnyEndpointsFileOfTheAccount) {
  const struct {
    const char* marked;  // null: no download runs
    int64_t customer;
    bool written;
  } cases[] = {
      {nullptr, 7, false},     {"ryx_7.db", 7, true},   {"other_7.db", 7, true},
      {"ryx_17.db", 7, false}, {"ryx_17.db", 17, true}, {"ryx_7.db", 17, false},
      {"ryx_7.db", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.marked ? c.marked : "none") + " " + std::to_string(c.customer));
    std::unique_ptr<DownloadMark> mark;
    if (c.marked) mark = std::make_unique<DownloadMark>(Path(c.marked));
    EXPECT_EQ(StoreFileWriter::DownloadWritesAccount(dir_, c.customer), c.written);
  }
  EXPECT_FALSE(StoreFileWriter::DownloadWritesAccount(dir_ + "/missing", 7));
}

}  // namespace
