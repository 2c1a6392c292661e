// One read transaction for the statements of a single grid call, so that
// they share one lock of the account file instead of taking and dropping it
// each (with its checks of the journal and the change counter); ended
// before the call returns. A transaction the caller has open is left to it.
//
// Failures: when the transaction cannot begin the statements run as they
// would without it; an end that fails is rolled back, which loses nothing
// since nothing was written. Thread: the thread that owns the Database.
#ifndef VIEWS_CELL_READ_SCOPE_H_
#define VIEWS_CELL_READ_SCOPE_H_

class Database;
class Statements;

class CellReadScope {
 public:
  explicit CellReadScope(Database* db);
  ~CellReadScope();

  CellReadScope(const CellReadScope&) = delete;
  CellReadScope& operator=(const CellReadScope&) = delete;

 private:
  Statements* statements_;
  bool open_;
};

#endif  // VIEWS_CELL_READ_SCOPE_H_
