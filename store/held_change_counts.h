// A scope over which the criteria's change counts are held and written once
// per parent (Statements::BeginHeldChangeCounts): for a run of criterion
// writes, inside the caller's transaction, that neither reads the parents'
// counts nor moves an ad group.
//
// Failures: Write returns the first failed write's SQLite code (kept as the
// store failure too), else SQLITE_OK; the destructor writes what Write did
// not and drops the result. Threads: the thread of the Statements.
#ifndef STORE_HELD_CHANGE_COUNTS_H_
#define STORE_HELD_CHANGE_COUNTS_H_

class Statements;

class HeldChangeCounts {
 public:
  // Begins a level on |statements| (not owned; outlives the scope).
  explicit HeldChangeCounts(Statements* statements);
  ~HeldChangeCounts();

  HeldChangeCounts(const HeldChangeCounts&) = delete;
  HeldChangeCounts& operator=(const HeldChangeCounts&) = delete;

  // Ends the level, writing the sums when it is the last; once only.
  int Write();

 private:
  Statements* statements_;
  bool open_;
};

#endif  // STORE_HELD_CHANGE_COUNTS_H_
