#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/wryx_application.h"
#include "interfaces/WIRyxLoginHandler.h"
#include "platform/app_info.h"
#include "platform/command_line.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsServiceByCID.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/script_runtime_service.h"
#include "service/ryx_soap_header.h"
#include "store/database.h"

namespace {

nsCOMPtr<CommandLine> MakeLine(const std::vector<std::string>& words,
                               uint32_t state = nsICommandLine::STATE_INITIAL_LAUNCH) {
  std::vector<nsString> arguments;
  for (const std::string& word : words) arguments.push_back(NS_ConvertUTF8toUTF16(word));
  return new CommandLine(arguments, state);
}

class CommandLineTest : public app_test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // No locale in the environment: the numeric locale is not touched.
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? value : "");
      unsetenv(name);
    }
    app_ = new WRyxApplication();
  }
  void TearDown() override {
    app_ = nullptr;
    const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    for (size_t i = 0; i < 3; ++i) {
      if (saved_[i].empty()) {
        unsetenv(names[i]);
      } else {
        setenv(names[i], saved_[i].c_str(), 1);
      }
    }
    std::setlocale(LC_NUMERIC, "C");
    ScriptRuntimeService::Uninstall();
    ProfileTest::TearDown();
  }

  nsresult Handle(const std::vector<std::string>& words) { return app_->Handle(MakeLine(words)); }

  nsCOMPtr<WRyxApplication> app_;
  std::vector<std::string> saved_;
};

TEST_F(CommandLineTest, EndpointChoosesSchemeDatabaseAndConnectivityAddress) {
  struct Case {
    const char* value;
    nsresult result;
    const char* endpoint;
    const char* db_file;
  } cases[] = {
      {"host:8443", NS_OK, "https://host:8443", "host_8443.db"},
      {"https://secure.example", NS_OK, "https://secure.example", "secure.example.db"},
      {"HTTP://host:1", NS_OK, "https://HTTP://host:1", "HTTP___host_1.db"},
      {"http://127.0.0.1:8080", NS_OK, "http://127.0.0.1:8080", "127.0.0.1_8080.db"},
      {"http://localhost:1", NS_OK, "http://localhost:1", "localhost_1.db"},
      {"../../x", NS_OK, "https://../../x", "_._.._x.db"},
      {"http://service.example", NS_ERROR_INVALID_ARG, "", "ryx.db"},
      {"http://127.0.0.1.example", NS_ERROR_INVALID_ARG, "", "ryx.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WRyxApplication::ResetForTesting();
    app_ = new WRyxApplication();
    EXPECT_EQ(Handle({"-endpoint", c.value}), c.result);
    EXPECT_EQ(WRyxApplication::endpoint_, c.endpoint);
    EXPECT_EQ(app_->database()->db_path(), profile_ + "/" + c.db_file);
    if (c.result == NS_OK) {
      EXPECT_EQ(WRyxApplication::check_connectivity_url_,
                std::string(c.endpoint) + "/api/brovant/v7/CriterionService");
    }
  }
}

// The host of a plain endpoint is judged as the connection reads it: a
// loopback-looking user-information or a number the resolver reads another
// way never names the file or reaches the connectivity check.
TEST_F(CommandLineTest, EndpointsThatOnlyLookLoopbackAreRefused) {
  const char* const refused[] = {
      "http://127.0.0.1:1@service.example",
      "http://127.0.0.1@service.example/x",
      "http://0127.0.0.1",
      "http://127.1:8080",
      "https://user:secret@service.example",
      "user:secret@service.example",
  };
  for (const char* value : refused) {
    SCOPED_TRACE(value);
    WRyxApplication::ResetForTesting();
    app_ = new WRyxApplication();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Handle({"-endpoint", value}), NS_ERROR_INVALID_ARG);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Refusing endpoint"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("secret"), std::string::npos) << printed;
    EXPECT_EQ(WRyxApplication::endpoint_, "");
    EXPECT_EQ(app_->database()->db_path(), profile_ + "/ryx.db");
    EXPECT_EQ(WRyxApplication::check_connectivity_url_, RYX_DEFAULT_SERVICE_BASE);
  }
  WRyxApplication::ResetForTesting();
  app_ = new WRyxApplication();
  EXPECT_EQ(Handle({"-endpoint", "http://[::1]:8080"}), NS_OK);
  EXPECT_EQ(WRyxApplication::endpoint_, "http://[::1]:8080");
}

