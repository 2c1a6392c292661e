// A download manager as the store sees it: the store starts, stops and waits
// for it, and the items the run writes ask whether it refreshes and whether
// it takes deleted items. The download work above the store implements it
// and installs the factories that make it (download_hooks.h).
#ifndef STORE_DOWNLOAD_JOB_H_
#define STORE_DOWNLOAD_JOB_H_

#include <mutex>

// One download manager. Made, executed, stopped and deleted on the
// user-interface thread of the store that made it; deleted only after its
// threads ended (the destructor waits for them).
class DownloadJob {
 public:
  virtual ~DownloadJob() = default;

  // Starts the job's first thread and returns at once; false when it could
  // not start (the progress block then shows the end).
  virtual bool Execute() = 0;
  // Whether a thread of the job still runs. Any thread.
  virtual bool Running() = 0;
  // Guards the progress block and the stop flag.
  virtual std::mutex& lock() = 0;
  // Cancels the job's calls in flight, so that they end soon. Not under
  // lock(). Any thread.
  virtual void CancelCalls() = 0;
  // Returns once every thread of the job has ended. Not from one of them.
  virtual void WaitForThreads() = 0;
  // Whether the run reconciles an account downloaded before.
  virtual bool refresh() const = 0;
  // Whether deleted campaigns and ad groups are downloaded too.
  virtual bool include_deleted() const = 0;
};

#endif  // STORE_DOWNLOAD_JOB_H_
