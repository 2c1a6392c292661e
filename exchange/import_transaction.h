// The one transaction of an import: opened at the account, committed with
// the proposals mark and the contains-update counts when something was
// proposed, rolled back otherwise, and rolled back when dropped open. Every
// path that does not commit leaves the account's updates mark as it was
// before the import, so earlier proposals stay visible.
//
// An import drops the proposals waiting from an earlier file and makes its
// own. So that no waiting proposal is lost unreviewed, it commits only when
// it made every waiting proposal again as it was (the same file read
// again, or one that carries all of its changes too); otherwise it is
// refused and the waiting proposals stay.
//
// Threads: the user-interface thread, with its Database.
#ifndef EXCHANGE_IMPORT_TRANSACTION_H_
#define EXCHANGE_IMPORT_TRANSACTION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/nscore.h"
#include "store/items/update_tracker.h"

class Database;

class ImportTransaction {
 public:
  explicit ImportTransaction(Database* db) : db_(db) {}
  ~ImportTransaction();
  ImportTransaction(const ImportTransaction&) = delete;
  ImportTransaction& operator=(const ImportTransaction&) = delete;

  // 500 while a level of the store is open (a rollback inside it could not
  // undo the import); the store failure's code (StoreErrorCode, 210-214)
  // when the level cannot have the file's write lock, with nothing changed;
  // otherwise opens the level and, from what the store holds once it has
  // the lock, notes the waiting proposals and drops them when the account
  // has updates pending (500, or the store failure's code, with nothing
  // changed, when they cannot be read).
  nsresult Begin();
  // Commits when |result| is a success and |tracker| holds an update, else
  // rolls back. The store failure's code when a write of the level or the
  // commit met one (rolled back); 507 (rolled back) when a proposal that
  // waited before the import would be gone or changed; 500 for a commit
  // that failed otherwise, else success. Nothing when Begin did not open
  // the level.
  nsresult Finish(nsresult result, const UpdateTracker& tracker);

 private:
  void RollBack();
  void RestoreUpdatesMark();
  // Under the level's write lock: takes whether proposals wait from the
  // stored account row and the account file's rows as they are now, into
  // |had_updates_| and the account record. False when the row cannot be
  // read.
  bool ReadWaitingUnderLock();
  // Success when every proposal that waited before the import waits again
  // as it was; else rolls back and gives the code Finish returns.
  nsresult KeepsWaitingProposals();

  Database* db_;
  bool open_ = false;
  int16_t had_updates_ = 0;
  // The keys of the proposals that waited before the import, sorted.
  std::vector<std::string> waiting_;
};

#endif  // EXCHANGE_IMPORT_TRANSACTION_H_
