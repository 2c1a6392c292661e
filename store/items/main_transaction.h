// One transaction on the main file for the life of a scope.
//
// Begun at construction; Commit commits it, and leaving the scope without a
// successful commit rolls it back, so that writes that did not all go
// through never reach the file (an account without its login, a login
// without its account). Same thread as the Statements it is given.
#ifndef STORE_MAIN_TRANSACTION_H_
#define STORE_MAIN_TRANSACTION_H_

class Statements;

class MainTransaction {
 public:
  // Begins the transaction; open() tells whether that worked.
  explicit MainTransaction(Statements* statements);
  // Rolls back a transaction that is still open.
  ~MainTransaction();

  MainTransaction(const MainTransaction&) = delete;
  MainTransaction& operator=(const MainTransaction&) = delete;

  bool open() const { return open_; }

  // Commits. A commit that fails leaves SQLite's transaction open, so it is
  // rolled back. Returns whether the writes are in the file; false, changing
  // nothing, when the transaction is not open.
  bool Commit();

 private:
  void Rollback();

  Statements* statements_;
  bool open_;
};

#endif  // STORE_MAIN_TRANSACTION_H_
