// The one line that long work redraws in place on a terminal. Off a
// terminal it draws nothing.
//
// While it lives and both the line's stream and standard error are
// terminals, standard error goes through a pipe that a thread of its own
// copies to the terminal: before each piece it ends the progress line, so a
// line the library prints meanwhile (the store making or migrating a file,
// a query error) stands on its own instead of being glued to the progress.
// The next Draw starts a fresh line below it (once the piece's line is
// complete).
//
// Threads: made, drawn and destroyed on the host's main thread; the copying
// thread is its own.
#ifndef HOST_PROGRESS_LINE_H_
#define HOST_PROGRESS_LINE_H_

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class ProgressLine {
 public:
  explicit ProgressLine(FILE* out);
  // Ends the line and gives standard error back.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether the line is drawn at all (its stream is a terminal).
  bool shown() const { return terminal_; }
  // Draws |text| over the line, clearing what a longer text left of it.
  void Draw(const std::string& text);
  // Ends the line with a line break when one is drawn; the next Draw
  // starts a new line.
  void End();

 private:
  void Relay(int from);
  // With lock_ held.
  void EndLocked();

  FILE* out_;
  const bool terminal_;
  std::mutex lock_;
  bool drawn_ = false;
  size_t width_ = 0;
  // Whether the last piece copied to standard error left its line open.
  bool error_line_open_ = false;
  int saved_stderr_ = -1;
  std::thread relay_;
};

#endif  // HOST_PROGRESS_LINE_H_
