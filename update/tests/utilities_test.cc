// The update's small helpers: numbers and segments of byte strings, key=value
// replies, files and the programs they start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/wait_until.h"
#include "update/file_reference.h"
#include "update/process_reference.h"
#include "update/property_set.h"
#include "update/string_utils.h"
#include "update/tests/update_test_support.h"

namespace {

using update_test::ReadFile;
using update_test::ScratchDir;
using update_test::WriteFile;

// Each text is paired with both the return value and the number left behind. Nine digits pass, but
// ten are refused even though 1234567890 would fit a 32-bit int, and a space or a letter anywhere
// fails the whole text.
TEST(StringUtilsTest, ToInt) {
  struct Case {
    const char* text;
    bool ok;
    int number;
  };
  const Case cases[] = {
      {"", false, 0},           {"-7", true, -7},        {"+123456789", true, 123456789},
      {"1234567890", false, 0}, {"12a", false, 0},       {" 12", false, 0},
      {"-", true, 0},           {"000000042", true, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects 99, so a refused text passes only if ToInt overwrote the number with 0.
    int number = 99;
    EXPECT_EQ(StringUtils::ToInt(c.text, &number), c.ok);
    EXPECT_EQ(number, c.number);
  }
}

TEST(StringUtilsTest, ComparingSplittingAndTrimming) {
  EXPECT_TRUE(StringUtils::EndsWith("abc", ""));
  EXPECT_TRUE(StringUtils::EndsWith("abc", "bc"));
  EXPECT_FALSE(StringUtils::EndsWith("", "a"));
  EXPECT_TRUE(StringUtils::EqualsCaseInsensitive("ABC", "abc"));
  EXPECT_FALSE(StringUtils::EqualsCaseInsensitive("ab", "abc"));

  // The old element must vanish: Split replaces the vector. Empty segments are dropped, so
  // "/a//b/" counts 2, not 5.
  std::vector<std::string> segments = {"stale"};
  EXPECT_EQ(StringUtils::Split("/a//b/", "/", &segments), 2);
  EXPECT_EQ(segments, (std::vector<std::string>{"a", "b"}));
  // Empty text also clears the vector, which still holds "a" and "b" from the call before.
  EXPECT_EQ(StringUtils::Split("", "/", &segments), 0);
  EXPECT_TRUE(segments.empty());

  EXPECT_EQ(StringUtils::Trim("  a b \n"), "a b");
  EXPECT_EQ(StringUtils::Trim("   "), "");
}

// Lines split at their first '=': values such as addresses with a query
// keep every '=' after it.
TEST(PropertySetTest, ParsesPairsAtTheFirstEquals) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  // A repeated key keeps its last value, "\r\n" ends a line as "\n" does, and spaces around key
  // and value are trimmed.
  const Case cases[] = {
      {"a=b=c", {{"a", "b=c"}}},
      {"update_url=https://h/pkg.dmg?x=1", {{"update_url", "https://h/pkg.dmg?x=1"}}},
      {"=x\nk=\nz", {{"k", ""}}},
      {" key = value ", {{"key", "value"}}},
      {"k=1\nk=2", {{"k", "2"}}},
      {"a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"a=1", {{"a", "1"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PropertySet set;
    // Parsed first so that the second ParseString must empty the map, even when its text is "".
    set.ParseString("stale=1");
    set.ParseString(c.text);
    EXPECT_EQ(set.GetString("stale", "absent"), "absent");
    for (const auto& pair : c.expected) {
      // The default "absent" tells a stored empty value, as "k=" gives, from a key that is not
      // there.
      EXPECT_EQ(set.GetString(pair.first, "absent"), pair.second) << pair.first;
    }
  }
  PropertySet set;
  set.ParseString("n=x\nm=-12");
  // A value that is no number gives the caller's default, just as a missing key does.
  EXPECT_EQ(set.GetInt("n", 5), 5);
  EXPECT_EQ(set.GetInt("m", 5), -12);
  EXPECT_EQ(set.GetInt("none", 5), 5);
}

TEST(PropertySetTest, LoadsAFileOrEmptiesTheMap) {
  ScratchDir dir;
  WriteFile(dir.File("p.txt"), "a=1\n");
  PropertySet set;
  EXPECT_TRUE(set.LoadFromFile(dir.File("p.txt")));
  EXPECT_EQ(set.GetString("a", ""), "1");
  // A failed load must not leave the pairs of the earlier one readable.
  EXPECT_FALSE(set.LoadFromFile(dir.File("missing.txt")));
  EXPECT_EQ(set.GetString("a", "absent"), "absent");
}

TEST(FileReferenceTest, ContentsAndModes) {
  ScratchDir dir;
  FileReference file;
  file.Init(dir.File("f"));
  EXPECT_FALSE(file.exists());
  // Filled beforehand to show that a failed read empties the string.
  std::string contents = "stale";
  EXPECT_FALSE(file.GetContents(&contents));
  EXPECT_EQ(contents, "");

  // The explicit length 5 carries the zero byte into the string; without it the literal would
  // already end at "ab". SetContents itself stops at that byte, so only two bytes reach the file.
  EXPECT_TRUE(file.SetContents(std::string("ab\0cd", 5)));
  EXPECT_EQ(ReadFile(dir.File("f")), "ab");
  EXPECT_TRUE(file.GetContents(&contents));
  EXPECT_EQ(contents, "ab");
  EXPECT_TRUE(file.SetContents(""));
  EXPECT_TRUE(file.GetContents(&contents));
  EXPECT_EQ(contents, "");

  // Starting from owner-write only, the two calls together must give 0704: everything for the
  // owner, read for others, nothing for the group.
  ASSERT_EQ(chmod(dir.File("f").c_str(), 0200), 0);
  EXPECT_TRUE(file.MarkAsExecutable());
  EXPECT_TRUE(file.MarkAsWorldReadable());
  struct stat status;
  ASSERT_EQ(stat(dir.File("f").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0704u);

  FileReference copy(file);
  EXPECT_TRUE(copy.exists());
  // The file moves on disk but the reference keeps its old path, so "g" needs a reference of its
  // own.
  EXPECT_TRUE(file.RenameTo(dir.File("g")));
  EXPECT_EQ(file.path(), dir.File("f"));
  FileReference moved;
  moved.Init(dir.File("g"));
  EXPECT_TRUE(moved.Delete());
  EXPECT_FALSE(moved.exists());
  EXPECT_FALSE(moved.MarkAsExecutable());

  FileReference folder;
  folder.Init(dir.path());
  EXPECT_TRUE(folder.IsDirectory());
  EXPECT_FALSE(folder.GetContents(&contents));
}

// An absolute path comes back untouched, even with "/./" in it, while a relative one is joined to
// the working folder and its "." and ".." steps are resolved. Folder "a" does not exist, so
// resolving must not depend on it.
TEST(FileReferenceTest, AbsolutePaths) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.File("x").c_str(), 0700), 0);
  // The working folder belongs to the whole process, so it is saved here and restored at the end
  // for the tests that follow.
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.File("x").c_str()), 0);
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"/tmp/./a", "/tmp/./a"},
      {"a/../b", dir.File("x") + "/b"},
      {"", ""},
      {"./a/./b", dir.File("x") + "/a/b"},
  };
  for (const Case& c : cases) {
    FileReference file;
    file.Init(c.path);
    EXPECT_EQ(file.GetAbsolutePath(), c.expected) << c.path;
  }
  ASSERT_EQ(chdir(saved), 0);
}

