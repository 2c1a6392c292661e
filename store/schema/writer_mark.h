// The mark a running download or upload keeps beside the account file it
// writes, so that another program that finds the file locked, or is about
// to write it, can tell which run writes it.
//
// The mark is the file "<account file>-download" or "<account file>-upload"
// with an exclusive open-file lock (F_OFD_SETLK) on it for the life of the
// WriterMark. A killed run leaves the file behind, but the kernel drops the
// lock with the process, so a mark without a lock shows nothing. Shown only
// asks the kernel whether the lock is held (F_OFD_GETLK) and takes nothing,
// so a probe can never keep a starting run from taking its mark. Any
// thread; one object per running download or upload.
#ifndef STORE_WRITER_MARK_H_
#define STORE_WRITER_MARK_H_

#include <string>

class WriterMark {
 public:
  enum Kind { kDownload, kUpload };
  enum Taken {
    kHeld,           // this object holds the mark
    kHeldElsewhere,  // another run of the kind, here or in another process, holds it
    kNotMade,        // the mark file cannot be made or locked (a read-only folder)
  };

  // Takes the |kind| mark of |account_path|, unless another run of the
  // kind holds it already.
  WriterMark(const std::string& account_path, Kind kind);
  // Removes the mark, if this object holds it, and lets its lock go.
  ~WriterMark();
  WriterMark(const WriterMark&) = delete;
  WriterMark& operator=(const WriterMark&) = delete;

  Taken taken() const { return taken_; }
  // The errno of the open or lock that failed, for kNotMade; 0 otherwise.
  int cause() const { return cause_; }

  // Whether a running run of |kind|, in this process or another, holds the
  // mark of |account_path| now. False when there is no mark or nobody
  // locks it.
  static bool Shown(const std::string& account_path, Kind kind);

  // The mark's file name for |account_path|.
  static std::string PathFor(const std::string& account_path, Kind kind);

 private:
  std::string path_;
  int fd_ = -1;
  Taken taken_ = kNotMade;
  int cause_ = 0;
};

#endif  // STORE_WRITER_MARK_H_
