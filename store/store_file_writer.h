// Who writes a store file now, for a program that finds an account file
// locked and must tell a running download from any other writer.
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
    kOtherProgram,  // some connection holds the file's write lock
  };

  // What writes the store file at |path| now: kDownload while a download's
  // mark (store/download_mark.h) shows beside it, else kOtherProgram while
  // another connection holds its write lock, else kNone.
  static Writer Of(const std::string& path);

  // Whether a download writes one of the account files of |customer_id| in
  // |folder|: every endpoint keeps its own file of the account there, each
  // named after the customer id ("<main file's base name>_<id>.db"). False
  // for a negative id or a folder that cannot be read.
  static bool DownloadWritesAccount(const std::string& folder, int64_t customer_id);
};

#endif  // STORE_STORE_FILE_WRITER_H_
