// An account file that the main file did not account for and that a first
// download put aside under a name of its own: whether it may hold the
// user's work, and the carrying of its unsent changes onto the account's
// new download.
//
// Threads: the thread that owns the Database handed in (a download's
// writer); the aside file is read on a connection of its own.
#ifndef STORE_SET_ASIDE_CHANGES_H_
#define STORE_SET_ASIDE_CHANGES_H_

#include <cstdint>

#include "platform/nsString.h"

class Database;

class SetAsideChanges {
 public:
  enum class Content {
    kNoWork,      // a sound account file without a changed or proposed row
    kWork,        // rows in a changed or proposed state
    kUnreadable,  // no sound account file at the current version
  };

  // What the account file at |path| holds. A missing or empty file holds
  // no work. The file is opened for writing, so that SQLite rolls a killed
  // run's journal back before it is read; nothing else is written.
  static Content Examine(const nsCString& path);

  struct Counts {
    // Changes now waiting for upload in the new file.
    int32_t pending = 0;
    // Changes whose item the service no longer holds, now proposals.
    int32_t proposed = 0;
    // Rows that could not be carried: a change whose parent is gone, a
    // refused change, a proposal of the aside file.
    int32_t left = 0;
  };

  // Carries the changed rows of the sound account file at |aside_path|
  // (edits, deletes, new items, moves) onto the account file attached to
  // |target|, inside the caller's open transaction level: as the user's
  // own changes where the item (or its parent, for a new item) is in the
  // new download, as proposals of new items where it is not. The caller
  // commits or rolls back. Returns false, carrying nothing, when the file
  // cannot be read as a sound account file; a store failure shows in
  // |target|'s store_failure().
  static bool CarryOver(Database* target, const nsCString& aside_path, Counts* counts);
};

#endif  // STORE_SET_ASIDE_CHANGES_H_
