/*
 * Runs one update check from the command line, in steps of which each ends the command when it
 * fails. The address comes from the arguments or from the application's own settings, the server
 * is asked, and on request the package is fetched and its signature checked. A single
 * LightAutoUpdate object carries the state between the steps: the check leaves the package address
 * in it, the download the package path, and the verification works on that package, so the calls
 * must keep this order.
 */
#include "host/check_update_command.h"

#include <unistd.h>

#include <cstdio>

#include "platform/nsCOMPtr.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/nsString.h"
#include "service/certificates.h"
#include "update/file_reference.h"
#include "update/light_auto_update.h"
#include "update/ryx_auto_update.h"

namespace {

int Fail(const char* what) {
  fprintf(stderr, "ryxhost: %s\n", what);
  return 1;
}

// The key file the watcher would read, "" without a resource folder.
std::string KeyFile() {
  nsCOMPtr<nsIDirectoryService> directories =
      do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
  nsCString resources;
  if (!directories || NS_FAILED(directories->GetPath("resource:app", resources)) ||
      resources.IsEmpty()) {
    return std::string();
  }
  return resources + FileReference::kFileSeparator + "rsa.pub";
}

}  // namespace

int RunCheckUpdate(const std::vector<std::string>& args) {
  std::string url;
  bool internal = false;
  bool download = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // As the last argument, or before an empty one, --url fails this test and ends in the usage
    // error below. When it is repeated, the last address wins.
    if (args[i] == "--url" && i + 1 < args.size() && !args[i + 1].empty()) {
      url = args[++i];
    } else if (args[i] == "--internal") {
      internal = true;
    } else if (args[i] == "--download") {
      download = true;
    } else {
      fprintf(stderr,
              "ryxhost: bad arguments\n"
              "usage: ryxhost check-update [--url URL] [--internal] [--download]\n");
      return 2;
    }
  }

  std::string check_url = url;
  if (check_url.empty()) {
    // Built as the watcher builds it; no watcher is started here.
    int period = 0;
    // Reached only without --url, so --internal changes nothing when an address is given.
    if (!RyxAutoUpdate::BuildCheckSettings(internal, nsString(), &check_url, &period)) {
      return Fail("no update check address");
    }
  }

  LightAutoUpdate update(GetCacerts(), RyxAutoUpdate::GetProxyString());
  const int found = update.IsUpdateAvailable(check_url);
  if (found == LightAutoUpdate::kFailed) return Fail("the update check failed");
  if (found == LightAutoUpdate::kNoUpdate) {
    printf("no update\n");
    return 0;
  }
  printf("update available: %s\n", update.package_url().c_str());
  if (!download) return 0;

  // The progress text returns to the line start with \r, which only a terminal shows as one line;
  // into a pipe or file none is written.
  const bool terminal = isatty(fileno(stdout));
  if (terminal) {
    update.set_download_progress([](int64_t received, int64_t total) {
      if (total > 0) {
        printf("\rdownloading: %lld of %lld bytes", static_cast<long long>(received),
               static_cast<long long>(total));
      } else {
        printf("\rdownloading: %lld bytes", static_cast<long long>(received));
      }
      fflush(stdout);
    });
  }
  const int retrieved = update.RetrieveUpdate();
  if (terminal) printf("\n");
  if (retrieved != LightAutoUpdate::kStepDone) return Fail("the download failed");
  printf("downloaded: %s\n", update.package_path().c_str());

  const std::string key_path = KeyFile();
  FileReference key_file;
  key_file.Init(key_path);
  std::string key;
  // KeyFile gives an empty path without a resource folder, and the test then stops before reading.
  if (key_path.empty() || !key_file.GetContents(&key)) {
    fprintf(stderr, "Cannot load public key from %s.\n", key_path.c_str());
    return Fail("the signature cannot be checked");
  }
  if (update.VerifyUpdate(key) != LightAutoUpdate::kStepDone) {
    return Fail("the signature does not verify");
  }
  printf("signature verified\n");
  return 0;
}
