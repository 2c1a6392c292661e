// Holds what the process writes on standard error for a while: the store
// writes its reasons for refusing a change there, without a line end, and
// a command wants them in its own failure line instead of before it.
//
// Taking fails soft: when no temporary file can be had, nothing is held
// and Take returns "". Main thread only (it redirects the process's
// standard error).
#ifndef HOST_STDERR_CAPTURE_H_
#define HOST_STDERR_CAPTURE_H_

#include <cstdio>
#include <string>

class StderrCapture {
 public:
  // Starts holding.
  StderrCapture();
  // Ends holding; what was held and not taken is dropped.
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends holding and returns the text written meanwhile; "" after the
  // first call.
  std::string Take();

 private:
  FILE* file_ = nullptr;
  int saved_ = -1;  // the real standard error, while held
};

#endif  // HOST_STDERR_CAPTURE_H_
