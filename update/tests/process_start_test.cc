// A program reported as started was executed: the start happens on the
// calling thread and a failed exec is seen there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testing/wait_until.h"
#include "update/process_reference.h"
#include "update/tests/update_test_support.h"

namespace {

using update_test::ReadFile;
using update_test::ScratchDir;
using update_test::WriteFile;

// Whether |start| reports a start, called in a child process: a form that
// ends the process after the start (or a start that does so by mistake)
// must not end the test's. A child that ends at once counts as a start.
bool StartsInAChild(bool (*start)(const std::string&), const std::string& path) {
  const pid_t child = fork();
  if (child < 0) return true;
  if (child == 0) _exit(start(path) ? 0 : 1);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return true;
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(ProcessStartTest, AFileThatCannotBeExecutedIsNoStart) {
  ScratchDir dir;
  const std::string garbage = dir.File("garbage");
  WriteFile(garbage,
            "\x7f"
            "ELF garbage");
  const std::string no_interpreter = dir.File("script.sh");
  WriteFile(no_interpreter, "#!/nonexistent/interpreter\nexit 0\n");
  const struct {
    const char* name;
    bool (*start)(const std::string&);
  } forms[] = {
      {"AsyncExecute", [](const std::string& p) { return ProcessReference(p).AsyncExecute(); }},
      {"AsyncExecuteExit",
       [](const std::string& p) { return ProcessReference(p).AsyncExecuteExit(); }},
      {"ReplaceExecute", [](const std::string& p) { return ProcessReference(p).ReplaceExecute(); }},
  };
  for (const auto& form : forms) {
    for (const std::string& path : {garbage, no_interpreter}) {
      EXPECT_FALSE(StartsInAChild(form.start, path)) << form.name << " " << path;
    }
  }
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
  int ran = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        while (ran < kRuns && ReadFile(dir.File("ran" + std::to_string(ran))) == "ran\n") ++ran;
        return ran == kRuns;
      },
      "every started script to leave its marker"))
      << ran << " of " << kRuns << " ran";
}

}  // namespace
