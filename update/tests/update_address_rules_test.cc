// What an update may fetch and how: plain http only to this machine (the
// check address, the package the reply names, every redirect), a package
// written only into a file of its own, a package transfer that must keep a
// rate, and the reply's pairs echoed without control characters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "update/http_request.h"
#include "update/light_auto_update.h"
#include "update/property_set.h"
#include "update/tests/update_test_support.h"

namespace {

using update_test::FileRequests;
using update_test::Publish;
using update_test::ReadFile;
using update_test::ScratchDir;
using update_test::WriteFile;

class UpdateAddressRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Start()); }
  std::string Url(const std::string& path) const { return service_.base_url() + path; }
  std::string Proxy() const { return "127.0.0.1:" + std::to_string(service_.port()); }

  // IsUpdateAvailable of |url|, what it printed to standard error in *err.
  int Check(LightAutoUpdate* update, const std::string& url, std::string* err) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = update->IsUpdateAvailable(url);
    *err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return result;
  }

  FakeService service_;
};

TEST_F(UpdateAddressRulesTest, PlainHttpChecksAndPackagesOnlyOnThisMachine) {
  const struct {
    const char* check;    // path on the service, or a whole address
    const char* package;  // the reply's update_url; "@" stands for the service
    int result;
    const char* printed;
  } cases[] = {
      {"/u.txt", "https://updates.example/pkg.dmg", LightAutoUpdate::kUpdateAvailable, ""},
      {"/u.txt", "@/pkg.dmg", LightAutoUpdate::kUpdateAvailable, ""},
      {"/u.txt", "http://updates.example/pkg.dmg", LightAutoUpdate::kFailed,
       "Refusing the update package address http://updates.example/pkg.dmg"},
      {"/u.txt", "http://127.0.0.1@updates.example/pkg.dmg", LightAutoUpdate::kFailed,
       "Refusing the update package address (not shown)"},
      {"/u.txt", "ftp://127.0.0.1/pkg.dmg", LightAutoUpdate::kFailed,
       "Refusing the update package address ftp://"},
      {"http://updates.example/u.txt", "", LightAutoUpdate::kFailed,
       "Refusing the update check address http://updates.example/u.txt"},
      {"http://0127.0.0.1/u.txt", "", LightAutoUpdate::kFailed,
       "Refusing the update check address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.check) + " " + c.package);
    std::string package = c.package;
    if (!package.empty() && package[0] == '@') package = service_.base_url() + package.substr(1);
    ASSERT_TRUE(Publish(&service_, {{"path", "/u.txt"}, {"body", "update_url=" + package}}));
    const std::string check = c.check[0] == '/' ? Url(c.check) : c.check;
    LightAutoUpdate update("", "");
    std::string err;
    EXPECT_EQ(Check(&update, check, &err), c.result);
    EXPECT_EQ(err.find(c.printed), 0u) << err;
    if (c.result == LightAutoUpdate::kFailed) {
      EXPECT_EQ(update.package_url(), "");
    } else {
      EXPECT_EQ(update.package_url(), package);
    }
  }
}

// Through a proxy on this machine a redirect to another host's plain http
// would reach that host: refused before the request is written.
TEST_F(UpdateAddressRulesTest, PlainRedirectsStayOnThisMachine) {
  ASSERT_TRUE(Publish(
      &service_,
      {{"path", "/away"}, {"action", "redirect"}, {"location", "http://updates.example/u.txt"}}));
  ASSERT_TRUE(Publish(
      &service_, {{"path", "/here"},
                  {"action", "redirect"},
                  {"location", "http://localhost:" + std::to_string(service_.port()) + "/u.txt"}}));
  ASSERT_TRUE(Publish(&service_, {{"path", "/u.txt"}, {"body", "update_url="}}));

  HttpRequest away(Url("/away"), "", Proxy());
  std::string out;
  EXPECT_FALSE(away.RetrieveToString(&out));
  EXPECT_NE(away.error_text().find("refused to follow a redirect to plain http"), std::string::npos)
      << away.error_text();
  for (const auto& record : FileRequests(&service_)) {
    EXPECT_NE(record["target"], "http://updates.example/u.txt");
  }

  HttpRequest here(Url("/here"), "", "");
  EXPECT_TRUE(here.RetrieveToString(&out)) << here.error_text();
  EXPECT_EQ(out, "update_url=");
}

TEST_F(UpdateAddressRulesTest, AFileIsWrittenOnlyAsANewFileOfItsOwn) {
  ScratchDir dir;
  ASSERT_TRUE(Publish(&service_, {{"path", "/pkg"}, {"body", "package"}}));
  const std::string victim = dir.File("victim");
  WriteFile(victim, "keep me");
  const std::string target = dir.File("target");
  ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);

  HttpRequest request(Url("/pkg"), "", "");
  ASSERT_TRUE(request.RetrieveToFile(target)) << request.error_text();
  EXPECT_EQ(ReadFile(victim), "keep me");
  struct stat status;
  ASSERT_EQ(lstat(target.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(ReadFile(target), "package");

  // A name that cannot be made fails the transfer before anything is sent.
  const size_t before = FileRequests(&service_).size();
  HttpRequest nowhere(Url("/pkg"), "", "");
  EXPECT_FALSE(nowhere.RetrieveToFile(dir.File("missing/target")));
  EXPECT_EQ(nowhere.error_text(), "Could not open " + dir.File("missing/target") + " for writing.");
  EXPECT_EQ(FileRequests(&service_).size(), before);
}

// A server that keeps just above the low-speed limit cannot hold a
// package transfer: it must bring enough in every window.
TEST_F(UpdateAddressRulesTest, APackageTransferMustKeepItsRate) {
  ScratchDir dir;
  ASSERT_TRUE(Publish(&service_, {{"path", "/slow"},
                                  {"action", "trickle"},
                                  {"body", std::string(20000, 's')},
                                  {"chunk", 150},
                                  {"interval_ms", 100}}));
  ASSERT_TRUE(Publish(&service_, {{"path", "/fast"}, {"body", std::string(20000, 'f')}}));

  HttpRequest slow(Url("/slow"), "", "");
  slow.set_min_file_rate_for_testing(5000, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(slow.RetrieveToFile(dir.File("slow")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(slow.error_text().find("too slow"), std::string::npos) << slow.error_text();
  EXPECT_NE(access(dir.File("slow").c_str(), F_OK), 0);

  HttpRequest fast(Url("/fast"), "", "");
  fast.set_min_file_rate_for_testing(5000, 1);
  EXPECT_TRUE(fast.RetrieveToFile(dir.File("fast"))) << fast.error_text();
  EXPECT_EQ(ReadFile(dir.File("fast")).size(), 20000u);
}

TEST(PropertySetEchoTest, ControlCharactersOtherThanTabShowEscaped) {
  PropertySet set;
  testing::internal::CaptureStdout();
  set.ParseString("update_url=https://h/p\x1b[2J\x07.dmg\nnote=a\tb\x7f\n");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "[update_url]=[https://h/p\\x1b[2J\\x07.dmg]\n[note]=[a\tb\\x7f]\n");
  // The values themselves are kept as sent.
  EXPECT_EQ(set.GetString("update_url", ""), "https://h/p\x1b[2J\x07.dmg");
}

}  // namespace
