// A program reported as started was executed: the start happens on the
// calling thread and a failed exec is seen there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "update/process_reference.h"
#include "update/tests/update_test_support.h"

namespace {

using update_test::ReadFile;
using update_test::ScratchDir;
using update_test::WriteFile;

// Polls |done| until it holds or |seconds| have passed.
template <typename Condition>
bool WaitFor(Condition done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(ProcessStartTest, AFileThatCannotBeExecutedIsNoStart) {
  ScratchDir dir;
  const std::string garbage = dir.File("garbage");
  WriteFile(garbage, "\x7f" "ELF garbage");
  EXPECT_FALSE(ProcessReference(garbage).AsyncExecute());
  EXPECT_FALSE(ProcessReference(garbage).AsyncExecuteExit());
  EXPECT_FALSE(ProcessReference(garbage).ReplaceExecute());
  const std::string no_interpreter = dir.File("script.sh");
  WriteFile(no_interpreter, "#!/nonexistent/interpreter\nexit 0\n");
  EXPECT_FALSE(ProcessReference(no_interpreter).AsyncExecute());
}

// The caller may end right after a true result (the update watcher asks
// the application to quit): the program must have been started by then.
TEST(ProcessStartTest, AStartedProgramRunsEvenWhenTheCallerEndsAtOnce) {
  ScratchDir dir;
  constexpr int kRuns = 20;
  for (int i = 0; i < kRuns; ++i) {
    const std::string marker = dir.File("ran" + std::to_string(i));
    const std::string script = dir.File("mark" + std::to_string(i) + ".sh");
    WriteFile(script, "#!/bin/sh\necho ran > '" + marker + "'\n");
    chmod(script.c_str(), 0700);
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) _exit(ProcessReference(script).AsyncExecute() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(caller, &status, 0), caller);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i;
  }
  for (int i = 0; i < kRuns; ++i) {
    const std::string marker = dir.File("ran" + std::to_string(i));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(marker) == "ran\n"; }, 30)) << "run " << i;
  }
}

}  // namespace
