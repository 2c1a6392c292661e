// Files left by store creations that were killed part-way go with the
// next creation of that store; a build that may still be live stays.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "store/schema/db_creator.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void Touch(const std::string& path, int age_seconds) {
  std::ofstream(path) << "half made";
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct timeval times[2] = {now, now};
  times[0].tv_sec -= age_seconds;
  times[1].tv_sec -= age_seconds;
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// The id of a process that has ended and been reaped.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class StaleBuildsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = ::testing::TempDir() + "stale_XXXXXX";
    ASSERT_NE(mkdtemp(&base[0]), nullptr);
    dir_ = base;
    path_ = dir_ + "/ryx.db";
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0); }
  std::string Build(pid_t pid, int n, const char* suffix = "") const {
    return path_ + ".new-" + std::to_string(pid) + "-" + std::to_string(n) + suffix;
  }
  std::string dir_;
  std::string path_;
};

TEST_F(StaleBuildsTest, OnlyOldBuildsOfGoneProcessesAreRemoved) {
  const pid_t gone = GonePid();
  const int old_age = DbCreator::kStaleBuildSeconds + 30;
  struct {
    std::string name;
    int age;
    bool stays;
  } cases[] = {
      {Build(gone, 0), old_age, false},
      {Build(gone, 0, "-journal"), old_age, false},
      {Build(gone, 7), old_age, false},
      // Perhaps another machine's build on a shared folder, still at work.
      {Build(gone, 1), 5, true},
      // A live process: the builder, or one that took a reused id.
      {Build(getppid(), 0), old_age, true},
      {Build(1, 0), old_age, true},
      // This process's own builds are left to it.
      {Build(getpid(), 99), old_age, true},
      // Other names.
      {path_ + ".new-x-1", old_age, true},
      {path_ + ".new-" + std::to_string(gone), old_age, true},
      {path_ + ".new-" + std::to_string(gone) + "-1-wal", old_age, true},
      {dir_ + "/other.db.new-" + std::to_string(gone) + "-0", old_age, true},
  };
  for (const auto& c : cases) Touch(c.name, c.age);

  sqlite3* db = DbCreator::CreateTables(nsCString(path_), DbCreator::kCreateMainTables,
                                        DbCreator::kSchemaVersion);
  ASSERT_NE(db, nullptr);
  sqlite3_close(db);
  for (const auto& c : cases) EXPECT_EQ(Exists(c.name), c.stays) << c.name;
}

}  // namespace
