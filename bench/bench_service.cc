#include "bench/bench_service.h"

#include <cstdio>
#include <cstdlib>

#include "app/wryx_application.h"
#include "platform/directory_service.h"
#include "platform/preferences_service.h"
#include "service/error_codes.h"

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

}  // namespace bench
