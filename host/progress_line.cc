#include "host/progress_line.h"

#include <errno.h>
#include <unistd.h>

#include "host/standard_output.h"

namespace {

// Writes all of |size| bytes of |data| to |fd|; what the terminal refuses
// is dropped, as a lost diagnostic would be.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
}

}  // namespace

ProgressLine::ProgressLine(FILE* out)
    : out_(out), terminal_(isatty(StandardOutput::DescriptorOf(out)) == 1) {
  if (!terminal_ || isatty(STDERR_FILENO) != 1) return;
  int ends[2];
  if (pipe(ends) != 0) return;
  fflush(stderr);
  saved_stderr_ = dup(STDERR_FILENO);
  if (saved_stderr_ < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
    // Standard error stays where it was; the line may then be glued to.
    if (saved_stderr_ >= 0) close(saved_stderr_);
    saved_stderr_ = -1;
    close(ends[0]);
    close(ends[1]);
    return;
  }
  close(ends[1]);
  const int from = ends[0];
  relay_ = std::thread([this, from] { Relay(from); });
}

ProgressLine::~ProgressLine() {
  End();
  if (saved_stderr_ < 0) return;
  fflush(stderr);
  // The pipe's last writing end goes, so the copying thread sees its end
  // once it has copied what is left, through the descriptor kept till then.
  dup2(saved_stderr_, STDERR_FILENO);
  relay_.join();
  close(saved_stderr_);
}

void ProgressLine::Draw(const std::string& text) {
  if (!terminal_) return;
  std::lock_guard<std::mutex> hold(lock_);
  // A diagnostic written in pieces is let finish before the line comes back.
  if (error_line_open_) return;
  std::string line = "\r" + text;
  if (text.size() < width_) line.append(width_ - text.size(), ' ');
  width_ = text.size();
  fputs(line.c_str(), out_);
  fflush(out_);
  drawn_ = true;
}

void ProgressLine::End() {
  std::lock_guard<std::mutex> hold(lock_);
  EndLocked();
}

void ProgressLine::EndLocked() {
  if (!drawn_) return;
  fputs("\n", out_);
  fflush(out_);
  drawn_ = false;
  width_ = 0;
}

void ProgressLine::Relay(int from) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::lock_guard<std::mutex> hold(lock_);
    EndLocked();
    WriteAll(saved_stderr_, buffer, static_cast<size_t>(got));
    error_line_open_ = buffer[got - 1] != '\n';
  }
  close(from);
}
