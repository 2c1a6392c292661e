#include "update/process_reference.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "update/file_reference.h"

extern char** environ;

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
  // Started here, so that a true result means the program was executed
  // (posix_spawn reports a failed exec); only the wait is left to the
  // detached thread.
  pid_t child = -1;
  if (!Start(path_, &child)) return false;
  ProcessControl* control = new (std::nothrow) ProcessControl;
  if (!control) return true;  // started; left unwaited
  control->path = path_;
  control->wait = true;
  control->exit_after = exit_after;
  control->child = child;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &ProcessReference::ProcessAsyncExecuteThreadCallback,
                     control) != 0) {
    // Started all the same: the program runs on, unwaited.
    delete control;
    return true;
  }
  pthread_detach(thread);
  return true;
}

void* ProcessReference::ProcessAsyncExecuteThreadCallback(void* control) {
  ProcessControl* owned = static_cast<ProcessControl*>(control);
  const bool exit_after = owned->exit_after;
  Wait(owned->child);
  delete owned;
  if (exit_after) EndProcess();
  return nullptr;
}

bool ProcessReference::Start(const std::string& path, pid_t* child) {
  FileReference file;
  file.Init(path);
  file.MarkAsExecutable();

  std::vector<char> program(path.begin(), path.end());
  program.push_back('\0');
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Nothing of ours but the standard three reaches the program.
  const bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  const bool started =
      ready && posix_spawn(child, program.data(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

int ProcessReference::Wait(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

bool ProcessReference::MainProcessExecuteHelper(const ProcessControl& control) {
  pid_t child = -1;
  if (!Start(control.path, &child)) return false;
  const int status = control.wait ? Wait(child) : 0;
  if (control.exit_after) EndProcess();
  // A program killed by a signal did not succeed.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
