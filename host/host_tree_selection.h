// The host's selection of a tree: at most one row, as the user picks the
// node whose grid is shown. Select events have no listener in the host, so
// suppressing them changes nothing.
//
// NS_ERROR_NULL_POINTER for null outputs; GetRangeAt gives
// NS_ERROR_INVALID_ARG for any range but 0 of a selected row. Main thread
// only.
#ifndef HOST_HOST_TREE_SELECTION_H_
#define HOST_HOST_TREE_SELECTION_H_

#include <cstdint>

#include "platform/nsITreeSelection.h"

class HostTreeSelection : public nsITreeSelection {
  NS_DECL_ISUPPORTS

 public:
  HostTreeSelection() = default;

  NS_IMETHOD SetTree(nsITreeBoxObject*) override { return NS_OK; }
  NS_IMETHOD GetCount(int32_t* count) override;
  NS_IMETHOD IsSelected(int32_t index, bool* result) override;
  NS_IMETHOD Select(int32_t index) override;
  NS_IMETHOD GetRangeAt(int32_t i, int32_t* min, int32_t* max) override;
  NS_IMETHOD SetSelectEventsSuppressed(bool) override { return NS_OK; }

  // The selected row, -1 for none.
  int32_t selected() const { return selected_; }

 private:
  ~HostTreeSelection() override = default;

  int32_t selected_ = -1;
};

#endif  // HOST_HOST_TREE_SELECTION_H_
