/*
 * Checks flag parsing on a command line and the running of its handlers. The parsing test consumes
 * flags step by step and then looks at the words left over. The run tests register recording
 * handlers with the service manager, list them under the command-line handler category, and
 * compare the order of calls after Run. The last test works on the category manager alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/category_manager.h"
#include "platform/command_line.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsICommandLineHandler.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

// Copies the words into the string type CommandLine takes. The returned pointer owns the line, so
// a temporary such as Line({}) lives until the end of the statement that calls Run on it.
nsCOMPtr<CommandLine> Line(const std::vector<std::u16string>& words) {
  std::vector<nsString> arguments(words.begin(), words.end());
  return new CommandLine(arguments, nsICommandLine::STATE_INITIAL_LAUNCH);
}

// Reads the line back through its public getters, so what HandleFlag and HandleFlagWithParam
// removed no longer shows up.
std::vector<std::u16string> Words(CommandLine* line) {
  int32_t length = 0;
  line->GetLength(&length);
  std::vector<std::u16string> words;
  for (int32_t i = 0; i < length; ++i) {
    nsString word;
    line->GetArgument(i, word);
    words.push_back(word);
  }
  return words;
}

TEST(CommandLineTest, FlagsAreMatchedByCaseAsAskedAndRemovedWithTheirValues) {
  nsCOMPtr<CommandLine> line =
      Line({u"-Endpoint", u"host:1", u"--NOUPDATE", u"-n", u"-3", u"file", u"-last"});
  nsString value;
  // Asked with case respected, "endpoint" does not match "-Endpoint". A flag that is absent is no
  // error: the call succeeds with an empty value and leaves the line as it was.
  EXPECT_EQ(line->HandleFlagWithParam(u"endpoint", true, value), NS_OK);
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(line->HandleFlagWithParam(u"endpoint", false, value), NS_OK);
  EXPECT_EQ(value, u"host:1");
  bool found = false;
  EXPECT_EQ(line->HandleFlag(u"noupdate", false, &found), NS_OK);
  EXPECT_TRUE(found);
  // A number after the dash is a value, not a flag.
  EXPECT_EQ(line->HandleFlagWithParam(u"n", false, value), NS_OK);
  EXPECT_EQ(value, u"-3");
  // A flag without its value fails and stays on the line.
  EXPECT_EQ(line->HandleFlagWithParam(u"last", false, value), NS_ERROR_INVALID_ARG);
  // Three flags and two values are gone from the seven words, which leaves two, so index 2 below
  // is just past the end.
  EXPECT_EQ(Words(line), (std::vector<std::u16string>{u"file", u"-last"}));
  EXPECT_EQ(line->GetArgument(2, value), NS_ERROR_INVALID_ARG);
}

// Records its calls and answers with a set result.
class RecordingHandler : public nsICommandLineHandler {
  NS_DECL_ISUPPORTS
 public:
  // |calls| is not owned and must outlive the handler. The fixture ensures this by unregistering
  // the handlers in TearDown, before its own members are destroyed.
  RecordingHandler(std::vector<std::string>* calls, std::string name, nsresult result, bool prevent)
      : calls_(calls), name_(std::move(name)), result_(result), prevent_(prevent) {}
  NS_IMETHOD Handle(nsICommandLine* line) override {
    calls_->push_back(name_);
    // Set whatever |result_| is, so a handler can succeed and still stop the run.
    if (prevent_) line->SetPreventDefault(true);
    return result_;
  }
  NS_IMETHOD GetHelpInfo(nsACString& text) override {
    text.clear();
    return NS_OK;
  }

 private:
  ~RecordingHandler() override = default;
  std::vector<std::string>* calls_;
  std::string name_;
  nsresult result_;
  bool prevent_;
};
NS_IMPL_QUERY_INTERFACE(RecordingHandler, nsICommandLineHandler)

class CommandLineRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CategoryManager::Install(), NS_OK); }
  void TearDown() override {
    for (const char* contract : {"@test.example/a;1", "@test.example/b;1", "@test.example/c;1"})
      ServiceManager::UnregisterService(contract);
    CategoryManager::Uninstall();
  }
  // Registers the handler under |contract| and maps |entry| to that contract in the category.
  // Calling it again with the same pair replaces both, which lets a test change a handler's
  // behaviour between runs. A failed ASSERT here leaves only this helper, not the test that called
  // it.
  void AddHandler(const char* entry, const char* contract, nsresult result, bool prevent) {
    nsCOMPtr<nsICommandLineHandler> handler = new RecordingHandler(&calls_, entry, result, prevent);
    ServiceManager::RegisterInstance(contract, handler);
    nsCOMPtr<nsICategoryManager> categories =
        do_GetService<nsICategoryManager>(NS_CATEGORYMANAGER_CONTRACTID);
    ASSERT_EQ(categories->AddCategoryEntry(NS_COMMANDLINE_HANDLER_CATEGORY, entry, contract, true,
                                           true, nullptr),
              NS_OK);
  }
  std::vector<std::string> calls_;
};

TEST_F(CommandLineRunTest, HandlersRunInEntryOrderUntilOneFailsOrPreventsDefault) {
  // Added out of order on purpose: the run must follow the entry names, not the order of
  // registration.
  AddHandler("b-second", "@test.example/b;1", NS_ERROR_ABORT, false);
  AddHandler("a-first", "@test.example/a;1", NS_OK, false);
  AddHandler("c-third", "@test.example/c;1", NS_OK, false);
  // "a-first" succeeds, "b-second" fails and its code becomes the result of Run, so "c-third" is
  // not reached.
  EXPECT_EQ(Line({})->Run(), NS_ERROR_ABORT);
  EXPECT_EQ(calls_, (std::vector<std::string>{"a-first", "b-second"}));

  calls_.clear();
  // Now "b-second" succeeds but prevents the default. The run stops at the same place, yet returns
  // NS_OK.
  AddHandler("b-second", "@test.example/b;1", NS_OK, true);
  EXPECT_EQ(Line({})->Run(), NS_OK);
  EXPECT_EQ(calls_, (std::vector<std::string>{"a-first", "b-second"}));
}

TEST_F(CommandLineRunTest, CategoryEntriesReplaceOnlyWhenAsked) {
  nsCOMPtr<nsICategoryManager> categories =
      do_GetService<nsICategoryManager>(NS_CATEGORYMANAGER_CONTRACTID);
  ASSERT_EQ(categories->AddCategoryEntry("cat", "e", "one", true, true, nullptr), NS_OK);
  EXPECT_EQ(categories->AddCategoryEntry("cat", "e", "two", true, false, nullptr),
            NS_ERROR_INVALID_ARG);
  char* old = nullptr;
  ASSERT_EQ(categories->AddCategoryEntry("cat", "e", "three", true, true, &old), NS_OK);
  ASSERT_NE(old, nullptr);
  // Still "one", which shows that the refused "two" changed nothing. The old value is a copy that
  // the caller frees.
  EXPECT_STREQ(old, "one");
  nsMemory::Free(old);
  char* value = nullptr;
  ASSERT_EQ(categories->GetCategoryEntry("cat", "e", &value), NS_OK);
  EXPECT_STREQ(value, "three");
  nsMemory::Free(value);
  EXPECT_EQ(categories->DeleteCategoryEntry("cat", "e", true), NS_OK);
  // Deleting an entry that is already gone succeeds as well.
  EXPECT_EQ(categories->DeleteCategoryEntry("cat", "e", true), NS_OK);
  EXPECT_EQ(categories->GetCategoryEntry("cat", "e", &value), NS_ERROR_NOT_AVAILABLE);
}

}  // namespace
