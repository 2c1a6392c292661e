#include "update/process_reference.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "update/file_reference.h"

namespace {

// What the process does when it is told to end after a program: the
// standard streams are flushed, and no exit handlers or static destructors
// run, since other threads may still be using what they would tear down.
[[noreturn]] void EndProcess() {
  fflush(nullptr);
  _exit(0);
}

}  // namespace

bool ProcessReference::Exists() const {
  struct stat status;
  return stat(path_.c_str(), &status) == 0;
}

bool ProcessReference::SyncExecute() {
  if (!Exists()) return false;
  ProcessControl control;
  control.path = path_;
  control.wait = true;
  return MainProcessExecuteHelper(control);
}

bool ProcessReference::AsyncExecute() { return Exists() && AsyncExecuteImpl(false); }

bool ProcessReference::AsyncExecuteExit() { return Exists() && AsyncExecuteImpl(true); }

bool ProcessReference::ReplaceExecute() {
  if (!Exists()) return false;
  ProcessControl control;
  control.path = path_;
  control.exit_after = true;
  return MainProcessExecuteHelper(control);
}

bool ProcessReference::AsyncExecuteImpl(bool exit_after) {
  ProcessControl* control = new ProcessControl;
  control->path = path_;
  control->wait = true;
  control->exit_after = exit_after;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &ProcessReference::ProcessAsyncExecuteThreadCallback,
                     control) != 0) {
    delete control;
    return false;
  }
  pthread_detach(thread);
  return true;
}

void* ProcessReference::ProcessAsyncExecuteThreadCallback(void* control) {
  ProcessControl* owned = static_cast<ProcessControl*>(control);
  MainProcessExecuteHelper(*owned);
  delete owned;
  return nullptr;
}

bool ProcessReference::MainProcessExecuteHelper(const ProcessControl& control) {
  FileReference file;
  file.Init(control.path);
  file.MarkAsExecutable();

  // Everything the child needs is made before fork: between fork and exec
  // only async-signal-safe calls are allowed in a threaded process.
  std::vector<char> path(control.path.begin(), control.path.end());
  path.push_back('\0');
  char* argv[] = {path.data(), nullptr};

  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close_range(3, ~0U, 0);
    execv(path.data(), argv);
    _exit(255);
  }
  int status = 0;
  if (control.wait) {
    while (waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }
  if (control.exit_after) EndProcess();
  // A program killed by a signal did not succeed.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
