/*
 * Runs callables on unjoinable threads and keeps a count under mutex_ that takes the place of
 * joining them. Start counts a thread in, ThreadMain counts it out once its body has returned, and
 * Wait blocks until the count is zero. The destructor waits too.
 */
#include "platform/manager_threads.h"

#include <memory>
#include <utility>

#include "platform/thread_start.h"

namespace {

struct ThreadArg {
  ManagerThreads* owner;
  std::function<void()> body;
};

}  // namespace

ManagerThreads::~ManagerThreads() { Wait(); }

bool ManagerThreads::Start(std::function<void()> body, bool background) {
  auto* arg = new ThreadArg{this, std::move(body)};
  {
    // Counted before the thread exists, since it may run to its end and call ThreadEnded before
    // Create returns.
    std::lock_guard<std::mutex> hold(mutex_);
    ++running_;
  }
  PRThread* thread =
      ThreadStart::Create(PR_USER_THREAD, &ManagerThreads::ThreadMain, arg,
                          background ? PR_PRIORITY_LOW : PR_PRIORITY_NORMAL,
                          background ? PR_LOCAL_THREAD : PR_GLOBAL_THREAD, PR_UNJOINABLE_THREAD, 0);
  if (thread) return true;
  delete arg;
  // Takes back the count made above; otherwise Wait would never return.
  ThreadEnded();
  return false;
}

void ManagerThreads::ThreadMain(void* raw) {
  std::unique_ptr<ThreadArg> arg(static_cast<ThreadArg*>(raw));
  arg->body();
  ManagerThreads* owner = arg->owner;
  // Destroys the body and its captures while the owner still counts this thread, so Wait also
  // covers their destructors.
  arg.reset();
  // The last touch of the owner: once counted out it may be deleted.
  owner->ThreadEnded();
}

void ManagerThreads::ThreadEnded() {
  std::lock_guard<std::mutex> hold(mutex_);
  --running_;
  // Notifying under the lock keeps a waiter from returning, and ended_ from being destroyed,
  // before this call is done.
  ended_.notify_all();
}

void ManagerThreads::Wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  ended_.wait(hold, [this] { return running_ == 0; });
}

bool ManagerThreads::Running() {
  std::lock_guard<std::mutex> hold(mutex_);
  return running_ > 0;
}
