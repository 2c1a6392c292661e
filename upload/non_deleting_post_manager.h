// The post manager of the kinds that the service never removes (campaigns,
// ad groups, text ads): a deletion goes to the service as an update that
// carries the item's deleted status, which LogicalDelete has already set.
//
// Upload thread only (see RyxPostManager).
#ifndef UPLOAD_NON_DELETING_POST_MANAGER_H_
#define UPLOAD_NON_DELETING_POST_MANAGER_H_

#include "upload/ryx_post_manager.h"

class NonDeletingPostManager : public RyxPostManager {
 public:
  using RyxPostManager::RyxPostManager;

 protected:
  // An update of every field.
  void QueueDelete(RyxDbItem* item) override { QueueUpdate(item, kAllFieldsMask); }
  void ClearDeletes() override { ClearUpdates(); }
  int DoDeletes(int32_t /*parent*/, FailedSet* failed) override { return DoUpdates(failed); }
  // The withdrawn copy must reach the service deleted, or it would stay
  // live there while the row keeps its move; the row itself is not
  // rewritten.
  void QueueWithdrawal(RyxDbItem* moved) override;
  // A copy of |item| with the kind's deleted status, owned by the caller.
  virtual RyxDbItem* MakeDeletedCopy(const RyxDbItem* item) const = 0;
};

#endif  // UPLOAD_NON_DELETING_POST_MANAGER_H_
