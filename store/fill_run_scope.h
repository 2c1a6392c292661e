// A scope over which the item fills inside the caller's transaction step
// along their table's rows (Statements::BeginFillRuns): for a run of fills
// by increasing ids, one step on each instead of a new search.
//
// Failures: none of its own; a run that cannot step leaves the fills to
// their own statements. Threads: the thread of the Statements.
#ifndef STORE_FILL_RUN_SCOPE_H_
#define STORE_FILL_RUN_SCOPE_H_

class Statements;

class FillRunScope {
 public:
  // Begins a level on |statements| (not owned; outlives the scope).
  explicit FillRunScope(Statements* statements);
  // Ends it; the last level resets the runs.
  ~FillRunScope();

  FillRunScope(const FillRunScope&) = delete;
  FillRunScope& operator=(const FillRunScope&) = delete;

 private:
  Statements* statements_;
};

#endif  // STORE_FILL_RUN_SCOPE_H_
