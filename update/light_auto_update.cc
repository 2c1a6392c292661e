/*
 * Carries an update from the server's reply to a started install script. IsUpdateAvailable stores
 * a package address and signature; RetrieveUpdate downloads the package into a fresh folder and
 * keeps its descriptor open, VerifyUpdate checks the signature through that descriptor, and
 * ExecuteUpdate writes a script beside the package and launches it. The steps are meant to run in
 * this order and tell from package_url_ and package_path_ whether there is anything to work on.
 * DiscardPackage is the common way back: it closes the descriptor and removes the folder.
 */
#include "update/light_auto_update.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "service/endpoint_address.h"
#include "update/file_reference.h"
#include "update/http_request.h"
#include "update/installer_launcher.h"
#include "update/property_set.h"
#include "update/rsa_utils.h"

const char LightAutoUpdate::kDefaultFilename_[] = "temp.exe";
const char LightAutoUpdate::kMountPoint[] = "/Volumes/ZorvanAutoUpdate";

namespace {

// mkdtemp replaces the six X's, which must stay at the end of the name.
const char kFolderTemplate[] = "ryx-update-XXXXXX";

// Between single quotes the shell takes every character literally except the quote itself, which
// is written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

// A single write may take only part of the text, so the rest is offered again until all is written
// or an error comes.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

LightAutoUpdate::LightAutoUpdate(const std::string& ca_bundle, const std::string& proxy)
    : ca_bundle_(ca_bundle), proxy_(proxy) {}

// After a successful launch folder_ is empty, so the files the installer is using survive this
// object.
LightAutoUpdate::~LightAutoUpdate() { DiscardPackage(); }

bool LightAutoUpdate::CheckAddress(const std::string& url, const char* what) {
  std::string reason;
  if (EndpointAddress::IsAllowed(url, &reason)) return true;
  // User-information may be a password: such an address is not shown.
  fprintf(stderr, "Refusing the %s %s: %s\n", what,
          EndpointAddress::HasUserInformation(url) ? "(not shown)" : url.c_str(), reason.c_str());
  return false;
}

int LightAutoUpdate::IsUpdateAvailable(const std::string& check_url) {
  // Cleared first, so a failed check leaves no earlier address to download; the new one is stored
  // only after it passes CheckAddress.
  package_url_.clear();
  if (!CheckAddress(check_url, "update check address")) return kFailed;
  HttpRequest request(check_url, ca_bundle_, proxy_);
  request.set_stop_flag(stop_flag_);
  std::string reply;
  if (!request.RetrieveToString(&reply)) {
    fprintf(stderr, "%s\n", request.error_text().c_str());
    return kFailed;
  }
  PropertySet properties;
  properties.ParseString(reply);
  signature_ = RsaUtils::ExpandToManyLines(properties.GetString("signature", ""));
  const std::string package_url = properties.GetString("update_url", "");
  // The signature binds no version: a package from where anyone on the
  // path could answer might be an older signed one.
  if (!package_url.empty() && !CheckAddress(package_url, "update package address")) {
    return kFailed;
  }
  package_url_ = package_url;
  return package_url_.empty() ? kNoUpdate : kUpdateAvailable;
}

// "/a/pkg.dmg?v=2" gives "pkg.dmg". The last '/' counts even inside a query, so "/get?f=x/b.dmg"
// gives "b.dmg". The result never holds a '/', which keeps the file directly inside the download
// folder.
std::string LightAutoUpdate::FileNameOf(const std::string& package_url) {
  const size_t slash = package_url.rfind('/');
  if (slash == std::string::npos || slash + 1 == package_url.size()) return kDefaultFilename_;
  const size_t query = package_url.find('?', slash + 1);
  std::string name = package_url.substr(
      slash + 1, query == std::string::npos ? std::string::npos : query - slash - 1);
  if (name.empty() || name == "." || name == "..") return kDefaultFilename_;
  return name;
}

int LightAutoUpdate::RetrieveUpdate() {
  if (package_url_.empty()) {
    fprintf(stderr, "RetrieveUpdate() called when no update is available.\n");
    return kFailed;
  }
  // Must come before folder_ is overwritten, or the folder of an earlier download would stay
  // behind.
  DiscardPackage();
  std::string folder = FileReference::GetTemporaryFolder() + kFolderTemplate;
  if (!mkdtemp(&folder[0])) {
    fprintf(stderr, "Could not create a folder for the update in %s.\n",
            FileReference::GetTemporaryFolder().c_str());
    return kFailed;
  }
  // Set only once the folder exists, so DiscardPackage never works on a folder that was not made
  // here.
  folder_ = folder;
  const std::string target = folder_ + FileReference::kFileSeparator + FileNameOf(package_url_);
  // Opened for reading as well, because VerifyUpdate reads the package back through this
  // descriptor.
  package_fd_ = open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (package_fd_ < 0) {
    fprintf(stderr, "Could not open %s for writing.\n", target.c_str());
    DiscardPackage();
    return kFailed;
  }
  HttpRequest request(package_url_, ca_bundle_, proxy_);
  request.set_stop_flag(stop_flag_);
  request.set_progress(download_progress_);
  if (!request.RetrieveToDescriptor(package_fd_)) {
    fprintf(stderr, "%s\n", request.error_text().c_str());
    DiscardPackage();
    return kFailed;
  }
  FileReference file;
  file.Init(target);
  if (!file.exists()) {
    fprintf(stderr,
            "The http request reported success, but the resulting file could not be found.\n");
    DiscardPackage();
    return kFailed;
  }
  // Set last: until the download is complete, VerifyUpdate and ExecuteUpdate find no path and
  // fail.
  package_path_ = target;
  return kStepDone;
}

int LightAutoUpdate::VerifyUpdate(const std::string& public_key) {
  if (package_url_.empty() || package_path_.empty()) {
    fprintf(stderr, "CheckUpdate() called when no update is available.\n");
    return kFailed;
  }
  if (signature_.empty()) {
    fprintf(stderr, "Signature returned by web page was empty.\n");
    return kFailed;
  }
  if (RsaUtils::VerifySignatureForDescriptor(package_fd_, public_key, signature_)) {
    return kStepDone;
  }
  // A package that does not verify must never be run: it goes at once.
  DiscardPackage();
  // Without the address RetrieveUpdate fails too, so a new check is needed before anything is
  // downloaded again.
  package_url_.clear();
  return kFailed;
}

std::string LightAutoUpdate::ScriptFor(const std::string& package_path) {
  return std::string("#!/bin/bash\n") + "hdiutil attach " + ShellQuoted(package_path) +
         " -mountpoint " + kMountPoint + "\n" +
         "/Applications/Utilities/Installer.app/Contents/MacOS/installer  " + kMountPoint +
         "/*.pkg\n" + "hdiutil detach " + kMountPoint;
}

int LightAutoUpdate::ExecuteUpdate(bool asynchronous) {
  if (package_url_.empty() || package_path_.empty()) {
    fprintf(stderr, "ExecuteUpdate() called when no update is available.\n");
    return kFailed;
  }
  // Copied before the members are cleared. Clearing them up front uses up the update, so a second
  // call fails whatever becomes of this one.
  const std::string package = package_path_;
  package_url_.clear();
  package_path_.clear();

  FileReference reference;
  reference.Init(package);
  const std::string script_path = reference.GetAbsolutePath() + ".sh";
  const int fd =
      open(script_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 && WriteAll(fd, ScriptFor(package));
  // An error reported only by close counts too, since a script cut short must not be run.
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written) {
    fprintf(stderr, "Cannot set shell script file contents.\n");
    DiscardPackage();
    return kFailed;
  }
  struct stat status;
  // Adds execution for the owner and keeps the other permission bits, so 0600 becomes 0700; the
  // mask drops the file type bits of st_mode.
  if (stat(script_path.c_str(), &status) != 0 ||
      chmod(script_path.c_str(), (status.st_mode & 07777) | S_IXUSR) != 0) {
    fprintf(stderr, "Cannot make shell script executable.\n");
    DiscardPackage();
    return kFailed;
  }
  // The installer reads the package by its path from here on.
  if (package_fd_ >= 0) close(package_fd_);
  package_fd_ = -1;
  // Forgotten before the launch, because an asynchronous script still needs the files after this
  // call returns and DiscardPackage would delete them. A failed launch puts the folder back so
  // that it can be removed.
  const std::string folder = folder_;
  folder_.clear();
  if (!InstallerLauncher::Get()->Launch(script_path, asynchronous)) {
    fprintf(stderr, asynchronous ? "AsyncExecute() reported failure.\n"
                                 : "ReplaceExecute() returned control.\n");
    folder_ = folder;
    DiscardPackage();
    return kFailed;
  }
  return kInstallerStarted;
}

// May be called in any state and repeatedly. package_url_ is left alone, so a failed download can
// be tried again without a new check.
void LightAutoUpdate::DiscardPackage() {
  if (package_fd_ >= 0) close(package_fd_);
  package_fd_ = -1;
  package_path_.clear();
  if (folder_.empty()) return;
  // The folder is ours alone: whatever a step left in it goes with it.
  if (DIR* dir = opendir(folder_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      unlink((folder_ + FileReference::kFileSeparator + name).c_str());
    }
    closedir(dir);
  }
  // rmdir removes only an empty directory, hence the unlinking of the entries first.
  rmdir(folder_.c_str());
  folder_.clear();
}