TEST_F(CommandLineTest, WithoutEndpointTheDefaultServiceAndFileStay) {
  EXPECT_EQ(WRyxApplication::check_connectivity_url_, RYX_DEFAULT_SERVICE_BASE);
  ASSERT_EQ(Handle({"-novosk"}), NS_OK);
  EXPECT_EQ(WRyxApplication::endpoint_, "");
  EXPECT_EQ(WRyxApplication::check_connectivity_url_,
            std::string(RYX_DEFAULT_SERVICE_BASE) + "/api/brovant/v7/CriterionService");
  EXPECT_EQ(app_->database()->db_path(), profile_ + "/ryx.db");
}

TEST_F(CommandLineTest, TuningFlagsTakeOnlyWholePositiveNumbersThatFit) {
  struct Case {
    const char* value;
    int32_t threads;
  } cases[] = {
      {"8", 8},
      {" +8", 8},
      {"0", 0},
      {"-3", 0},
      {"8x", 0},
      {"", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"4294967304", 0},
      {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WRyxApplication::ResetForTesting();
    WRyxApplication::download_threads_ = 5;
    ASSERT_EQ(Handle({"-dlthreads", c.value, "-dladgroups", c.value, "-updatebatchsize", c.value}),
              NS_OK);
    EXPECT_EQ(WRyxApplication::download_threads_, c.threads);
    EXPECT_EQ(WRyxApplication::adgroups_per_request_, c.threads);
    EXPECT_EQ(WRyxApplication::update_batch_size_, c.threads > 0 ? c.threads : 2500);
  }
}

TEST_F(CommandLineTest, FlagsAreFoundCaseInsensitivelyAndRemoved) {
  nsCOMPtr<CommandLine> line = MakeLine({"-DLThreads", "4", "--NoUpdate", "file.txt"});
  ASSERT_EQ(app_->Handle(line), NS_OK);
  EXPECT_EQ(WRyxApplication::download_threads_, 4);
  int32_t length = 0;
  line->GetLength(&length);
  ASSERT_EQ(length, 1);
  nsString left;
  line->GetArgument(0, left);
  EXPECT_EQ(left, u"file.txt");
}

TEST_F(CommandLineTest, FlagWithoutValueFailsAndEarlierStepsStay) {
  EXPECT_EQ(Handle({"-endpoint", "host:1", "-dlthreads"}), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(WRyxApplication::endpoint_, "https://host:1");
  EXPECT_EQ(app_->database()->db_path(), profile_ + "/host_1.db");
  EXPECT_EQ(Handle({"-endpoint", "-dlthreads", "3"}), NS_ERROR_INVALID_ARG);
}

TEST_F(CommandLineTest, LaterLaunchIsOnlyMarkedPreventDefault) {
  nsCOMPtr<CommandLine> line =
      MakeLine({"-endpoint", "host:1", "-dlthreads", "8"}, nsICommandLine::STATE_REMOTE_AUTO);
  EXPECT_EQ(app_->Handle(line), NS_OK);
  bool prevent = false;
  line->GetPreventDefault(&prevent);
  EXPECT_TRUE(prevent);
  EXPECT_EQ(WRyxApplication::endpoint_, "");
  EXPECT_EQ(WRyxApplication::download_threads_, 0);
}

TEST_F(CommandLineTest, HelpTextIsTheEndpointFlagsLine) {
  nsCString help;
  ASSERT_EQ(app_->GetHelpInfo(help), NS_OK);
  EXPECT_EQ(help.size(), 110u);
  EXPECT_EQ(help.substr(0, 33), "  -endpoint <server:port>        ");
  EXPECT_EQ(help.back(), 't');
}

// Locales compiled into a folder of the test's own, found through LOCPATH.
class NumericLocaleTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    locales_ = profile_ + "/locales";
    ASSERT_EQ(std::system(("mkdir -p '" + locales_ + "'").c_str()), 0);
    const char* old = std::getenv("LOCPATH");
    old_locpath_ = old ? old : "";
    setenv("LOCPATH", locales_.c_str(), 1);
  }
  void TearDown() override {
    if (old_locpath_.empty()) {
      unsetenv("LOCPATH");
    } else {
      setenv("LOCPATH", old_locpath_.c_str(), 1);
    }
    CommandLineTest::TearDown();
  }
  bool Compile(const char* source, const std::string& name) {
    std::string command = std::string("localedef -i ") + source + " -f UTF-8 '" + locales_ + "/" +
                          name + "' >/dev/null 2>&1";
    int rc = std::system(command.c_str());
    // localedef reports warnings with status 1 and still writes the locale.
    return rc == 0 || (WIFEXITED(rc) && WEXITSTATUS(rc) == 1);
  }
  std::string locales_;
  std::string old_locpath_;
};

