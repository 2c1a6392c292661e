// What the store needs of the download work, which lives above the store:
// the managers of a full and of a change download and the grids' statistics
// controllers, seen through the calls the store makes on them, and the
// factories that make the managers. The download work installs the
// factories with Database::SetDownloadHooks.
//
// A store without installed factories (or whose factory makes nothing)
// starts no job: the download ends at once as one that is not available
// does (result NS_ERROR_NOT_IMPLEMENTED; a full download shows
// DOWNLOAD_CANCEL_DONE, a change download UPDATE_CHECK_DONE).
#ifndef STORE_DOWNLOAD_HOOKS_H_
#define STORE_DOWNLOAD_HOOKS_H_

#include "store/items/download_job.h"

class AccountItem;
class Database;
class Statements;
struct DownloadProgress;
struct UpdateProgress;

// One grid's statistics controller: the user-interface thread starts,
// cancels, pushes and deletes it; the statistics thread runs GetStats.
class StatsJob {
 public:
  virtual ~StatsJob() = default;

  // The statistics thread's body: fetches into the job's queue and finishes
  // its feeding at the end, also when cancelled.
  virtual void GetStats() = 0;
  // Asks the statistics thread to stop after the entry in hand. Any thread.
  virtual void Cancel() = 0;
  // Cancels and also fails the request in flight at once, for a store that
  // is going away and waits for the thread. Any thread.
  virtual void Abort() { Cancel(); }
  // Whether the statistics thread finished feeding the queue. Any thread.
  virtual bool FeedingFinished() const = 0;
  // Writes queued records for at most one time slice; |drained| (may be
  // null) becomes true when the queue was found empty. Returns whether any
  // record was written. Thread of |statements|.
  virtual bool PushStats(Statements* statements, bool* drained) = 0;
};

struct DownloadHooks {
  // A new full download of |account| into |progress|; null when none could
  // be made.
  DownloadJob* (*create_download)(Database* db, const AccountItem& account, bool refresh,
                                  DownloadProgress* progress);
  // A new change download of |account| into |progress|; null when none
  // could be made.
  DownloadJob* (*create_update)(Database* db, const AccountItem& account, UpdateProgress* progress);
};

#endif  // STORE_DOWNLOAD_HOOKS_H_
