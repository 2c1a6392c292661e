/*
 * Withdraws a moved item by queuing a full update from a temporary deleted copy.
 */
#include "upload/non_deleting_post_manager.h"

#include <memory>

void NonDeletingPostManager::QueueWithdrawal(RyxDbItem* moved) {
  std::unique_ptr<RyxDbItem> deleted(MakeDeletedCopy(moved));
  QueueUpdate(deleted.get(), kAllFieldsMask);
}