TEST_F(NumericLocaleTest, DecimalCommaLocaleReachesTheProcessAndTheScripts) {
  ASSERT_TRUE(Compile("de_DE", "de_DE.UTF-8"));
  ASSERT_EQ(ScriptRuntimeService::Install(true), NS_OK);
  setenv("LANG", "de_DE.UTF-8", 1);
  ASSERT_EQ(Handle({}), NS_OK);
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  nsCOMPtr<nsIScriptRuntimeService> runtime =
      do_GetService<nsIScriptRuntimeService>(NS_SCRIPTRUNTIMESERVICE_CONTRACTID);
  std::string thousands, decimal, grouping;
  ASSERT_EQ(runtime->GetNumberFormat(&thousands, &decimal, &grouping), NS_OK);
  EXPECT_EQ(decimal, ",");
  EXPECT_EQ(thousands, ".");
  EXPECT_EQ(grouping, std::string(std::localeconv()->grouping));
}

TEST_F(NumericLocaleTest, UnknownLocaleFallsBackToTheFirstEntryOfItsCountry) {
  // Only the entry that sorts first needs to be a real locale: had the
  // listing's order won, fr_CH (no locale) would have left the C format.
  ASSERT_TRUE(Compile("de_CH", "de_CH"));
  ASSERT_EQ(std::system(("mkdir '" + locales_ + "/fr_CH' '" + locales_ + "/xx'").c_str()), 0);
  WRyxApplication::SetLocaleFolderForTesting(locales_);
  ASSERT_EQ(ScriptRuntimeService::Install(true), NS_OK);
  setenv("LC_NUMERIC", "xx_CH.UTF-8", 1);
  ASSERT_EQ(Handle({}), NS_OK);
  std::string expected_thousands;
  {
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_CH"), nullptr);
    expected_thousands = std::localeconv()->thousands_sep;
    std::setlocale(LC_NUMERIC, saved.c_str());
  }
  ASSERT_FALSE(expected_thousands.empty());
  nsCOMPtr<nsIScriptRuntimeService> runtime =
      do_GetService<nsIScriptRuntimeService>(NS_SCRIPTRUNTIMESERVICE_CONTRACTID);
  std::string thousands;
  ASSERT_EQ(runtime->GetNumberFormat(&thousands, nullptr, nullptr), NS_OK);
  EXPECT_EQ(thousands, expected_thousands);
}

TEST_F(NumericLocaleTest, AlignedLocaleWithoutScriptContextFails) {
  ASSERT_TRUE(Compile("de_DE", "de_DE.UTF-8"));
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(Handle({}), NS_ERROR_FAILURE);
  ASSERT_EQ(ScriptRuntimeService::Install(false), NS_OK);
  EXPECT_EQ(Handle({}), NS_ERROR_FAILURE);
  // The numeric locale stays changed.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  // Not aligned at all: nothing is asked of the scripts.
  setenv("LC_ALL", "zz_QQ", 1);
  EXPECT_EQ(Handle({}), NS_OK);
}

}  // namespace

namespace {

TEST_F(CommandLineTest, InternalModeTakesTheInternalServiceUnlessSwitchedOff) {
  nsCOMPtr<WIRyxLoginHandler> handler = new app_test::FailingLoginHandler();
  ASSERT_EQ(RegisterServiceByCID(kVoskLoginCid, handler), NS_OK);
  ASSERT_EQ(Handle({}), NS_OK);
  EXPECT_EQ(WRyxApplication::endpoint_, RYX_INTERNAL_SERVICE_BASE);
  EXPECT_EQ(app_->database()->db_path(), profile_ + "/ryx.db");

  WRyxApplication::ResetForTesting();
  ASSERT_EQ(Handle({"-novosk"}), NS_OK);
  EXPECT_EQ(WRyxApplication::endpoint_, "");
  bool internal = true;
  app_->GetIsInternal(&internal);
  EXPECT_FALSE(internal);
  UnregisterServiceByCID(kVoskLoginCid);
}

TEST_F(CommandLineTest, StartUpWorkRunsOncePerProcess) {
  // The first object of this process (after the reset) had no app info.
  EXPECT_EQ(RyxSoapHeader::user_agent(), "RYX datastore v generic_RYX");
  ASSERT_EQ(AppInfo::Install("RYX", "9.9"), NS_OK);
  nsCOMPtr<WRyxApplication> second = new WRyxApplication();
  EXPECT_EQ(RyxSoapHeader::user_agent(), "RYX datastore v generic_RYX");
  WRyxApplication::ResetForTesting();
  nsCOMPtr<WRyxApplication> after_reset = new WRyxApplication();
  EXPECT_EQ(RyxSoapHeader::user_agent(), "RYX datastore v 9.9");
  AppInfo::Uninstall();
}

}  // namespace
