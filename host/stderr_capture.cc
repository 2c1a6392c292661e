/*
 * Points descriptor 2 at a temporary file until Take restores the saved descriptor and reads the
 * file from its start.
 */
#include "host/stderr_capture.h"

#include <unistd.h>

StderrCapture::StderrCapture() {
  fflush(stderr);
  file_ = tmpfile();
  saved_ = file_ ? dup(STDERR_FILENO) : -1;
  if (saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
}

StderrCapture::~StderrCapture() { Take(); }

std::string StderrCapture::Take() {
  std::string text;
  if (saved_ >= 0) {
    // Buffered text must reach the file before the descriptor changes back.
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    rewind(file_);
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file_)) > 0;) text.append(buffer, n);
  }
  if (file_) fclose(file_);
  file_ = nullptr;
  return text;
}
