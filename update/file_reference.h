// One path in the local file system and the status it had when it was last
// examined. Later changes by others are not seen until Init is called
// again (SetContents and Delete examine the path again themselves).
//
// A FileReference belongs to one thread; GetTemporaryFolder may be called
// from any.
#ifndef UPDATE_FILE_REFERENCE_H_
#define UPDATE_FILE_REFERENCE_H_

#include <sys/stat.h>

#include <memory>
#include <string>

class FileReference {
 public:
  static const char kFileSeparator[];

  FileReference() = default;
  FileReference(const FileReference& other);
  FileReference& operator=(const FileReference& other);
  virtual ~FileReference() = default;

  // Stores |path| and examines it; exists() is false when stat fails.
  void Init(const std::string& path);
  // Takes |other|'s path and a copy of its status.
  void Init(const FileReference& other);
  // Forgets the status (exists() becomes false).
  void Cleanup();

  const std::string& path() const { return path_; }
  bool exists() const { return status_ != nullptr; }
  // True when the path existed as a directory when examined.
  bool IsDirectory() const;

  // Reads the whole file into |*contents|. False, with |*contents| empty,
  // when the file did not exist, is a directory or cannot be read whole.
  bool GetContents(std::string* contents) const;
  // Writes |text| up to its first NUL byte into the file (created or
  // truncated), examines the path again and returns whether it exists.
  // False when the file cannot be opened.
  bool SetContents(const std::string& text);
  // Adds owner read and execute (0500) to the file's mode; false when the
  // file did not exist or its mode cannot be read or changed.
  bool MarkAsExecutable();
  // Adds read by others (0004) likewise.
  bool MarkAsWorldReadable();
  // Renames the file to |new_path|; the reference keeps naming the old
  // path. False when rename fails.
  bool RenameTo(const std::string& new_path);
  // Unlinks the path, examines it again and returns whether it is gone.
  bool Delete();

  // "/tmp/", with the trailing separator.
  static std::string GetTemporaryFolder();
  // The path made absolute against the working directory with "." and ".."
  // resolved; an empty or absolute path is returned unchanged; "" when the
  // working directory cannot be read.
  std::string GetAbsolutePath() const;

 private:
  bool AddMode(mode_t bits);
  void Examine();

  std::string path_;
  std::unique_ptr<struct stat> status_;
};

#endif  // UPDATE_FILE_REFERENCE_H_
