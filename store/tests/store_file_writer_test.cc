#include "store/schema/store_file_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/schema/writer_mark.h"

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

TEST_F(StoreFileWriterTest, TellsADownloadOrAnUploadFromAnotherWriter) {
  EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kNone);
  EXPECT_EQ(StoreFileWriter::Of(Path("missing_7.db")), StoreFileWriter::kNone);
  {
    HoldWriteLock(Path("ryx_7.db"));
    EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kOtherProgram);
    EXPECT_EQ(StoreFileWriter::Of(Path("other_7.db")), StoreFileWriter::kNone);
    {
      // An upload holds the lock and shows its mark: the mark tells.
      WriterMark upload(Path("ryx_7.db"), WriterMark::kUpload);
      ASSERT_EQ(upload.taken(), WriterMark::kHeld);
      EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kUpload);
      EXPECT_EQ(StoreFileWriter::MarkOf(Path("other_7.db")), StoreFileWriter::kNone);
    }
    WriterMark mark(Path("ryx_7.db"), WriterMark::kDownload);
    ASSERT_EQ(mark.taken(), WriterMark::kHeld);
    EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kDownload);
  }
  sqlite3_exec(holder_, "rollback;", nullptr, nullptr, nullptr);
  // Probing took and let go of the lock; nothing of it stays.
  EXPECT_EQ(StoreFileWriter::Of(Path("ryx_7.db")), StoreFileWriter::kNone);
  EXPECT_EQ(sqlite3_exec(holder_, "begin immediate; rollback;", nullptr, nullptr, nullptr),
            SQLITE_OK);
}

TEST_F(StoreFileWriterTest, FindsTheMarkOfAnyEndpointsFileOfTheAccount) {
  const StoreFileWriter::Writer kNone = StoreFileWriter::kNone;
  const StoreFileWriter::Writer kDownload = StoreFileWriter::kDownload;
  const StoreFileWriter::Writer kUpload = StoreFileWriter::kUpload;
  const struct {
    const char* downloaded;  // null: no download runs
    const char* uploaded;    // null: no upload runs
    int64_t customer;
    StoreFileWriter::Writer found;
  } cases[] = {
      {nullptr, nullptr, 7, kNone},          {"ryx_7.db", nullptr, 7, kDownload},
      {"other_7.db", nullptr, 7, kDownload}, {"ryx_17.db", nullptr, 7, kNone},
      {"ryx_17.db", nullptr, 17, kDownload}, {"ryx_7.db", nullptr, 17, kNone},
      {"ryx_7.db", nullptr, -1, kNone},      {nullptr, "ryx_7.db", 7, kUpload},
      {nullptr, "ryx_7.db", 17, kNone},      {"other_7.db", "ryx_7.db", 7, kDownload},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.downloaded ? c.downloaded : "none") + " " +
                 (c.uploaded ? c.uploaded : "none") + " " + std::to_string(c.customer));
    std::unique_ptr<WriterMark> download, upload;
    if (c.downloaded)
      download = std::make_unique<WriterMark>(Path(c.downloaded), WriterMark::kDownload);
    if (c.uploaded) upload = std::make_unique<WriterMark>(Path(c.uploaded), WriterMark::kUpload);
    EXPECT_EQ(StoreFileWriter::MarkOfAccount(dir_, c.customer), c.found);
  }
  EXPECT_EQ(StoreFileWriter::MarkOfAccount(dir_ + "/missing", 7), kNone);
}

// One run of a kind holds the mark; a mark its run left behind when it was
// killed (the file without a lock) shows nothing and is taken again.
TEST_F(StoreFileWriterTest, AMarkIsHeldByOneRunOfItsKind) {
  const std::string account = Path("ryx_7.db");
  {
    WriterMark first(account, WriterMark::kUpload);
    ASSERT_EQ(first.taken(), WriterMark::kHeld);
    WriterMark second(account, WriterMark::kUpload);
    EXPECT_EQ(second.taken(), WriterMark::kHeldElsewhere);
    WriterMark download(account, WriterMark::kDownload);
    EXPECT_EQ(download.taken(), WriterMark::kHeld);
  }
  EXPECT_FALSE(WriterMark::Shown(account, WriterMark::kUpload));
  std::ofstream(WriterMark::PathFor(account, WriterMark::kUpload)) << "left by a killed run";
  EXPECT_FALSE(WriterMark::Shown(account, WriterMark::kUpload));
  {
    WriterMark again(account, WriterMark::kUpload);
    EXPECT_EQ(again.taken(), WriterMark::kHeld);
    EXPECT_TRUE(WriterMark::Shown(account, WriterMark::kUpload));
  }
  EXPECT_EQ(WriterMark(dir_ + "/missing/ryx_7.db", WriterMark::kUpload).taken(),
            WriterMark::kNotMade);
}

// Another program asking whether the mark shows, as every writing command
// does, never keeps a starting run from taking it.
TEST_F(StoreFileWriterTest, AProbeNeverTakesTheMarkFromARunThatStarts) {
  const std::string account = Path("ryx_7.db");
  std::atomic<bool> stop{false};
  std::thread prober([&] {
    while (!stop.load()) WriterMark::Shown(account, WriterMark::kDownload);
  });
  int lost = 0;
  for (int i = 0; i < 3000; ++i) {
    WriterMark mark(account, WriterMark::kDownload);
    if (mark.taken() != WriterMark::kHeld) ++lost;
  }
  stop.store(true);
  prober.join();
  EXPECT_EQ(lost, 0);
}

}  // namespace
