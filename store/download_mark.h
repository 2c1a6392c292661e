// The mark a running download keeps beside the account file it writes, so
// that another program that finds the file locked can tell a download
// from any other writer.
//
// The mark is the file "<account file>-download" with an exclusive flock on
// it for the life of the DownloadMark. A killed download leaves the file
// behind, but the kernel drops its lock with the process, so a mark without
// a lock shows nothing. Any thread; one object per running download.
#ifndef STORE_DOWNLOAD_MARK_H_
#define STORE_DOWNLOAD_MARK_H_

#include <string>

class DownloadMark {
 public:
  // Takes the mark of |account_path|. A mark that cannot be made (a
  // read-only folder) is no failure: the download runs unmarked.
  explicit DownloadMark(const std::string& account_path);
  // Removes the mark and lets its lock go.
  ~DownloadMark();
  DownloadMark(const DownloadMark&) = delete;
  DownloadMark& operator=(const DownloadMark&) = delete;

  // Whether the mark is held by this object.
  bool held() const { return fd_ >= 0; }

  // Whether a running download, in this process or another, holds the mark
  // of |account_path| now. False when there is no mark or nobody locks it.
  static bool Shown(const std::string& account_path);

  // The mark's file name for |account_path|.
  static std::string PathFor(const std::string& account_path);

 private:
  std::string path_;
  int fd_ = -1;
};

#endif  // STORE_DOWNLOAD_MARK_H_
