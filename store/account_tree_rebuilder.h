// What the store calls on the account tree it follows: the tree is rebuilt
// after every committed user change. The tree view implements it; the store
// neither owns nor frees it.
#ifndef STORE_ACCOUNT_TREE_REBUILDER_H_
#define STORE_ACCOUNT_TREE_REBUILDER_H_

class AccountTreeRebuilder {
 public:
  // Re-reads the rows, keeping open campaigns and the selection; with
  // |select_events| false no selection event fires for a kept selection.
  // User-interface thread.
  virtual void RebuildView(bool select_events) = 0;

 protected:
  ~AccountTreeRebuilder() = default;
};

#endif  // STORE_ACCOUNT_TREE_REBUILDER_H_
