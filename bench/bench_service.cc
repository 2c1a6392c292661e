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

FakeService* SharedService() {
  static FakeService* service = [] {
    PreferencesService::Install();
    DirectoryService::Install();
    ErrorCodes::Init();
    auto* started = new FakeService();
    if (!started->Start()) {
      fprintf(stderr, "the test service did not start\n");
      exit(1);
    }
    started->SetOptions({{"record_bodies", false}});
    WRyxApplication::endpoint_ = started->base_url();
    return started;
  }();
  return service;
}

FakeService* SharedTlsService() {
  static FakeService* service = [] {
    SharedService();
    static std::string dir = (std::filesystem::temp_directory_path() / "bench_tls_XXXXXX").string();
    TestCertificates certs;
    if (!mkdtemp(&dir[0]) || !TestCertificates::Create(dir, &certs)) {
      fprintf(stderr, "the test certificates could not be made\n");
      exit(1);
    }
    atexit([] { std::filesystem::remove_all(dir); });
    const std::string resources = dir + "/resources";
    std::filesystem::create_directory(resources);
    std::filesystem::copy_file(certs.ca_cert, resources + "/cacerts.pem");
    nsCOMPtr<nsIDirectoryService> directories =
        do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
    directories->SetPath(NS_APP_RESOURCE_DIR, nsCString(resources));
    auto* started = new FakeService();
    if (!started->StartTls(certs.server_cert, certs.server_key)) {
      fprintf(stderr, "the test service did not start over HTTPS\n");
      exit(1);
    }
    started->SetOptions({{"record_bodies", false}});
    return started;
  }();
  return service;
}

}  // namespace bench
