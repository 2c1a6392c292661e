// The update steps against the loopback test service over HTTPS, with a
// key pair and signatures made by the openssl command at test time and a
// launcher that records the install script instead of running it.
#include "update/light_auto_update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "update/file_reference.h"
#include "update/installer_launcher.h"
#include "update/rsa_utils.h"
#include "update/tests/update_test_support.h"
#include "update/tests/watcher_test_support.h"

namespace {

using update_test::Publish;
using update_test::ReadFile;
using update_test::ScratchDir;
using update_test::WriteFile;

// Returns the raw result of system(), where 0 means success; for a pipeline that is the status of
// its last command.
int Shell(const std::string& command) { return system((command + " 2>/dev/null").c_str()); }

using watcher_test::RecordingLauncher;

// Gives 0 for a missing file, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The folder without its slash: "/tmp/d/pkg.dmg" gives "/tmp/d".
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Makes everything a check needs: a TLS service, a package, two key pairs and a signature of the
// package. Tests publish replies through Announce, and launcher_ catches what would otherwise be
// executed.
class LightAutoUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestCertificates::Create(dir_.path(), &certs_));
    ASSERT_TRUE(service_.StartTls(certs_.server_cert, certs_.server_key));
    package_ = std::string(100000, 'd') + "disk image";
    WriteFile(dir_.File("pkg.dmg"), package_);
    // "key" signs the package; "other" is an equally valid pair that never signed it, for the test
    // with a wrong key.
    for (const char* name : {"key", "other"}) {
      const std::string base = dir_.File(name);
      ASSERT_EQ(Shell("openssl genrsa -out " + base + ".pem 2048"), 0);
      ASSERT_EQ(Shell("openssl rsa -in " + base + ".pem -RSAPublicKey_out -out " + base + ".pub"),
                0);
    }
    // The same public key in the generic form, which RsaUtils refuses although the key itself
    // matches.
    ASSERT_EQ(
        Shell("openssl rsa -in " + dir_.File("key.pem") + " -pubout -out " + dir_.File("key.spki")),
        0);
    // Has to follow the writing of the package and the making of the key. The digest and the
    // base64 lines are those RsaUtils verifies.
    ASSERT_EQ(Shell("openssl dgst -md5 -sign " + dir_.File("key.pem") + " " + dir_.File("pkg.dmg") +
                    " | openssl base64 -out " + dir_.File("sig.b64")),
              0);
    public_key_ = ReadFile(dir_.File("key.pub"));
    // A reply is made of "name=value" lines, so the signature's line feeds must go; packing also
    // turns its '=' padding into '^'.
    packed_signature_ = RsaUtils::CompressToOneLine(ReadFile(dir_.File("sig.b64")));
    // The launcher is set process-wide while launcher_ belongs to the fixture, hence the reset in
    // TearDown before it is destroyed.
    InstallerLauncher::SetForTesting(&launcher_);
  }
  void TearDown() override { InstallerLauncher::SetForTesting(nullptr); }

  std::string Url(const std::string& path) const { return service_.base_url() + path; }

  // Publishes a reply announcing |package_path| with our signature and the
  // package itself (|body|, or the signed one).
  void Announce(const std::string& package_path, const std::string* body = nullptr,
                int status = 200) {
    // The signature is always that of package_, so a different |body| makes a package that
    // downloads well and fails to verify. The query and the unknown "other" line show that neither
    // disturbs the reading of the reply.
    ASSERT_TRUE(Publish(&service_, {{"path", "/u/update.txt"},
                                    {"body", "signature=" + packed_signature_ + "\nupdate_url=" +
                                                 Url(package_path) + "?x=1\nother=ignored\n"}}));
    ASSERT_TRUE(
        Publish(&service_,
                {{"path", package_path}, {"status", status}, {"body", body ? *body : package_}}));
  }

  ScratchDir dir_;
  TestCertificates certs_;
  FakeService service_;
  RecordingLauncher launcher_;
  std::string package_;
  std::string public_key_;
  std::string packed_signature_;
};

