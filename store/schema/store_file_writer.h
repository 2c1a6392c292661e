// Who writes a store file now, for a program that finds an account file
// locked, or is about to write one, and must tell a running download or
// upload from any other writer.
//
// Each query opens what it looks at for the moment of the question and
// lets it go; nothing waits on a lock. Any thread.
#ifndef STORE_STORE_FILE_WRITER_H_
#define STORE_STORE_FILE_WRITER_H_

#include <cstdint>
#include <string>

class StoreFileWriter {
 public:
  enum Writer {
    kNone,          // nobody, or the file cannot be opened
    kDownload,      // a download, in this process or another, by its mark
    kUpload,        // an upload or validation, in this process or another, by its mark
    kOtherProgram,  // some connection holds the file's write lock
  };

  // What writes the store file at |path| now: kDownload while a download's
  // mark (store/schema/writer_mark.h) shows beside it, else kUpload while an
  // upload's does, else kOtherProgram while another connection holds its
  // write lock, else kNone.
  static Writer Of(const std::string& path);

  // What run's mark shows beside |path| now: kDownload, kUpload or kNone
  // (the file's lock is not asked).
  static Writer MarkOf(const std::string& path);

  // The run, kDownload or kUpload, whose mark shows beside one of the
  // account files of |customer_id| in |folder|, a download's first: every
  // endpoint keeps its own file of the account there, each named after the
  // customer id ("<main file's base name>_<id>.db"). kNone for a negative
  // id, a folder that cannot be read or no mark.
  static Writer MarkOfAccount(const std::string& folder, int64_t customer_id);
};

#endif  // STORE_STORE_FILE_WRITER_H_
