// The host's stand-in for the tree widget that shows a view: it draws
// nothing, so it only counts what the view tells it, for the commands that
// want to say how many rows came or went.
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

  // The sum of the row counts reported so far.
  int32_t rows_changed() const { return rows_changed_; }

 private:
  ~HostTreeBox() override = default;

  int32_t rows_changed_ = 0;
};

#endif  // HOST_HOST_TREE_BOX_H_
