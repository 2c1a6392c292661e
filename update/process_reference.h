// Starts another program: the file at a path, run with its own path as its
// only argument, the environment inherited and no descriptor but the
// standard three.
//
// Any thread may call the operations. Every form starts the program on
// the calling thread and reports whether it was executed (a file that
// cannot be run is a false result); AsyncExecute and AsyncExecuteExit then
// leave the wait to one detached thread each.
#ifndef UPDATE_PROCESS_REFERENCE_H_
#define UPDATE_PROCESS_REFERENCE_H_

#include <sys/types.h>

#include <string>

// What the routine that runs a program is to do; owned by whoever runs it.
struct ProcessControl {
  std::string path;
  // Wait for the program to end.
  bool wait = false;
  // End this whole process (status 0) once the program has started and,
  // when waited for, ended.
  bool exit_after = false;
  // The started program, for the waiting thread.
  pid_t child = -1;
};

class ProcessReference {
 public:
  explicit ProcessReference(const std::string& path) : path_(path) {}

  // Every operation returns false without starting anything when the path
  // names no existing file.

  // Runs the program and waits for it; true when it exited with status 0.
  bool SyncExecute();
  // Starts it and returns; a new detached thread waits for it. True when
  // the program was executed (also when no thread could be made to wait:
  // it then runs on unwaited). The program's result is not reported.
  bool AsyncExecute();
  // As AsyncExecute; when the program has ended the whole process ends
  // with status 0.
  bool AsyncExecuteExit();
  // Starts the program and ends this process at once with status 0; returns
  // (false) only when the program could not be started.
  bool ReplaceExecute();

 private:
  bool Exists() const;
  bool AsyncExecuteImpl(bool exit_after);
  static void* ProcessAsyncExecuteThreadCallback(void* control);
  static bool MainProcessExecuteHelper(const ProcessControl& control);
  // Marks |path| executable and starts it; false when it was not executed.
  static bool Start(const std::string& path, pid_t* child);
  // The wait status of |child|, -1 when it cannot be waited for.
  static int Wait(pid_t child);

  std::string path_;
};

#endif  // UPDATE_PROCESS_REFERENCE_H_
