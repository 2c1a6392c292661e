#include "host/standard_output.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// The errno of the first failed write; 0 while every write went out.
std::atomic<int> g_first_failure{0};

void NoteFailure(int error) {
  int none = 0;
  g_first_failure.compare_exchange_strong(none, error != 0 ? error : EIO);
}

void (*g_before_waiting_write)() = nullptr;

// Whether writing |size| bytes to descriptor 1 may wait for a reader: not
// into a file or a device other than a terminal (/dev/null), and more than
// a pipe takes at once or while it is full.
bool MayWait(size_t size) {
  static const bool into_file = [] {
    struct stat status;
    if (fstat(STDOUT_FILENO, &status) != 0) return false;
    return S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && !isatty(STDOUT_FILENO));
  }();
  if (into_file) return false;
  if (size > PIPE_BUF) return true;
  struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT);
}

ssize_t WriteToDescriptor(void*, const char* data, size_t size) {
  // Nothing more goes out once a write failed: the rest would be a
  // listing with a hole in it.
  if (g_first_failure.load() != 0) {
    errno = g_first_failure.load();
    return -1;
  }
  if (g_before_waiting_write && MayWait(size)) g_before_waiting_write();
  size_t left = size;
  while (left > 0) {
    const ssize_t wrote = write(STDOUT_FILENO, data, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      NoteFailure(wrote < 0 ? errno : ENOSPC);
      return -1;
    }
    data += wrote;
    left -= static_cast<size_t>(wrote);
  }
  return static_cast<ssize_t>(size);
}

FILE* MakeStream() {
  cookie_io_functions_t functions = {};
  functions.write = &WriteToDescriptor;
  FILE* stream = fopencookie(nullptr, "w", functions);
  if (!stream) return stdout;
  setvbuf(stream, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  return stream;
}

}  // namespace

FILE* StandardOutput::Stream() {
  static FILE* const stream = MakeStream();
  return stream;
}

void StandardOutput::SetBeforeWaitingWrite(void (*hook)()) { g_before_waiting_write = hook; }

int StandardOutput::DescriptorOf(FILE* stream) {
  return stream == Stream() ? STDOUT_FILENO : fileno(stream);
}

bool StandardOutput::Failed() { return g_first_failure.load() != 0 || ferror(stdout); }

int StandardOutput::Finish(int status) {
  FILE* stream = Stream();
  if (stream != stdout && fflush(stream) != 0) NoteFailure(errno);
  // What was printed on stdout itself (the usage, the store's summary).
  if (fflush(stdout) != 0 || ferror(stdout)) NoteFailure(errno);
  const int failure = g_first_failure.load();
  if (failure == 0) return status;
  if (failure == EPIPE) return kClosedPipeStatus;
  fprintf(stderr, "ryxhost: write error: %s\n", strerror(failure));
  return 1;
}