// Walks the steps in their required order: check, download, verify, execute. Later tests break one
// step at a time.
TEST_F(LightAutoUpdateTest, AVerifiedPackageIsHandedToTheInstaller) {
  Announce("/pkg/pkg.dmg");
  LightAutoUpdate update(certs_.ca_cert, "");
  int64_t received = 0, total = 0;
  update.set_download_progress([&](int64_t now, int64_t whole) {
    received = now;
    total = whole;
  });
  ASSERT_EQ(update.IsUpdateAvailable(Url("/u/update.txt")), LightAutoUpdate::kUpdateAvailable);
  ASSERT_EQ(update.RetrieveUpdate(), LightAutoUpdate::kStepDone);
  // The callback overwrites both numbers at each call, so these are the values of the last one:
  // everything received, and the total known.
  EXPECT_EQ(received, static_cast<int64_t>(package_.size()));
  EXPECT_EQ(total, static_cast<int64_t>(package_.size()));
  const std::string path = update.package_path();
  EXPECT_EQ(path.rfind(FileReference::GetTemporaryFolder() + "ryx-update-", 0), 0u) << path;
  // The announced address ends in "?x=1"; the query must not become part of the file name.
  EXPECT_EQ(path.substr(path.rfind('/')), "/pkg.dmg");
  EXPECT_EQ(ReadFile(path), package_);
  // Package and folder are open to the owner alone, so other users can neither read nor exchange
  // the file between verification and installation.
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(FolderOf(path)), 0700u);
  ASSERT_EQ(update.VerifyUpdate(public_key_), LightAutoUpdate::kStepDone);
  ASSERT_EQ(update.ExecuteUpdate(true), LightAutoUpdate::kInstallerStarted);

  ASSERT_EQ(launcher_.scripts.size(), 1u);
  EXPECT_EQ(launcher_.scripts[0], path + ".sh");
  EXPECT_TRUE(launcher_.asynchronous_calls[0]);
  // Compared as a whole, because the order matters: the image is attached, the installer runs from
  // the mount point, and the image is detached last.
  EXPECT_EQ(launcher_.texts[0],
            "#!/bin/bash\n"
            "hdiutil attach '" +
                path +
                "' -mountpoint /Volumes/ZorvanAutoUpdate\n"
                "/Applications/Utilities/Installer.app/Contents/MacOS/installer  "
                "/Volumes/ZorvanAutoUpdate/*.pkg\n"
                "hdiutil detach /Volumes/ZorvanAutoUpdate");
  // The owner's execute bit, without which the script could not be started directly.
  EXPECT_EQ(launcher_.modes[0] & 0100, 0100u);

  // A started installer ends the update's state, so a second call must not launch the same package
  // again.
  testing::internal::CaptureStderr();
  EXPECT_EQ(update.ExecuteUpdate(true), LightAutoUpdate::kFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ExecuteUpdate() called when no update is available.\n");
  // Left for the installer.
  EXPECT_TRUE(Exists(path));
  // The files are kept for the installer, which never ran here, so the test clears the folder
  // itself.
  Shell("rm -rf '" + FolderOf(path) + "'");
}

