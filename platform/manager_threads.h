// The unjoinable threads of one download manager, counted so that whoever
// deletes the manager can wait until none of them still runs.
#ifndef PLATFORM_MANAGER_THREADS_H_
#define PLATFORM_MANAGER_THREADS_H_

#include <condition_variable>
#include <functional>
#include <mutex>

class ManagerThreads {
 public:
  ManagerThreads() = default;
  // Waits for the threads still running.
  ~ManagerThreads();

  ManagerThreads(const ManagerThreads&) = delete;
  ManagerThreads& operator=(const ManagerThreads&) = delete;

  // Runs |body| on a new unjoinable thread, at low priority and local scope
  // when |background| (statistics), else at normal priority. False, |body|
  // never run, when the thread could not start. Any thread.
  bool Start(std::function<void()> body, bool background = false);
  // Returns once every started thread has ended. Not from one of them.
  void Wait();
  // Whether a started thread has not yet ended. Any thread.
  bool Running();

 private:
  static void ThreadMain(void* arg);
  void ThreadEnded();

  std::mutex mutex_;
  std::condition_variable ended_;
  int running_ = 0;
};

#endif  // PLATFORM_MANAGER_THREADS_H_
