/*
 * Starts the loopback services that the network benchmarks call, one plain and one over HTTPS,
 * each once per process on first use. The plain one also installs the runtime services and points
 * the resource folder at certificates made for the run. The HTTPS one brings the plain one up
 * first, then serves with a certificate from the same set, so a client that reads the folder's
 * authority can verify it. A failure while starting ends the process.
 */
#include "bench/bench_service.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/wryx_application.h"
#include "platform/directory_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "service/error_codes.h"
#include "testing/test_certificates.h"

namespace bench {

namespace {

// The certificates made for the run and the resource folder that trusts
// their authority, in a temporary folder removed at exit.
class RunCertificates {
 public:
  RunCertificates() {
    dir_ = (std::filesystem::temp_directory_path() / "bench_tls_XXXXXX").string();
    if (!mkdtemp(&dir_[0])) {
      dir_.clear();
      Fail();
    }
    if (!TestCertificates::Create(dir_, &certs_)) Fail();
    resources_ = dir_ + "/resources";
    std::error_code failed;
    // These overloads report through the error code instead of throwing. One code serves both
    // steps, and the copy is tried only when the folder was made.
    std::filesystem::create_directory(resources_, failed);
    if (!failed) std::filesystem::copy_file(certs_.ca_cert, resources_ + "/cacerts.pem", failed);
    if (failed) Fail();
  }
  ~RunCertificates() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  // A copy's destructor would remove the folder while the original still uses it.
  RunCertificates(const RunCertificates&) = delete;
  RunCertificates& operator=(const RunCertificates&) = delete;

  const TestCertificates& certs() const { return certs_; }
  const std::string& resources() const { return resources_; }

 private:
  [[noreturn]] static void Fail() {
    fprintf(stderr, "the test certificates could not be made\n");
    exit(1);
  }

  std::string dir_;
  TestCertificates certs_;
  std::string resources_;
};

const RunCertificates& Certificates() {
  static const RunCertificates certificates;
  return certificates;
}

}  // namespace

FakeService* SharedService() {
  // Stopped, and its folder removed, at exit.
  static FakeService service;
  // Initializing a static runs this once, however often the function is called. The services are
  // installed before do_GetService asks for one, and the endpoint is set only after Start has
  // succeeded.
  static const bool started = [] {
    PreferencesService::Install();
    DirectoryService::Install();
    ErrorCodes::Init();
    // Every context the proxies make installs the resource folder's
    // authorities, as the application's do, also over plain HTTP.
    nsCOMPtr<nsIDirectoryService> directories =
        do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
    directories->SetPath(NS_APP_RESOURCE_DIR, nsCString(Certificates().resources()));
    if (!service.Start()) {
      fprintf(stderr, "the test service did not start\n");
      exit(1);
    }
    service.SetOptions({{"record_bodies", false}});
    WRyxApplication::endpoint_ = service.base_url();
    return true;
  }();
  (void)started;
  return &service;
}

FakeService* SharedTlsService() {
  static FakeService service;
  static const bool started = [] {
    // Has to come first: it sets the resource folder whose authority the proxies check this
    // server's certificate against.
    SharedService();
    const TestCertificates& certs = Certificates().certs();
    if (!service.StartTls(certs.server_cert, certs.server_key)) {
      fprintf(stderr, "the test service did not start over HTTPS\n");
      exit(1);
    }
    service.SetOptions({{"record_bodies", false}});
    return true;
  }();
  (void)started;
  return &service;
}

}  // namespace bench