TEST_F(LightAutoUpdateTest, RepliesWithoutAPackageAnnounceNothing) {
  struct Case {
    const char* body;
    int status;
    int expected;
  };
  // No address line, an empty address and an empty reply all mean that there is no update; only
  // the HTTP error counts as a failed check.
  const Case cases[] = {
      {"signature=abc\n", 200, LightAutoUpdate::kNoUpdate},
      {"update_url=\n", 200, LightAutoUpdate::kNoUpdate},
      {"", 200, LightAutoUpdate::kNoUpdate},
      {"not found", 404, LightAutoUpdate::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(
        Publish(&service_, {{"path", "/u/update.txt"}, {"status", c.status}, {"body", c.body}}));
    LightAutoUpdate update(certs_.ca_cert, "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(update.IsUpdateAvailable(Url("/u/update.txt")), c.expected);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (c.status != 200) {
      EXPECT_EQ(printed, std::string(c.body) + "\n");
    }
    // Holds for every row: without an announced package there is nothing to download, whether the
    // check failed or found no update.
    EXPECT_EQ(update.RetrieveUpdate(), LightAutoUpdate::kFailed);
  }
  // Another scheme is no address to fetch: the check itself fails.
  ASSERT_TRUE(
      Publish(&service_, {{"path", "/u/update.txt"}, {"body", "update_url=file:///etc/passwd\n"}}));
  LightAutoUpdate update(certs_.ca_cert, "");
  ASSERT_EQ(update.IsUpdateAvailable(Url("/u/update.txt")), LightAutoUpdate::kFailed);
  EXPECT_EQ(update.RetrieveUpdate(), LightAutoUpdate::kFailed);
  EXPECT_EQ(update.package_path(), "");
}

TEST_F(LightAutoUpdateTest, AFailedDownloadLeavesNothing) {
  // The status applies to the package alone; the check reply is still 200, so the failure falls
  // into the download step.
  Announce("/pkg/pkg.dmg", nullptr, 500);
  LightAutoUpdate update(certs_.ca_cert, "");
  ASSERT_EQ(update.IsUpdateAvailable(Url("/u/update.txt")), LightAutoUpdate::kUpdateAvailable);
  testing::internal::CaptureStderr();
  EXPECT_EQ(update.RetrieveUpdate(), LightAutoUpdate::kFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "HTTP status 500\n");
  EXPECT_EQ(update.package_path(), "");
  testing::internal::CaptureStderr();
  // The failed download has also dropped the announced update, so verification finds none and does
  // not look for a file.
  EXPECT_EQ(update.VerifyUpdate(public_key_), LightAutoUpdate::kFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CheckUpdate() called when no update is available.\n");
}

// Each row keeps the valid signature and spoils one other thing, the package or the key; a reply
// with no signature at all follows at the end.
TEST_F(LightAutoUpdateTest, APackageThatDoesNotVerifyIsRemovedAndNeverRun) {
  std::string changed = package_;
  changed[5] = 'X';
  struct Case {
    const char* name;
    std::string body, key;
  };
  const Case cases[] = {
      {"changed byte", changed, public_key_},
      {"another key", package_, ReadFile(dir_.File("other.pub"))},
      {"generic key form", package_, ReadFile(dir_.File("key.spki"))},
      {"no key", package_, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Announce("/pkg/pkg.dmg", &c.body);
    LightAutoUpdate update(certs_.ca_cert, "");
    ASSERT_EQ(update.IsUpdateAvailable(Url("/u/update.txt")), LightAutoUpdate::kUpdateAvailable);
    ASSERT_EQ(update.RetrieveUpdate(), LightAutoUpdate::kStepDone);
    // Taken before VerifyUpdate, whose failure may clear the path that the next check needs.
    const std::string path = update.package_path();
    EXPECT_EQ(update.VerifyUpdate(c.key), LightAutoUpdate::kFailed);
    // The private folder must go together with the package, not just the file inside it.
    EXPECT_FALSE(Exists(FolderOf(path)));
    testing::internal::CaptureStderr();
    // The order of calls is enforced: after a failed verification, execution has nothing left to
    // start.
    EXPECT_EQ(update.ExecuteUpdate(true), LightAutoUpdate::kFailed);
    testing::internal::GetCapturedStderr();
  }
  // A reply without a signature.
  ASSERT_TRUE(Publish(&service_, {{"path", "/u/update.txt"},
                                  {"body", "update_url=" + Url("/pkg/pkg.dmg") + "\n"}}));
  LightAutoUpdate update(certs_.ca_cert, "");
  ASSERT_EQ(update.IsUpdateAvailable(Url("/u/update.txt")), LightAutoUpdate::kUpdateAvailable);
  // The download succeeds although the signature is missing, since the signature is first needed
  // in VerifyUpdate.
  ASSERT_EQ(update.RetrieveUpdate(), LightAutoUpdate::kStepDone);
  testing::internal::CaptureStderr();
  EXPECT_EQ(update.VerifyUpdate(public_key_), LightAutoUpdate::kFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Signature returned by web page was empty.\n");
  // launcher_ is shared by all the updates of this test, so one check covers every row above and
  // the unsigned reply.
  EXPECT_TRUE(launcher_.scripts.empty());
}

TEST_F(LightAutoUpdateTest, ARefusedLaunchRemovesTheFiles) {
  Announce("/pkg/pkg.dmg");
  launcher_.succeed = false;
  // Both ways of launching must clean up alike after a refusal; they differ in the line they
  // print.
  for (bool asynchronous : {true, false}) {
    LightAutoUpdate update(certs_.ca_cert, "");
    ASSERT_EQ(update.IsUpdateAvailable(Url("/u/update.txt")), LightAutoUpdate::kUpdateAvailable);
    ASSERT_EQ(update.RetrieveUpdate(), LightAutoUpdate::kStepDone);
    const std::string path = update.package_path();
    ASSERT_EQ(update.VerifyUpdate(public_key_), LightAutoUpdate::kStepDone);
    testing::internal::CaptureStderr();
    EXPECT_EQ(update.ExecuteUpdate(asynchronous), LightAutoUpdate::kFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), asynchronous
                                                          ? "AsyncExecute() reported failure.\n"
                                                          : "ReplaceExecute() returned control.\n");
    // With no installer started nobody else would remove the files, in contrast to the successful
    // launch, which leaves them in place.
    EXPECT_FALSE(Exists(FolderOf(path)));
  }
  // The system's launcher refuses anywhere but on the system the script is for.
  InstallerLauncher::SetForTesting(nullptr);
  EXPECT_FALSE(InstallerLauncher::Get()->Launch(dir_.File("pkg.dmg"), true));
}

TEST(LightAutoUpdateNamesTest, FileNamesOfPackageAddresses) {
  struct Case {
    const char* url;
    const char* name;
  };
  // The query is cut off, then the part after the last '/' is the name. An empty name, "." and
  // ".." cannot name a file, and a text without '/' has no such part; all of these fall back to
  // "temp.exe".
  const Case cases[] = {
      {"https://h/a/pkg.dmg?x=1", "pkg.dmg"}, {"https://h/a/pkg.dmg", "pkg.dmg"},
      {"https://h/a/", "temp.exe"},           {"pkg.dmg", "temp.exe"},
      {"https://h/a/..", "temp.exe"},         {"https://h/a/.?x", "temp.exe"},
      {"https://h/a/?x=1", "temp.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(LightAutoUpdate::FileNameOf(c.url), c.name) << c.url;
}

// The package's path is one shell word, whatever it holds.
TEST(LightAutoUpdateScriptTest, ThePackagePathIsOneQuotedWord) {
  // The paths hold what a shell would act on: a space, single quotes, a variable, a command in
  // backticks and an empty quoted pair.
  for (const std::string path :
       {"/tmp/a b/pkg.dmg", "/tmp/it's/pkg.dmg", "/tmp/$HOME/`id`/pkg.dmg", "/tmp/''/x"}) {
    const std::string script = LightAutoUpdate::ScriptFor(path);
    // 15 is the length of "hdiutil attach ", so |begin| is the first character of the quoted path
    // and |end| the blank after it.
    const size_t begin = script.find("hdiutil attach ") + 15;
    const size_t end = script.find(" -mountpoint ");
    const std::string word = script.substr(begin, end - begin);
    ScratchDir dir;
    // printf repeats its format for each argument, so the bars count the words: "/tmp/a b/pkg.dmg"
    // split in two would print "/tmp/a|b/pkg.dmg|" in place of one path and one bar.
    WriteFile(dir.File("echo.sh"), "printf '%s|' " + word + " > '" + dir.File("out") + "'\n");
    // Run by bash because the install script's first line names bash, so the quoting is judged by
    // the same shell.
    ASSERT_EQ(system(("bash '" + dir.File("echo.sh") + "'").c_str()), 0);
    EXPECT_EQ(ReadFile(dir.File("out")), path + "|") << word;
  }
}

}  // namespace
