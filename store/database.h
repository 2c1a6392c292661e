// The store as one thread sees it: the main file's connection, the current
// account file's connection, the statement catalogue over both and the
// nesting of transactions.
//
// Every thread that touches the store constructs its own Database on the
// same main file path; a Database and its connections are used only by the
// thread that created it. Operations report failure only by their results
// and by single lines on standard error; nothing throws.
#ifndef STORE_DATABASE_H_
#define STORE_DATABASE_H_

#include <cstdint>
#include <map>
#include <string>

#include "platform/nsString.h"
#include "store/account_item.h"

class FindDuplicates;
class RyxDbItem;
class RyxSoapHeader;
class Statements;
struct sqlite3;

class Database {
 public:
  // Opens (creating or migrating) the main file at |main_path| and builds the
  // statement catalogue over it. When the main file cannot be opened the
  // store is still built, main_db() is null and every main-file statement
  // fails. No account file is attached.
  explicit Database(const char* main_path);
  ~Database();

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Makes the account file of |customer_id| the attached one, opening
  // (creating) it and readying the statements for it. Nothing happens for a
  // negative id or for the file already attached. Returns true when that
  // file is attached afterwards; on failure writes "Failed to open account
  // DB\n" and leaves no account file attached.
  bool Attach(int64_t customer_id);

  // Finalizes every prepared statement and closes the account file, if one
  // is attached.
  void Detach();

  // The main file's directory, up to and including its last separator; empty
  // when the path has none.
  nsCString GetDbDir() const;
  // The main file's name without its directory and its last extension.
  nsCString GetDbBaseName() const;
  // The account file of |customer_id|: directory, base name, "_", the id in
  // decimal, ".db".
  nsCString MakeDbPath(int64_t customer_id) const;
  // Deletes the account file of |customer_id|, detaching it first when it is
  // the attached one. Returns true when no such file remains (a missing file
  // is no error); false for a negative id or a failed removal.
  bool RemoveAccountDbFile(int64_t customer_id);

  // One more transaction level; the outermost begins the SQL transaction.
  void Begin();
  // One level less; leaving the outermost commits. Returns false, changing
  // nothing, when no level is open (after writing "Error: all outstanding
  // transactions already closed."), and false when the commit failed, in
  // which case the transaction was rolled back. |rebuild_view| asks for the
  // account tree to be rebuilt after a commit.
  bool TryEnd(bool rebuild_view);
  // Rolls the SQL transaction back; only at depth 1. At depth 0 writes "Error:
  // all outstanding transactions already closed.", above 1 "Error: cannot
  // roll back nested transaction.", and changes nothing. Returns true when it
  // rolled back and SQLite reported success.
  bool Rollback();

  // ---- Change states called by the item model ----------------------------
  // (store/database_item_seams.cc until the change-state operations land.)
  // User-interface or writer thread that owns this Database.

  // Inserts |item| as a NEW row inside one transaction level; the new local
  // id, -1 when the insert failed.
  int32_t ScheduleNew(RyxDbItem* item);
  // Reverts |item|'s local change; the local id under which it remains, -1
  // when its row is gone.
  int32_t Revert(RyxDbItem* item);
  // Rejects |item|'s proposal (|merge|: folds the local change into it); the
  // local id under which it remains.
  int32_t Reject(RyxDbItem* item, bool merge);
  // Accepts |item|'s proposal.
  void Accept(RyxDbItem* item);
  // ---- End of change states called by the item model ----------------------

  // ---- Accounts and passwords ------------------------------------------
  // User-interface thread only for the passwords; the account operations on
  // the thread of this store.

  // Makes the account of login |login_id| current, attaching its file. The
  // same account again (another login of it included) keeps the attached
  // file and the interval dates in memory. Another account: the old file's
  // duplicate-finder tables are emptied and it is detached; then the new
  // account's file is attached and its interval read. A negative id, or one
  // without a row, leaves no account current and no file attached.
  void SetCurrentAccount(int32_t login_id);
  // Deletes login |login_id| and, when it was the account's last, the
  // account row, its upload state and its file. Deleting the current login
  // leaves no account current. Returns whether the account was deleted;
  // false also for a login without a row.
  bool DeleteAccount(int32_t login_id);
  // Returns the store to a fresh installation: every account file removed,
  // the main file recreated empty, no account current. Passwords held in
  // memory stay. Returns false when the main file could not be recreated
  // (then main_db() is null).
  bool ForgetAllData();

  // Passwords entered since start-up, in memory only and never written to a
  // file. The key of an account is its manager login's e-mail when that is
  // not empty, else its own e-mail, so accounts reached through one manager
  // login share one entry. An empty |password| forgets the key's entry.
  void AddPassword(const std::string& account_email, const std::string& lun_email,
                   const std::string& password);
  // The key's password, or an empty string.
  std::string GetPassword(const std::string& account_email, const std::string& lun_email) const;
  // Outside internal mode: true when a password is held for |account|. In
  // internal mode: whether the process has signed in. False for null.
  bool IsAccountAuthenticated(const AccountItem* account) const;
  // Gives |header| the account's credentials: its e-mail, its manager
  // e-mail and the password held for them (empty when none).
  void SetupHeader(const AccountItem& account, RyxSoapHeader* header) const;

  // Saves |item|'s new comment (the item carries it) in one transaction
  // level. While imported proposals wait, a proposed new item is accepted
  // first, and a proposal equal to the item is rejected, else it takes the
  // comment too. Null does nothing. Thread of this store.
  void UpdateComment(RyxDbItem* item);

  // ---- Duplicate keywords (store/database_duplicates.cc) ------------------
  // Replaces the finder by one with these options, made for the current
  // account, and runs it in one transaction level (committed without
  // rebuilding the account tree): |scope| is a FindDuplicates::DuplicateScope
  // (0 account, 1 campaign, 2 ad group; other values count as 0);
  // |word_order_matters| false compares texts as sets of words;
  // |by_match_type| keeps match types apart; |negatives_apart| keeps
  // negative keywords apart from positive ones. The finder stays, so that
  // later keyword writes of this store keep its cliques current. Failures
  // leave the clique tables empty. Thread of this Database only.
  void FindDuplicateKeywords(int scope, bool word_order_matters, bool by_match_type,
                             bool negatives_apart);
  // The finder of the last search, null before any and after the current
  // account changed; owned by this store.
  FindDuplicates* duplicate_finder() const { return duplicate_finder_; }
  // ---- End of duplicate keywords -------------------------------------------

  // The current account; local id -1 while none is chosen.
  const AccountItem& account() const { return account_; }
  AccountItem* mutable_account() { return &account_; }

  sqlite3* main_db() const { return main_db_; }
  sqlite3* account_db() const { return account_db_; }
  Statements* statements() const { return statements_; }
  const nsCString& db_path() const { return db_path_; }
  const nsCString& attached_path() const { return attached_path_; }
  int32_t transaction_depth() const { return transaction_depth_; }

 private:
  // At the end of the outermost level: imported proposals that were all
  // accepted or rejected clear the account's proposals mark.
  void ClearSpentProposalsMark();

  sqlite3* account_db_;
  sqlite3* main_db_;
  Statements* statements_;
  nsCString db_path_;
  nsCString attached_path_;
  AccountItem account_;
  int32_t transaction_depth_;
  // Keyed by the manager login's e-mail, else the account's.
  std::map<std::string, std::string> passwords_;
  // The options of the last duplicate search, or null; owned.
  FindDuplicates* duplicate_finder_;
};

#endif  // STORE_DATABASE_H_
