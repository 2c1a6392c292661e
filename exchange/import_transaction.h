// The one transaction of an import: opened at the account, committed with
// the proposals mark and the contains-update counts when something was
// proposed, rolled back otherwise, and rolled back when dropped open. Every
// path that does not commit leaves the account's updates mark as it was
// before the import, so earlier proposals stay visible.
//
// Threads: the user-interface thread, with its Database.
#ifndef EXCHANGE_IMPORT_TRANSACTION_H_
#define EXCHANGE_IMPORT_TRANSACTION_H_

#include <cstdint>

#include "platform/nscore.h"
#include "store/update_tracker.h"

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
  // otherwise opens the level and drops earlier proposals when the account
  // has updates pending.
  nsresult Begin();
  // Commits when |result| is a success and |tracker| holds an update, else
  // rolls back. The store failure's code when a write of the level or the
  // commit met one (rolled back), 500 for a commit that failed otherwise,
  // else success. Nothing when Begin did not open the level.
  nsresult Finish(nsresult result, const UpdateTracker& tracker);

 private:
  void RollBack();
  void RestoreUpdatesMark();

  Database* db_;
  bool open_ = false;
  int16_t had_updates_ = 0;
};

#endif  // EXCHANGE_IMPORT_TRANSACTION_H_
