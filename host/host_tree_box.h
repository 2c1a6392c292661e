// The host's stand-in for the tree widget that shows a view: it draws
// nothing and keeps nothing of what the view tells it.
//
// Every method returns NS_OK. Main thread only.
#ifndef HOST_HOST_TREE_BOX_H_
#define HOST_HOST_TREE_BOX_H_

#include <cstdint>

#include "platform/nsITreeBoxObject.h"

class HostTreeBox : public nsITreeBoxObject {
  NS_DECL_ISUPPORTS

 public:
  HostTreeBox() = default;

  NS_IMETHOD Invalidate() override { return NS_OK; }
  NS_IMETHOD InvalidateRow(int32_t) override { return NS_OK; }
  NS_IMETHOD RowCountChanged(int32_t index, int32_t count) override;
  NS_IMETHOD BeginUpdateBatch() override { return NS_OK; }
  NS_IMETHOD EndUpdateBatch() override { return NS_OK; }

 private:
  ~HostTreeBox() override = default;
};

#endif  // HOST_HOST_TREE_BOX_H_
