// The four steps of one application update against the update server:
// check, download, signature check, install. The caller decides when each
// runs; a step called out of order fails.
//
// The package is downloaded into a folder of its own (mode 0700) in the
// temporary folder, as a new file of mode 0600; its signature is checked on
// the descriptor the download wrote, and the install script is written
// beside it. A failed download, a package that does not verify and a
// superseded one are removed with their folder.
//
// One LightAutoUpdate belongs to one thread; every diagnostic goes to
// standard error (the parsed reply pairs to standard output).
#ifndef UPDATE_LIGHT_AUTO_UPDATE_H_
#define UPDATE_LIGHT_AUTO_UPDATE_H_

#include <atomic>
#include <string>

#include "update/http_request.h"

class LightAutoUpdate {
 public:
  // Step results.
  static constexpr int kFailed = 0;
  static constexpr int kNoUpdate = 1;
  static constexpr int kUpdateAvailable = 2;
  // The package was downloaded; or its signature is valid.
  static constexpr int kStepDone = 3;
  static constexpr int kInstallerStarted = 4;

  static const char kDefaultFilename_[];
  // Where the install script attaches the package.
  static const char kMountPoint[];

  LightAutoUpdate(const std::string& ca_bundle, const std::string& proxy);
  virtual ~LightAutoUpdate();
  LightAutoUpdate(const LightAutoUpdate&) = delete;
  LightAutoUpdate& operator=(const LightAutoUpdate&) = delete;

  // Fetches the reply at |check_url|: kUpdateAvailable when it names a
  // package ("update_url"), kNoUpdate when not, kFailed (with the request's
  // error text printed) when the fetch failed. The check address and the
  // package address must pass CheckAddress, else kFailed.
  int IsUpdateAvailable(const std::string& check_url);
  // Downloads the announced package: kStepDone or kFailed.
  int RetrieveUpdate();
  // Checks the package's signature under |public_key| (PEM "RSA PUBLIC
  // KEY"): kStepDone when valid, else kFailed and the package is removed.
  int VerifyUpdate(const std::string& public_key);
  // Writes the install script and hands it to the InstallerLauncher.
  // Asynchronous: kInstallerStarted or kFailed. Otherwise the process is
  // replaced; the call returns (kFailed) only when that failed. The update
  // is consumed either way.
  int ExecuteUpdate(bool asynchronous);

  // Makes transfers end within about a second once |*flag| is true (owned
  // by the caller, outliving this object); null for none.
  void set_stop_flag(const std::atomic<bool>* flag) { stop_flag_ = flag; }

  // Reports the package download's progress (see HttpRequest).
  void set_download_progress(HttpRequest::ProgressCallbackType progress) {
    download_progress_ = std::move(progress);
  }

  // The package address of the last check ("" when none is pending).
  const std::string& package_url() const { return package_url_; }
  const std::string& package_path() const { return package_path_; }
  // Whether |url| may be fetched for an update (EndpointAddress::IsAllowed:
  // https, or plain http to this machine only). When not, prints
  // "Refusing the <what> <url>: <reason>" to standard error.
  static bool CheckAddress(const std::string& url, const char* what);
  // The file name a package address gives: the text after its last '/'
  // up to a '?', or kDefaultFilename_ when that is empty, "." or "..".
  static std::string FileNameOf(const std::string& package_url);
  // The install script for the package at |package_path|.
  static std::string ScriptFor(const std::string& package_path);

 private:
  // Removes the downloaded package, its script and their folder.
  void DiscardPackage();

  const std::string ca_bundle_;
  const std::string proxy_;
  std::string package_url_;
  std::string package_path_;
  std::string signature_;
  std::string folder_;
  int package_fd_ = -1;
  const std::atomic<bool>* stop_flag_ = nullptr;
  HttpRequest::ProgressCallbackType download_progress_;
};

#endif  // UPDATE_LIGHT_AUTO_UPDATE_H_
