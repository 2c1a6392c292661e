// The account-file transaction of one posting run: begun on construction,
// committed (and a new one begun) after every service call, ended on
// destruction, so that no path out of a run leaves it open.
//
// Upload thread only, over that thread's own Statements.
#ifndef UPLOAD_UPLOAD_TRANSACTION_H_
#define UPLOAD_UPLOAD_TRANSACTION_H_

class Statements;

class UploadTransaction {
 public:
  // Begins a transaction on |statements| (not owned).
  explicit UploadTransaction(Statements* statements);
  // Ends the open transaction; its result is lost, so callers that care
  // call Commit first.
  ~UploadTransaction();

  UploadTransaction(const UploadTransaction&) = delete;
  UploadTransaction& operator=(const UploadTransaction&) = delete;

  // Commits what was done since the last commit and begins anew. Returns 0
  // on success, else the first store failure met since the last commit
  // (a write the file or the disk refused) or the commit's error, in which
  // case that work was rolled back.
  int Commit();
  // Rolls back what was done since the last commit and begins anew.
  void Rollback();

 private:
  Statements* statements_;
};

#endif  // UPLOAD_UPLOAD_TRANSACTION_H_
