// ryxhost check-update against the loopback test service over HTTPS, with
// the certificate authorities and the key in the resource folder.
#include "host/check_update_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/directory_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsServiceManagerUtils.h"
#include "update/rsa_utils.h"
#include "update/tests/update_test_support.h"

namespace {

using update_test::Publish;
using update_test::ReadFile;
using update_test::WriteFile;

int Shell(const std::string& command) { return system((command + " 2>/dev/null").c_str()); }

// Gives a test a TLS service, a signed-for package and a resource folder that holds the
// authority's certificate and the public key. A test calls Reply to publish the update answer,
// then Run to execute the command against it.
class CheckUpdateCommandTest : public ::testing::Test {
 protected:
  // The order matters: the certificates must exist before the service starts with them, and the
  // resource folder before files are written into it.
  void SetUp() override {
    ASSERT_TRUE(TestCertificates::Create(dir_.path(), &certs_));
    ASSERT_TRUE(service_.StartTls(certs_.server_cert, certs_.server_key));
    resources_ = dir_.File("resources");
    ASSERT_EQ(mkdir(resources_.c_str(), 0700), 0);
    // The command can accept the test server's certificate because its issuing authority is put
    // where the command looks for authorities.
    WriteFile(resources_ + "/cacerts.pem", ReadFile(certs_.ca_cert));
    ASSERT_EQ(DirectoryService::Install(), NS_OK);
    nsCOMPtr<nsIDirectoryService> directories =
        do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
    directories->SetPath("resource:app", nsCString(resources_));

    // The body is 20006 bytes long.
    WriteFile(dir_.File("pkg.dmg"), std::string(20000, 'u') + "update");
    ASSERT_EQ(Shell("openssl genrsa -out " + dir_.File("key.pem") + " 2048"), 0);
    ASSERT_EQ(Shell("openssl rsa -in " + dir_.File("key.pem") + " -RSAPublicKey_out -out " +
                    resources_ + "/rsa.pub"),
              0);
    ASSERT_EQ(Shell("openssl dgst -md5 -sign " + dir_.File("key.pem") + " " + dir_.File("pkg.dmg") +
                    " | openssl base64 -out " + dir_.File("sig.b64")),
              0);
    ASSERT_TRUE(
        Publish(&service_, {{"path", "/pkg.dmg"}, {"body", ReadFile(dir_.File("pkg.dmg"))}}));
  }
  // The directory service is installed process-wide, so it is removed before the next test
  // installs its own.
  void TearDown() override { DirectoryService::Uninstall(); }

  // |signature_of| is the path of the file to sign. The answer points at pkg.dmg whichever file
  // that is, so signing another one yields a signature that does not fit the download.
  void Reply(const std::string& signature_of) {
    ASSERT_EQ(Shell("openssl dgst -md5 -sign " + dir_.File("key.pem") + " " + signature_of +
                    " | openssl base64 -out " + dir_.File("sig.b64")),
              0);
    // A 2048-bit key gives a 256-byte signature, which is 344 base64 characters. openssl breaks
    // them into lines of 64, six in this case, while the answer holds one setting a line, so they
    // are joined first.
    ASSERT_TRUE(Publish(
        &service_, {{"path", "/u.txt"},
                    {"body", "update_url=" + service_.base_url() + "/pkg.dmg\nsignature=" +
                                 RsaUtils::CompressToOneLine(ReadFile(dir_.File("sig.b64")))}}));
  }

  // Runs the command; its standard output and error in *out and *err.
  int Run(const std::vector<std::string>& args, std::string* out, std::string* err) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunCheckUpdate(args);
    *err = testing::internal::GetCapturedStderr();
    *out = testing::internal::GetCapturedStdout();
    return status;
  }

  // Members are destroyed in reverse order, so the folder object outlives the service.
  update_test::ScratchDir dir_;
  TestCertificates certs_;
  FakeService service_;
  std::string resources_;
};

TEST_F(CheckUpdateCommandTest, ChecksDownloadsAndVerifiesWithoutInstalling) {
  // Signs the very package that is served, so verification succeeds.
  Reply(dir_.File("pkg.dmg"));
  std::string out, err;
  ASSERT_EQ(Run({"--url", service_.base_url() + "/u.txt", "--download"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("update available: " + service_.base_url() + "/pkg.dmg\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("downloaded: /tmp/ryx-update-"), std::string::npos) << out;
  EXPECT_NE(out.find("signature verified\n"), std::string::npos) << out;
  // The package goes with the command.
  const size_t at = out.find("downloaded: ") + 12;
  // The 12 is the length of "downloaded: "; the path runs from there to the end of its line.
  const std::string path = out.substr(at, out.find('\n', at) - at);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(CheckUpdateCommandTest, EachFailingStepHasItsLine) {
  WriteFile(dir_.File("other"), "not the package");
  // The signature is well formed and made with the right key, but over other content, so the
  // failure comes from the comparison and not from reading it.
  Reply(dir_.File("other"));
  ASSERT_TRUE(Publish(&service_, {{"path", "/none.txt"}, {"body", "update_url=\n"}}));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  };
  const std::string base = service_.base_url();
  // Without --download the badly signed update is still reported with status 0, as the signature
  // is checked against the downloaded package. An empty update_url means no update, and a --url
  // without its value is a usage error with status 2.
  const Case cases[] = {
      {{"--url", base + "/none.txt"}, 0, "no update\n", ""},
      {{"--url", base + "/u.txt"}, 0, "update available", ""},
      {{"--url", base + "/u.txt", "--download"},
       1,
       "downloaded",
       "ryxhost: the signature does not verify\n"},
      {{"--url", base + "/missing.txt"}, 1, "", "ryxhost: the update check failed\n"},
      {{"--url"}, 2, "", "usage: ryxhost check-update"},
      {{}, 1, "", "ryxhost: no update check address\n"},
  };
  for (const Case& c : cases) {
    // back() needs a non-empty vector, hence the separate name for the case without arguments.
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
    std::string out, err;
    EXPECT_EQ(Run(c.args, &out, &err), c.status);
    // The expected texts are fragments, and an empty one matches whatever was printed, so "" does
    // not assert silence.
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
}

}  // namespace