class ProcessReferenceTest : public ::testing::Test {
 protected:
  // A script (without its execute bit: running it sets that) at |name|.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.File(name);
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0600);
    return path;
  }
  ScratchDir dir_;
};

TEST_F(ProcessReferenceTest, SyncExecuteReportsTheProgramsStatus) {
  EXPECT_TRUE(ProcessReference(Script("ok.sh", "exit 0\n")).SyncExecute());
  EXPECT_FALSE(ProcessReference(Script("three.sh", "exit 3\n")).SyncExecute());
  // $$ is the shell's own process id, so the script dies by a signal and has no exit status to
  // report.
  EXPECT_FALSE(ProcessReference(Script("killed.sh", "kill -9 $$\n")).SyncExecute());
  // Not a program: the child cannot start it.
  const std::string text = dir_.File("text");
  // The literal is split because E is a hex digit: written together, the escape would be read as
  // \x7fE.
  WriteFile(text,
            "\x7f"
            "ELF garbage");
  EXPECT_FALSE(ProcessReference(text).SyncExecute());
}

// The two exiting forms must also return false here; if they ended the process, the test run would
// end with them.
TEST_F(ProcessReferenceTest, AMissingPathStartsNothing) {
  ProcessReference missing(dir_.File("missing.sh"));
  EXPECT_FALSE(missing.SyncExecute());
  EXPECT_FALSE(missing.AsyncExecute());
  EXPECT_FALSE(missing.AsyncExecuteExit());
  EXPECT_FALSE(missing.ReplaceExecute());
}

TEST_F(ProcessReferenceTest, TheProgramInheritsNoDescriptor) {
  const int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // A fixed number lets the script name the descriptor, and dup2 leaves the copy without
  // close-on-exec, so a plain exec would pass it on. The script exits 1 if 57 is open and 2 if
  // standard error is missing; either makes SyncExecute false.
  ASSERT_EQ(dup2(fd, 57), 57);
  const std::string script =
      Script("fds.sh", "[ -e /proc/$$/fd/57 ] && exit 1\n[ -e /proc/$$/fd/2 ] || exit 2\nexit 0\n");
  EXPECT_TRUE(ProcessReference(script).SyncExecute());
  close(57);
  close(fd);
}

TEST_F(ProcessReferenceTest, AsyncExecuteRunsTheProgramOnItsOwnThread) {
  const std::string marker = dir_.File("ran");
  const std::string script = Script("async.sh", "echo ran > '" + marker + "'\n");
  // The temporary reference is destroyed when this statement ends, perhaps before the script has
  // run, so the launch must not rely on it.
  ASSERT_TRUE(ProcessReference(script).AsyncExecute());
  // Waits for text rather than for the file, since the shell creates the marker before echo writes
  // to it.
  EXPECT_TRUE(WaitUntil([&] { return !ReadFile(marker).empty(); }, "the program's marker"));
  EXPECT_EQ(ReadFile(marker), "ran\n");
}

TEST_F(ProcessReferenceTest, TheExitingFormsEndTheProcessWithStatusZero) {
  const std::string marker = dir_.File("ran");
  // The sleep delays the marker, so a process that ended without waiting would leave nothing to
  // read just afterwards.
  const std::string script = Script("exit.sh", "sleep 0.2; echo ran > '" + marker + "'\n");
  // The statement runs in a child process. The pause loop never returns, so status 0 can only come
  // from AsyncExecuteExit ending the process.
  EXPECT_EXIT(
      {
        ProcessReference(script).AsyncExecuteExit();
        for (;;) pause();
      },
      ::testing::ExitedWithCode(0), "");
  // AsyncExecuteExit waited for the script before ending.
  EXPECT_EQ(ReadFile(marker), "ran\n");
  // The script's 7 must not become the process's status, which is 0 all the same. Status 9 would
  // mean that ReplaceExecute had returned.
  EXPECT_EXIT(
      {
        ProcessReference(Script("replace.sh", "exit 7\n")).ReplaceExecute();
        _exit(9);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
