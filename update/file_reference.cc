/*
 * Keeps a path together with the result of one stat call; exists and IsDirectory answer from that
 * result without touching the disk. Init with a path, SetContents and Delete refresh it through
 * Examine, while RenameTo and the mode changes leave it as it was. GetContents asks the stored
 * status first, so a file created by others after Init is not read until the path is examined
 * again.
 */
#include "update/file_reference.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "update/string_utils.h"

const char FileReference::kFileSeparator[] = "/";

FileReference::FileReference(const FileReference& other) { Init(other); }

FileReference& FileReference::operator=(const FileReference& other) {
  if (this != &other) Init(other);
  return *this;
}

void FileReference::Init(const std::string& path) {
  path_ = path;
  Examine();
}

void FileReference::Init(const FileReference& other) {
  if (this == &other) return;
  path_ = other.path_;
  // The status has a single owner, so it is duplicated; the copy does not stat the path again.
  status_.reset(other.status_ ? new struct stat(*other.status_) : nullptr);
}

void FileReference::Cleanup() { status_.reset(); }

void FileReference::Examine() {
  std::unique_ptr<struct stat> status(new struct stat);
  if (stat(path_.c_str(), status.get()) == 0) {
    status_ = std::move(status);
  } else {
    status_.reset();
  }
}

bool FileReference::IsDirectory() const { return status_ && S_ISDIR(status_->st_mode); }

bool FileReference::GetContents(std::string* contents) const {
  contents->clear();
  if (!exists() || IsDirectory()) return false;
  FILE* file = fopen(path_.c_str(), "rb");
  if (!file) return false;
  bool ok = false;
  if (fseek(file, 0, SEEK_END) == 0) {
    const long size = ftell(file);
    // An empty file is a success with empty contents, while -1 from a failed ftell matches neither
    // branch and leaves `ok` false.
    if (size == 0) {
      ok = true;
    } else if (size > 0 && fseek(file, 0, SEEK_SET) == 0) {
      contents->resize(static_cast<size_t>(size));
      ok = fread(&(*contents)[0], 1, contents->size(), file) == contents->size();
      if (!ok) contents->clear();
    }
  }
  fclose(file);
  return ok;
}

bool FileReference::SetContents(const std::string& text) {
  FILE* file = fopen(path_.c_str(), "wb");
  if (!file) return false;
  const size_t length = strnlen(text.c_str(), text.size());
  const bool written = fwrite(text.data(), 1, length, file) == length;
  // fclose writes out what is still buffered, so an error such as a full disk may appear only
  // here.
  const bool closed = fclose(file) == 0;
  Examine();
  return written && closed && exists();
}

bool FileReference::AddMode(mode_t bits) {
  if (!exists()) return false;
  // Reads the mode afresh because the stored one may be outdated. MarkAsExecutable turns 0600 into
  // 0700, and MarkAsWorldReadable then gives 0704; starting from the stored 0600 would lose the
  // execute bit.
  struct stat now;
  if (stat(path_.c_str(), &now) != 0) return false;
  return chmod(path_.c_str(), (now.st_mode & 07777) | bits) == 0;
}

bool FileReference::MarkAsExecutable() { return AddMode(S_IRUSR | S_IXUSR); }

bool FileReference::MarkAsWorldReadable() { return AddMode(S_IROTH); }

bool FileReference::RenameTo(const std::string& new_path) {
  return rename(path_.c_str(), new_path.c_str()) == 0;
}

bool FileReference::Delete() {
  // The result is not needed: a path that was already absent counts as deleted.
  unlink(path_.c_str());
  Examine();
  return !exists();
}

std::string FileReference::GetTemporaryFolder() { return "/tmp/"; }

std::string FileReference::GetAbsolutePath() const {
  if (path_.empty() || path_[0] == kFileSeparator[0]) return path_;
  char cwd[1024];
  if (!getcwd(cwd, sizeof cwd)) return std::string();
  std::vector<std::string> segments;
  StringUtils::Split(std::string(cwd) + kFileSeparator + path_, kFileSeparator, &segments);
  std::vector<std::string> taken;
  for (const std::string& segment : segments) {
    if (segment == ".") continue;
    if (segment == "..") {
      // A ".." at the root is dropped, so "../../b" in "/a" becomes "/b". This works on the text
      // alone and does not follow symbolic links.
      if (!taken.empty()) taken.pop_back();
      continue;
    }
    taken.push_back(segment);
  }
  std::string result;
  for (const std::string& segment : taken) result += kFileSeparator + segment;
  return result.empty() ? std::string(kFileSeparator) : result;
}
