// What both download managers share: the first failure of a run counts and
// cancels the manager's calls, a stop keeps the result at success, and the
// preference about deleted campaigns.
#include "download/abstract_download_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "download/ryx_download_manager.h"
#include "download/ryx_update_manager.h"
#include "service/tests/service_test_support.h"

namespace {

// Managers whose threads are never started: what is tested here is what
// the bases keep.
class IdleDownload : public RyxDownloadManager {
 public:
  using RyxDownloadManager::RyxDownloadManager;

 protected:
  void WriterMain() override {}
};

class IdleUpdate : public RyxUpdateManager {
 public:
  using RyxUpdateManager::RyxUpdateManager;

 protected:
  void UpdateMain() override {}
};

// One step of a run as its threads and the user see it.
enum Step { kStop, kFail7, kFail9 };

void Stop(RyxDownloadManager* manager, DownloadProgress* block) {
  std::lock_guard<std::mutex> hold(manager->lock());
  if (block->state() == DOWNLOAD_RUNNING) block->set_state(DOWNLOAD_CANCELLED);
}

TEST(AbstractDownloadManagerTest, FirstFailureOfARunningDownloadCounts) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int32_t state;
    int32_t result;
  };
  const Case cases[] = {
      {"nothing", {}, DOWNLOAD_RUNNING, -1},
      {"one failure", {kFail7}, DOWNLOAD_CANCELLED, 7},
      {"two failures", {kFail7, kFail9}, DOWNLOAD_CANCELLED, 7},
      {"stop first", {kStop, kFail7}, DOWNLOAD_CANCELLED, -1},
      {"stop after a failure", {kFail9, kStop}, DOWNLOAD_CANCELLED, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadProgress block;
    IdleDownload manager(nullptr, AccountItem(), false, &block);
    for (Step step : c.steps) {
      if (step == kStop)
        Stop(&manager, &block);
      else
        manager.RecordFailure(step == kFail7 ? 7 : 9);
    }
    EXPECT_EQ(block.state(), c.state);
    EXPECT_EQ(block.result.load(), c.result);
    // Any failure ends this manager's calls in flight, none else's.
    bool failed = false;
    for (Step step : c.steps) failed |= step != kStop;
    EXPECT_EQ(manager.header()->cancelled(), failed);
  }
}

// A change download keeps its first failure for its end; after a stop the
// run ends with success whatever failed.
TEST(AbstractDownloadManagerTest, ChangeDownloadKeepsItsFirstFailureUnlessStopped) {
  UpdateProgress block;
  block.Reset(UPDATE_CHECK_STARTED);
  IdleUpdate manager(nullptr, AccountItem(), &block);
  manager.RecordFailure(7);
  manager.RecordFailure(9);
  EXPECT_EQ(manager.failure(), 7);
  EXPECT_TRUE(manager.header()->cancelled());

  UpdateProgress stopped;
  stopped.Reset(UPDATE_CHECK_STARTED);
  IdleUpdate second(nullptr, AccountItem(), &stopped);
  stopped.stop_requested.store(1);
  second.RecordFailure(7);
  EXPECT_EQ(second.failure(), -1);
}

class DeletedCampaignsPreferenceTest : public service_test::ServiceEnvironment {};

TEST_F(DeletedCampaignsPreferenceTest, TrueOnlyWhenSetTrue) {
  struct Case {
    const char* name;
    int value;  // -1: unset
    bool expected;
  };
  const Case cases[] = {{"unset", -1, false}, {"false", 0, false}, {"true", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value < 0)
      Settings()->ClearUserPref("downloadDeletedCampaigns");
    else
      Settings()->SetBoolPref("downloadDeletedCampaigns", c.value == 1);
    DownloadProgress block;
    IdleDownload download(nullptr, AccountItem(), false, &block);
    IdleUpdate update(nullptr, AccountItem(), nullptr);
    EXPECT_EQ(download.include_deleted(), c.expected);
    EXPECT_EQ(update.include_deleted(), c.expected);
  }
}

TEST(AbstractDownloadManagerTest, NoPreferencesServiceMeansFalse) {
  IdleUpdate update(nullptr, AccountItem(), nullptr);
  EXPECT_FALSE(update.include_deleted());
}

}  // namespace
